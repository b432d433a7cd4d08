// vectors [-emit OUT] FILE...: checks every line of the shared byte vector
// files against the C++ code generated from tests/vectors/wire.vexl, both
// ways, and exits 0 only when all of them hold. Besides the ok and okx
// lines, every proper prefix of their input is decoded too: each one is
// incomplete data. Every input is also read through the struct's view,
// which must end as decode does and, on success, give the fields that
// decode read (after a failure, zero values). With -emit, each decoded value is written as its own
// encoding; a line with the outcome "?" prints what the decoder made of it.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Vexlin.hpp"
#include "same.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// ---- dumps ----

class Dump {
 public:
  // Writes the separator before each field but the first: count_ is 0 on the first call, so two
  // fields come out as "x=1 y=2". The value must follow through raw(), hence the returned
  // reference.
  Dump& field(const char* name) {
    out_ += count_++ ? " " : "";
    out_ += name;
    out_ += '=';
    return *this;
  }
  Dump& raw(const std::string& s) {
    out_ += s;
    return *this;
  }
  // Moves the text out, so a Dump is finished after this call.
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
  int count_ = 0;
};

// Gives quoted lowercase hex, two digits a byte, so bytes that are not printable still compare as
// plain text. Empty input gives just the two quotes, and p is not read then.
std::string hexOf(const void* p, std::size_t n) {
  std::string s = "\"";
  char b[4];
  for (std::size_t i = 0; i < n; i++) {
    std::snprintf(b, sizeof b, "%02x", static_cast<const std::uint8_t*>(p)[i]);
    s += b;
  }
  return s + "\"";
}
std::string text(const std::string& s) { return hexOf(s.data(), s.size()); }
std::string text(const Bytes& s) { return hexOf(s.data(), s.size()); }

// Prints the bit pattern and not a decimal, so no rounding can hide a difference and a NaN keeps
// its payload: 1.0f gives 0x3f800000. The memcpy reads the bits without breaking the aliasing
// rules.
std::string f32(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, 4);
  char b[16];
  std::snprintf(b, sizeof b, "0x%08" PRIx32, u);
  return b;
}

std::string f64(double f) {
  std::uint64_t u;
  std::memcpy(&u, &f, 8);
  char b[24];
  std::snprintf(b, sizeof b, "0x%016" PRIx64, u);
  return b;
}

// Pads nanos to nine digits, so 1 second and 5 nanoseconds give 1.000000005. The two parts are
// printed as stored: seconds -1 with nanos 500000000 gives -1.500000000, which is not to be read
// as one decimal number.
std::string stamp(const vexlin::Timestamp& t) {
  char b[48];
  std::snprintf(b, sizeof b, "%" PRId64 ".%09" PRIu32, t.seconds, t.nanos);
  return b;
}

// Joins the elements with single spaces inside brackets, "[]" for none. each has to return a
// std::string, because the separator before it is a plain char pointer.
template <typename T, typename F>
std::string list(const std::vector<T>& v, F each) {
  std::string s = "[";
  for (std::size_t i = 0; i < v.size(); i++) s += (i ? " " : "") + each(v[i]);
  return s + "]";
}

// Leaves out a field that is zero, so a point with both at zero gives "{}". The dump is compared
// as text with the end of a vector line, so field order and spacing here are part of the vector
// files' format.
std::string dump(const wire::Point& o) {
  Dump d;
  if (o.x != 0) d.field("x").raw(std::to_string(o.x));
  if (o.y != 0) d.field("y").raw(std::to_string(o.y));
  return "{" + d.take() + "}";
}

// The lambda picks the dump overload, which a bare function name could not do as an argument of
// the template.
std::string points(const std::vector<wire::Point>& v) {
  return list(v, [](const wire::Point& p) { return dump(p); });
}

template <typename T>
std::string texts(const std::vector<T>& v) {
  return list(v, [](const T& e) { return text(e); });
}

