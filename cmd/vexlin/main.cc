// vexlin turns Vexlin records into JSON and back, and compares schemas
// for what their changes do to the records already written.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/flags.h"
#include "cli/version.h"
#include "record/compat.h"
#include "record/record.h"
#include "record/sources.h"
#include "record/stream.h"
#include "schema/reader.h"
#include "schema/sysfile.h"
#include "texts.h"
#include "vexlin/error.h"
#include "vexlin/quote.h"

namespace {

using vexlin::Error;
namespace texts = vexlin::tool::texts;

void writeErr(const std::string& s) { std::fwrite(s.data(), 1, s.size(), stderr); }

// Replaces each occurrence of slot in text. The search resumes behind the inserted value, so a
// value that itself contains the slot is not expanded again and the loop ends.
std::string fill(std::string_view text, std::string_view slot, const std::string& value) {
  std::string s(text);
  for (size_t at = s.find(slot); at != std::string::npos; at = s.find(slot, at + value.size())) {
    s.replace(at, slot.size(), value);
  }
  return s;
}

// writeOut writes s to the standard output, at once.
void writeOut(std::string_view s) {
  // An empty s skips the write but still reaches the flush below.
  if (!s.empty() && std::fwrite(s.data(), 1, s.size(), stdout) != s.size()) {
    throw Error("vexlin: write standard output: " + vexlin::ErrnoText(errno));
  }
  // The stream may only have buffered the bytes, so a full disk or a closed pipe can first show up
  // at the flush. Without this check the run could end with status 0 although output was lost.
  if (std::fflush(stdout) != 0) {
    throw Error("vexlin: write standard output: " + vexlin::ErrnoText(errno));
  }
}

// schemas reads and checks the schemas of the operands; REV:PATH operands
// (compat) come from git.
vexlin::Packages schemas(std::vector<std::string> operands, bool revisions) {
  const vexlin::tool::Sources s = vexlin::tool::ReadSchemas(std::move(operands), revisions);
  return vexlin::ParseSources(s.names, s.texts);
}

// Makes a flag that parses into *dst. The default shown in the usage is the value *dst holds at
// this call, so dst must be initialized before, and it must outlive the flag because the setter
// keeps the pointer.
vexlin::cli::Flag number(uint64_t* dst, const std::string& name, std::string_view usage) {
  vexlin::cli::Flag f;
  f.name = name;
  f.usage = usage;
  f.defValue = std::to_string(*dst);
  f.set = [dst](const std::string& s) -> std::optional<std::string> {
    uint64_t v;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // Syntax is checked before range because from_chars consumes all the digits even on overflow:
    // 99999999999999999999 gets to the end and is out of range, while 12x and -1 stop early and
    // are invalid syntax. The empty text needs its own test, since there the end is also the
    // start. *dst changes only on success.
    if (s.empty() || r.ptr != s.data() + s.size()) return "invalid syntax";
    if (r.ec != std::errc()) return "value out of range";
    *dst = v;
    return std::nullopt;
  };
  return f;
}

// Makes a flag that may be repeated: each use appends to *dst, so -old a -old b yields both in the
// order given.
vexlin::cli::Flag list(std::vector<std::string>* dst, const std::string& name,
                       std::string_view usage) {
  vexlin::cli::Flag f;
  f.name = name;
  f.usage = usage;
  f.set = [dst](const std::string& s) -> std::optional<std::string> {
    dst->push_back(s);
    return std::nullopt;
  };
  return f;
}

// The initial values here double as the defaults that the usage prints. The flags store straight
// into these members, so an Options has to stay in place while its FlagSet is in use.
struct Options {
  vexlin::tool::Limits limits;
  bool hex = false;
  bool pretty = false;
  bool strict = false;
  bool json = false;
  std::vector<std::string> olds, news;
};

// Both run and usage register flags through here, which keeps what is parsed and what is
// documented the same. The three limits belong to decode and encode only, and -x has a different
// text for each of the two.
void define(vexlin::cli::FlagSet* fs, Options* o, std::string_view command) {
  const bool records = command != "compat";
  if (records) {
    fs->Var(number(&o->limits.size, "s", texts::kUsageSize));
    fs->Var(number(&o->limits.list, "l", texts::kUsageList));
    fs->Var(number(&o->limits.depth, "d", texts::kUsageDepth));
  }
  if (command == "decode") {
    fs->Bool(&o->hex, "x", false, std::string(texts::kUsageHexDecode));
    fs->Bool(&o->pretty, "pretty", false, std::string(texts::kUsagePretty));
  } else if (command == "encode") {
    fs->Bool(&o->hex, "x", false, std::string(texts::kUsageHexEncode));
  }
  if (!records) {
    fs->Var(list(&o->olds, "old", texts::kUsageOld));
    fs->Var(list(&o->news, "new", texts::kUsageNew));
    fs->Bool(&o->strict, "strict", false, std::string(texts::kUsageStrict));
    fs->Bool(&o->json, "json", false, std::string(texts::kUsageJson));
  }
}

// Each command gets a fresh Options and FlagSet, so the listing shows the built-in defaults and
// not values already parsed from the command line.
std::string usage(const std::string& cmd) {
  std::string text = fill(texts::kUsage, "{cmd}", cmd);
  for (const char* command : {"decode", "encode", "compat"}) {
    Options o;
    vexlin::cli::FlagSet fs;
    define(&fs, &o, command);
    text += "  " + std::string(command) + ":\n" + fs.Defaults();
  }
  return text + std::string(texts::kUsageTail);
}

// Returns the exit status: 0 for success, 1 for a failure while working, 2 for wrong usage.
// Arguments are settled before any schema is read.
int run(int argc, char** argv) {
  // This comes before the main try block, so a failed write needs its own handler here.
  if (vexlin::cli::AsksVersion(argc, argv)) {
    try {
      writeOut(vexlin::cli::VersionLine());
      return 0;
    } catch (const Error& e) {
      writeErr(vexlin::OneLine(e.what()) + "\n");
      return 1;
    }
  }
  // A program can be started with no argv[0] at all, hence both tests before it is read.
  const std::string cmd = argc > 0 && argv[0] ? vexlin::ShowPath(argv[0]) : "vexlin";
  std::vector<std::string> args;
  for (int i = 1; i < argc; i++) args.emplace_back(argv[i]);
  if (args.empty()) {
    writeErr(usage(cmd));
    return 2;
  }
  const std::string command = args.front();
  if (command != "decode" && command != "encode" && command != "compat") {
    // The help spellings skip the complaint but share the rest: usage on standard error and status
    // 2.
    if (command != "-h" && command != "-help" && command != "--help" && command != "help") {
      writeErr(std::string(texts::kUnknownCommand) + vexlin::Quote(command) + "\n");
    }
    writeErr(usage(cmd));
    return 2;
  }
  Options o;
  vexlin::cli::FlagSet fs;
  define(&fs, &o, command);
  const vexlin::cli::ParseResult parsed = fs.Parse({args.begin() + 1, args.end()});
  if (parsed.outcome != vexlin::cli::ParseResult::kOk) {
    // Outcomes other than kOk and kError carry no complaint to print, yet they too end with the
    // usage and status 2.
    if (parsed.outcome == vexlin::cli::ParseResult::kError) writeErr(parsed.complaint + "\n");
    writeErr(usage(cmd));
    return 2;
  }
  try {
    if (command == "compat") {
      if (!parsed.args.empty()) {
        writeErr(std::string(texts::kCompatOperands) + "\n");
        return 2;
      }
      if (o.olds.empty() || o.news.empty()) {
        writeErr(std::string(texts::kNoOld) + "\n");
        return 2;
      }
      const vexlin::Packages olds = schemas(o.olds, true);
      const vexlin::Packages news = schemas(o.news, true);
      bool failed = false;
      // The report is collected first and written once, so an Error thrown by the comparison
      // leaves standard output empty.
      std::string out;
      for (const vexlin::tool::Change& c : vexlin::tool::Compare(olds, news)) {
        out += (o.json ? c.Json() : vexlin::OneLine(c.Line())) + "\n";
        // One failing change is enough, and later ones cannot clear it. A lone warning gives
        // status 0, or 1 with -strict; an error gives 1 either way.
        failed |= c.severity == vexlin::tool::Change::kError ||
                  (o.strict && c.severity == vexlin::tool::Change::kWarning);
      }
      writeOut(out);
      return failed ? 1 : 0;
    }
    if (parsed.args.empty()) {
      writeErr(std::string(texts::kNoStruct) + "\n");
      writeErr(usage(cmd));
      return 2;
    }
    // The first operand names the struct and the rest are schema operands. pkgs is declared before
    // codec and so outlives it, which matters because the codec is built from a struct found in
    // pkgs.
    const vexlin::Packages pkgs = schemas({parsed.args.begin() + 1, parsed.args.end()}, false);
    const vexlin::tool::Codec codec(vexlin::tool::FindStruct(pkgs, parsed.args.front()),
                                    o.limits, o.pretty);
    if (command == "decode") {
      vexlin::tool::DecodeStream(codec, 0, o.hex, writeOut);
    } else {
      vexlin::tool::EncodeStream(codec, 0, o.hex, writeOut);
    }
    return 0;
  } catch (const Error& e) {
    writeErr(vexlin::OneLine(e.what()) + "\n");
    return 1;
  } catch (const std::bad_alloc&) {
    writeErr("vexlin: out of memory\n");
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }
