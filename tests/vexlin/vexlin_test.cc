// The record tool: its command lines with exact standard error and exit
// status, the JSON mapping's texts, and the compatibility check.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <cstring>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "record/jsontext.h"
#include "record/record.h"
#include "record/stream.h"
#include "schema/reader.h"

// POSIX leaves this declaration to the program. run passes it on so the child gets the same
// environment as the test.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// The macro is a string literal joined to the next one. kWire is built from kVectors, so the two
// must stay in this order.
const std::string kVectors = VEXL_SOURCE_DIR "/tests/vectors";
const std::string kWire = kVectors + "/wire.vexl";

// What one run of the tool left behind. A status of -1 is no exit status, so a Result that was
// never filled in cannot look like a success.
struct Result {
  int status = -1;
  std::string out, err;
};

// A file that cannot be opened reads as empty, so a missing output shows up as a failed comparison
// and not as an exception.
std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The stream is a temporary, destroyed at the end of the statement. The text is therefore flushed
// and the file closed before a child process opens it.
void writeFile(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// mkdtemp replaces the six X in place, hence the writable buffer and not c_str().
std::string tempDir() {
  std::string t = (fs::temp_directory_path() / "vexlin-test-XXXXXX").string();
  if (!::mkdtemp(t.data())) throw std::runtime_error("mkdtemp");
  return t;
}

// run executes vexlin in cwd with the given standard input.
Result run(const std::vector<std::string>& args, const std::string& in,
           const std::string& cwd = ".") {
  // One directory serves every call in this process, and each call overwrites its three files, so
  // calls must not overlap in threads.
  static const std::string dir = tempDir();
  const std::string inPath = dir + "/in", outPath = dir + "/out", errPath = dir + "/err";
  writeFile(inPath, in);
  posix_spawn_file_actions_t fa;
  // Plain files stand in for pipes, so neither side can block on a full pipe: the child writes all
  // its output first and the parent reads it after the child has ended.
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, inPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The parent changes its own directory so that the child inherits it, and goes back right after
  // the spawn, before the result is looked at. A relative VEXLIN_BIN would be looked up from cwd.
  const std::string old = fs::current_path().string();
  fs::current_path(cwd);
  std::vector<std::string> argv = {"vexlin"};
  argv.insert(argv.end(), args.begin(), args.end());
  // The pointers lead into the strings of argv, which must not change or grow until the spawn is
  // done. The list ends with a null pointer, as exec requires.
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  pid_t pid;
  const int rc = posix_spawn(&pid, VEXLIN_BIN, &fa, nullptr, cargv.data(), environ);
  fs::current_path(old);
  posix_spawn_file_actions_destroy(&fa);
  // posix_spawn returns the error number itself. Without this check waitpid would be given a pid
  // that was never set.
  if (rc != 0) throw std::runtime_error("posix_spawn");
  int status;
  ::waitpid(pid, &status, 0);
  Result r;
  // A death by signal is mapped as shells do it, to 128 plus the signal number. A crash thus never
  // passes for the status 1 of an orderly refusal.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = readFile(outPath);
  r.err = readFile(errPath);
  return r;
}

// Wants plain pairs of digits without spaces. Input with spaces in these tests goes to the tool as
// text, under its own -x option.
std::string unhex(const std::string& s) {
  std::string b;
  for (size_t i = 0; i + 1 < s.size(); i += 2) {
    b += static_cast<char>(std::stoi(s.substr(i, 2), nullptr, 16));
  }
  return b;
}

// ---------------------------------------------------------------- records

struct RecordCase {
  std::string name;
  std::vector<std::string> opts;
  std::string structName;
  std::string input;  // hexadecimal
  // The lines of the complete records before the refusal; empty when the first record is the bad
  // one.
  std::string out;
  std::string err;
};

TEST(VexlinDecode, MalformedRecordsStopWithOneLine) {
  // Byte 7F ends a record, and positions count from the start of the input, from zero. In the
  // first row 7F is byte 0, 00057F is bytes 1 to 3, so the cut record 0005 starts at byte 4. In
  // the nested row the header 05 stands at byte 4 of the whole input. The size row has a first
  // record of exactly 8 bytes, which passes, and a second of 9.
  const std::vector<RecordCase> cases = {
      {"eof in the third record", {}, "scalars", "7F 00057F 0005", "{}\n{\"u32\":5}\n",
       "vexlin: record 3 at byte 4: EOF\n"},
      {"a field out of order", {}, "scalars", "7F 010500057F", "{}\n",
       "vexlin: record 2 at byte 1: unknown header at byte 3\n"},
      {"a mismatch in a nested record counts from the input's start", {}, "shape",
       "7F 08 0003 05 7F 7F", "{}\n", "vexlin: record 2 at byte 1: unknown header at byte 4\n"},
      {"a record one byte over the size limit", {"-s", "8"}, "scalars",
       "0B0561626364657F 0B066162636465667F", "{\"txt\":\"abcde\"}\n",
       "vexlin: record 2 at byte 8: struct wire.scalars size exceeds 8 bytes\n"},
      {"a list one over the list limit", {"-s", "64", "-l", "2"}, "scalars",
       "0F033F8000003F8000003F8000007F", "",
       "vexlin: record 1 at byte 0: wire.scalars.f32s length 3 exceeds 2 elements\n"},
      {"a text longer than the size limit", {"-s", "8"}, "scalars", "0B09", "",
       "vexlin: record 1 at byte 0: wire.scalars.txt size 9 exceeds 8 bytes\n"},
      {"a list element longer than the size limit", {"-s", "24", "-l", "3"}, "scalars", "0E0319",
       "", "vexlin: record 1 at byte 0: wire.scalars.txts element 0 size 25 exceeds 24 bytes\n"},
      {"a nested record that cannot fit", {"-s", "3"}, "scalars", "100005", "",
       "vexlin: record 1 at byte 0: wire.scalars size exceeds 3 bytes\n"},
      {"nesting past the depth limit", {"-d", "2"}, "node", "000000 7F7F7F7F", "",
       "vexlin: record 1 at byte 0: struct wire.node exceeds 2 levels of nesting\n"},
      {"a flag bit on a bool", {}, "scalars", "897F", "",
       "vexlin: record 1 at byte 0: unknown header at byte 0\n"},
  };
  for (const auto& c : cases) {
    // The options go in front of the struct name and the schema, the place where the tool reads
    // them.
    std::vector<std::string> args = {"decode", "-x"};
    args.insert(args.end(), c.opts.begin(), c.opts.end());
    args.push_back("wire." + c.structName);
    args.push_back(kWire);
    const Result r = run(args, c.input);
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.status, 1) << c.name;
  }
}