std::string dump(const wire::Shape& o) {
  Dump d;
  if (o.id != 0) d.field("id").raw(std::to_string(o.id));
  if (o.delta != 0) d.field("delta").raw(std::to_string(o.delta));
  if (o.closed) d.field("closed").raw("true");
  if (o.port != 0) d.field("port").raw(std::to_string(o.port));
  if (!o.name.empty()) d.field("name").raw(text(o.name));
  if (o.ratio != 0) d.field("ratio").raw(f64(o.ratio));
  if (o.seen != vexlin::Timestamp{}) d.field("seen").raw(stamp(o.seen));
  if (!o.tags.empty()) d.field("tags").raw(texts(o.tags));
  // Tests presence and not content: an origin that is there with both coordinates zero prints as
  // origin={}, while an absent one prints nothing.
  if (o.origin) d.field("origin").raw(dump(*o.origin));
  if (!o.path.empty()) d.field("path").raw(points(o.path));
  return "{" + d.take() + "}";
}

// Follows the same rules as the Shape dump: zero, empty and absent fields are left out. A NaN
// compares unequal to zero and so is printed. std::to_string promotes u8 to int, so it prints as a
// number and not as a character.
std::string dump(const wire::Scalars& o) {
  Dump d;
  if (o.u32 != 0) d.field("u32").raw(std::to_string(o.u32));
  if (o.i64 != 0) d.field("i64").raw(std::to_string(o.i64));
  if (o.u64 != 0) d.field("u64").raw(std::to_string(o.u64));
  if (o.u16 != 0) d.field("u16").raw(std::to_string(o.u16));
  if (o.f32 != 0) d.field("f32").raw(f32(o.f32));
  if (o.ts != vexlin::Timestamp{}) d.field("ts").raw(stamp(o.ts));
  if (o.f64 != 0) d.field("f64").raw(f64(o.f64));
  if (o.i32 != 0) d.field("i32").raw(std::to_string(o.i32));
  if (o.u8 != 0) d.field("u8").raw(std::to_string(o.u8));
  if (o.b) d.field("b").raw("true");
  if (!o.bin.empty()) d.field("bin").raw(text(o.bin));
  if (!o.txt.empty()) d.field("txt").raw(text(o.txt));
  if (!o.f64s.empty()) d.field("f64s").raw(list(o.f64s, f64));
  if (!o.bins.empty()) d.field("bins").raw(texts(o.bins));
  if (!o.txts.empty()) d.field("txts").raw(texts(o.txts));
  if (!o.f32s.empty()) d.field("f32s").raw(list(o.f32s, f32));
  if (o.pt) d.field("pt").raw(dump(*o.pt));
  if (!o.pts.empty()) d.field("pts").raw(points(o.pts));
  return "{" + d.take() + "}";
}

std::string dump(const wire::Floats& o) {
  Dump d;
  if (!o.v.empty()) d.field("v").raw(list(o.v, f32));
  return "{" + d.take() + "}";
}

// Recurses once for each nested node, the inner one first: a node with v 1 whose next has v 2
// gives {next={v=2} v=1}.
std::string dump(const wire::Node& o) {
  Dump d;
  if (o.next) d.field("next").raw(dump(*o.next));
  if (o.v != 0) d.field("v").raw(std::to_string(o.v));
  return "{" + d.take() + "}";
}

std::string dump(const wire::Empty&) { return "{}"; }

// ---- the structs of wire.vexl, by name ----

const char* word(vexlin::Status s) {
  switch (s) {
    case vexlin::Status::ok:
      return "ok";
    case vexlin::Status::end_of_data:
      return "eof";
    case vexlin::Status::mismatch:
      return "mismatch";
    case vexlin::Status::limit:
      return "limit";
  }
  return "?";
}

// Decoded is what one decode gave: the outcome, and the value's dump and
// own encoding on success (encoding empty when the encoder refused it);
// view tells how the view disagrees, if it does.
struct Decoded {
  vexlin::Result result;
  // Holds the message instead when one of the encoding or second-decode checks fails. A real dump
  // starts with a brace, so the message fails the comparison with the expected dump in check().
  std::string dump;
  Bytes encoding;
  // What encoded_size() returned; 0 after a failed decode or when the encoder refuses the value.
  std::size_t size = 0;
  std::string view;
};

