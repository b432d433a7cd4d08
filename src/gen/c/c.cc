#include "gen/c/c.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "casing/case.h"
#include "gen/c/ident.h"
#include "gen/c/reserved.h"
#include "gen/c/texts.h"
#include "gen/output.h"
#include "gen/printer.h"
#include "gen/rules.h"
#include "vexlin/error.h"
#include "vexlin/quote.h"

namespace vexlin {

namespace c_gen {

namespace {

using gen::Printer;

constexpr std::string_view kLanguage = "C";

// nativeType is the C type of a field's kind, empty for a struct
// reference, whose member is a pointer to the referenced struct.
std::string nativeType(const Field& f) {
  switch (f.Kind) {
    case Kind::Bool:
      return "char";
    case Kind::Uint8:
      return "uint8_t";
    case Kind::Uint16:
      return "uint16_t";
    case Kind::Uint32:
      return "uint32_t";
    case Kind::Uint64:
      return "uint64_t";
    case Kind::Int32:
      return "int32_t";
    case Kind::Int64:
      return "int64_t";
    case Kind::Float32:
      return "float";
    case Kind::Float64:
      return "double";
    case Kind::Timestamp:
      return "timespec";
    case Kind::Text:
      return "vexlin_text";
    case Kind::Binary:
      return "vexlin_binary";
    case Kind::Struct:
      return "";
  }
  throw gen::UnhandledKind(f, kLanguage);
}

std::string hexByte(int64_t v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", static_cast<unsigned>(v & 0xFF));
  return buf;
}

// isBidi tells the characters that reorder the text around them, which
// would make a comment show other code than the compiler reads.
bool isBidi(char32_t r) { return (r >= 0x202A && r <= 0x202E) || (r >= 0x2066 && r <= 0x2069); }

// commentSafe makes text fit into a line comment: it can neither end the
// line (control characters are escaped) nor continue the comment onto the
// next line (the trigraph for a backslash is broken up, and a trailing
// backslash, also one that white space followed, gets a full stop after
// it), and it cannot reorder what a reader sees (bidirectional controls
// are escaped as well). Bytes that are not UTF-8 become U+FFFD.
std::string commentSafe(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    size_t w;
    char32_t r = DecodeRune(s, i, &w);
    i += w;
    if (isBidi(r)) {
      char buf[12];
      std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(r));
      out += buf;
    } else if (r == '\t' || (r >= 0x20 && r != 0x7F)) {
      AppendRune(out, r);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(r));
      out += buf;
    }
  }
  const std::string trigraph = std::string("??") + "/";
  for (size_t k = out.find(trigraph); k != std::string::npos; k = out.find(trigraph, k + 4)) {
    out.replace(k, 3, "?\\?/");
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
  if (!out.empty() && out.back() == '\\') out += '.';
  return out;
}

// docLines renders doc lines as DocText does with the prefix "// ", each
// line made safe, and ends every line it gives with a line feed.
std::string docLines(const std::vector<std::string>& docs) {
  if (DocText(docs, "// ").empty()) return "";
  std::string out;
  for (const std::string& line : docs) {
    if (line.size() >= 3 && line.compare(0, 3, "// ") == 0) {
      const std::string safe = commentSafe(std::string_view(line).substr(3));
      out += safe.empty() ? std::string(kDocEmpty) : std::string(kDocPrefix) + safe;
    }
    out += '\n';
  }
  return out;
}

// ---- naming ----

void nameFields(Struct& s) {
  CheckFieldCount(s);
  std::map<std::string, const Field*> seen;
  for (auto& f : s.Fields) {
    std::string n = SnakeCase(NFC(f->Name));
    if (n.empty()) {
      n = "_";
    } else if (!IsIdentifier(n) && IsIdentifier("_" + n)) {
      // A digit may not come first.
      n = "_" + n;
    } else {
      // C++ takes no member named like its class. Some reserved names are
      // patterns (E and a capital, as errno.h's macros): one "_" takes a
      // name out of them, so only a name without a trailing "_" is tested.
      n = gen::Reserved(n, [&s](std::string_view m) {
        return IsCKeyword(m) || m == s.NameNative || (m.back() != '_' && IsReservedMember(m));
      });
    }
    if (!IsIdentifier(n)) {
      throw Error("vexlin: C cannot name field " + f->String() + ": " + Quote(n) +
                  " holds a character that C identifiers do not take");
    }
    if (auto it = seen.find(n); it != seen.end()) {
      throw Error("vexlin: C name " + n + " of field " + f->String() + " clashes with field " +
                  it->second->String());
    }
    seen[n] = f.get();
    f->NameNative = n;
    f->TypeNative = nativeType(*f);
  }
}

void nameAll(Packages& pkgs) {
  // Every file-scope name that the output declares, with its struct.
  std::unordered_map<std::string, const Struct*> globals;
  const char* const suffixes[] = {"", "_marshal_len", "_marshal", "_unmarshal", "_len", "_decode", "_release"};
  for (Package* p : pkgs) {
    for (auto& s : p->Structs) {
      const std::string n = SnakeCase(NFC(p->Name + "_" + s->Name));
      if (!IsIdentifier(n)) {
        throw Error("vexlin: C cannot name struct " + s->String() + ": " + Quote(n) +
                    " is not a C identifier");
      }
      for (const char* suffix : suffixes) {
        const std::string g = n + suffix;
        if (IsReservedGlobal(g)) {
          throw Error("vexlin: C name " + g + " of struct " + s->String() + " is reserved in C");
        }
        if (auto it = globals.find(g); it != globals.end()) {
          throw Error("vexlin: C name " + g + " of struct " + s->String() + " clashes with struct " +
                      it->second->String());
        }
        globals[g] = s.get();
      }
      s->NameNative = n;
      nameFields(*s);
    }
  }
}

// ---- helpers ----

// Needs collects the helpers that the structs use. Byte-order helpers
// that only the little-endian code paths call go to le, so that they are
// compiled only there.
struct Needs {
  std::set<std::string_view> always;
  std::set<std::string_view> le;
  void add(std::initializer_list<std::string_view> names) { always.insert(names); }
};

void collectList(const Field& f, Needs& n) {
  n.add({"vexlin_varint_len", "vexlin_put_varint", "vexlin_get_len"});
  switch (f.Kind) {
    case Kind::Float32:
      n.le.insert({"vexlin_put_be32", "vexlin_get_be32", "vexlin_v32", "vexlin_swap32_avx2",
                   "vexlin_put_be32s", "vexlin_get_be32s"});
      return;
    case Kind::Float64:
      n.le.insert({"vexlin_put_be64", "vexlin_get_be64", "vexlin_v32", "vexlin_swap64_avx2",
                   "vexlin_put_be64s", "vexlin_get_be64s"});
      return;
    case Kind::Text:
    case Kind::Binary:
      n.add({"vexlin_short_list"});
      return;
    case Kind::Struct:
      return;
    case Kind::Bool:
    case Kind::Uint8:
    case Kind::Uint16:
    case Kind::Uint32:
    case Kind::Uint64:
    case Kind::Int32:
    case Kind::Int64:
    case Kind::Timestamp:
      break;
  }
  throw gen::UnhandledKind(f, kLanguage);
}

void collectValue(const Field& f, Needs& n) {
  switch (f.Kind) {
    case Kind::Bool:
    case Kind::Uint8:
    case Kind::Uint16:
    case Kind::Struct:
      return;
    case Kind::Uint32:
      n.add({"vexlin_varint_len", "vexlin_put_varint", "vexlin_put_fix32", "vexlin_get_u32",
             "vexlin_get_fix32"});
      n.le.insert({"vexlin_put_be32", "vexlin_get_be32"});
      return;
    case Kind::Uint64:
      n.add({"vexlin_varint_len", "vexlin_put_varint", "vexlin_put_fix64", "vexlin_get_u64",
             "vexlin_get_fix64"});
      n.le.insert({"vexlin_put_be64", "vexlin_get_be64"});
      return;
    case Kind::Int32:
      n.add({"vexlin_varint_len", "vexlin_put_varint", "vexlin_get_m32", "vexlin_i32"});
      return;
    case Kind::Int64:
      n.add({"vexlin_varint_len", "vexlin_varint64_len", "vexlin_put_varint64", "vexlin_get_m64",
             "vexlin_i64"});
      return;
    case Kind::Float32:
      n.add({"vexlin_put_fix32", "vexlin_get_fix32"});
      n.le.insert({"vexlin_put_be32", "vexlin_get_be32"});
      return;
    case Kind::Float64:
      n.add({"vexlin_put_fix64", "vexlin_get_fix64"});
      n.le.insert({"vexlin_put_be64", "vexlin_get_be64"});
      return;
    case Kind::Timestamp:
      n.add({"vexlin_seconds", "vexlin_put_be32", "vexlin_put_be64", "vexlin_get_be32",
             "vexlin_get_be64", "vexlin_i64"});
      return;
    case Kind::Text:
    case Kind::Binary:
      n.add({"vexlin_varint_len", "vexlin_put_varint", "vexlin_get_len"});
      return;
  }
  throw gen::UnhandledKind(f, kLanguage);
}

Needs collect(const Packages& pkgs) {
  Needs n;
  for (Package* p : pkgs) {
    for (auto& s : p->Structs) {
      n.add({"vexlin_fail"});
      for (auto& f : s->Fields) {
        n.add({"vexlin_add"});
        if (f->TypeList) {
          collectList(*f, n);
        } else {
          collectValue(*f, n);
        }
      }
    }
  }
  return n;
}

// ---- rendering ----

// Output is a file's text, rendered struct by struct. Its buffer is
// reserved ahead, by twice the size of the structs rendered so far for
// each one still to come: pages that are never written take no memory, and
// a buffer that never grows is never held twice while it is copied.
class Output {
 public:
  explicit Output(size_t structs) : total_(structs) {}