TEST(VexlinDecode, ReadsRecordsAcrossManyReads) {
  // Far more than one read of the standard input, and one record larger
  // than a read, decoded and encoded back to the same bytes.
  std::string in;
  // One shape record takes 42 bytes; the positions and the cut further down rest on that number.
  const std::string shape = unhex(
      "00AC028105028350040361626306000000011DCD6500070201780008000381047F09027F000381047F7F");
  for (int k = 0; k < 5000; k++) in += shape;
  // The length is written in groups of seven bits, lowest first: c0 9a 0c is 64 + 26 * 128 + 12 *
  // 16384 = 200000.
  const std::string big = std::string("\x0a\xc0\x9a\x0c", 4) + std::string(200000, 'b') + "\x7f";
  in += big + shape;
  const Result dec = run({"decode", "wire.scalars", kWire}, big);
  ASSERT_EQ(dec.status, 0) << dec.err;
  const Result enc = run({"encode", "wire.scalars", kWire}, dec.out);
  EXPECT_EQ(enc.out, big);
  // The run must print the good records although it fails later. The 5000 shapes take 5000 * 42 =
  // 210000 bytes, so the big record starts at byte 210000, and its first byte 0a is no header of a
  // shape.
  const Result all = run({"decode", "wire.shape", kWire}, in);
  EXPECT_EQ(all.status, 1);
  // The big record is no shape: a mismatch after 5000 good records.
  EXPECT_EQ(all.err, "vexlin: record 5001 at byte 210000: unknown header at byte 210000\n");
  EXPECT_EQ(std::count(all.out.begin(), all.out.end(), '\n'), 5000);
  // The cut leaves the 5000 shapes alone, without the big record and the shape after it, so this
  // run must succeed.
  const Result shapes = run({"decode", "wire.shape", kWire}, in.substr(0, 5000 * 42));
  ASSERT_EQ(shapes.status, 0) << shapes.err;
  EXPECT_EQ(run({"encode", "wire.shape", kWire}, shapes.out).out, in.substr(0, 5000 * 42));
}

