#include "gen/ecma/ecma.h"

#include <unicode/uchar.h>

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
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
    "getFloat32 getFloat64 init p segs seg len j a b k u ms ns hi lo size out o data depth "
    "header i x l n e readHeader readVarint pos m reason v arguments view bytes at start "
    "varintEnd varintSize textEncoder textDecoder sizeSurrogates beyondASCII sizeUTF8 "
    "timeSize c d s msf ns0 more units first c0 c1 c2 c3 littleEndian swapper bulkFloats "
    "swapFloats putFloats takeFloats highWord w width nodeUTF8 c4 c5 c6 c7";

// The prefixes of the per-struct functions, as size$Course.
constexpr std::string_view kPassPrefixes[] = {"size$", "write$", "read$"};

// Literals are reserved in every context, so they cannot name a variable.
constexpr std::string_view kLiterals = "null true false";

// An own property of these names would hide a method or replace the prototype.
constexpr std::string_view kObjectNames = "marshal unmarshal __proto__";

// escapedInComment tells whether a rune is written as its escape in a comment: the line
// terminators, which would end the comment's line, the bidirectional controls, which
// could make the code read otherwise than it runs, and the other white space that
// ECMAScript tools take for a mistake (ESLint's no-irregular-whitespace).
bool escapedInComment(char32_t r) {
  return r == '\n' || r == '\r' || r == 0x0B || r == 0x0C || r == 0x85 || r == 0xA0 ||
         r == 0x1680 || r == 0x180E || (r >= 0x2000 && r <= 0x200B) ||
         (r >= 0x2028 && r <= 0x202F) || r == 0x205F || (r >= 0x2066 && r <= 0x2069) ||
         r == 0x3000 || r == 0xFEFF;
}

void appendEscape(std::string& out, unsigned unit);

