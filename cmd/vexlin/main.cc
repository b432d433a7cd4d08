// vexlin turns Vexlin records into JSON and back, and compares schemas
// for what their changes do to the records already written.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "compat.h"
#include "driver.h"
#include "flags.h"
#include "record.h"
#include "schema/reader.h"
#include "schema/sysfile.h"
#include "texts.h"
#include "vexlin/error.h"
#include "vexlin/quote.h"

namespace {

using vexlin::Error;
namespace texts = vexlin::tool::texts;

void writeErr(const std::string& s) { std::fwrite(s.data(), 1, s.size(), stderr); }

std::string fill(std::string_view text, std::string_view slot, const std::string& value) {
  std::string s(text);
  for (size_t at = s.find(slot); at != std::string::npos; at = s.find(slot, at + value.size())) {
    s.replace(at, slot.size(), value);
  }
  return s;
}

// flush writes out to the standard output and empties it.
void flush(std::string* out) {
  if (!out->empty() && std::fwrite(out->data(), 1, out->size(), stdout) != out->size()) {
    throw Error("vexlin: write standard output: " + vexlin::ErrnoText(errno));
  }
  out->clear();
  if (std::fflush(stdout) != 0) {
    throw Error("vexlin: write standard output: " + vexlin::ErrnoText(errno));
  }
}

// HexProblem is malformed hexadecimal input, told once the records
// before it are decoded.
struct HexProblem {
  std::string message;
};

// Input reads the standard input in pieces, as bytes or as hexadecimal text.
class Input {
 public:
  explicit Input(bool hex) : hex_(hex) {}

  // Fill appends up to want bytes to *buf, at least one unless the input
  // has ended; it returns false at the end. It reads on while the input
  // has more at hand, so that asked for what *buf already holds it doubles
  // the buffer: a record read again from its start after each fill then
  // costs as much from a pipe as from a file, and a slow writer's records
  // are still decoded as they come.
  bool Fill(std::string* buf, size_t want) {
    if (!problem_.empty()) throw HexProblem{problem_};
    const size_t before = buf->size();
    while (buf->size() - before < want) {
      if (buf->size() > before && !ready()) break;
      const size_t got = readSome();
      if (got == 0) {
        if (hex_ && nibble_ >= 0 && buf->size() == before) throw Error(std::string(texts::kHexOdd));
        break;
      }
      const std::string_view raw(raw_.get(), got);
      if (!hex_) {
        buf->append(raw);
        continue;
      }
      if (!unhex(raw, buf)) break;
    }
    if (buf->size() > before) return true;
    if (!problem_.empty()) throw HexProblem{problem_};
    return false;
  }

 private:
  static constexpr size_t kRead = 1 << 16;

  static bool ready() {
    pollfd p{0, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
  }

  size_t readSome() {
    if (!raw_) raw_ = std::make_unique<char[]>(kRead);
    ssize_t got;
    do {
      got = ::read(0, raw_.get(), kRead);
    } while (got < 0 && errno == EINTR);
    if (got < 0) throw Error("vexlin: read standard input: " + vexlin::ErrnoText(errno));
    return static_cast<size_t>(got);
  }

  // unhex appends the bytes of raw; at a character that is not a digit it
  // keeps the bytes before it and the problem for the next Fill.
  bool unhex(std::string_view raw, std::string* buf) {
    for (const char c : raw) {
      int v;
      if (c >= '0' && c <= '9') {
        v = c - '0';
      } else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
        v = (c | 0x20) - 'a' + 10;
      } else if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
        textPos_++;
        continue;
      } else {
        problem_ = fill(fill(texts::kHexAt, "{c}", vexlin::Quote(std::string(1, c))), "{at}",
                        std::to_string(textPos_));
        return false;
      }
      textPos_++;
      if (nibble_ < 0) {
        nibble_ = v;
      } else {
        buf->push_back(static_cast<char>(nibble_ << 4 | v));
        nibble_ = -1;
      }
    }
    return true;
  }

  bool hex_;
  std::unique_ptr<char[]> raw_;
  int nibble_ = -1;
  uint64_t textPos_ = 0;
  std::string problem_;
};

constexpr size_t kChunk = 1 << 16;

void decode(const vexlin::tool::Codec& codec, bool hex) {
  Input in(hex);
  std::string buf, out;
  size_t pos = 0;
  uint64_t base = 0, record = 0;
  bool ended = false;
  const vexlin::tool::Sink write = [&out](std::string_view piece) {
    out.append(piece);
    if (out.size() >= kChunk) flush(&out);
  };
  const auto at = [&] {
    return fill(fill(texts::kRecordAt, "{n}", std::to_string(record + 1)), "{at}",
                std::to_string(base));
  };
  try {
    for (;;) {
      if (pos == buf.size()) {
        buf.clear();
        pos = 0;
        if (ended || !in.Fill(&buf, kChunk)) break;
        continue;
      }
      vexlin::tool::Outcome o = codec.Decode(reinterpret_cast<const uint8_t*>(buf.data()) + pos,
                                             buf.size() - pos, write);
      if (o.cls == vexlin::tool::Outcome::kOk) {
        out.push_back('\n');
        pos += o.length;
        base += o.length;
        record++;
        if (out.size() >= kChunk) flush(&out);
        continue;
      }
      if (o.cls == vexlin::tool::Outcome::kEof && !ended) {
        // The record goes on in input not read yet: read more and begin it again.
        flush(&out);
        buf.erase(0, pos);
        pos = 0;
        if (!in.Fill(&buf, std::max(kChunk, buf.size()))) ended = true;
        continue;
      }
      std::string line = at();
      switch (o.cls) {
        case vexlin::tool::Outcome::kEof:
          line += texts::kEOF;
          break;
        case vexlin::tool::Outcome::kMismatch:
          line += std::string(texts::kUnknownHeader) + std::to_string(base + o.at);
          break;
        default:
          line += o.message;
      }
      throw Error(line);
    }
  } catch (const HexProblem& p) {
    // The records before the failure stay printed.
    flush(&out);
    throw Error(at() + p.message);
  } catch (...) {
    flush(&out);
    throw;
  }
  flush(&out);
}