using Decoder = std::function<Decoded(const Bytes&, std::size_t)>;

// checkedEncode tells what is wrong with the single-pass encode_to of o
// into the capacities from 0 to well past the record's size (all of them
// for small records, those near the size and a few others for large ones):
// it must write the record where it fits, give its size where it does not,
// 0 where a limit is broken, and never write past the capacity.
template <typename T>
std::string checkedEncode(const T& o, const Bytes& want) {
  const std::size_t size = want.size();
  std::vector<std::size_t> caps;
  for (std::size_t cap = 0; cap <= size + 300; cap++) {
    // For a record of 10000 bytes this keeps capacities 0 to 15, 5000, and 9700 to 10300, which is
    // 618 calls in place of 10301.
    if (size <= 2048 || cap < 16 || cap + 300 >= size || cap == size / 2) caps.push_back(cap);
  }
  // The largest capacity is size + 300, and 8 guard bytes follow it, so the guard still lies
  // inside the buffer.
  Bytes buf(size + 308);
  for (const std::size_t cap : caps) {
    // The guard moves with the capacity, so it is set again before each call and must be unchanged
    // after it.
    std::fill(buf.begin() + static_cast<std::ptrdiff_t>(cap), buf.begin() + static_cast<std::ptrdiff_t>(cap + 8), 0xEE);
    const std::size_t n = o.encode_to(buf.data(), cap);
    if (n != size) return "encode_to(buf, " + std::to_string(cap) + ") gives " + std::to_string(n);
    if (size != 0 && n <= cap && !std::equal(want.begin(), want.end(), buf.begin())) {
      return "encode_to(buf, " + std::to_string(cap) + ") writes other bytes";
    }
    for (std::size_t k = cap; k < cap + 8; k++) {
      if (buf[k] != 0xEE) return "encode_to(buf, " + std::to_string(cap) + ") writes past the capacity";
    }
  }
  return "";
}

template <typename T>
Decoded decodeAs(const Bytes& data, std::size_t len) {
  // Runs one input through decode, the view and the encoders. len may be shorter than data, which
  // is how check() tries prefixes without copying them. The dump overloads have to be declared
  // above this template: they are not in the namespace of their argument types, so
  // argument-dependent lookup would not find later ones.
  T o;
  Decoded d;
  // A zero length goes in with a null pointer, so the empty input also covers that case.
  d.result = o.decode(len == 0 ? nullptr : data.data(), len);
  typename T::View v;
  const vexlin::Result vr = v.read(len == 0 ? nullptr : data.data(), len);
  if (vr.status != d.result.status || vr.size != d.result.size) {
    d.view = "the view reads " + std::string(word(vr.status)) + " " + std::to_string(vr.size);
  } else if (!same::sameAs(v, d.result ? o : T{})) {
    d.view = d.result ? "the view gives other fields" : "the view gives fields after a failure";
  }
  if (d.result) {
    const std::string first = dump(o);
    d.dump = first;
    d.size = o.encoded_size();
    d.encoding = o.encode();
    if (d.size != 0) {
      // Eight spare bytes follow the record; the first of them must keep its 0xEE, which shows
      // that encode_to stopped at the size that encoded_size gave.
      Bytes again(d.size + 8, 0xEE);
      if (o.encode_to(again.data()) != d.size || !std::equal(d.encoding.begin(), d.encoding.end(), again.begin()) ||
          again[d.size] != 0xEE) {
        d.dump = "encode_to and encode disagree";
      }
    }
    const std::string checked = checkedEncode(o, d.encoding);
    if (!checked.empty()) d.dump = checked;
    // Decoding the record again into the value that holds it, which reads
    // into the blocks it has, gives the same value.
    const vexlin::Result again = o.decode(data.data(), len);
    // Compares with first and not with d.dump, which may already hold a message from the checks
    // above.
    if (again.status != d.result.status || again.size != d.result.size || dump(o) != first) {
      d.dump = "a second decode into the same value differs";
    }
  }
  return d;
}