TEST(VexlinStream, RecordsFromAPipeInSmallPieces) {
  // A writer slower than the reader: records, and one larger than many
  // reads, arrive in pieces of 1000 bytes (as hexadecimal text too), and
  // decode as they do from one piece.
  const vexlin::Packages pkgs = vexlin::ParseFiles({kWire});
  // This test calls the library in its own process, since run can only give the tool a finished
  // file as its input.
  const vexlin::tool::Codec codec(vexlin::tool::FindStruct(pkgs, "wire.scalars"), {});
  // a0 8d 06 is 32 + 13 * 128 + 6 * 16384 = 100000.
  const std::string big = std::string("\x0b\xa0\x8d\x06", 4) + std::string(100000, 'b') + "\x7f";
  // The explicit length is needed because the text begins with a NUL, where a plain literal would
  // end. The three records are a small one, the large one and an empty one.
  const std::string in = std::string("\x00\x05\x7f", 3) + big + std::string("\x7f", 1);
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  // The list appends two characters, the high digit first. The cast keeps a byte above 7F from
  // giving a negative index.
  for (const char c : in) hex += {digits[static_cast<uint8_t>(c) >> 4], digits[c & 15]};
  const std::string want =
      "{\"u32\":5}\n{\"txt\":\"" + std::string(100000, 'b') + "\"}\n{}\n";
  for (const bool asHex : {false, true}) {
    const std::string& text = asHex ? hex : in;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // Writing needs its own thread: the text is larger than a pipe usually holds, so a single
    // thread would block in write with nobody reading. Closing the write end is what tells the
    // reader that the input is over.
    std::thread writer([&] {
      for (size_t at = 0; at < text.size(); at += 1000) {
        const std::string_view piece = std::string_view(text).substr(at, 1000);
        ASSERT_EQ(::write(fds[1], piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
        ::usleep(200);
      }
      ::close(fds[1]);
    });
    std::string out;
    // The callback appends, so the test does not depend on how many pieces the output comes in.
    vexlin::tool::DecodeStream(codec, fds[0], asHex, [&out](std::string_view s) { out += s; });
    // The thread uses text and fds by reference, so it has to end before this round of the loop
    // does.
    writer.join();
    ::close(fds[0]);
    EXPECT_EQ(out, want) << asHex;
  }
}

// Spaces and line breaks between digits carry no meaning: the two lines of text are one record, a
// list of two texts and then a nested record. Its first 7F ends the nested record, the second the
// outer one.
TEST(VexlinDecode, HexInputAndPrettyOutput) {
  const Result r = run({"decode", "-x", "-pretty", "wire.shape", kWire},
                       "07 02 01 78 00\n08 00 03 7F 7F\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "{\n  \"tags\": [\n    \"x\",\n    \"\"\n  ],\n  \"origin\": {\n    \"x\": 3\n  "
                "}\n}\n");
  // The first two digits make a whole record, which is printed before the single digit left over
  // is refused.
  const Result odd = run({"decode", "-x", "wire.shape", kWire}, "7F7");
  EXPECT_EQ(odd.out, "{}\n");
  EXPECT_EQ(odd.err, "vexlin: hexadecimal input: odd number of digits\n");
  EXPECT_EQ(odd.status, 1);
}

TEST(VexlinDecode, DeepRecordsNeedNoStack) {
  // Nested records and lists far deeper than a call per level would take,
  // with the depth limit raised out of the way.
  const std::string dir = tempDir();
  writeFile(dir + "/t.vexl", "package t\n\ntype tree struct {\n\tkids []tree\n}\n");
  const int n = 200000;
  // Each zero byte opens the field next of one more node. There is one 7F more than there are
  // zeros, for the outermost node.
  std::string nodes = std::string(n, '\0') + std::string(n + 1, '\x7f');
  const Result r = run({"decode", "-d", "1000000", "wire.node", kWire}, nodes);
  ASSERT_EQ(r.status, 0) << r.err;
  std::string want;
  for (int k = 0; k < n; k++) want += "{\"next\":";
  want += "{}" + std::string(n, '}') + "\n";
  EXPECT_EQ(r.out, want);
  // The JSON reader has a depth limit of its own, which -d does not raise, so the tool refuses to
  // read back what it has just written.
  EXPECT_EQ(run({"encode", "-d", "1000000", "wire.node", kWire}, r.out).err,
            "vexlin: line 1: JSON nested deeper than 1024 levels\n");
  std::string trees;
  // Each level is the header of kids and a count of one element. The length 2 keeps the leading
  // NUL.
  for (int k = 0; k < n; k++) trees += std::string("\x00\x01", 2);
  trees += std::string(n + 1, '\x7f');
  const Result t = run({"decode", "-d", "1000000", "t.tree", dir + "/t.vexl"}, trees);
  EXPECT_EQ(t.status, 0) << t.err;
  EXPECT_EQ(t.out.substr(0, 19), "{\"kids\":[{\"kids\":[{");
  // A level adds 9 characters for the opening {"kids":[ and 2 for ]}, so 11 in all. The innermost
  // {} and the line break make the other 3.
  EXPECT_EQ(t.out.size(), n * 11 + 3u);
  // The same input without -d meets the default limit, which the message gives as 100 levels.
  const Result limited = run({"decode", "t.tree", dir + "/t.vexl"}, trees);
  EXPECT_EQ(limited.err, "vexlin: record 1 at byte 0: struct t.tree exceeds 100 levels of nesting\n");
  fs::remove_all(dir);
}

TEST(VexlinDecode, MemoryBudgetOfWideStructs) {
  // One byte per element of a list of a struct of 121 lists: a decoder
  // into native structs would need 1944 bytes per input byte, beyond the
  // budget of 128 per byte and 1 MiB.
  const std::string dir = tempDir();
  std::string schema = "package m\n\ntype wide struct {\n";
  // The lists t0 to t119 take the indexes 0 to 119, so self has index 120, which is the header 78
  // in the records below.
  for (int k = 0; k < 120; k++) schema += "\tt" + std::to_string(k) + " []text\n";
  schema += "\tself []wide\n}\n\ntype tree struct {\n\tkids []tree\n\tname []text\n}\n";
  writeFile(dir + "/m.vexl", schema);
  // 80 80 04 is 4 * 16384 = 65536 elements, each a lone 7F, plus one 7F for the outer record. The
  // input has 65541 bytes, which allow about 9.4 million bytes of memory, while 65536 elements of
  // 1944 bytes would need about 127 million.
  const std::string wide = std::string("\x78\x80\x80\x04", 4) + std::string(65537, '\x7f');
  const Result r = run({"decode", "m.wide", dir + "/m.vexl"}, wide);
  EXPECT_EQ(r.err, "vexlin: record 1 at byte 0: m.wide.self exceeds the memory budget of 128 bytes "
                   "per input byte plus 1 MiB\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 1);
  // Fewer elements stay within the 1 MiB: 500 are read.
  const std::string some = std::string("\x78\xf4\x03", 3) + std::string(501, '\x7f');
  EXPECT_EQ(run({"decode", "m.wide", dir + "/m.vexl"}, some).status, 0);
  // Lists in lists and empty texts cost less than 128 bytes per byte.
  std::string tree = std::string("\x00\x80\x80\x04", 4);
  // Each element has 7 bytes: a list kids with one empty tree, a list name with one empty text,
  // and the end. This pays for two lists per element.
  for (int k = 0; k < 65536; k++) tree += std::string("\x00\x01\x7f\x01\x01\x00\x7f", 7);
  // The outer name list has 65536 texts of length zero, one byte each, the cheapest element of a
  // text list.
  tree += "\x01\x80\x80\x04" + std::string(65536, '\0') + "\x7f";
  const Result t = run({"decode", "m.tree", dir + "/m.vexl"}, tree);
  EXPECT_EQ(t.err, "");
  EXPECT_EQ(t.status, 0);
  fs::remove_all(dir);
}

TEST(VexlinDecode, HexProblemAfterCompleteRecords) {
  // The records before the bad character stay printed, with the record
  // that it cut named.
  const Result r = run({"decode", "-x", "wire.scalars", kWire}, "7f\n0101 7f\n7f\nzz\n");
  EXPECT_EQ(r.out, "{}\n{\"i64\":1}\n{}\n");
  EXPECT_EQ(r.err, "vexlin: record 4 at byte 5: hexadecimal input: invalid character \"z\" at "
                   "byte 14 of the text\n");
  EXPECT_EQ(r.status, 1);
  // Here the bad character comes inside a record, after two of its bytes, and that unfinished
  // record must not be printed.
  const Result mid = run({"decode", "-x", "wire.scalars", kWire}, "7f 0101 q7f");
  EXPECT_EQ(mid.out, "{}\n");
  EXPECT_EQ(mid.err, "vexlin: record 2 at byte 1: hexadecimal input: invalid character \"q\" at "
                     "byte 8 of the text\n");
}

// ---------------------------------------------------------------- JSON

struct JsonCase {
  std::string input;
  std::string hex;  // the records written before the refusal
  std::string err;
};

TEST(VexlinEncode, RefusesWithTheKeyPath) {
  const std::vector<JsonCase> cases = {
      {"{\"u32\": 5}\n\n{\"pts\": [{}, {\"x\": \"abc\"}]}\n", "00057f\n",
       "vexlin: line 3: pts[1].x: want int32, got \"abc\"\n"},
      {"{\"u32\": -1}", "", "vexlin: line 1: u32: value -1 out of range for uint32\n"},
      {"{\"u32\": 4294967296}", "", "vexlin: line 1: u32: value 4294967296 out of range for "
          "uint32\n"},
      {"{\"u8\": 1.5}", "", "vexlin: line 1: u8: want uint8, got 1.5\n"},
      {"{\"i64\": \"-9223372036854775809\"}", "",
       "vexlin: line 1: i64: value -9223372036854775809 out of range for int64\n"},
      {"{\"pt\": {\"z\": 1}}", "", "vexlin: line 1: pt.z: unknown field of wire.point\n"},
      {"{\"ts\": \"2020-13-01T00:00:00Z\"}", "",
       "vexlin: line 1: ts: want timestamp, got \"2020-13-01T00:00:00Z\"\n"},
      {"{\"bin\": \"!!\"}", "", "vexlin: line 1: bin: want base64, got \"!!\"\n"},
      {"{\"txts\": [\"a\", 5]}", "", "vexlin: line 1: txts[1]: want text, got 5\n"},
      {"{\"f32\": 1e39}", "", "vexlin: line 1: f32: value 1e+39 out of range for float32\n"},
      {"{\"f64s\": 1}", "", "vexlin: line 1: f64s: want []float64, got 1\n"},
      {"{\"b\": 1}", "", "vexlin: line 1: b: want bool, got 1\n"},
      {"[1]", "", "vexlin: line 1: want wire.scalars, got array\n"},
      {"{\"f64\": 1e400}", "", "vexlin: line 1: f64: value 1e400 out of range for float64\n"},
      {"{\"u32\": 1, \"u32\": 2}", "", "vexlin: line 1: u32: the key is given twice\n"},
      {"{\"txt\": {\"base64\": \"YQ==\", \"x\": 1}}", "", "vexlin: line 1: txt: want text, got "
          "object\n"},
      {"{\"u32\": 1", "",
       "vexlin: line 1: invalid JSON at byte 10: syntax error while parsing object - unexpected "
       "end of input; expected '}'\n"},
  };
  for (const auto& c : cases) {
    const Result r = run({"encode", "-x", "wire.scalars", kWire}, c.input);
    EXPECT_EQ(r.err, c.err) << c.input;
    EXPECT_EQ(r.out, c.hex) << c.input;
    EXPECT_EQ(r.status, 1) << c.input;
  }
}

TEST(VexlinEncode, EncodeLimitsInTheEncodersWords) {
  // The messages name the tool twice, because the encoder's own text follows the tool's line and
  // key path. In the third row the text of 2 bytes fits, but the record 0b 02 61 62 7f has 5 bytes
  // and exceeds 4 as a whole, so no key is named.
  const std::vector<std::pair<std::vector<std::string>, JsonCase>> cases = {
      {{"-l", "1"}, {"{\"txts\": [\"a\", \"b\"]}", "", "vexlin: line 1: txts: vexlin: field "
          "wire.scalars.txts exceeds 1 elements\n"}},
      {{"-s", "2"}, {"{\"txt\": \"abc\"}", "", "vexlin: line 1: txt: vexlin: field "
          "wire.scalars.txt exceeds 2 bytes\n"}},
      {{"-s", "4"}, {"{\"txt\": \"ab\"}", "", "vexlin: line 1: vexlin: struct wire.scalars "
          "exceeds 4 bytes\n"}},
      {{"-d", "1"}, {"{\"pt\": {}}\n{\"next\": {\"next\": {}}}", "", ""}},
  };
  for (const auto& [opts, c] : cases) {
    // The depth row needs a struct that can contain itself.
    const std::string name = opts[0] == "-d" ? "wire.node" : "wire.scalars";
    std::vector<std::string> args = {"encode", "-x"};
    args.insert(args.end(), opts.begin(), opts.end());
    args.push_back(name);
    args.push_back(kWire);
    const Result r = run(args, c.input);
    // The depth row leaves err empty and is checked here. Its input stops at the unknown key pt,
    // so the limit gets a run of its own: with one level allowed, next is accepted and next.next
    // is refused.
    if (opts[0] == "-d") {
      EXPECT_EQ(r.err, "vexlin: line 1: pt: unknown field of wire.node\n");
      const Result deep = run(args, "{\"next\": {\"next\": {}}}");
      EXPECT_EQ(deep.err, "vexlin: line 1: next.next: vexlin: struct wire.node exceeds 1 levels "
          "of nesting\n");
      continue;
    }
    EXPECT_EQ(r.err, c.err) << c.input;
    EXPECT_EQ(r.status, 1) << c.input;
  }
}

// The rows must use the tool's own spelling, since the decoded text is compared character by
// character. The limits of the number types are covered, and so are times before 1970 and after
// the year 9999. 1970 itself is written out, so it is not the zero value of a timestamp.
TEST(VexlinEncode, TheMappingsTexts) {
  // Each JSON text and the record it gives; decoding gives the first form back.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"j({"u64":"18446744073709551615"})j", "82ffffffffffffffff7f"},
      {R"j({"u64":9007199254740992})j", "8200200000000000007f"},
      {R"j({"i64":"-9223372036854775808"})j", "818080808080808080807f"},
      {R"j({"f32":"NaN(0x7f800001)"})j", "047f8000017f"},
      {R"j({"f64":"-Infinity"})j", "06fff00000000000007f"},
      {R"j({"f32s":[1,-0.0]})j", "0f023f800000800000007f"},
      {R"j({"ts":"1970-01-01T00:00:00.000000000Z"})j", "0500000000000000007f"},
      {R"j({"ts":"1969-12-31T23:59:59.000000000Z"})j", "85ffffffffffffffff000000007f"},
      {R"j({"ts":"+10000-01-01T00:00:00.000000000Z"})j", "850000003afff44180000000007f"},
      {R"j({"txt":{"base64":"w0E="}})j", "0b02c3417f"},
      {R"j({"txt":"\u0001é\""})j", "0b0401c3a9227f"},
      {R"j({"bin":"AQI="})j", "0a0201027f"},
      {R"j({"pts":[{},{"x":2}]})j", "11027f0002" "7f7f"},
      // From 2^64 on, floats take an exponent: a bare integer that long
      // would be no JSON number that a 64-bit reader holds.
      {R"j({"f64":1.8446744073709552e+19})j", "0643f00000000000007f"},
      {R"j({"f64":-2.7670116110564327e+19})j", "06c3f80000000000007f"},
      {R"j({"f32":1.8446744e+19})j", "045f8000007f"},
      {R"j({"f64":18446744073709549568})j", "0643efffffffffffff7f"},
  };
  for (const auto& [text, hex] : cases) {
    const Result enc = run({"encode", "-x", "wire.scalars", kWire}, text + "\n");
    EXPECT_EQ(enc.out, hex + "\n") << text << enc.err;
    // Decoding starts from the expected bytes and not from enc.out, so an error shared by both
    // directions cannot cancel itself out.
    const Result dec = run({"decode", "-x", "wire.scalars", kWire}, hex);
    EXPECT_EQ(dec.out, text + "\n") << hex << dec.err;
  }
  // Other spellings that are read the same.
  const std::vector<std::pair<std::string, std::string>> also = {
      {R"j({"u32":"5","b":false,"txt":"","pt":null,"ts":"0001-01-01T00:00:00Z"})j", "00057f"},
      {R"j({"ts":"1970-01-01T01:00:00.5+01:00"})j", "05000000001dcd65007f"},
      {R"j({"u8":7.0})j", "08077f"},
  };
  // These go one way only, as decoding would give another spelling. In the first row only u32 is
  // written: false, an empty text, null and the first second of year 1 are left out as zero
  // values. In the second, the offset of one hour is taken off and .5 becomes 1dcd6500, 500000000
  // nanoseconds.
  for (const auto& [text, hex] : also) {
    EXPECT_EQ(run({"encode", "-x", "wire.scalars", kWire}, text).out, hex + "\n") << text;
  }
}

// Several rows fail if a number passes through a double first. 9007199254740993 is 2^53 + 1, which
// a double turns into 9007199254740992. The last f32 lies just above the middle between 1 and the
// next float: read directly it rounds up to 1.0000001, but by way of a double it would land on the
// middle and fall to 1.
TEST(VexlinEncode, NumbersAreReadAsWritten) {
  // Integers are decided from the decimal text, kept exactly or refused
  // with the number as written; floats are read from the text too.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"j({"i64":9007199254740993.0})j", R"j({"i64":"9007199254740993"})j"},
      {R"j({"i64":9223372036854775806.0})j", R"j({"i64":"9223372036854775806"})j"},
      {R"j({"i64":-92233720368547758.08e2})j", R"j({"i64":"-9223372036854775808"})j"},
      {R"j({"u64":1.8446744073709551615E19})j", R"j({"u64":"18446744073709551615"})j"},
      {R"j({"u8":25e-1,"u32":1e2,"i32":-0.0e7})j", ""},
      {R"j({"u8":2500e-2,"u32":1E2,"i32":-0.0e7})j", R"j({"u32":100,"u8":25})j"},
      {R"j({"f64":123456789012345678901234567890})j", R"j({"f64":1.2345678901234568e+29})j"},
      {R"j({"f64":1e-400,"f32":16777217})j", R"j({"f32":16777216})j"},
      {R"j({"f32":1.00000005960464477539062500001})j", R"j({"f32":1.0000001})j"},
  };
  for (const auto& [text, back] : cases) {
    const Result enc = run({"encode", "wire.scalars", kWire}, text);
    // An empty second text marks the row that must be refused: 25e-1 is 2.5, while 2500e-2 in the
    // next row is 25 and passes.
    if (back.empty()) {
      EXPECT_EQ(enc.err, "vexlin: line 1: u8: want uint8, got 25e-1\n") << text;
      continue;
    }
    ASSERT_EQ(enc.err, "") << text;
    EXPECT_EQ(run({"decode", "wire.scalars", kWire}, enc.out).out, back + "\n") << text;
  }
  const std::vector<std::pair<std::string, std::string>> refused = {
      {R"j({"i64":0.9999999999999999999})j", "i64: want int64, got 0.9999999999999999999"},
      {R"j({"i64":9223372036854775808.0})j",
       "i64: value 9223372036854775808.0 out of range for int64"},
      {R"j({"u64":123456789012345678901234567890})j",
       "u64: value 123456789012345678901234567890 out of range for uint64"},
      {R"j({"pt":{"x":-2147483649}})j", "pt.x: value -2147483649 out of range for int32"},
      {R"j({"u32":1e999999999999999999999})j",
       "u32: value 1e999999999999999999999 out of range for uint32"},
      {R"j({"f64":1e400})j", "f64: value 1e400 out of range for float64"},
      {R"j({"f32s":[1,-1e400]})j", "f32s[1]: value -1e400 out of range for float32"},
      {R"j({"txt":1.5})j", "txt: want text, got 1.5"},
      {R"j({"u32":01})j", "invalid JSON at byte 9: syntax error while parsing object - "
           "unexpected number literal; expected '}'"},
      {R"j({"a\u0000b":1})j", "\"a\\x00b\": unknown field of wire.scalars"},
      {R"j({"\u0000":1})j", "\"\\x00\": unknown field of wire.scalars"},
  };
  for (const auto& [text, err] : refused) {
    const Result enc = run({"encode", "wire.scalars", kWire}, text);
    EXPECT_EQ(enc.err, "vexlin: line 1: " + err + "\n") << text;
    EXPECT_EQ(enc.status, 1) << text;
  }
  // A string that begins with U+0000 stays a string.
  const Result nul = run({"encode", "-x", "wire.scalars", kWire}, R"j({"txt":"\u0000\u00001"})j");
  EXPECT_EQ(nul.out, "0b0300" "00" "317f\n") << nul.err;
}

TEST(VexlinEncode, DeepJsonIsRefusedForItsDepth) {
  // The brackets are balanced, so the depth is the only thing wrong with this JSON.
  const Result deep = run({"encode", "wire.scalars", kWire},
                          std::string(5000, '[') + std::string(5000, ']'));
  EXPECT_EQ(deep.err, "vexlin: line 1: JSON nested deeper than 1024 levels\n");
  EXPECT_EQ(deep.status, 1);
  // Cut off, it is malformed before it is deep: the refusal says where.
  const Result cut = run({"encode", "wire.scalars", kWire}, std::string(100000, '['));
  EXPECT_EQ(cut.err, "vexlin: line 1: invalid JSON at byte 100001: syntax error while parsing "
                     "value - unexpected end of input; expected '[', '{', or a literal\n");
}

TEST(VexlinText, TimesAtTheEdges) {
  // The years 0 and -1 are included because the calendar here goes on below year 1. Years of more
  // than four digits have a sign, and the last two rows are the ends of the 64-bit range of
  // seconds.
  const std::vector<std::pair<int64_t, std::string>> cases = {
      {0, "1970-01-01T00:00:00.000000000Z"},
      {4294967295, "2106-02-07T06:28:15.000000000Z"},
      {-62135596800, "0001-01-01T00:00:00.000000000Z"},
      {-62135596801, "0000-12-31T23:59:59.000000000Z"},
      {-62167219201, "-0001-12-31T23:59:59.000000000Z"},
      {951782400, "2000-02-29T00:00:00.000000000Z"},
      {INT64_MAX, "+292277026596-12-04T15:30:07.000000000Z"},
      {INT64_MIN, "-292277022657-01-27T08:29:52.000000000Z"},
  };
  for (const auto& [s, text] : cases) {
    std::string out;
    // AppendTime adds the JSON quotes and always nine digits of fraction, while ParseTime below
    // takes the bare text.
    vexlin::tool::AppendTime(&out, s, 0);
    EXPECT_EQ(out, "\"" + text + "\"");
    const auto t = vexlin::tool::ParseTime(text);
    ASSERT_TRUE(t) << text;
    EXPECT_EQ(t->seconds, s) << text;
  }
  // Each text breaks one rule: no such day, hour 24, a space for the T, no zone, ten digits of
  // fraction, one second past the 64-bit range, a five-digit year without a sign, and second 60.
  for (const char* bad : {"2001-02-29T00:00:00Z", "1970-01-01T24:00:00Z", "1970-01-01 00:00:00Z",
                          "1970-01-01T00:00:00", "1970-01-01T00:00:00.1234567891Z",
                          "+292277026596-12-04T15:30:08Z", "10000-01-01T00:00:00Z",
                          "1970-01-01T00:00:60Z"}) {
    EXPECT_FALSE(vexlin::tool::ParseTime(bad)) << bad;
  }
}

TEST(VexlinText, QuotedTextReadsBackAsItsBytes) {
  // Special bytes at every place of an eight-byte step, and past it.
  const std::vector<std::string> specials = {"\"", "\\", "\n", std::string(1, '\0'), "\x1f",
                                             "\x7f", "\xc3\xa9", "\xf0\x9f\x98\x80"};
  for (const std::string& sp : specials) {
    // The count moves the special bytes through each offset of two steps of eight and beyond. The
    // tail of 0 to 4 letters varies what follows, down to a special at the very end.
    for (size_t before = 0; before < 18; before++) {
      const std::string text = std::string(before, 'a') + sp + std::string(before % 5, 'b');
      const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
      ASSERT_TRUE(vexlin::tool::ValidUTF8(bytes, text.size()));
      // WriteQuoted writes into memory that the caller provides, so the buffer is first made as
      // large as QuotedMax says and then cut to the returned end.
      std::string quoted(vexlin::tool::QuotedMax(text.size()), ' ');
      const char* end = vexlin::tool::WriteQuoted(quoted.data(), bytes, text.size());
      quoted.resize(static_cast<size_t>(end - quoted.data()));
      // An independent JSON parser reads the result, so the test accepts whichever valid escape is
      // written.
      EXPECT_EQ(nlohmann::json::parse(quoted).get<std::string>(), text) << quoted;
    }
  }
  // In order: a continuation byte without a start, a sequence cut off by the end, a surrogate, a
  // NUL in two bytes, and a code point above 10FFFF. At least eight plain letters come first,
  // which puts the bad bytes past the first step of eight.
  for (const char* bad : {"aaaaaaaa\x80", "aaaaaaaaaaaaaaa\xc3", "aaaaaaaaa\xed\xa0\x80",
                          "aaaaaaaa\xc0\x80", "aaaaaaaaaaaa\xf4\x90\x80\x80"}) {
    EXPECT_FALSE(vexlin::tool::ValidUTF8(reinterpret_cast<const uint8_t*>(bad), std::strlen(bad)))
        << bad;
  }
}

TEST(VexlinText, Base64IsStrict) {
  EXPECT_EQ(vexlin::tool::DecodeBase64("aGVsbG8="), "hello");
  // Empty input is valid and gives an empty value, which is not the same as the missing value of a
  // refusal.
  EXPECT_EQ(vexlin::tool::DecodeBase64(""), "");
  // The texts lack their padding, have leftover bits that are not zero, have padding in the
  // middle, have too few digits, or contain a space. In aGVsbG9= the 9 is 61, binary 111101, and
  // its last two bits belong to no byte, so they must be 0.
  for (const char* bad : {"aGVsbG8", "aGVsbG9=", "aGVs=G8=", "a===", "aGVs bG8="}) {
    EXPECT_FALSE(vexlin::tool::DecodeBase64(bad)) << bad;
  }
  std::string out;
  vexlin::tool::AppendBase64(&out, reinterpret_cast<const uint8_t*>("hello"), 5);
  EXPECT_EQ(out, "\"aGVsbG8=\"");
}

// ---------------------------------------------------------------- compat

struct CompatCase {
  std::string name;
  std::string oldFields, newFields;
  std::string out;
  // The two differ only for warnings, which -strict turns into a failure: errors give 1 and 1,
  // warnings 0 and 1, notes 0 and 0.
  int status, strictStatus;
};

// The layout fixes the positions in the reports: item is named at 3:6, and after the tab its
// fields stand at 4:2, 5:2 and so on. Adding a line above them would shift the expected texts.
std::string schema(const std::string& fields) {
  return "package shop\n\ntype item struct {\n" + fields + "}\n\ntype tag struct {\n\tv text\n}\n";
}

TEST(VexlinCompat, EachKindOfChange) {
  // A field that is missing on one side has no position there. The report then gives the place of
  // the struct's name, 3:6, or that of the field now at the same index, as when sku is removed and
  // note moves up to 4:2.
  const std::vector<CompatCase> cases = {
      {"nothing changes", "\tsku text\n", "\tsku text\n", "", 0, 0},
      {"the first field removed", "\tsku text\n\tnote text\n", "\tnote text\n",
       "old.vexl:4:2: new.vexl:4:2: error: field shop.item.sku removed; index 0 now holds note: "
       "new readers misread old records\n"
       "old.vexl:5:2: new.vexl:4:2: error: field shop.item.note moved from index 1 to 0: new "
       "readers refuse old records that set it at index 1\n",
       1, 1},
      {"the last field removed", "\tsku text\n\tnote text\n", "\tsku text\n",
       "old.vexl:5:2: new.vexl:3:6: error: field shop.item.note removed: new readers refuse old "
       "records that set it at index 1\n",
       1, 1},
      {"two fields swapped", "\ta text\n\tb uint8\n", "\tb uint8\n\ta text\n",
       "old.vexl:4:2: new.vexl:4:2: error: field shop.item.a moved from index 0 to 1; index 0 now "
       "holds b: new readers misread old records\n"
       "old.vexl:5:2: new.vexl:5:2: error: field shop.item.b moved from index 1 to 0; index 1 now "
       "holds a: new readers misread old records\n",
       1, 1},
      {"a field appended", "\tsku text\n", "\tsku text\n\tqty uint32\n",
       "old.vexl:3:6: new.vexl:5:2: warning: field shop.item.qty appended: old readers refuse new "
       "records that set it\n",
       0, 1},
      {"a field renamed", "\tsku text\n", "\tcode text\n",
       "old.vexl:4:2: new.vexl:4:2: note: field shop.item.sku renamed to code: the records keep "
       "their bytes\n",
       0, 0},
      {"int32 widened", "\tn int32\n", "\tn int64\n",
       "old.vexl:4:2: new.vexl:4:2: warning: field shop.item.n type changed from int32 to int64: "
       "old readers misread new records\n",
       0, 1},
      {"int64 narrowed", "\tn int64\n", "\tn int32\n",
       "old.vexl:4:2: new.vexl:4:2: error: field shop.item.n type changed from int64 to int32: "
       "new readers misread old records\n",
       1, 1},
      {"uint32 widened: its fixed form is four bytes", "\tn uint32\n", "\tn uint64\n",
       "old.vexl:4:2: new.vexl:4:2: error: field shop.item.n type changed from uint32 to uint64: "
       "new readers misread old records\n",
       1, 1},
      {"text to binary", "\tt []text\n", "\tt []binary\n",
       "old.vexl:4:2: new.vexl:4:2: note: field shop.item.t type changed from []text to []binary: "
       "the records keep their bytes\n",
       0, 0},
      {"a value made a list", "\tt text\n", "\tt []text\n",
       "old.vexl:4:2: new.vexl:4:2: error: field shop.item.t type changed from text to []text: "
       "new readers misread old records\n",
       1, 1},
      {"a struct reference to a struct with more fields", "\tt tag\n", "\tt item\n",
       "old.vexl:4:2: new.vexl:4:2: error: field shop.item.t type changed from tag to item: new "
       "readers misread old records\n",
       1, 1},
  };
  for (const auto& c : cases) {
    const std::string dir = tempDir();
    writeFile(dir + "/old.vexl", schema(c.oldFields));
    writeFile(dir + "/new.vexl", schema(c.newFields));
    // Running inside the directory allows bare file names, so the reports do not contain the
    // random name of the temporary directory.
    const Result r = run({"compat", "-old", "old.vexl", "-new", "new.vexl"}, "", dir);
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.err, "") << c.name;
    EXPECT_EQ(r.status, c.status) << c.name;
    const Result strict =
        run({"compat", "-strict", "-old", "old.vexl", "-new", "new.vexl"}, "", dir);
    EXPECT_EQ(strict.status, c.strictStatus) << c.name;
    fs::remove_all(dir);
  }
}

