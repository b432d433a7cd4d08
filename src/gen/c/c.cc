#include "gen/c/c.h"

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "casing/case.h"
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

enum class Kind { kBool, kU8, kU16, kU32, kU64, kI32, kI64, kF32, kF64, kTime, kText, kBinary, kRef };

Kind kindOf(const Field& f) {
  static const std::map<std::string, Kind> kinds = {
      {"bool", Kind::kBool},     {"uint8", Kind::kU8},     {"uint16", Kind::kU16},
      {"uint32", Kind::kU32},    {"uint64", Kind::kU64},   {"int32", Kind::kI32},
      {"int64", Kind::kI64},     {"float32", Kind::kF32},  {"float64", Kind::kF64},
      {"timestamp", Kind::kTime}, {"text", Kind::kText},   {"binary", Kind::kBinary},
  };
  if (f.TypeRef != nullptr) return Kind::kRef;
  auto it = kinds.find(f.Type);
  if (it == kinds.end()) throw Error("vexlin: unknown datatype " + Quote(f.Type) + " for field " + f.String());
  return it->second;
}

// The C type of each built-in schema type, in the order of Kind.
const char* const kNativeTypes[] = {"char",    "uint8_t",  "uint16_t", "uint32_t", "uint64_t",
                                    "int32_t", "int64_t",  "float",    "double",   "timespec",
                                    "vexlin_text", "vexlin_binary"};

std::string hexByte(int64_t v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", static_cast<unsigned>(v & 0xFF));
  return buf;
}