void encode(const vexlin::tool::Codec& codec, bool hex) {
  static const char digits[] = "0123456789abcdef";
  constexpr size_t kPad = vexlin::tool::Codec::kJsonPadding;
  Input in(false);
  // buf holds the input read so far, [pos, end) not yet encoded, and kPad
  // bytes of room after it for the JSON reader.
  std::string buf(kPad, ' '), out, rec;
  size_t pos = 0, end = 0;
  uint64_t line = 0;
  bool ended = false;
  try {
    for (;;) {
      const char* nl = static_cast<const char*>(std::memchr(buf.data() + pos, '\n', end - pos));
      size_t stop = nl ? static_cast<size_t>(nl - buf.data()) : end;
      if (!nl && !ended) {
        buf.erase(0, pos);
        end -= pos;
        pos = 0;
        buf.resize(end);
        if (!in.Fill(&buf, std::max(kChunk, buf.size()))) ended = true;
        end = buf.size();
        buf.append(kPad, ' ');
        continue;
      }
      if (!nl && pos == end) break;
      line++;
      std::string_view text(buf.data() + pos, stop - pos);
      pos = std::min(stop + 1, end);
      if (text.find_first_not_of(" \t\r") == std::string_view::npos) continue;
      rec.clear();
      try {
        codec.Encode(text, &rec, true);
      } catch (const Error& e) {
        throw Error(fill(texts::kLine, "{n}", std::to_string(line)) + e.what());
      }
      if (hex) {
        for (const char c : rec) {
          out.push_back(digits[static_cast<uint8_t>(c) >> 4]);
          out.push_back(digits[c & 15]);
        }
        out.push_back('\n');
      } else {
        out.append(rec);
      }
      if (out.size() >= kChunk) flush(&out);
    }
  } catch (...) {
    flush(&out);
    throw;
  }
  flush(&out);
}

std::vector<std::string> schemaFiles(std::vector<std::string> operands) {
  if (operands.empty()) operands.emplace_back(".");
  return vexlin::cli::CollectFiles(std::move(operands), [](const std::string&) {});
}

vexlin::cli::Flag number(uint64_t* dst, const std::string& name, std::string_view usage) {
  vexlin::cli::Flag f;
  f.name = name;
  f.usage = usage;
  f.defValue = std::to_string(*dst);
  f.set = [dst](const std::string& s) -> std::optional<std::string> {
    uint64_t v;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || r.ptr != s.data() + s.size()) return "invalid syntax";
    if (r.ec != std::errc()) return "value out of range";
    *dst = v;
    return std::nullopt;
  };
  return f;
}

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

struct Options {
  vexlin::tool::Limits limits;
  bool hex = false;
  bool pretty = false;
  bool strict = false;
  std::vector<std::string> olds, news;
};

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
  }
}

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

int run(int argc, char** argv) {
  const std::string cmd = argc > 0 && argv[0] ? vexlin::ShowPath(argv[0]) : "vexlin";
  std::vector<std::string> args;
  for (int i = 1; i < argc; i++) args.emplace_back(argv[i]);
  if (args.empty()) {
    writeErr(usage(cmd));
    return 2;
  }
  const std::string command = args.front();
  if (command != "decode" && command != "encode" && command != "compat") {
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
      const vexlin::Packages olds = vexlin::ParseFiles(schemaFiles(o.olds));
      const vexlin::Packages news = vexlin::ParseFiles(schemaFiles(o.news));
      bool failed = false;
      std::string out;
      for (const vexlin::tool::Change& c : vexlin::tool::Compare(olds, news)) {
        out += vexlin::OneLine(c.Line()) + "\n";
        failed |= c.severity == vexlin::tool::Change::kError ||
                  (o.strict && c.severity == vexlin::tool::Change::kWarning);
      }
      flush(&out);
      return failed ? 1 : 0;
    }
    if (parsed.args.empty()) {
      writeErr(std::string(texts::kNoStruct) + "\n");
      writeErr(usage(cmd));
      return 2;
    }
    const vexlin::Packages pkgs =
        vexlin::ParseFiles(schemaFiles({parsed.args.begin() + 1, parsed.args.end()}));
    const vexlin::tool::Codec codec(vexlin::tool::FindStruct(pkgs, parsed.args.front()),
                                    o.limits, o.pretty);
    if (command == "decode") {
      decode(codec, o.hex);
    } else {
      encode(codec, o.hex);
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