TEST(VexlinCompat, StructsAndPackages) {
  const std::string dir = tempDir();
  writeFile(dir + "/old/a.vexl", "package shop\n\ntype item struct {\n\tsku text\n}\n\ntype gone "
      "struct {\n\tx bool\n}\n");
  writeFile(dir + "/new/a.vexl", "package store\n\ntype article struct {\n\tsku text\n}\n\ntype "
      "fresh struct {\n\tx bool\n\ty bool\n}\n\ntype item struct {\n\tsku text\n}\n");
  // The package has a new name, yet its structs are still compared. item exists on both sides, so
  // article counts as added although its fields are the same.
  const Result r = run({"compat", "-old", "old", "-new", "new"}, "", dir);
  EXPECT_EQ(r.out,
            "old/a.vexl:3:6: new/a.vexl:3:6: note: package shop renamed to store: the records "
                "keep their bytes\n"
            "old/a.vexl:7:6: -: error: struct shop.gone removed: new code has no reader for its "
                "records\n"
            "-: new/a.vexl:3:6: note: struct store.article added\n"
            "-: new/a.vexl:7:6: note: struct store.fresh added\n");
  EXPECT_EQ(r.status, 1);
  // Now item is gone from the new side and article has the same fields, so the pair is reported as
  // one renaming, which is a note and leaves the status at 0.
  writeFile(dir + "/new/a.vexl", "package shop\n\ntype article struct {\n\tsku text\n}\n\ntype "
      "gone struct {\n\tx bool\n}\n");
  const Result renamed = run({"compat", "-old", "old", "-new", "new"}, "", dir);
  EXPECT_EQ(renamed.out,
            "old/a.vexl:3:6: new/a.vexl:3:6: note: struct shop.item renamed to article: the "
                "records keep their bytes\n");
  EXPECT_EQ(renamed.status, 0);
  fs::remove_all(dir);
}