  void Add(std::string&& chunk, bool isStruct) {
    if (isStruct) {
      done_++;
      structBytes_ += chunk.size();
    }
    const size_t need = text_.size() + chunk.size();
    if (need > text_.capacity()) {
      const size_t left = total_ - std::min(done_, total_);
      const size_t each = done_ == 0 ? 0 : structBytes_ / done_;
      text_.reserve(need + 2 * each * left + 4096);
    }
    text_ += chunk;
    chunk.clear();
  }

  std::string Take() { return std::move(text_); }

 private:
  std::string text_;
  size_t total_;
  size_t done_ = 0;
  size_t structBytes_ = 0;
};

size_t countStructs(const Packages& pkgs) {
  size_t n = 0;
  for (Package* p : pkgs) n += p->Structs.size();
  return n;
}

std::string sourceLines(const Packages& pkgs) {
  Printer p;
  for (Package* pkg : pkgs) {
    p.Emit(kSourceLine, {{"files", commentSafe(pkg->SchemaFileList())}, {"pkg", commentSafe(pkg->Name)}});
  }
  std::string s = p.Take();
  if (!s.empty()) s.pop_back();
  return s;
}

void emitMember(Printer& p, const Field& f) {
  const std::string docs = docLines(f.Docs);
  const std::string& name = f.NameNative;
  if (f.TypeList) {
    switch (f.Kind) {
      case Kind::Float32:
      case Kind::Float64:
      case Kind::Text:
      case Kind::Binary:
        p.Emit(kMemberList, {{"docs", docs}, {"type", f.TypeNative}, {"name", name}});
        return;
      case Kind::Struct:
        p.Emit(kMemberRefList, {{"docs", docs}, {"T", f.TypeRef->NameNative}, {"name", name}});
        return;
      case Kind::Bool:
      case Kind::Uint8:
      case Kind::Uint16:
      case Kind::Uint32:
      case Kind::Uint64:
      case Kind::Int32:
      case Kind::Int64:
      case Kind::Timestamp:
        break;
    }
    throw gen::UnhandledKind(f, kLanguage);
  }
  switch (f.Kind) {
    case Kind::Bool:
    case Kind::Uint8:
    case Kind::Uint16:
    case Kind::Uint32:
    case Kind::Uint64:
    case Kind::Int32:
    case Kind::Int64:
    case Kind::Float32:
    case Kind::Float64:
    case Kind::Text:
    case Kind::Binary:
      p.Emit(kMember, {{"docs", docs}, {"type", f.TypeNative}, {"name", name}});
      return;
    case Kind::Timestamp:
      p.Emit(kMemberTimestamp, {{"docs", docs}, {"name", name}});
      return;
    case Kind::Struct:
      p.Emit(kMemberRef, {{"docs", docs}, {"T", f.TypeRef->NameNative}, {"name", name}});
      return;
  }
  throw gen::UnhandledKind(f, kLanguage);
}

std::string renderHeader(const Packages& pkgs) {
  Output out(countStructs(pkgs));
  {
    Printer p;
    const bool ts = pkgs.HasTimestamp();
    p.Emit(kHeaderTop, {{"sources", sourceLines(pkgs)},
                        {"time_include", ts ? kTimeInclude : ""},
                        {"time_note", ts ? kTimeNote : ""},
                        {"forwards", [&p, &pkgs] {
                           for (Package* pkg : pkgs) {
                             for (auto& s : pkg->Structs) p.Emit(kForward, {{"S", s->NameNative}});
                           }
                         }}});
    out.Add(p.Take(), false);
  }
  for (Package* pkg : pkgs) {
    for (auto& s : pkg->Structs) {
      Printer p;
      p.Emit(kStructOpen, {{"docs", docLines(s->Docs)}, {"S", s->NameNative}});
      {
        Printer::Indent in(p);
        if (s->Fields.empty()) p.Emit(kPlaceholder, {{"display", commentSafe(s->String())}});
        for (auto& f : s->Fields) emitMember(p, *f);
      }
      p.Emit(kStructClose);
      p.Emit(kPrototypes, {{"S", s->NameNative}});
      out.Add(p.Take(), true);
    }
  }
  Printer p;
  p.Emit(kHeaderEnd);
  out.Add(p.Take(), false);
  return out.Take();
}

// Slots names the values that the per-field texts take.
struct Slots {
  std::string f;        // the member, as o->name
  std::string header;   // the header byte
  std::string flagged;  // the header byte with the flag bit
  std::string T;        // the referenced struct's native name
};

Slots slotsOf(const Field& f) {
  return {std::string(kSelf) + f.NameNative, hexByte(f.Index), hexByte(f.Index | 0x80),
          f.TypeRef ? f.TypeRef->NameNative : ""};
}

// Bytes tells a text or binary field's member and C element type.
struct Bytes {
  std::string_view data;
  std::string_view ctype;
  std::string_view cast;  // what frees a const char* without a warning
};

Bytes bytesOf(const Field& f) {
  if (f.Kind == Kind::Text) return {"utf8", "char", "(void*)"};
  return {"octets", "uint8_t", ""};
}

void emitLen(Printer& p, const Field& f) {
  const Slots v = slotsOf(f);
  if (f.TypeList) {
    switch (f.Kind) {
      case Kind::Float32:
        p.Emit(kLenFloatList, {{"f", v.f}, {"w", "4"}});
        return;
      case Kind::Float64:
        p.Emit(kLenFloatList, {{"f", v.f}, {"w", "8"}});
        return;
      case Kind::Text:
      case Kind::Binary:
        p.Emit(kLenBytesList, {{"f", v.f}});
        return;
      case Kind::Struct:
        p.Emit(kLenRefList, {{"f", v.f}, {"T", v.T}});
        return;
      case Kind::Bool:
      case Kind::Uint8:
      case Kind::Uint16:
      case Kind::Uint32:
      case Kind::Uint64:
      case Kind::Int32:
      case Kind::Int64:
      case Kind::Timestamp:
        break;
    }
    throw gen::UnhandledKind(f, kLanguage);
  }
  switch (f.Kind) {
    case Kind::Bool:
      p.Emit(kLenBool, {{"f", v.f}});
      return;
    case Kind::Uint8:
      p.Emit(kLenU8, {{"f", v.f}});
      return;
    case Kind::Uint16:
      p.Emit(kLenU16, {{"f", v.f}});
      return;
    case Kind::Uint32:
      p.Emit(kLenU32, {{"f", v.f}});
      return;
    case Kind::Uint64:
      p.Emit(kLenU64, {{"f", v.f}});
      return;
    case Kind::Int32:
      p.Emit(kLenInt, {{"f", v.f}, {"len", "vexlin_varint_len"}, {"bits", "32"}});
      return;
    case Kind::Int64:
      p.Emit(kLenInt, {{"f", v.f}, {"len", "vexlin_varint64_len"}, {"bits", "64"}});
      return;
    case Kind::Float32:
      p.Emit(kLenFloat, {{"f", v.f}, {"size", "5"}});
      return;
    case Kind::Float64:
      p.Emit(kLenFloat, {{"f", v.f}, {"size", "9"}});
      return;
    case Kind::Timestamp:
      p.Emit(kLenTimestamp, {{"f", v.f}});
      return;
    case Kind::Text:
    case Kind::Binary:
      p.Emit(kLenBytes, {{"f", v.f}});
      return;
    case Kind::Struct:
      p.Emit(kLenRef, {{"f", v.f}, {"T", v.T}});
      return;
  }
  throw gen::UnhandledKind(f, kLanguage);
}

void emitPut(Printer& p, const Field& f) {
  const Slots v = slotsOf(f);
  if (f.TypeList) {
    switch (f.Kind) {
      case Kind::Float32:
        p.Emit(kPutFloatList, {{"f", v.f}, {"header", v.header}, {"w", "4"}, {"bits", "32"}});
        return;
      case Kind::Float64:
        p.Emit(kPutFloatList, {{"f", v.f}, {"header", v.header}, {"w", "8"}, {"bits", "64"}});
        return;
      case Kind::Text:
      case Kind::Binary:
        p.Emit(kPutBytesList, {{"f", v.f}, {"header", v.header}, {"data", bytesOf(f).data}});
        return;
      case Kind::Struct:
        p.Emit(kPutRefList, {{"f", v.f}, {"header", v.header}, {"T", v.T}});
        return;
      case Kind::Bool:
      case Kind::Uint8:
      case Kind::Uint16:
      case Kind::Uint32:
      case Kind::Uint64:
      case Kind::Int32:
      case Kind::Int64:
      case Kind::Timestamp:
        break;
    }
    throw gen::UnhandledKind(f, kLanguage);
  }
  switch (f.Kind) {
    case Kind::Bool:
      p.Emit(kPutBool, {{"f", v.f}, {"header", v.header}});
      return;
    case Kind::Uint8:
      p.Emit(kPutU8, {{"f", v.f}, {"header", v.header}});
      return;
    case Kind::Uint16:
      p.Emit(kPutU16, {{"f", v.f}, {"header", v.header}, {"flagged", v.flagged}});
      return;
    case Kind::Uint32:
      p.Emit(kPutUint, {{"f", v.f},
                        {"header", v.header},
                        {"flagged", v.flagged},
                        {"limit", "0x200000"},
                        {"bits", "32"}});
      return;
    case Kind::Uint64:
      p.Emit(kPutUint, {{"f", v.f},
                        {"header", v.header},
                        {"flagged", v.flagged},
                        {"limit", "UINT64_C(0x2000000000000)"},
                        {"bits", "64"}});
      return;
    case Kind::Int32:
      p.Emit(kPutInt, {{"f", v.f},
                       {"header", v.header},
                       {"flagged", v.flagged},
                       {"put", "vexlin_put_varint"},
                       {"bits", "32"}});
      return;
    case Kind::Int64:
      p.Emit(kPutInt, {{"f", v.f},
                       {"header", v.header},
                       {"flagged", v.flagged},
                       {"put", "vexlin_put_varint64"},
                       {"bits", "64"}});
      return;
    case Kind::Float32:
      p.Emit(kPutFloat, {{"f", v.f}, {"header", v.header}, {"w", "4"}, {"bits", "32"}});
      return;
    case Kind::Float64:
      p.Emit(kPutFloat, {{"f", v.f}, {"header", v.header}, {"w", "8"}, {"bits", "64"}});
      return;
    case Kind::Timestamp:
      p.Emit(kPutTimestamp, {{"f", v.f}, {"header", v.header}, {"flagged", v.flagged}});
      return;
    case Kind::Text:
    case Kind::Binary:
      p.Emit(kPutBytes, {{"f", v.f}, {"header", v.header}, {"data", bytesOf(f).data}});
      return;
    case Kind::Struct:
      p.Emit(kPutRef, {{"f", v.f}, {"header", v.header}, {"T", v.T}});
      return;
  }
  throw gen::UnhandledKind(f, kLanguage);
}

void emitGet(Printer& p, const Field& f) {
  const Slots v = slotsOf(f);
  auto next = [&p] { p.Emit(kNext); };
  if (f.TypeList) {
    switch (f.Kind) {
      case Kind::Float32:
        p.Emit(kGetFloatList,
               {{"f", v.f}, {"header", v.header}, {"w", "4"}, {"bits", "32"}, {"ctype", "float"}});
        return;
      case Kind::Float64:
        p.Emit(kGetFloatList,
               {{"f", v.f}, {"header", v.header}, {"w", "8"}, {"bits", "64"}, {"ctype", "double"}});
        return;
      case Kind::Text:
      case Kind::Binary: {
        const Bytes b = bytesOf(f);
        p.Emit(kGetBytesList, {{"f", v.f},
                               {"header", v.header},
                               {"etype", f.TypeNative},
                               {"ctype", b.ctype},
                               {"data", b.data},
                               {"next", next}});
        return;
      }
      case Kind::Struct:
        p.Emit(kGetRefList, {{"f", v.f}, {"header", v.header}, {"T", v.T}, {"next", next}});
        return;
      case Kind::Bool:
      case Kind::Uint8:
      case Kind::Uint16:
      case Kind::Uint32:
      case Kind::Uint64:
      case Kind::Int32:
      case Kind::Int64:
      case Kind::Timestamp:
        break;
    }
    throw gen::UnhandledKind(f, kLanguage);
  }
  switch (f.Kind) {
    case Kind::Bool:
      p.Emit(kGetBool, {{"f", v.f}, {"header", v.header}, {"next", next}});
      return;
    case Kind::Uint8:
      p.Emit(kGetU8, {{"f", v.f}, {"header", v.header}});
      return;
    case Kind::Uint16:
      p.Emit(kGetU16, {{"f", v.f}, {"header", v.header}, {"flagged", v.flagged}});
      return;
    case Kind::Uint32:
      p.Emit(kGetUint, {{"f", v.f},
                        {"header", v.header},
                        {"flagged", v.flagged},
                        {"bits", "32"},
                        {"w", "4"},
                        {"w1", "5"},
                        {"next", next}});
      return;
    case Kind::Uint64:
      p.Emit(kGetUint, {{"f", v.f},
                        {"header", v.header},
                        {"flagged", v.flagged},
                        {"bits", "64"},
                        {"w", "8"},
                        {"w1", "9"},
                        {"next", next}});
      return;
    case Kind::Int32:
      p.Emit(kGetInt, {{"f", v.f}, {"header", v.header}, {"bits", "32"}, {"next", next}});
      return;
    case Kind::Int64:
      p.Emit(kGetInt, {{"f", v.f}, {"header", v.header}, {"bits", "64"}, {"next", next}});
      return;
    case Kind::Float32:
      p.Emit(kGetFloat, {{"f", v.f}, {"header", v.header}, {"bits", "32"}, {"w", "4"}, {"w1", "5"}});
      return;
    case Kind::Float64:
      p.Emit(kGetFloat, {{"f", v.f}, {"header", v.header}, {"bits", "64"}, {"w", "8"}, {"w1", "9"}});
      return;
    case Kind::Timestamp:
      p.Emit(kGetTimestamp, {{"f", v.f}, {"header", v.header}});
      return;
    case Kind::Text:
    case Kind::Binary: {
      const Bytes b = bytesOf(f);
      p.Emit(kGetBytes, {{"f", v.f},
                         {"header", v.header},
                         {"bounded", f.Kind == Kind::Text ? "1" : "0"},
                         {"ctype", b.ctype},
                         {"data", b.data}});
      return;
    }
    case Kind::Struct:
      p.Emit(kGetRef, {{"f", v.f}, {"header", v.header}, {"T", v.T}, {"next", next}});
      return;
  }
  throw gen::UnhandledKind(f, kLanguage);
}

// emitFree releases what the decoder allocated for a field; it tells
// whether the field holds any allocation.
bool emitFree(Printer& p, const Field& f) {
  const Slots v = slotsOf(f);
  if (f.TypeList) {
    switch (f.Kind) {
      case Kind::Float32:
      case Kind::Float64:
        p.Emit(kFreeList, {{"f", v.f}});
        return true;
      case Kind::Text:
      case Kind::Binary: {
        const Bytes b = bytesOf(f);
        p.Emit(kFreeBytesList, {{"f", v.f}, {"cast", b.cast}, {"data", b.data}});
        return true;
      }
      case Kind::Struct:
        p.Emit(kFreeRefList, {{"f", v.f}, {"T", v.T}});
        return true;
      case Kind::Bool:
      case Kind::Uint8:
      case Kind::Uint16:
      case Kind::Uint32:
      case Kind::Uint64:
      case Kind::Int32:
      case Kind::Int64:
      case Kind::Timestamp:
        break;
    }
    throw gen::UnhandledKind(f, kLanguage);
  }
  switch (f.Kind) {
    case Kind::Bool:
    case Kind::Uint8:
    case Kind::Uint16:
    case Kind::Uint32:
    case Kind::Uint64:
    case Kind::Int32:
    case Kind::Int64:
    case Kind::Float32:
    case Kind::Float64:
    case Kind::Timestamp:
      return false;
    case Kind::Text:
    case Kind::Binary: {
      const Bytes b = bytesOf(f);
      p.Emit(kFreeBytes, {{"f", v.f}, {"cast", b.cast}, {"data", b.data}});
      return true;
    }
    case Kind::Struct:
      p.Emit(kFreeRef, {{"f", v.f}, {"T", v.T}});
      return true;
  }
  throw gen::UnhandledKind(f, kLanguage);
}

// fieldsOf prints one function's per-field code, or the text for a
// function that uses none of its parameters.
template <typename Emit>
Printer::Callback fieldsOf(Printer& p, const Struct& s, Emit emit, std::string_view unused) {
  return [&p, &s, emit, unused] {
    bool printed = false;
    for (auto& f : s.Fields) printed = emit(p, *f) || printed;
    if (!printed) p.Emit(unused);
  };
}

template <void (*F)(Printer&, const Field&)>
bool always(Printer& p, const Field& f) {
  F(p, f);
  return true;
}

// Limits are the limit expressions of the output: those of the first
// package, which the driver gives every package.
struct Limits {
  std::string size = "16 * 1024 * 1024";
  std::string list = "64 * 1024";
};

Limits limitsOf(const Packages& pkgs) {
  Limits l;
  if (!pkgs.empty()) {
    l.size = pkgs[0]->SizeMax;
    l.list = pkgs[0]->ListMax;
  }
  // C declares both limits always.
  const gen::LimitSyntax& c = gen::kCLimits;
  gen::CheckLimitExpr(l.size, "size limit", c);
  gen::CheckLimitExpr(l.list, "list limit", c);
  return l;
}

std::string renderSource(const Packages& pkgs, const Limits& limits) {

  Output out(countStructs(pkgs));
  {
    Printer p;
    const bool ts = pkgs.HasTimestamp();
    const Needs needs = collect(pkgs);
    auto uses = [&needs](std::string_view h) { return needs.always.count(h) + needs.le.count(h) != 0; };
    const bool bswap = uses("vexlin_put_be32") || uses("vexlin_put_be64");
    const bool avx2 = uses("vexlin_v32");
    p.Emit(kSourceTop, {{"sources", sourceLines(pkgs)},
                        {"posix", ts ? kPosix : ""},
                        {"time_include", ts ? kTimeInclude : ""},
                        {"bswap", [&p, bswap, avx2] {
                           if (bswap) p.Emit(kBswap);
                           if (avx2) p.Emit(kAvx2);
                         }},
                        {"size_max", limits.size},
                        {"list_max", limits.list}});
    for (const Helper& h : kHelpers) {
      if (needs.always.count(h.name)) {
        p.Emit(h.text);
      } else if (needs.le.count(h.name)) {
        p.Emit(kLittleEndianOnly, {{"helper", h.text.substr(1)}});
      }
    }
    bool any = false;
    for (Package* pkg : pkgs) {
      for (auto& s : pkg->Structs) {
        if (!any) p.Raw(kForwardStaticsOpen);
        any = true;
        p.Emit(kForwardStatics, {{"S", s->NameNative}});
      }
    }
    out.Add(p.Take(), false);
  }

  for (Package* pkg : pkgs) {
    for (auto& s : pkg->Structs) {
      Printer p;
      const Struct& st = *s;
      p.Emit(kMarshalLen, {{"S", st.NameNative}, {"fields", fieldsOf(p, st, always<emitLen>, kUnused)}});
      p.Emit(kMarshal, {{"S", st.NameNative}, {"fields", fieldsOf(p, st, always<emitPut>, kUnused)}});
      p.Emit(kUnmarshal,
             {{"S", st.NameNative}, {"fields", fieldsOf(p, st, always<emitGet>, kUnusedDecode)}});
      p.Emit(kRelease, {{"S", st.NameNative}, {"fields", fieldsOf(p, st, emitFree, kUnused)}});
      out.Add(p.Take(), true);
    }
  }
  return out.Take();
}

}  // namespace

}  // namespace c_gen

gen::Files GenerateC(const std::string& basedir, Packages& pkgs) {
  c_gen::nameAll(pkgs);
  const c_gen::Limits limits = c_gen::limitsOf(pkgs);
  gen::Files files;
  files.push_back({gen::JoinPath(basedir, "Vexlin.h"), c_gen::renderHeader(pkgs)});
  files.push_back({gen::JoinPath(basedir, "Vexlin.c"), c_gen::renderSource(pkgs, limits)});
  return files;
}

}  // namespace vexlin