// commentSafe keeps text on its comment line and shown as it runs.
std::string commentSafe(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    size_t w;
    const char32_t r = DecodeRune(s, i, &w);
    if (escapedInComment(r)) {
      appendEscape(out, static_cast<unsigned>(r));
    } else {
      out.append(s, i, w);
    }
    i += w;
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
    pkg->NameNative = gen::Reserved(name, IsECMAKeyword);
    for (auto& st : pkg->Structs) {
      st->NameNative.clear();
      for (auto& f : st->Fields) {
        f->NameNative = gen::Reserved(f->Name, IsECMAKeyword);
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
  bool local = inList(kLocals, v);
  for (std::string_view prefix : kPassPrefixes) local |= v.rfind(prefix, 0) == 0;
  if (local) {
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
  CheckFieldCount(st);
  std::map<std::string, const Field*> props;
  for (const auto& f : st.Fields) {
    std::vector<std::string> own = {f->NameNative};
    if (f->Kind == Kind::Timestamp && !f->TypeList) own.push_back(f->NameNative + "_ns");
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

// fill renders a short text of texts.h.
std::string fill(std::string_view tmpl, std::initializer_list<Printer::Var> vars) {
  Printer p;
  p.Emit(tmpl, vars);
  return p.Take();
}

std::string ref(const Field& f) {
  return fill(kRef, {{"P", f.TypeRef->Pkg->NameNative}, {"S", f.TypeRef->NameTitle()}});
}

// sameModule tells whether a referenced struct lives in the module of the field, whose
// functions then call its passes directly.
bool sameModule(const Field& f) { return f.TypeRef->Pkg == f.Struct->Pkg; }

std::string pass(const Field& f, std::string_view name) {
  if (sameModule(f)) return fill(kPassLocal, {{"pass", name}, {"S", f.TypeRef->NameTitle()}});
  return fill(kPassForeign, {{"ref", ref(f)}, {"pass", name}});
}

std::string defaultValue(const Field& f) {
  if (f.TypeList) {
    switch (f.Kind) {
      case Kind::Float32:
        return std::string(kFloat32ListDefault);
      case Kind::Float64:
        return std::string(kFloat64ListDefault);
      case Kind::Text:
      case Kind::Binary:
      case Kind::Struct:
        return std::string(kArrayDefault);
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
    throw gen::UnhandledKind(f, "ECMAScript");
  }
  switch (f.Kind) {
    case Kind::Struct:
    case Kind::Timestamp:
      return std::string(kNullDefault);
    case Kind::Bool:
      return std::string(kBoolDefault);
    case Kind::Text:
      return std::string(kTextDefault);
    case Kind::Binary:
      return std::string(kBinaryDefault);
    case Kind::Uint8:
    case Kind::Uint16:
    case Kind::Uint32:
    case Kind::Uint64:
    case Kind::Int32:
    case Kind::Int64:
    case Kind::Float32:
    case Kind::Float64:
      return std::string(kNumberDefault);
  }
  throw gen::UnhandledKind(f, "ECMAScript");
}

bool isTime(const Field& f) { return f.Kind == Kind::Timestamp && !f.TypeList; }

void emitConstructor(Printer& p, const Struct& st) {
  p.Emit(kConstructor,
         {{"docs", [&] { p.Raw(docText(st.Docs)); }},
          {"S", st.NameTitle()},
          {"fields", [&] {
             for (const auto& f : st.Fields) {
               const auto docs = [&] { p.Raw(docText(f->Docs)); };
               if (isTime(*f)) {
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
  const bool single = f.Kind == Kind::Float32;
  const bool text = f.Kind == Kind::Text;
  std::vector<Printer::Var> vars = {
      {"prop", f.NameNative},
      {"header", std::to_string(f.Index)},
      {"flagged", std::to_string(f.Index | 0x80)},
      {"what_s", jsString(fill(kWhat, {{"P", st.Pkg->NameNative},
                                       {"S", st.NameTitle()},
                                       {"f", f.NameNative}}))},
      {"field_s", jsString(f.String())},
      {"bits", single ? "32" : "64"},
      {"width", single ? "4" : "8"},
      {"step", single ? "5" : "9"},
      {"unit", text ? kUnitText : kUnitBinary},
      {"take", text ? kTakeText : kTakeBinary},
  };
  if (f.TypeRef) {
    vars.emplace_back("ref", ref(f));
    vars.emplace_back("size", pass(f, "size"));
    vars.emplace_back("write", pass(f, "write"));
    vars.emplace_back("read", pass(f, "read"));
  }
  return vars;
}

// The three passes over a field: the size with its checks, the write and the read.
enum class Pass { Size, Write, Read };

// listText picks a list's text of a pass; head is printed first.
std::string_view listText(const Field& f, Pass pass, std::string_view* head) {
  *head = pass == Pass::Size ? kSizeListHead : pass == Pass::Write ? kWriteListHead
                                                                    : kReadListHead;
  switch (f.Kind) {
    case Kind::Float32:
      return pass == Pass::Size ? kSizeFloat32List : pass == Pass::Write ? kWriteFloatList
                                                                          : kReadFloatList;
    case Kind::Float64:
      return pass == Pass::Size ? kSizeFloat64List : pass == Pass::Write ? kWriteFloatList
                                                                          : kReadFloatList;
    case Kind::Text:
      return pass == Pass::Size ? kSizeTextList : pass == Pass::Write ? kWriteTextList
                                                                       : kReadBytesElement;
    case Kind::Binary:
      return pass == Pass::Size ? kSizeBinaryList : pass == Pass::Write ? kWriteBinaryList
                                                                         : kReadBytesElement;
    case Kind::Struct:
      return pass == Pass::Size ? kSizeStructList : pass == Pass::Write ? kWriteStructList
                                                                         : kReadStructElement;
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
  throw gen::UnhandledKind(f, "ECMAScript");
}

std::string_view singleText(const Field& f, Pass pass) {
  const auto pick = [pass](std::string_view size, std::string_view write, std::string_view read) {
    return pass == Pass::Size ? size : pass == Pass::Write ? write : read;
  };
  switch (f.Kind) {
    case Kind::Bool:
      return pick(kSizeBool, kWriteBool, kReadBool);
    case Kind::Uint8:
      return pick(kSizeUint8, kWriteUint8, kReadUint8);
    case Kind::Uint16:
      return pick(kSizeUint16, kWriteUint16, kReadUint16);
    case Kind::Uint32:
      return pick(kSizeUint32, kWriteUint32, kReadUint32);
    case Kind::Uint64:
      return pick(kSizeUint64, kWriteUint64, kReadUint64);
    case Kind::Int32:
      return pick(kSizeInt32, kWriteSigned, kReadSigned);
    case Kind::Int64:
      return pick(kSizeInt64, kWriteSigned, kReadSigned);
    case Kind::Float32:
      return pick(kSizeFloat32, kWriteFloat, kReadFloat);
    case Kind::Float64:
      return pick(kSizeFloat64, kWriteFloat, kReadFloat);
    case Kind::Timestamp:
      return pick(kSizeTimestamp, kWriteTimestamp, kReadTimestamp);
    case Kind::Text:
      return pick(kSizeText, kWriteText, kReadBytes);
    case Kind::Binary:
      return pick(kSizeBinary, kWriteBinary, kReadBytes);
    case Kind::Struct:
      return pick(kSizeStruct, kWriteStruct, kReadStruct);
  }
  throw gen::UnhandledKind(f, "ECMAScript");
}

void emitField(Printer& p, const Field& f, const std::vector<Printer::Var>& vars, Pass pass) {
  if (!f.TypeList) return p.Emit(singleText(f, pass), vars);
  std::string_view head;
  const std::string_view body = listText(f, pass, &head);
  p.Emit(head, vars);
  if (pass == Pass::Read && f.Kind != Kind::Float32 && f.Kind != Kind::Float64) {
    p.Emit(kReadArray, vars);
  }
  p.Emit(body, vars);
}

// nullEntries is what marshal puts in place of a null entry of a list, or nothing where
// the list takes no such entry.
std::string nullEntries(const Field& f) {
  switch (f.Kind) {
    case Kind::Text:
      return std::string(kWithText);
    case Kind::Binary:
      return std::string(kWithBinary);
    case Kind::Struct:
      return fill(kWithStruct, {{"ref", ref(f)}});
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
      return "";
  }
  throw gen::UnhandledKind(f, "ECMAScript");
}

void emitStruct(Printer& p, const Struct& st, bool foreign) {
  const std::string title = st.NameTitle();
  const std::string display = jsString(st.String());
  std::vector<std::vector<Printer::Var>> vars;
  vars.reserve(st.Fields.size());
  for (const auto& f : st.Fields) vars.push_back(fieldVars(*f));
  emitConstructor(p, st);
  p.Raw("\n");
  for (const auto& f : st.Fields) {
    if (!f->TypeList) continue;
    const std::string with = nullEntries(*f);
    if (!with.empty()) p.Emit(kNullEntries, {{"prop", f->NameNative}, {"with", with}});
  }
  p.Emit(kMarshal, {{"S", title}});
  p.Emit(kUnmarshal, {{"S", title}, {"struct_s", display}});
  if (foreign) p.Emit(kForeign, {{"S", title}});
  p.Emit(kSizeHead, {{"S", title}, {"struct_s", display}});
  {
    Printer::Indent in(p, 2);
    for (size_t k = 0; k < st.Fields.size(); k++) emitField(p, *st.Fields[k], vars[k], Pass::Size);
  }
  p.Emit(kSizeTail, {{"struct_s", display}});
  p.Emit(kWriteHead, {{"S", title}});
  {
    Printer::Indent in(p, 2);
    for (size_t k = 0; k < st.Fields.size(); k++) emitField(p, *st.Fields[k], vars[k], Pass::Write);
  }
  p.Emit(kWriteTail);
  p.Emit(kReadHead, {{"S", title}, {"struct_s", display}});
  {
    Printer::Indent in(p, 2);
    for (size_t k = 0; k < st.Fields.size(); k++) emitField(p, *st.Fields[k], vars[k], Pass::Read);
  }
  p.Emit(kReadTail, {{"struct_s", display}});
}

// Titles holds the struct names of each package as its namespace declares them.
using Titles = std::unordered_map<const Package*, std::unordered_set<std::string>>;

Titles structTitles(const Packages& pkgs) {
  Titles titles;
  for (const Package* pkg : pkgs) {
    auto& names = titles[pkg];
    for (const auto& st : pkg->Structs) names.insert(st->NameTitle());
  }
  return titles;
}

// hidden tells whether a struct of package in is named as package named is: inside the
// namespace of in, the struct's namespace hides the package's.
bool hidden(const Titles& titles, const Package& in, const Package& named) {
  const auto it = titles.find(&in);
  return it != titles.end() && it->second.count(named.NameNative) > 0;
}

// declRef names a field's struct in the declarations, through the package's alias where a
// struct name of the field's package would hide the package.
std::string declRef(const Field& f, const Titles& titles) {
  if (!hidden(titles, *f.Struct->Pkg, *f.TypeRef->Pkg)) return ref(f);
  return fill(kDeclAliasRef, {{"P", f.TypeRef->Pkg->NameNative}, {"S", f.TypeRef->NameTitle()}});
}

// declType is the TypeScript type of a field's property.
std::string declType(const Field& f, const Titles& titles) {
  std::string_view t;
  if (f.TypeList) {
    switch (f.Kind) {
      case Kind::Float32:
        t = kTypeFloat32List;
        break;
      case Kind::Float64:
        t = kTypeFloat64List;
        break;
      case Kind::Text:
        t = kTypeTextList;
        break;
      case Kind::Binary:
        t = kTypeBinaryList;
        break;
      case Kind::Struct:
        t = kTypeStructList;
        break;
      case Kind::Bool:
      case Kind::Uint8:
      case Kind::Uint16:
      case Kind::Uint32:
      case Kind::Uint64:
      case Kind::Int32:
      case Kind::Int64:
      case Kind::Timestamp:
        throw gen::UnhandledKind(f, "ECMAScript");
    }
  } else {
    switch (f.Kind) {
      case Kind::Bool:
        t = kTypeBool;
        break;
      case Kind::Uint8:
      case Kind::Uint16:
      case Kind::Uint32:
      case Kind::Uint64:
      case Kind::Int32:
      case Kind::Int64:
      case Kind::Float32:
      case Kind::Float64:
        t = kTypeNumber;
        break;
      case Kind::Timestamp:
        t = kTypeDate;
        break;
      case Kind::Text:
        t = kTypeText;
        break;
      case Kind::Binary:
        t = kTypeBinary;
        break;
      case Kind::Struct:
        t = kTypeStruct;
        break;
    }
  }
  if (t.empty()) throw gen::UnhandledKind(f, "ECMAScript");
  return fill(t, {{"ref", f.TypeRef ? declRef(f, titles) : std::string()}});
}

void emitDecl(Printer& p, const Struct& st, const Titles& titles) {
  const std::string title = st.NameTitle();
  p.Emit(kDeclStruct,
         {{"docs", [&] { p.Raw(docText(st.Docs)); }},
          {"S", title},
          {"fields", [&] {
             for (const auto& f : st.Fields) {
               const std::string type = declType(*f, titles);
               p.Emit(kDeclField, {{"docs", [&] { p.Raw(docText(f->Docs)); }},
                                   {"prop", f->NameNative},
                                   {"type", type}});
               if (isTime(*f)) p.Emit(kDeclTimestampNs, {{"prop", f->NameNative}});
             }
           }},
          {"init", [&] {
             for (const auto& f : st.Fields) {
               p.Emit(kDeclInit, {{"prop", f->NameNative}, {"type", declType(*f, titles)}});
               if (isTime(*f)) p.Emit(kDeclInitNs, {{"prop", f->NameNative}});
             }
           }}});
}

// Output collects the three files. The first rendering only counts their sizes, so that
// the second can write each into a string of its final size: the peak memory stays at
// about the size of the output.
class Output {
 public:
  void Script(std::string_view s) { put(js_, s); }
  void Module(std::string_view s) { put(mjs_, s); }
  void Body(std::string_view s) {
    put(js_, s);
    put(mjs_, s);
  }
  void Decl(std::string_view s) {
    put(dts_, s);
    put(dmts_, s);
  }
  void ScriptDecl(std::string_view s) { put(dts_, s); }
  void ModuleDecl(std::string_view s) { put(dmts_, s); }

  // Write ends the counting and makes room for the sizes counted.
  void Write() {
    writing_ = true;
    js_.text.reserve(js_.size);
    mjs_.text.reserve(mjs_.size);
    dts_.text.reserve(dts_.size);
    dmts_.text.reserve(dmts_.size);
  }

  std::string TakeScript() { return std::move(js_.text); }
  std::string TakeModule() { return std::move(mjs_.text); }
  std::string TakeScriptDecl() { return std::move(dts_.text); }
  std::string TakeModuleDecl() { return std::move(dmts_.text); }

 private:
  struct Text {
    size_t size = 0;
    std::string text;
  };
  void put(Text& t, std::string_view s) {
    if (writing_) t.text += s;
    else t.size += s.size();
  }
  Text js_, mjs_, dts_, dmts_;
  bool writing_ = false;
};

// chunk renders one part of a file with a printer of its own.
template <typename F>
std::string chunk(F render) {
  Printer p("\t");
  render(p);
  return p.Take();
}

// foreignTargets are the structs that a struct of another package refers to.
std::set<const Struct*> foreignTargets(const Packages& pkgs) {
  std::set<const Struct*> out;
  for (const Package* pkg : pkgs) {
    for (const auto& st : pkg->Structs) {
      for (const auto& f : st->Fields) {
        if (f->TypeRef && !sameModule(*f)) out.insert(f->TypeRef);
      }
    }
  }
  return out;
}

// hasVarints tells whether the records of a package hold varints beyond the text lengths.
bool hasVarints(const Package& pkg) {
  for (const auto& st : pkg.Structs) {
    for (const auto& f : st->Fields) {
      if (f->TypeList) return true;
      switch (f->Kind) {
        case Kind::Uint32:
        case Kind::Uint64:
        case Kind::Int32:
        case Kind::Int64:
        case Kind::Text:
        case Kind::Binary:
          return true;
        case Kind::Bool:
        case Kind::Uint8:
        case Kind::Uint16:
        case Kind::Float32:
        case Kind::Float64:
        case Kind::Timestamp:
        case Kind::Struct:
          break;
      }
    }
  }
  return false;
}

// hasFloatList tells whether the records of a package hold float lists.
bool hasFloatList(const Package& pkg) {
  for (const auto& st : pkg.Structs) {
    for (const auto& f : st->Fields) {
      if (f->TypeList && (f->Kind == Kind::Float32 || f->Kind == Kind::Float64)) return true;
    }
  }
  return false;
}

void renderModule(Output& out, const Package& pkg, const std::set<const Struct*>& foreign,
                  const Titles& titles) {
  out.Body(chunk([&](Printer& p) { p.Emit(kModuleDocs, {{"docs", docText(pkg.Docs)}}); }));
  out.Script(chunk([&](Printer& p) { p.Emit(kScriptOpen, {{"P", pkg.NameNative}}); }));
  out.Module(chunk([&](Printer& p) { p.Emit(kModuleOpen, {{"P", pkg.NameNative}}); }));
  out.Body(chunk([&](Printer& p) {
    p.Emit(kModuleHead, {{"size_max", pkg.SizeMax}});
    if (pkg.HasList()) p.Emit(kListMax, {{"list_max", pkg.ListMax}});
    p.Emit(kDepthMax, {{"P_s", jsString(pkg.NameNative)}});
    if (pkg.HasList()) p.Emit(kListMaxAccess);
    p.Emit(kDepthMaxAccess);
  }));
  out.Decl(chunk([&](Printer& p) {
    p.Emit(kModuleDocs, {{"docs", docText(pkg.Docs)}});
    p.Emit(kDeclOpen, {{"P", pkg.NameNative}});
    if (pkg.HasList()) p.Emit(kDeclListMax);
    p.Emit(kDeclDepthMax);
  }));
  for (const auto& st : pkg.Structs) {
    out.Body(chunk([&](Printer& p) { emitStruct(p, *st, foreign.count(st.get()) > 0); }));
    out.Decl(chunk([&](Printer& p) { emitDecl(p, *st, titles); }));
  }
  out.Body(chunk([&](Printer& p) {
    p.Emit(kPrivate);
    if (hasVarints(pkg)) p.Emit(kVarints);
    if (pkg.HasTimestamp()) p.Emit(kTime);
    if (hasFloatList(pkg)) p.Emit(kFloats);
    p.Emit(kUTF8);
  }));
  out.Script(chunk([&](Printer& p) { p.Emit(kScriptClose, {{"P", pkg.NameNative}}); }));
  out.Module(chunk([&](Printer& p) { p.Emit(kModuleClose); }));
  out.Decl(chunk([&](Printer& p) { p.Emit(kDeclClose); }));
}

void render(Output& out, const Packages& pkgs) {
  const auto foreign = foreignTargets(pkgs);
  const Titles titles = structTitles(pkgs);
  out.Decl(chunk([&](Printer& p) { p.Emit(kDeclHead); }));
  out.ScriptDecl(chunk([&](Printer& p) { p.Emit(kDeclOf, {{"file", "Vexlin.js"}}); }));
  out.ModuleDecl(chunk([&](Printer& p) { p.Emit(kDeclOf, {{"file", "Vexlin.mjs"}}); }));
  out.Body(chunk([&](Printer& p) {
    p.Emit(kFileHead);
    for (const Package* pkg : pkgs) {
      p.Emit(kSchemaFiles,
             {{"files", commentSafe(pkg->SchemaFileList())}, {"name", commentSafe(pkg->Name)}});
    }
  }));
  for (const Package* pkg : pkgs) renderModule(out, *pkg, foreign, titles);
  std::set<const Package*> aliased;
  for (const Package* pkg : pkgs) {
    for (const auto& st : pkg->Structs) {
      for (const auto& f : st->Fields) {
        if (f->TypeRef && hidden(titles, *pkg, *f->TypeRef->Pkg)) aliased.insert(f->TypeRef->Pkg);
      }
    }
  }
  if (aliased.empty()) return;
  out.Decl(chunk([&](Printer& p) {
    p.Emit(kDeclAliases);
    for (const Package* pkg : pkgs) {
      if (aliased.count(pkg)) p.Emit(kDeclAlias, {{"P", pkg->NameNative}});
    }
  }));
}

}  // namespace

}  // namespace ecma

gen::Files GenerateECMA(const std::string& basedir, Packages& pkgs) {
  ecma::setNames(pkgs);
  ecma::check(pkgs);
  for (const Package* p : pkgs) gen::CheckLimits(*p, gen::kECMALimits);
  ecma::Output out;
  ecma::render(out, pkgs);
  out.Write();
  ecma::render(out, pkgs);
  gen::Files files;
  files.push_back({gen::JoinPath(basedir, "Vexlin.js"), out.TakeScript()});
  files.push_back({gen::JoinPath(basedir, "Vexlin.mjs"), out.TakeModule()});
  files.push_back({gen::JoinPath(basedir, "Vexlin.d.ts"), out.TakeScriptDecl()});
  files.push_back({gen::JoinPath(basedir, "Vexlin.d.mts"), out.TakeModuleDecl()});
  return files;
}

}  // namespace vexlin
