// The record tool's reader of the shared byte vectors: each record is
// decoded to JSON by the tool's codec, the JSON is read back into the
// vectors' dump form here, and the record is encoded again from the JSON.
// So a line passes only when the JSON carries the whole value.
//
//   vexlin_vectors [-emit FILE] SCHEMA VECTORS...
//
// Lines tagged !go are skipped as well as !vexlin: the tool reads records
// as the Go decoders do, positions of mismatches included.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "record/jsontext.h"
#include "record/record.h"
#include "schema/reader.h"
#include "vexlin/error.h"

namespace {

using json = nlohmann::json;
using vexlin::tool::Kind;

// The cast to uint8_t comes before the shift because char may be signed: a byte such as 0x9C would
// otherwise be negative and index in front of the table. It gives "9C".
std::string hex(const std::string& b) {
  static const char d[] = "0123456789ABCDEF";
  std::string s;
  for (const char c : b) s += d[static_cast<uint8_t>(c) >> 4], s += d[c & 15];
  return s;
}

// Dumps hold text and binary in lower case, while encodings are written in upper case by hex; the
// comparison with the vectors is by exact text, so the case matters.
std::string lowerHex(const std::string& b) {
  std::string s = hex(b);
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Takes two digits at a time, so a single digit left at the end adds no byte. stoi throws when a
// pair begins with no hexadecimal digit.
std::string unhex(const std::string& s) {
  std::string b;
  for (size_t i = 0; i + 1 < s.size(); i += 2) {
    b += static_cast<char>(std::stoi(s.substr(i, 2), nullptr, 16));
  }
  return b;
}

// Pads to the full width, so bits must fit in width or the count of zeros would wrap. With width
// 32, the value 1 has one digit and gets seven zeros: 0x00000001. to_chars writes lower case and
// no terminating NUL, hence the end pointer.
std::string bitsText(uint64_t bits, int width) {
  char buf[20];
  auto r = std::to_chars(buf, buf + sizeof buf, bits, 16);
  std::string h(buf, r.ptr);
  return "0x" + std::string(static_cast<size_t>(width / 4) - h.size(), '0') + h;
}

// floatBits reads a JSON float of the mapping: a number, or a word.
uint64_t floatBits(const json& v, int width) {
  // JSON has no number for the infinities and NaN, so they come as strings; a NaN's word can carry
  // its bits.
  if (v.is_string()) {
    const auto bits = vexlin::tool::ParseFloatWord(v.get<std::string>(), width);
    if (!bits) throw std::runtime_error("bad float word " + v.dump());
    return *bits;
  }
  // The bits are copied, not computed from the value, so the sign of -0.0 is kept for the caller
  // to judge.
  const double d = v.get<double>();
  if (width == 32) {
    const float f = static_cast<float>(d);
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
  }
  uint64_t b;
  std::memcpy(&b, &d, 8);
  return b;
}

// A text is a plain JSON string, or an object with the one key base64 when its bytes are given
// that way. An object without the key makes at() throw, which main turns into a failed line.
std::string textBytes(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  const auto raw = vexlin::tool::DecodeBase64(v.at("base64").get<std::string>());
  if (!raw) throw std::runtime_error("bad base64 " + v.dump());
  return *raw;
}

std::string binaryBytes(const json& v) {
  const auto raw = vexlin::tool::DecodeBase64(v.get<std::string>());
  if (!raw) throw std::runtime_error("bad base64 " + v.dump());
  return *raw;
}

std::string integer(const json& v) {
  // 64-bit values beyond 2^53 come as decimal text.
  if (v.is_string()) return v.get<std::string>();
  return v.dump();
}

// Declared ahead because dumpValue and dumpStruct call each other for nested records.
std::string dumpStruct(const vexlin::Struct& s, const json& v);

// An empty result means a zero value, which dumpStruct then leaves out with its name. Throws on
// JSON of the wrong type or form.
std::string dumpValue(const vexlin::Field& f, Kind k, const json& v) {
  switch (k) {
    case Kind::Bool: return v.get<bool>() ? "true" : "";
    case Kind::Float32: {
      const uint64_t bits = floatBits(v, 32);
      // The mask drops the sign bit, so -0.0 counts as zero and is left out as a field. In a list
      // it must keep its place: -0.0 gives 0x80000000 there.
      return (bits & 0x7FFFFFFF) || f.TypeList ? bitsText(bits, 32) : "";
    }
    case Kind::Float64: {
      const uint64_t bits = floatBits(v, 64);
      return (bits & 0x7FFFFFFFFFFFFFFF) || f.TypeList ? bitsText(bits, 64) : "";
    }
    case Kind::Timestamp: {
      const auto t = vexlin::tool::ParseTime(v.get<std::string>());
      if (!t) throw std::runtime_error("bad time " + v.dump());
      char ns[16];
      // The fraction has nine digits, zeros included: 1 second and 5 nanoseconds give 1.000000005.
      // The result is never empty, so a time present in the JSON is always dumped.
      std::snprintf(ns, sizeof ns, "%09u", t->nanos);
      return std::to_string(t->seconds) + "." + ns;
    }
    // The quotes make even an empty text non-empty here, so a key present in the JSON shows up in
    // the dump.
    case Kind::Text: return "\"" + lowerHex(textBytes(v)) + "\"";
    case Kind::Binary: return "\"" + lowerHex(binaryBytes(v)) + "\"";
    case Kind::Struct: return v.is_null() ? "{}" : dumpStruct(*f.TypeRef, v);
    default: {
      const std::string s = integer(v);
      return s == "0" ? "" : s;
    }
  }
}

// Walks the fields of the schema, not the keys of the JSON, so the dump has the schema's order
// whatever order the JSON object keeps. A field without a key is left out.
std::string dumpStruct(const vexlin::Struct& s, const json& v) {
  std::string out = "{";
  bool first = true;
  for (const auto& f : s.Fields) {
    const auto it = v.find(f->Name);
    if (it == v.end()) continue;
    const Kind k = vexlin::tool::KindOf(*f);
    std::string text;
    // The brackets keep an empty list in the dump as []. The values 1 and -0.0 in f32s give
    // f32s=[0x3f800000 0x80000000].
    if (f->TypeList) {
      text = "[";
      for (size_t i = 0; i < it->size(); i++) {
        if (i) text += " ";
        text += dumpValue(*f, k, (*it)[i]);
      }
      text += "]";
    } else {
      text = dumpValue(*f, k, *it);
    }
    if (text.empty()) continue;
    if (!first) out += " ";
    first = false;
    out += f->Name + "=" + text;
  }
  return out + "}";
}

struct Line {
  std::vector<std::string> tags;
  std::string structName, input, outcome;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string emitPath;
  // The option is read only in first place. Once it is erased, args[0] is the schema and the
  // vectors start at args[1].
  if (args.size() >= 2 && args[0] == "-emit") {
    emitPath = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.size() < 2) {
    std::cerr << "usage: vexlin_vectors [-emit FILE] SCHEMA VECTORS...\n";
    return 2;
  }
  const vexlin::Packages pkgs = vexlin::ParseFiles({args[0]});
  std::ofstream emit;
  if (!emitPath.empty()) emit.open(emitPath);
  int failed = 0, passed = 0;
  for (size_t fi = 1; fi < args.size(); fi++) {
    std::ifstream in(args[fi]);
    // Declared inside the loop over files, so the limits set by one file do not reach the next.
    vexlin::tool::Limits limits;
    std::string text;
    int lineNo = 0;
    while (std::getline(in, text)) {
      lineNo++;
      if (text.empty() || text[0] == '#') continue;
      std::istringstream ts(text);
      std::vector<std::string> tok;
      for (std::string t; ts >> t;) tok.push_back(t);
      if (tok[0] == "limits") {
        // Starting from the defaults lets "limits default" undo an earlier line, and keeps any
        // limit that the line does not name at its default.
        limits = {};
        if (tok[1] != "default") {
          limits.size = std::stoull(tok[1]);
          limits.list = std::stoull(tok[2]);
        }
        continue;
      }
      std::vector<std::string> tags;
      size_t at = 0;
      while (tok[at][0] == '!') tags.push_back(tok[at++].substr(1));
      bool skip = false;
      for (const auto& t : tags) skip |= t == "go" || t == "vexlin";
      if (skip) continue;
      // A lone dash stands for no input at all, since an empty token cannot be written between
      // spaces.
      const std::string structName = tok[at], input = tok[at + 1] == "-" ? "" : unhex(tok[at + 1]);
      std::string want;
      // Joined again with single spaces, so extra spaces in a vector line do not count as a
      // difference.
      for (size_t k = at + 2; k < tok.size(); k++) want += (k > at + 2 ? " " : "") + tok[k];
      const vexlin::Struct& st = vexlin::tool::FindStruct(pkgs, "wire." + structName);
      const vexlin::tool::Codec codec(st, limits);
      std::string js;
      const auto* bytes = reinterpret_cast<const uint8_t*>(input.data());
      const auto o = codec.Decode(bytes, input.size(), &js);
      std::string got, encoded, encodeProblem;
      switch (o.cls) {
        case vexlin::tool::Outcome::kEof: got = "eof"; break;
        case vexlin::tool::Outcome::kMismatch:
          got = "mismatch " + std::to_string(o.atNested);
          break;
        case vexlin::tool::Outcome::kLimit: got = "limit"; break;
        case vexlin::tool::Outcome::kOk: {
          std::string dump;
          // An exception becomes part of the dump text, so one unreadable JSON fails its own line
          // and the run goes on.
          try {
            dump = dumpStruct(st, json::parse(js));
          } catch (const std::exception& e) {
            dump = std::string("(unreadable JSON: ") + e.what() + ")";
          }
          got = "ok " + std::to_string(o.length) + " " + dump;
          // The refusal is only kept here: whether it matters depends on the line's expected
          // outcome below.
          try {
            codec.Encode(js, &encoded);
          } catch (const vexlin::Error& e) {
            encodeProblem = e.what();
          }
        }
      }
      const std::string where = args[fi] + ":" + std::to_string(lineNo) + ": ";
      // Such a line is a question, not a check: its answer goes to standard output and it counts
      // as neither passed nor failed.
      if (want == "?") {
        // The answer of the differential fuzzing: ok LENGTH ENCODING DUMP.
        if (o.cls == vexlin::tool::Outcome::kOk) {
          const bool breach = encodeProblem.find("exceeds") != std::string::npos;
          const std::string enc =
              encodeProblem.empty() ? hex(encoded) : breach ? "!limit" : "!refused";
          // The encoding is put between the length and the dump. "ok 3 {u32=5}" has its second
          // space at index 4, so the result is "ok 3 00057F {u32=5}".
          got = "ok " + std::to_string(o.length) + " " + enc + got.substr(got.find(' ', 3));
        }
        std::cout << "= " << got << "\n";
        continue;
      }
      std::string expect = want;
      // An okx line has the form of an ok line but skips the comparison of encodings below, which
      // looks for "ok " in want.
      if (expect.rfind("okx ", 0) == 0) expect = "ok " + expect.substr(4);
      bool ok = got == expect;
      if (ok && want.rfind("ok ", 0) == 0) {
        // The line is canonical: the value encodes to the bytes read.
        const std::string record = input.substr(0, o.length);
        if (!encodeProblem.empty()) {
          std::cerr << where << "encoding refused: " << encodeProblem << "\n";
          ok = false;
        } else if (encoded != record) {
          std::cerr << where << "encoded " << hex(encoded) << ", want " << hex(record)
                    << " from " << js << "\n";
          ok = false;
        }
      }
      // When got equals expect, the failure came from the encoding and has been printed already.
      if (!ok && got != expect) std::cerr << where << "got " << got << ", want " << expect << "\n";
      // Both ok and okx lines are written out as ok, with the new encoding and its own length, so
      // the emitted file holds what the encoder produced.
      if (ok && emit.is_open() && want.rfind("ok", 0) == 0) {
        for (const auto& t : tags) emit << "!" << t << " ";
        emit << structName << " " << hex(encoded) << " ok " << encoded.size() << " "
             << got.substr(got.find(' ', 3) + 1) << "\n";
      }
      (ok ? passed : failed)++;
    }
  }
  std::cerr << "vexlin vectors: " << passed << " passed, " << failed << " failed\n";
  return failed ? 1 : 0;
}