// commentSafe makes text fit into a line comment: it can neither end the
// line (control characters are escaped) nor continue the comment onto the
// next line (the trigraph for a backslash is broken up, and a trailing
// backslash, also one that white space followed, gets a full stop after
// it). Bytes that are not UTF-8 become U+FFFD.
std::string commentSafe(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    size_t w;
    char32_t r = DecodeRune(s, i, &w);
    i += w;
    if (r == '\t' || (r >= 0x20 && r != 0x7F)) {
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
std::string docLines(const std::vector<std::string>& docs, std::string_view indent) {
  if (DocText(docs, "// ").empty()) return "";
  std::string out;
  for (const std::string& line : docs) {
    if (line.size() >= 3 && line.compare(0, 3, "// ") == 0) {
      const std::string safe = commentSafe(std::string_view(line).substr(3));
      out += std::string(indent) + (safe.empty() ? "//" : "// " + safe);
    }
    out += '\n';
  }
  return out;
}

// isIdentRune accepts the letters that C99, C++ and their compilers all take
// in identifiers: ASCII, and Latin from U+00C0 to U+01F5.
bool isIdentRune(char32_t r) {
  if ((r >= 'a' && r <= 'z') || (r >= 'A' && r <= 'Z') || (r >= '0' && r <= '9') || r == '_') {
    return true;
  }
  return r >= 0xC0 && r <= 0x1F5 && r != 0xD7 && r != 0xF7;
}

bool isIdentifier(std::string_view s) {
  if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
  for (size_t i = 0; i < s.size();) {
    size_t w;
    char32_t r = DecodeRune(s, i, &w);
    if ((r == 0xFFFD && w == 1) || !isIdentRune(r)) return false;
    i += w;
  }
  return true;
}

// ---- naming ----

void nameFields(Struct& s) {
  if (s.Fields.size() > 127) {
    throw Error("vexlin: struct " + s.String() + " has " + std::to_string(s.Fields.size()) +
                " fields; a record holds at most 127");
  }
  std::map<std::string, const Field*> seen;
  for (auto& f : s.Fields) {
    std::string n = SnakeCase(f->Name);
    if (n.empty()) {
      n = "_";
    } else if (n[0] >= '0' && n[0] <= '9') {
      n = "_" + n;
    } else if (IsCKeyword(n) || IsReservedMember(n) || n == s.NameNative) {
      // C++ takes no member named like its class.
      n += "_";
    }
    if (!isIdentifier(n)) {
      throw Error("vexlin: C cannot name field " + f->String() + ": " + Quote(n) +
                  " holds a character that C identifiers do not take");
    }
    if (auto it = seen.find(n); it != seen.end()) {
      throw Error("vexlin: C name " + n + " of field " + f->String() + " clashes with field " +
                  it->second->String());
    }
    seen[n] = f.get();
    f->NameNative = n;
    const Kind k = kindOf(*f);
    if (k != Kind::kRef) f->TypeNative = kNativeTypes[static_cast<int>(k)];
  }
}

void nameAll(Packages& pkgs) {
  // Every file-scope name that the output declares, with its struct.
  std::map<std::string, const Struct*> globals;
  const char* const suffixes[] = {"", "_marshal_len", "_marshal", "_unmarshal", "_decode", "_release"};
  for (Package* p : pkgs) {
    for (auto& s : p->Structs) {
      const std::string n = SnakeCase(p->Name + "_" + s->Name);
      if (!isIdentifier(n)) {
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

void collect(const Packages& pkgs, Needs& n) {
  for (Package* p : pkgs) {
    for (auto& s : p->Structs) {
      n.add({"vexlin_fail"});
      for (auto& f : s->Fields) {
        n.add({"vexlin_add"});
        const Kind k = kindOf(*f);
        if (f->TypeList) {
          n.add({"vexlin_varint_len", "vexlin_put_varint", "vexlin_get_len"});
          if (k == Kind::kText || k == Kind::kBinary) n.add({"vexlin_short_list"});
          if (k == Kind::kF32) n.le.insert({"vexlin_put_be32", "vexlin_get_be32"});
          if (k == Kind::kF64) n.le.insert({"vexlin_put_be64", "vexlin_get_be64"});
          continue;
        }
        switch (k) {
          case Kind::kU32:
            n.add({"vexlin_varint_len", "vexlin_put_varint", "vexlin_put_fix32", "vexlin_get_u32",
                   "vexlin_get_fix32"});
            n.le.insert({"vexlin_put_be32", "vexlin_get_be32"});
            break;
          case Kind::kU64:
            n.add({"vexlin_varint_len", "vexlin_put_varint", "vexlin_put_fix64", "vexlin_get_u64",
                   "vexlin_get_fix64"});
            n.le.insert({"vexlin_put_be64", "vexlin_get_be64"});
            break;
          case Kind::kI32:
            n.add({"vexlin_varint_len", "vexlin_put_varint", "vexlin_get_m32", "vexlin_i32"});
            break;
          case Kind::kI64:
            n.add({"vexlin_varint_len", "vexlin_varint64_len", "vexlin_put_varint64",
                   "vexlin_get_m64", "vexlin_i64"});
            break;
          case Kind::kF32:
            n.add({"vexlin_put_fix32", "vexlin_get_fix32"});
            n.le.insert({"vexlin_put_be32", "vexlin_get_be32"});
            break;
          case Kind::kF64:
            n.add({"vexlin_put_fix64", "vexlin_get_fix64"});
            n.le.insert({"vexlin_put_be64", "vexlin_get_be64"});
            break;
          case Kind::kTime:
            n.add({"vexlin_seconds", "vexlin_put_be32", "vexlin_put_be64", "vexlin_get_be32",
                   "vexlin_get_be64", "vexlin_i64"});
            break;
          case Kind::kText:
          case Kind::kBinary:
            n.add({"vexlin_varint_len", "vexlin_put_varint", "vexlin_get_len"});
            break;
          default:
            break;
        }
      }
    }
  }
}

// ---- rendering ----

std::string sourceLines(const Packages& pkgs) {
  Printer p;
  for (Package* pkg : pkgs) {
    p.Emit(kSourceLine, {{"files", commentSafe(pkg->SchemaFileList())}, {"pkg", commentSafe(pkg->Name)}});
  }
  std::string s = p.Take();
  if (!s.empty()) s.pop_back();
  return s;
}

std::string memberDecl(const Field& f) {
  const Kind k = kindOf(f);
  const std::string name = f.NameNative;
  if (f.TypeList) {
    std::string elem = k == Kind::kRef ? "struct " + f.TypeRef->NameNative : f.TypeNative;
    return "struct { " + elem + "* list; size_t len; } " + name;
  }
  if (k == Kind::kRef) return "struct " + f.TypeRef->NameNative + "* " + name;
  if (k == Kind::kTime) return "struct timespec " + name;
  return f.TypeNative + " " + name;
}

std::string renderHeader(const Packages& pkgs) {
  Printer p;
  const bool ts = pkgs.HasTimestamp();
  std::string forwards;
  for (Package* pkg : pkgs) {
    for (auto& s : pkg->Structs) forwards += "typedef struct " + s->NameNative + " " + s->NameNative + ";\n";
  }
  p.Emit(kHeaderTop, {{"sources", sourceLines(pkgs)},
                      {"time_include", ts ? kTimeInclude : ""},
                      {"time_note", ts ? kTimeNote : ""},
                      {"forwards", forwards}});
  for (Package* pkg : pkgs) {
    for (auto& s : pkg->Structs) {
      p.Emit(kStructOpen, {{"docs", docLines(s->Docs, "")}, {"S", s->NameNative}});
      {
        Printer::Indent in(p);
        if (s->Fields.empty()) p.Emit(kPlaceholder, {{"display", commentSafe(s->String())}});
        for (auto& f : s->Fields) {
          const std::string docs = docLines(f->Docs, "");
          if (!docs.empty()) p.Raw(docs);
          p.Raw(memberDecl(*f) + ";\n");
        }
      }
      p.Emit(kStructClose);
      p.Emit(kPrototypes, {{"S", s->NameNative}});
    }
  }
  p.Emit(kHeaderEnd);
  return p.Take();
}

struct FieldVars {
  std::string f;   // the member, as o->name
  std::string h;   // the header byte
  std::string hf;  // the flagged header byte
  std::string T;   // the referenced struct's native name
};

FieldVars varsOf(const Field& f) {
  return {"o->" + f.NameNative, hexByte(f.Index), hexByte(f.Index | 0x80),
          f.TypeRef ? f.TypeRef->NameNative : ""};
}

void emitLen(Printer& p, const Field& f) {
  const FieldVars v = varsOf(f);
  const Kind k = kindOf(f);
  if (f.TypeList) {
    switch (k) {
      case Kind::kF32:
      case Kind::kF64:
        p.Emit(kLenFloatList, {{"f", v.f}, {"w", k == Kind::kF32 ? "4" : "8"}});
        return;
      case Kind::kRef:
        p.Emit(kLenRefList, {{"f", v.f}, {"T", v.T}});
        return;
      default:
        p.Emit(kLenBytesList, {{"f", v.f}});
        return;
    }
  }
  auto fixed = [&](std::string test, std::string size) {
    p.Emit(kLenFixed, {{"test", test}, {"size", size}});
  };
  switch (k) {
    case Kind::kBool:
      fixed(v.f, "1");
      break;
    case Kind::kU8:
      fixed(v.f + " != 0", "2");
      break;
    case Kind::kU16:
      fixed(v.f + " != 0", "(" + v.f + " < 256 ? 2 : 3)");
      break;
    case Kind::kU32:
      fixed(v.f + " != 0", "1 + (" + v.f + " < 0x200000 ? vexlin_varint_len(" + v.f + ") : 4)");
      break;
    case Kind::kU64:
      fixed(v.f + " != 0",
            "1 + (" + v.f + " < UINT64_C(0x2000000000000) ? vexlin_varint_len(" + v.f + ") : 8)");
      break;
    case Kind::kI32:
      fixed(v.f + " != 0",
            "1 + vexlin_varint_len(" + v.f + " < 0 ? 0u - (uint32_t)" + v.f + " : (uint32_t)" + v.f + ")");
      break;
    case Kind::kI64:
      fixed(v.f + " != 0",
            "1 + vexlin_varint64_len(" + v.f + " < 0 ? 0u - (uint64_t)" + v.f + " : (uint64_t)" + v.f + ")");
      break;
    case Kind::kF32:
      fixed(v.f + " != 0", "5");
      break;
    case Kind::kF64:
      fixed(v.f + " != 0", "9");
      break;
    case Kind::kTime:
      p.Emit(kLenTimestamp, {{"f", v.f}});
      break;
    case Kind::kText:
    case Kind::kBinary:
      p.Emit(kLenBytes, {{"f", v.f}});
      break;
    case Kind::kRef:
      p.Emit(kLenRef, {{"f", v.f}, {"T", v.T}});
      break;
  }
}

void emitPut(Printer& p, const Field& f) {
  const FieldVars v = varsOf(f);
  const Kind k = kindOf(f);
  const std::string data = k == Kind::kText ? "utf8" : "octets";
  if (f.TypeList) {
    switch (k) {
      case Kind::kF32:
        p.Emit(kPutFloatList, {{"f", v.f}, {"h", v.h}, {"w", "4"}, {"bits", "32"}});
        return;
      case Kind::kF64:
        p.Emit(kPutFloatList, {{"f", v.f}, {"h", v.h}, {"w", "8"}, {"bits", "64"}});
        return;
      case Kind::kRef:
        p.Emit(kPutRefList, {{"f", v.f}, {"h", v.h}, {"T", v.T}});
        return;
      default:
        p.Emit(kPutBytesList, {{"f", v.f}, {"h", v.h}, {"data", data}});
        return;
    }
  }
  switch (k) {
    case Kind::kBool:
      p.Emit(kPutBool, {{"f", v.f}, {"h", v.h}});
      break;
    case Kind::kU8:
      p.Emit(kPutU8, {{"f", v.f}, {"h", v.h}});
      break;
    case Kind::kU16:
      p.Emit(kPutU16, {{"f", v.f}, {"h", v.h}, {"hf", v.hf}});
      break;
    case Kind::kU32:
      p.Emit(kPutUint, {{"f", v.f}, {"h", v.h}, {"hf", v.hf}, {"limit", "0x200000"}, {"bits", "32"}});
      break;
    case Kind::kU64:
      p.Emit(kPutUint,
             {{"f", v.f}, {"h", v.h}, {"hf", v.hf}, {"limit", "UINT64_C(0x2000000000000)"}, {"bits", "64"}});
      break;
    case Kind::kI32:
      p.Emit(kPutInt, {{"f", v.f}, {"h", v.h}, {"hf", v.hf}, {"put", "vexlin_put_varint"}, {"bits", "32"}});
      break;
    case Kind::kI64:
      p.Emit(kPutInt, {{"f", v.f}, {"h", v.h}, {"hf", v.hf}, {"put", "vexlin_put_varint64"}, {"bits", "64"}});
      break;
    case Kind::kF32:
      p.Emit(kPutFloat, {{"f", v.f}, {"h", v.h}, {"w", "4"}, {"bits", "32"}});
      break;
    case Kind::kF64:
      p.Emit(kPutFloat, {{"f", v.f}, {"h", v.h}, {"w", "8"}, {"bits", "64"}});
      break;
    case Kind::kTime:
      p.Emit(kPutTimestamp, {{"f", v.f}, {"h", v.h}, {"hf", v.hf}});
      break;
    case Kind::kText:
    case Kind::kBinary:
      p.Emit(kPutBytes, {{"f", v.f}, {"h", v.h}, {"data", data}});
      break;
    case Kind::kRef:
      p.Emit(kPutRef, {{"f", v.f}, {"h", v.h}, {"T", v.T}});
      break;
  }
}

void emitGet(Printer& p, const Field& f) {
  const FieldVars v = varsOf(f);
  const Kind k = kindOf(f);
  const bool text = k == Kind::kText;
  const std::string data = text ? "utf8" : "octets";
  const std::string ctype = text ? "char" : "uint8_t";
  auto next = [&p] { p.Emit(kNext); };
  if (f.TypeList) {
    switch (k) {
      case Kind::kF32:
        p.Emit(kGetFloatList, {{"f", v.f}, {"h", v.h}, {"w", "4"}, {"bits", "32"}, {"ctype", "float"}});
        return;
      case Kind::kF64:
        p.Emit(kGetFloatList, {{"f", v.f}, {"h", v.h}, {"w", "8"}, {"bits", "64"}, {"ctype", "double"}});
        return;
      case Kind::kRef:
        p.Emit(kGetRefList, {{"f", v.f}, {"h", v.h}, {"T", v.T}, {"next", next}});
        return;
      default:
        p.Emit(kGetBytesList, {{"f", v.f},
                               {"h", v.h},
                               {"etype", f.TypeNative},
                               {"ctype", ctype},
                               {"data", data},
                               {"next", next}});
        return;
    }
  }
  switch (k) {
    case Kind::kBool:
      p.Emit(kGetBool, {{"f", v.f}, {"h", v.h}, {"next", next}});
      break;
    case Kind::kU8:
      p.Emit(kGetU8, {{"f", v.f}, {"h", v.h}});
      break;
    case Kind::kU16:
      p.Emit(kGetU16, {{"f", v.f}, {"h", v.h}, {"hf", v.hf}});
      break;
    case Kind::kU32:
    case Kind::kU64: {
      const bool b32 = k == Kind::kU32;
      p.Emit(kGetUint, {{"f", v.f},
                        {"h", v.h},
                        {"hf", v.hf},
                        {"bits", b32 ? "32" : "64"},
                        {"w", b32 ? "4" : "8"},
                        {"w1", b32 ? "5" : "9"},
                        {"next", next}});
      break;
    }
    case Kind::kI32:
    case Kind::kI64:
      p.Emit(kGetInt, {{"f", v.f}, {"h", v.h}, {"bits", k == Kind::kI32 ? "32" : "64"}, {"next", next}});
      break;
    case Kind::kF32:
    case Kind::kF64: {
      const bool b32 = k == Kind::kF32;
      p.Emit(kGetFloat, {{"f", v.f},
                         {"h", v.h},
                         {"bits", b32 ? "32" : "64"},
                         {"w", b32 ? "4" : "8"},
                         {"w1", b32 ? "5" : "9"}});
      break;
    }
    case Kind::kTime:
      p.Emit(kGetTimestamp, {{"f", v.f}, {"h", v.h}});
      break;
    case Kind::kText:
    case Kind::kBinary:
      p.Emit(kGetBytes, {{"f", v.f},
                         {"h", v.h},
                         {"bounded", text ? "1" : "0"},
                         {"ctype", ctype},
                         {"data", data}});
      break;
    case Kind::kRef:
      p.Emit(kGetRef, {{"f", v.f}, {"h", v.h}, {"T", v.T}, {"next", next}});
      break;
  }
}

void emitFree(Printer& p, const Field& f) {
  const FieldVars v = varsOf(f);
  const Kind k = kindOf(f);
  const bool text = k == Kind::kText;
  const std::string data = text ? "utf8" : "octets";
  const std::string cast = text ? "(void*)" : "";
  if (f.TypeList) {
    if (k == Kind::kRef) {
      p.Emit(kFreeRefList, {{"f", v.f}, {"T", v.T}});
    } else if (k == Kind::kText || k == Kind::kBinary) {
      p.Emit(kFreeBytesList, {{"f", v.f}, {"cast", cast}, {"data", data}});
    } else {
      p.Emit(kFreeList, {{"f", v.f}});
    }
    return;
  }
  if (k == Kind::kText || k == Kind::kBinary) {
    p.Emit(kFreeBytes, {{"f", v.f}, {"cast", cast}, {"data", data}});
  } else if (k == Kind::kRef) {
    p.Emit(kFreeRef, {{"f", v.f}, {"T", v.T}});
  }
}

bool allocates(const Field& f) {
  const Kind k = kindOf(f);
  return f.TypeList || k == Kind::kText || k == Kind::kBinary || k == Kind::kRef;
}

std::string renderSource(const Packages& pkgs) {
  Printer p;
  const bool ts = pkgs.HasTimestamp();
  std::string sizeMax = "16 * 1024 * 1024";
  std::string listMax = "64 * 1024";
  if (!pkgs.empty()) {
    sizeMax = pkgs[0]->SizeMax;
    listMax = pkgs[0]->ListMax;
  }
  // C declares both limits always.
  const gen::LimitSyntax c{"C", {"sizeof"}, true};
  gen::CheckLimitExpr(sizeMax, "size limit", c);
  gen::CheckLimitExpr(listMax, "list limit", c);
  p.Emit(kSourceTop, {{"sources", sourceLines(pkgs)},
                      {"posix", ts ? kPosix : ""},
                      {"time_include", ts ? kTimeInclude : ""},
                      {"size_max", sizeMax},
                      {"list_max", listMax}});

  Needs needs;
  collect(pkgs, needs);
  for (const Helper& h : kHelpers) {
    if (needs.always.count(h.name)) {
      p.Emit(h.text);
    } else if (needs.le.count(h.name)) {
      p.Raw("\n#ifndef VEXLIN_ENDIAN");
      p.Emit(h.text);
      p.Raw("#endif\n");
    }
  }

  bool any = false;
  for (Package* pkg : pkgs) {
    for (auto& s : pkg->Structs) {
      if (!any) p.Raw("\n");
      any = true;
      p.Emit(kDecodeForward, {{"S", s->NameNative}});
    }
  }

  for (Package* pkg : pkgs) {
    for (auto& s : pkg->Structs) {
      const Struct& st = *s;
      auto each = [&](void (*emit)(Printer&, const Field&), bool (*filter)(const Field&),
                      std::string_view unused = kUnused) {
        return [&p, &st, emit, filter, unused] {
          bool printed = false;
          for (auto& f : st.Fields) {
            if (filter && !filter(*f)) continue;
            emit(p, *f);
            printed = true;
          }
          if (!printed) p.Emit(unused);
        };
      };
      p.Emit(kMarshalLen, {{"S", st.NameNative}, {"fields", each(emitLen, nullptr)}});
      p.Emit(kMarshal, {{"S", st.NameNative}, {"fields", each(emitPut, nullptr)}});
      p.Emit(kUnmarshal, {{"S", st.NameNative}, {"fields", each(emitGet, nullptr, kUnusedDecode)}});
      p.Emit(kRelease, {{"S", st.NameNative}, {"fields", each(emitFree, allocates)}});
    }
  }
  return p.Take();
}

}  // namespace

}  // namespace c_gen

gen::Files GenerateC(const std::string& basedir, Packages& pkgs) {
  c_gen::nameAll(pkgs);
  gen::Files files;
  files.push_back({gen::JoinPath(basedir, "Vexlin.h"), c_gen::renderHeader(pkgs)});
  files.push_back({gen::JoinPath(basedir, "Vexlin.c"), c_gen::renderSource(pkgs)});
  return files;
}

}  // namespace vexlin