// The keys are the struct names that start the vector lines. A new struct needs an entry here and
// a dump overload above decodeAs.
const std::map<std::string, Decoder> kinds = {
    {"point", decodeAs<wire::Point>},   {"shape", decodeAs<wire::Shape>},
    {"scalars", decodeAs<wire::Scalars>}, {"floats", decodeAs<wire::Floats>},
    {"node", decodeAs<wire::Node>},     {"empty", decodeAs<wire::Empty>},
};

// Only a mismatch carries its size, as in "mismatch 3"; check() builds the expected text in the
// same form.
std::string outcome(const vexlin::Result& r) {
  std::string s = word(r.status);
  if (r.status == vexlin::Status::mismatch) s += " " + std::to_string(r.size);
  return s;
}

std::string hexUpper(const Bytes& b) {
  std::string s;
  char x[4];
  for (std::uint8_t c : b) {
    std::snprintf(x, sizeof x, "%02X", c);
    s += x;
  }
  return s;
}

// A lone "-" stands for empty input, since an empty token could not be read from a line. On
// failure, out may hold the bytes converted before the bad pair.
bool unhex(const std::string& s, Bytes& out) {
  out.clear();
  if (s == "-") return true;
  if (s.size() % 2) return false;
  for (std::size_t i = 0; i < s.size(); i += 2) {
    char* end = nullptr;
    const std::string pair = s.substr(i, 2);
    const unsigned long v = std::strtoul(pair.c_str(), &end, 16);
    // strtoul stops at the first character it cannot use, so for "0g" end points at the g and the
    // pair is refused.
    if (*end != 0) return false;
    out.push_back(static_cast<std::uint8_t>(v));
  }
  return true;
}

int passed, failed;

void fail(const std::string& where, const std::string& line, const std::string& why) {
  std::cerr << where << ": " << line << "\n\t" << why << "\n";
  failed++;
}

// Sets globals of the generated code, which stay in force for later decodes and encodes until the
// next call.
void setLimits(std::size_t size, std::size_t list) {
  wire::size_max = size;
  wire::list_max = list;
}

void check(const std::string& where, const std::string& line, std::ofstream* emit) {
  std::istringstream in(line);
  std::vector<std::string> tok;
  std::string tags;
  std::string t;
  bool skip = false;
  // Takes up to four words: struct, hex, outcome and a number. Words that start with "!" are tags;
  // they don't count towards the four and are kept for the emitted line. Reading stops after the
  // fourth word, so what follows it, the dump with its spaces, stays whole for getline.
  while (tok.size() < 4 && in >> t) {
    if (t[0] == '!') {
      if (t == "!cpp") skip = true;
      tags += t + " ";
    } else {
      tok.push_back(t);
    }
  }
  std::string rest;
  std::getline(in >> std::ws, rest);
  // A skipped line counts neither as passed nor as failed.
  if (skip) return;
  if (tok.size() < 3) return fail(where, line, "malformed line");
  const auto k = kinds.find(tok[0]);
  if (k == kinds.end()) return fail(where, line, "no struct " + tok[0]);
  Bytes data;
  if (!unhex(tok[1], data)) return fail(where, line, "bad hex");
  const Decoded d = k->second(data, data.size());
  // Comes before the outcome is looked at, so a disagreeing view fails the line even when "?" is
  // expected.
  if (!d.view.empty()) return fail(where, line, d.view);
  const std::string& want = tok[2];
  if (want == "?") {
    if (d.result) {
      std::printf("= ok %zu %s %s\n", d.result.size, d.size == 0 ? "!limit" : hexUpper(d.encoding).c_str(),
                  d.dump.c_str());
    } else {
      std::printf("= %s\n", outcome(d.result).c_str());
    }
    passed++;
    return;
  }
  // Any other word is an expected failure. If the input decodes after all, outcome() gives "ok",
  // which differs from the word, and the line fails.
  if (want != "ok" && want != "okx") {
    std::string w = want;
    if (tok.size() > 3) w += " " + tok[3];
    if (outcome(d.result) != w) return fail(where, line, "got " + outcome(d.result) + ", want " + w);
    passed++;
    return;
  }
  // The length is what the record takes up, and the input may go on after it. A missing number
  // counts as 0.
  const std::size_t length = tok.size() > 3 ? std::strtoull(tok[3].c_str(), nullptr, 10) : 0;
  if (!d.result || d.result.size != length) {
    return fail(where, line, "decoded " + outcome(d.result) + " " + std::to_string(d.result.size));
  }
  if (d.dump != rest) return fail(where, line, "dump " + d.dump);
  if (d.size == 0 || d.encoding.size() != d.size) return fail(where, line, "encoded_size and encode disagree");
  // An ok line needs the encoding to equal the record's own bytes, length included. An okx line
  // skips this, so its input may be a longer or different form of the same value.
  if (want == "ok" && !std::equal(d.encoding.begin(), d.encoding.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(length))) {
    return fail(where, line, "encoding differs: " + hexUpper(d.encoding));
  }
  // Cuts only within the record, from 0 to length - 1 bytes. Each cut is a full decode, so the
  // cost grows with the square of the record's length.
  for (std::size_t cut = 0; cut < length; cut++) {
    const Decoded p = k->second(data, cut);
    if (p.result.status != vexlin::Status::end_of_data || !p.view.empty()) {
      return fail(where, line, "the first " + std::to_string(cut) + " bytes give " + outcome(p.result) + " " + p.view);
    }
  }
  passed++;
  // Writes the line in the format read above, so the output can serve as a vector file. The hex is
  // the value's own encoding, so an okx line comes out as ok.
  if (emit) *emit << tags << tok[0] << " " << hexUpper(d.encoding) << " ok " << d.size << " " << d.dump << "\n";
}