TEST(VexlinCommand, Version) {
  for (const std::string flag : {"-version", "--version"}) {
    const Result r = run({flag}, "");
    EXPECT_EQ(r.out, "vexl " VEXL_VERSION "\n") << flag;
    EXPECT_EQ(r.err, "") << flag;
    EXPECT_EQ(r.status, 0) << flag;
  }
  const Result usage = run({}, "");
  // Only this part of the usage text is looked for, so the rest can change without breaking the
  // test.
  EXPECT_NE(usage.err.find("\tvexlin compat [ -strict ] [ -json ] -old file ... -new file ...\n"
                           "\tvexlin -version\n\nDESCRIPTION\n"),
            std::string::npos)
      << usage.err;
}

TEST(VexlinCommand, GuidesToWhatWasMeant) {
  const std::string dir = tempDir();
  writeFile(dir + "/s/shop.vexl", "package shop\n\ntype line_item struct {\n\tsku text\n}\n\n"
                                  "type order struct {\n\tlines []line_item\n}\n");
  // The three bytes are a valid record, an order with one empty line, but the test passes the file
  // where a schema belongs. The explicit length keeps the NUL that the message speaks of.
  writeFile(dir + "/order.bin", std::string("\x00\x01\x7f", 3));
  writeFile(dir + "/latin1.vexl", "package shop\n// caf\xe9\n");
  fs::create_directories(dir + "/empty");
  // The suggestions cover a difference in case, a name in camel case, an underscore in place of
  // the dot and a missing package. The plural shop.orders gets none, so a merely similar name is
  // not enough.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"decode", "shop.order", "s", "order.bin"},
       "vexlin: order.bin is no schema file (it holds NUL bytes): records are read from standard "
       "input, as in vexlin decode pkg.struct schema.vexl <order.bin\n"},
      {{"encode", "shop.order", "latin1.vexl"},
       "vexlin: latin1.vexl is no schema file (it is not UTF-8): records are read from standard "
       "input, as in vexlin decode pkg.struct schema.vexl <latin1.vexl\n"},
      {{"decode", "shop.Order", "s"},
       "vexlin: no struct \"shop.Order\" in the schemas; did you mean \"shop.order\"?\n"},
      {{"decode", "shop.LineItem", "s"},
       "vexlin: no struct \"shop.LineItem\" in the schemas; did you mean \"shop.line_item\"?\n"},
      {{"decode", "shop_line_item", "s"},
       "vexlin: no struct \"shop_line_item\" in the schemas; did you mean \"shop.line_item\"?\n"},
      {{"decode", "order", "s"},
       "vexlin: no struct \"order\" in the schemas; did you mean \"shop.order\"?\n"},
      {{"decode", "shop.orders", "s"}, "vexlin: no struct \"shop.orders\" in the schemas\n"},
      {{"decode", "shop.order", "empty"}, "vexlin: no schema file (*.vexl) found in empty\n"},
      {{"compat", "-old", "empty", "-new", "s"},
       "vexlin: no schema file (*.vexl) found in empty\n"},
  };
  for (const auto& [args, err] : cases) {
    const Result r = run(args, "", dir);
    EXPECT_EQ(r.err, err) << args[1];
    EXPECT_EQ(r.status, 1) << args[1];
  }
  fs::remove_all(dir);
}

