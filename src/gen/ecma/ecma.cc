#include "gen/ecma/ecma.h"

#include <unicode/uchar.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "gen/ecma/globals.h"
#include "gen/ecma/texts.h"
#include "gen/output.h"
#include "gen/printer.h"
#include "gen/rules.h"
#include "vexlin/error.h"
#include "vexlin/quote.h"

namespace vexlin {

namespace {

constexpr std::string_view kKeywords =
    "break case catch class const continue debugger default delete do else enum export extends "
    "finally for function if import in instanceof new return super switch this throw try typeof "
    "var void while with yield";

bool inList(std::string_view list, std::string_view s) {
  size_t i = 0;
  while (i <= list.size()) {
    size_t j = list.find(' ', i);
    if (j == std::string_view::npos) j = list.size();
    if (list.substr(i, j - i) == s) return true;
    i = j + 1;
  }
  return false;
}

}  // namespace

bool IsECMAKeyword(std::string_view s) { return inList(kKeywords, s); }

namespace ecma {

namespace {

using gen::Printer;

// The names that the module function and the marshal and unmarshal methods declare: a
// module variable of the same name would be hidden where the code refers to it.
constexpr std::string_view kLocals =
    "EOF fail limit vexlinSizeMax vexlinListMax vexlinDepthMax encodeVarint encodeTime "
    "decodeInt64 encodeUTF8 decodeUTF8 getUint32 floatView floatBytes putFloat32 putFloat64 "
    "getFloat32 getFloat64 init p segs seg len j a b k u ms ns hi lo size out o data depth header "
    "i x l n e readHeader readVarint pos m reason v arguments";

// Literals are reserved in every context, so they cannot name a variable.
constexpr std::string_view kLiterals = "null true false";

// An own property of these names would hide a method or replace the prototype.
constexpr std::string_view kObjectNames = "marshal unmarshal __proto__";

// commentSafe keeps text on its comment line: every ECMAScript line terminator is written
// as its escape instead.
std::string commentSafe(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); i++) {
    const char c = s[i];
    if (c == '\n') {
      out += "\\u000a";
    } else if (c == '\r') {
      out += "\\u000d";
    } else if (c == '\xE2' && i + 2 < s.size() && s[i + 1] == '\x80' &&
               (s[i + 2] == '\xA8' || s[i + 2] == '\xA9')) {
      out += s[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::vector<std::string> commentSafe(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  out.reserve(lines.size());
  for (const auto& l : lines) out.push_back(commentSafe(l));
  return out;
}

std::string docText(const std::vector<std::string>& docs) {
  return DocText(commentSafe(docs), "// ");
}

void appendEscape(std::string& out, unsigned unit) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 15];
}

// jsString escapes s for the inside of a single-quoted string literal. Everything beyond
// printable ASCII is escaped, so the messages stay exact whatever the page's encoding.
std::string jsString(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    size_t width = 1;
    const char32_t r = DecodeRune(s, i, &width);
    i += width;
    if (r == '\\' || r == '\'') {
      out += '\\';
      out += static_cast<char>(r);
    } else if (r >= 0x20 && r < 0x7F) {
      out += static_cast<char>(r);
    } else if (r > 0xFFFF) {
      const char32_t v = r - 0x10000;
      appendEscape(out, 0xD800 + (v >> 10));
      appendEscape(out, 0xDC00 + (v & 0x3FF));
    } else {
      appendEscape(out, r);
    }
  }
  return out;
}

// isIdentifierName tells whether s can follow a dot: reserved words can.
bool isIdentifierName(std::string_view s) {
  if (s.empty()) return false;
  for (size_t i = 0; i < s.size();) {
    size_t width = 1;
    const char32_t r = DecodeRune(s, i, &width);
    if (r == 0xFFFD && width == 1) return false;
    const bool first = i == 0;
    i += width;
    if (r == '$' || r == '_') continue;
    if (first ? u_hasBinaryProperty(static_cast<UChar32>(r), UCHAR_ID_START)
              : (u_hasBinaryProperty(static_cast<UChar32>(r), UCHAR_ID_CONTINUE) ||
                 r == 0x200C || r == 0x200D)) {
      continue;
    }
    return false;
  }
  return true;
}

bool isIdentifier(std::string_view s) {
  return isIdentifierName(s) && !inList(kLiterals, s) && !IsECMAKeyword(s);
}

void setNames(Packages& pkgs) {
  for (Package* pkg : pkgs) {
    std::string name = pkg->Name;
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    if (IsECMAKeyword(name)) name += '_';
    pkg->NameNative = name;
    for (auto& st : pkg->Structs) {
      st->NameNative.clear();
      for (auto& f : st->Fields) {
        f->NameNative = f->Name;
        if (IsECMAKeyword(f->NameNative)) f->NameNative += '_';
        f->TypeNative.clear();
      }
    }
  }
}

void checkPackage(const Package& pkg, std::map<std::string, const Package*>& seen) {
  const std::string& v = pkg.NameNative;
  const std::string head = "vexlin: package " + pkg.Name + ": the module variable " + v;
  if (!isIdentifier(v)) throw Error(head + " is not an ECMAScript identifier");
  if (IsGlobalName(v)) {
    throw Error(head + " would replace the global " + v + " of browsers or Node.js");
  }
  if (inList(kLocals, v)) {
    throw Error(head + " would be hidden by the local " + v + " of the generated code");
  }
  auto [it, fresh] = seen.emplace(v, &pkg);
  if (!fresh) {
    throw Error("vexlin: packages " + it->second->Name + " and " + pkg.Name +
                " both have the module variable " + v);
  }
}

void checkStruct(const Struct& st, std::map<std::string, const Struct*>& seen) {
  const std::string ctor = st.NameTitle();
  const std::string where = st.Pkg->NameNative + "." + ctor;
  if (!isIdentifierName(ctor) || ctor == "__proto__") {
    throw Error("vexlin: struct " + st.String() + ": the constructor " + where +
                " cannot be a property of the module");
  }
  auto [it, fresh] = seen.emplace(ctor, &st);
  if (!fresh) {
    throw Error("vexlin: structs " + it->second->String() + " and " + st.String() +
                " both have the constructor " + where);
  }
  if (st.Fields.size() > 127) {
    throw Error("vexlin: struct " + st.String() + " has " + std::to_string(st.Fields.size()) +
                " fields; a record holds at most 127");
  }
  std::map<std::string, const Field*> props;
  for (const auto& f : st.Fields) {
    std::vector<std::string> own = {f->NameNative};
    if (f->Type == "timestamp") own.push_back(f->NameNative + "_ns");
    for (const auto& prop : own) {
      if (!isIdentifierName(f->NameNative) || inList(kObjectNames, prop)) {
        throw Error("vexlin: field " + f->String() + ": the property " + prop +
                    " would not hold the field in an ECMAScript object");
      }
      auto [pt, pfresh] = props.emplace(prop, f.get());
      if (!pfresh) {
        throw Error("vexlin: fields " + pt->second->String() + " and " + f->String() +
                    " both use the property " + prop);
      }
    }
  }
}

void check(const Packages& pkgs) {
  std::map<std::string, const Package*> modules;
  for (const Package* pkg : pkgs) {
    checkPackage(*pkg, modules);
    std::map<std::string, const Struct*> ctors;
    for (const auto& st : pkg->Structs) checkStruct(*st, ctors);
  }
}

std::string ref(const Field& f) {
  return f.TypeRef->Pkg->NameNative + "." + f.TypeRef->NameTitle();
}

bool isFloat(const std::string& type) { return type == "float32" || type == "float64"; }

std::string defaultValue(const Field& f) {
  if (f.TypeList) {
    if (f.Type == "float32") return "new Float32Array(0)";
    if (f.Type == "float64") return "new Float64Array(0)";
    return "[]";
  }
  if (f.TypeRef) return "null";
  if (f.Type == "bool") return "false";
  if (f.Type == "text") return "''";
  if (f.Type == "binary") return "new Uint8Array(0)";
  return "0";
}

void emitConstructor(Printer& p, const Struct& st) {
  p.Emit(kConstructor,
         {{"docs", [&] { p.Raw(docText(st.Docs)); }},
          {"S", st.NameTitle()},
          {"fields", [&] {
             for (const auto& f : st.Fields) {
               const auto docs = [&] { p.Raw(docText(f->Docs)); };
               if (f->Type == "timestamp" && !f->TypeList) {
                 p.Emit(kTimestampDefault, {{"docs", docs}, {"prop", f->NameNative}});
               } else {
                 p.Emit(kFieldDefault,
                        {{"docs", docs}, {"prop", f->NameNative}, {"value", defaultValue(*f)}});
               }
             }
           }}});
}

// fieldVars are the slots that the per-field texts share.
std::vector<Printer::Var> fieldVars(const Field& f) {
  const Struct& st = *f.Struct;
  return {
      {"prop", f.NameNative},
      {"idx", std::to_string(f.Index)},
      {"flagged", std::to_string(f.Index | 0x80)},
      {"what_s", jsString(st.Pkg->NameNative + "/" + st.NameTitle() + " field " + f.NameNative)},
      {"field_s", jsString(f.String())},
      {"ref", f.TypeRef ? ref(f) : std::string()},
  };
}

void emitMarshalField(Printer& p, const Field& f) {
  const auto vars = fieldVars(f);
  if (f.TypeList) {
    p.Emit(kMarshalListHead, vars);
    if (f.TypeRef) p.Emit(kMarshalStructList, vars);
    else if (f.Type == "float32") p.Emit(kMarshalFloat32List, vars);
    else if (f.Type == "float64") p.Emit(kMarshalFloat64List, vars);
    else if (f.Type == "text") p.Emit(kMarshalTextList, vars);
    else p.Emit(kMarshalBinaryList, vars);
    return;
  }
  if (f.TypeRef) return p.Emit(kMarshalStruct, vars);
  if (f.Type == "bool") return p.Emit(kMarshalBool, vars);
  if (f.Type == "uint8") return p.Emit(kMarshalUint8, vars);
  if (f.Type == "uint16") return p.Emit(kMarshalUint16, vars);
  if (f.Type == "uint32") return p.Emit(kMarshalUint32, vars);
  if (f.Type == "uint64") return p.Emit(kMarshalUint64, vars);
  if (f.Type == "int32") return p.Emit(kMarshalInt32, vars);
  if (f.Type == "int64") return p.Emit(kMarshalInt64, vars);
  if (f.Type == "float32") return p.Emit(kMarshalFloat32, vars);
  if (f.Type == "float64") return p.Emit(kMarshalFloat64, vars);
  if (f.Type == "timestamp") return p.Emit(kMarshalTimestamp, vars);
  if (f.Type == "text") return p.Emit(kMarshalText, vars);
  if (f.Type == "binary") return p.Emit(kMarshalBinary, vars);
  throw Error("vexlin: field " + f.String() + ": no ECMAScript form for type " + f.Type);
}

void emitMarshal(Printer& p, const Struct& st) {
  p.Raw("\n");
  for (const auto& f : st.Fields) {
    if (!f->TypeList || isFloat(f->Type)) continue;
    std::string with = "a new " + (f->TypeRef ? ref(*f) : std::string());
    if (f->Type == "text") with = "an empty String";
    if (f->Type == "binary") with = "an empty Array";
    p.Emit(kNullEntries, {{"prop", f->NameNative}, {"with", with}});
  }
  p.Emit(kMarshalHead, {{"S", st.NameTitle()}});
  {
    Printer::Indent in(p, 2);
    for (const auto& f : st.Fields) emitMarshalField(p, *f);
  }
  p.Emit(kMarshalTail, {{"struct_s", jsString(st.String())}});
}

void emitUnmarshalField(Printer& p, const Field& f) {
  auto vars = fieldVars(f);
  const bool text = f.Type == "text";
  vars.emplace_back("unit", text ? "UTF-8 bytes" : "bytes");
  vars.emplace_back("take", text ? "decodeUTF8(data.subarray(i, i + size))"
                                 : "data.slice(i, i + size)");
  vars.emplace_back("bits", f.Type == "float32" ? "32" : "64");
  vars.emplace_back("width", f.Type == "float32" ? "4" : "8");
  if (f.TypeList) {
    p.Emit(kUnmarshalListHead, vars);
    if (isFloat(f.Type) && !f.TypeRef) return p.Emit(kUnmarshalFloatList, vars);
    p.Emit(kUnmarshalArray, vars);
    if (f.TypeRef) return p.Emit(kUnmarshalStructElement, vars);
    return p.Emit(kUnmarshalBytesElement, vars);
  }
  if (f.TypeRef) return p.Emit(kUnmarshalStruct, vars);
  if (f.Type == "bool") return p.Emit(kUnmarshalBool, vars);
  if (f.Type == "uint8") return p.Emit(kUnmarshalUint8, vars);
  if (f.Type == "uint16") return p.Emit(kUnmarshalUint16, vars);
  if (f.Type == "uint32") return p.Emit(kUnmarshalUint32, vars);
  if (f.Type == "uint64") return p.Emit(kUnmarshalUint64, vars);
  if (f.Type == "int32" || f.Type == "int64") return p.Emit(kUnmarshalSigned, vars);
  if (isFloat(f.Type)) return p.Emit(kUnmarshalFloat, vars);
  if (f.Type == "timestamp") return p.Emit(kUnmarshalTimestamp, vars);
  return p.Emit(kUnmarshalBytes, vars);
}

void emitUnmarshal(Printer& p, const Struct& st) {
  bool header = false, varint = false;
  for (const auto& f : st.Fields) {
    const std::string& t = f->Type;
    const bool ref = f->TypeRef != nullptr;
    header |= ref || f->TypeList || (t != "uint8" && t != "uint16");
    varint |= ref ? f->TypeList
                  : f->TypeList || t == "uint32" || t == "uint64" || t == "int32" ||
                        t == "int64" || t == "text" || t == "binary";
  }
  const std::string display = jsString(st.String());
  p.Emit(kUnmarshalHead, {{"S", st.NameTitle()}, {"struct_s", display}});
  p.Emit(kUnmarshalHeader);
  if (header) p.Emit(kReadHeader);
  if (varint) p.Emit(kReadVarint);
  p.Raw("\n");
  {
    Printer::Indent in(p, 2);
    for (const auto& f : st.Fields) emitUnmarshalField(p, *f);
  }
  p.Emit(kUnmarshalTail, {{"struct_s", display}});
}

bool needsUint32(const Package& pkg) {
  for (const auto& st : pkg.Structs) {
    for (const auto& f : st->Fields) {
      if (f->Type == "uint32" || f->Type == "uint64" || f->Type == "timestamp") return true;
    }
  }
  return false;
}

void emitModule(Printer& p, const Package& pkg) {
  p.Emit(kModuleHead,
         {{"docs", docText(pkg.Docs)}, {"P", pkg.NameNative}, {"size_max", pkg.SizeMax}});
  if (pkg.HasList()) p.Emit(kListMax, {{"list_max", pkg.ListMax}});
  p.Emit(kDepthMax, {{"P_s", jsString(pkg.NameNative)}});
  if (pkg.HasList()) p.Emit(kListMaxAccess);
  p.Emit(kDepthMaxAccess);
  for (const auto& st : pkg.Structs) {
    emitConstructor(p, *st);
    emitMarshal(p, *st);
    emitUnmarshal(p, *st);
  }
  p.Emit(kPrivate);
  if (needsUint32(pkg)) p.Emit(kGetUint32);
  if (pkg.HasFloat()) p.Emit(kFloats);
  if (pkg.HasTimestamp()) p.Emit(kEncodeTime);
  p.Emit(kUTF8);
  p.Emit(kModuleTail, {{"P", pkg.NameNative}});
}

std::string render(const Packages& pkgs) {
  Printer p("\t");
  p.Emit(kFileHead);
  for (const Package* pkg : pkgs) {
    p.Emit(kSchemaFiles,
           {{"files", commentSafe(pkg->SchemaFileList())}, {"name", commentSafe(pkg->Name)}});
  }
  for (const Package* pkg : pkgs) emitModule(p, *pkg);
  return p.Take();
}

}  // namespace

}  // namespace ecma

gen::Files GenerateECMA(const std::string& basedir, Packages& pkgs) {
  ecma::setNames(pkgs);
  ecma::check(pkgs);
  for (const Package* p : pkgs) gen::CheckLimits(*p, {"ECMAScript"});
  return {{gen::JoinPath(basedir, "Vexlin.js"), ecma::render(pkgs)}};
}

}  // namespace vexlin