void run(const std::string& path, std::ofstream* emit) {
  std::ifstream f(path);
  // A file that does not open counts as a failure, but the files after it still run.
  if (!f) {
    std::cerr << "cannot open " << path << "\n";
    failed++;
    return;
  }
  // Each file starts from 16 MiB and 65536 list elements, whatever the one before it set.
  setLimits(16 * 1024 * 1024, 64 * 1024);
  std::string line;
  int number = 0;
  while (std::getline(f, line)) {
    number++;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const std::string where = path + ":" + std::to_string(number);
    // A limits line applies to the lines below it until the next one: "limits 100 5" sets size_max
    // to 100 and list_max to 5.
    if (line.rfind("limits ", 0) == 0) {
      unsigned long long size = 0, lists = 0;
      if (line == "limits default") {
        setLimits(16 * 1024 * 1024, 64 * 1024);
      } else if (std::sscanf(line.c_str() + 7, "%llu %llu", &size, &lists) == 2) {
        setLimits(static_cast<std::size_t>(size), static_cast<std::size_t>(lists));
      }
      continue;
    }
    check(where, line, emit);
  }
  setLimits(16 * 1024 * 1024, 64 * 1024);
}

}  // namespace

int main(int argc, char** argv) {
  std::ofstream emitFile;
  std::ofstream* emit = nullptr;
  int i = 1;
  if (argc > 2 && std::strcmp(argv[1], "-emit") == 0) {
    emitFile.open(argv[2]);
    if (!emitFile) {
      std::cerr << "cannot create " << argv[2] << "\n";
      return 1;
    }
    emit = &emitFile;
    i = 3;
  }
  // With -emit and no input file, i is 3 and equals argc, so this ends with usage; the output file
  // has been created by then.
  if (i >= argc) {
    std::cerr << "usage: vectors [-emit OUT] FILE...\n";
    return 2;
  }
  for (; i < argc; i++) run(argv[i], emit);
  if (emit) {
    // Closing flushes the buffer, so a write error shows up here, before the totals are printed.
    emitFile.close();
    if (!emitFile) failed++;
  }
  std::printf("%d passed, %d failed\n", passed, failed);
  // A run in which no line passed also exits with 1, so empty files or files of skipped lines do
  // not count as success.
  return failed || passed == 0 ? 1 : 0;
}