TEST(VexlinCompat, JsonAndGitRevisions) {
  const std::string dir = tempDir();
  const auto git = [&](const std::string& args) {
    // The name and address are given on the command line so that a commit works on a machine where
    // git is not configured. The output is discarded; only the status is used.
    return std::system(("cd '" + dir + "' && git -c user.name=t -c user.email=t@t " + args +
                        " >/dev/null 2>&1").c_str());
  };
  if (git("init -q .") != 0) GTEST_SKIP() << "no git";
  const std::string v1 = "package shop\n\ntype item struct {\n\tsku text\n\tn   uint32\n}\n";
  const std::string v2 = "package shop\n\ntype item struct {\n\tsku text\n\tn   uint64\n}\n";
  writeFile(dir + "/s/a.vexl", v1);
  writeFile(dir + "/s/notes.txt", "not a schema");
  ASSERT_EQ(git("add -A"), 0);
  ASSERT_EQ(git("commit -q -m v1"), 0);
  // HEAD keeps v1 while the file on disk becomes v2, so each comparison below is between the
  // commit and the working files.
  writeFile(dir + "/s/a.vexl", v2);
  // The report is the same for a file and for a folder. The folder also holds notes.txt, which
  // must be passed over on both sides.
  const std::string line = "5:2: s/a.vexl:5:2: error: field shop.item.n type changed from uint32 "
                           "to uint64: new readers misread old records\n";
  const Result file = run({"compat", "-old", "HEAD:s/a.vexl", "-new", "s/a.vexl"}, "", dir);
  const Result folder = run({"compat", "-old", "HEAD:s", "-new", "s"}, "", dir);
  EXPECT_EQ(file.out, "HEAD:s/a.vexl:" + line) << file.err;
  EXPECT_EQ(folder.out, "HEAD:s/a.vexl:" + line) << folder.err;
  EXPECT_EQ(file.status, 1);
  const Result json = run({"compat", "-json", "-old", "HEAD:s", "-new", "s"}, "", dir);
  EXPECT_EQ(json.out, "{\"old\":\"HEAD:s/a.vexl:5:2\",\"new\":\"s/a.vexl:5:2\",\"severity\":"
                      "\"error\",\"message\":\"field shop.item.n type changed from uint32 to "
                      "uint64: new readers misread old records\"}\n");
  // Parsing the line shows that it is valid JSON, beyond having the expected characters.
  EXPECT_EQ(nlohmann::json::parse(json.out).at("old"), "HEAD:s/a.vexl:5:2");
  // A revision or path that begins with a dash must not reach git as an option, so it is refused
  // in the tool's own words. An unknown revision is passed on, and git's reason appears in the
  // message.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"--output=x:s", "vexlin: \"--output=x:s\" is no file and no REV:PATH of a git revision\n"},
      {"HEAD:-s", "vexlin: \"HEAD:-s\" is no file and no REV:PATH of a git revision\n"},
      {"nosuch:s", "vexlin: \"nosuch:s\": invalid object name 'nosuch'.\n"},
  };
  for (const auto& [old, err] : refused) {
    const Result r = run({"compat", "-old", old, "-new", "s"}, "", dir);
    EXPECT_EQ(r.err, err) << old;
    EXPECT_EQ(r.status, 1) << old;
  }
  // If --output=x had been taken as an option of git, a file named x could now exist here.
  EXPECT_FALSE(fs::exists(dir + "/x"));
  fs::remove_all(dir);
}

TEST(VexlinCommand, UsageAndOperands) {
  // Status 2 is for a command line that cannot be understood; operands that are well formed but
  // name nothing usable give 1, as wire.nothing does below.
  EXPECT_EQ(run({}, "").status, 2);
  const Result unknown = run({"convert"}, "");
  EXPECT_EQ(unknown.status, 2);
  // Only the first line is compared, so more text may follow it.
  EXPECT_EQ(unknown.err.substr(0, unknown.err.find('\n') + 1), "vexlin: unknown command "
      "\"convert\"\n");
  const Result noStruct = run({"decode", "wire.nothing", kWire}, "");
  EXPECT_EQ(noStruct.err, "vexlin: no struct \"wire.nothing\" in the schemas\n");
  EXPECT_EQ(noStruct.status, 1);
  // The flag exists for compat, which shows that each command accepts only its own flags.
  const Result flag = run({"decode", "-strict", "wire.shape", kWire}, "");
  EXPECT_EQ(flag.status, 2);
  EXPECT_EQ(flag.err.substr(0, flag.err.find('\n') + 1), "flag provided but not defined: "
      "-strict\n");
  const Result compat = run({"compat", "-old", "a.vexl"}, "");
  EXPECT_EQ(compat.err, "vexlin: compat needs -old and -new\n");
  EXPECT_EQ(compat.status, 2);
}

}  // namespace
