#include "gen/ecma/ecma.h"

#include <unicode/uchar.h>

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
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
    "swapFloats putFloats takeFloats w width nodeUTF8 c4 c5 c6 c7 charge budget what "
    "writer writeRecord room write";

// The prefixes of the per-struct functions, as write$Course.
constexpr std::string_view kPassPrefixes[] = {"write$", "read$"};

// Literals are reserved in every context, so they cannot name a variable.
constexpr std::string_view kLiterals = "null true false";

// An own property of these names would hide a method or replace the prototype.
constexpr std::string_view kObjectNames = "marshal unmarshal __proto__";

void appendEscape(std::string& out, unsigned unit);

std::string commentEscape(char32_t r, gen::RuneClass) {
  std::string out;
  appendEscape(out, static_cast<unsigned>(r));
  return out;
}

// Comments escape the runes of the shared classes (line terminators, which would end the
// comment's line, the bidirectional controls, which could make the code read otherwise
// than it runs, and the other controls) and the white space that ECMAScript tools take
// for a mistake (ESLint's no-irregular-whitespace).
const gen::CommentStyle kCommentStyle = {
    commentEscape,
    {{"\u00A0", "\\u00a0"}, {"\u1680", "\\u1680"}, {"\u180E", "\\u180e"},
     {"\u2000", "\\u2000"}, {"\u2001", "\\u2001"}, {"\u2002", "\\u2002"},
     {"\u2003", "\\u2003"}, {"\u2004", "\\u2004"}, {"\u2005", "\\u2005"},
     {"\u2006", "\\u2006"}, {"\u2007", "\\u2007"}, {"\u2008", "\\u2008"},
     {"\u2009", "\\u2009"}, {"\u200A", "\\u200a"}, {"\u200B", "\\u200b"},
     {"\u202F", "\\u202f"}, {"\u205F", "\\u205f"}, {"\u3000", "\\u3000"}},
};

// commentSafe keeps text on its comment line and shown as it runs.
std::string commentSafe(std::string_view s) { return gen::CommentSafe(s, kCommentStyle); }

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

bool hasNs(const Field& f);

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
    if (hasNs(*f)) own.push_back(f->NameNative + "_ns");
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

// What V8 allocates on a 64-bit host without pointer compression, in bytes, as the decoders
// charge it to their memory budget: an object's header, a property or an Array's entry, an
// empty Array, a typed array with its buffer, a string's header, and a list as a decoder
// makes it (a typed array, or an Array with its first backing store).
constexpr int kObjectBytes = 32;
constexpr int kSlotBytes = 8;
constexpr int kArrayBytes = 32;
constexpr int kTypedBytes = 184;
constexpr int kStringBytes = 24;
constexpr int kListBytes = 184;

// Texts are the texts of a single value or of a list: the write and read passes (for a list,
// what follows its head), the default of its property and its TypeScript type, the bytes
// that the default takes beyond its property, and the checks that the write makes before it
// writes anything.
struct Texts {
  std::string_view write = {}, read = {}, value = {}, type = {};
  int bytes = 0;
  std::string_view check = {};
};

// KindCode is what a kind renders: its texts as a single value and as the elements of a
// list (none where it cannot be listed), and the slots that only its texts fill.
struct KindCode {
  Texts one = {}, list = {};
  // init is the constructor's text of a single value; ns the declarations of a timestamp's
  // nanoseconds, for its interface and its Init.
  std::string_view init = kFieldDefault, nsDecl = {}, nsInit = {};
  // with is what marshal puts in place of a null entry of a list ("" for none).
  std::string with = {};
  // cost is what a decoded value takes in memory (a struct's is its struct's size).
  int cost = 0;
  std::vector<Printer::Var> vars = {};
};

// kindCode picks the code of a field's kind: the one place that names every kind.
KindCode kindCode(const Field& f) {
  switch (f.Kind) {
    case Kind::Bool:
      return {.one = {kWriteBool, kReadBool, kBoolDefault, kTypeBool}};
    case Kind::Uint8:
      return {.one = {kWriteUint8, kReadUint8, kNumberDefault, kTypeNumber}};
    case Kind::Uint16:
      return {.one = {kWriteUint16, kReadUint16, kNumberDefault, kTypeNumber}};
    case Kind::Uint32:
      return {.one = {kWriteUint32, kReadUint32, kNumberDefault, kTypeNumber}};
    case Kind::Uint64:
      return {.one = {kWriteUint64, kReadUint64, kNumberDefault, kTypeNumber}};
    case Kind::Int32:
      return {.one = {kWriteSigned, kReadSigned, kNumberDefault, kTypeNumber, 0, kCheckInt32}};
    case Kind::Int64:
      return {.one = {kWriteSigned, kReadSigned, kNumberDefault, kTypeNumber, 0, kCheckInt64}};
    case Kind::Float32:
      return {.one = {kWriteFloat, kReadFloat, kNumberDefault, kTypeNumber, 0, kCheckFloat32},
              .list = {kWriteFloatList, kReadFloatList, kFloat32ListDefault, kTypeFloat32List,
                       kTypedBytes, kCheckFloat32List}};
    case Kind::Float64:
      return {.one = {kWriteFloat, kReadFloat, kNumberDefault, kTypeNumber},
              .list = {kWriteFloatList, kReadFloatList, kFloat64ListDefault, kTypeFloat64List,
                       kTypedBytes}};
    case Kind::Timestamp:
      return {.one = {kWriteTimestamp, kReadTimestamp, "", kTypeDate},
              .init = kTimestampDefault,
              .nsDecl = kDeclTimestampNs,
              .nsInit = kDeclInitNs};
    case Kind::Text:
      return {.one = {kWriteText, kReadBytes, kTextDefault, kTypeText},
              .list = {kWriteTextList, kReadBytesElement, kArrayDefault, kTypeTextList,
                       kArrayBytes},
              .with = std::string(kWithText),
              .cost = kStringBytes,
              .vars = {{"unit", kUnitText}, {"take", kTakeText}}};
    case Kind::Binary:
      return {.one = {kWriteBinary, kReadBytes, kBinaryDefault, kTypeBinary, kTypedBytes},
              .list = {kWriteBinaryList, kReadBytesElement, kArrayDefault, kTypeBinaryList,
                       kArrayBytes},
              .with = std::string(kWithBinary),
              .cost = kTypedBytes,
              .vars = {{"unit", kUnitBinary}, {"take", kTakeBinary}}};
    case Kind::Struct:
      return {.one = {kWriteStruct, kReadStruct, kNullDefault, kTypeStruct},
              .list = {kWriteStructList, kReadStructElement, kArrayDefault, kTypeStructList,
                       kArrayBytes},
              .with = fill(kWithStruct, {{"ref", ref(f)}}),
              .vars = {{"ref", ref(f)},
                        {"write", pass(f, "write")},
                       {"read", pass(f, "read")}}};
  }
  throw gen::UnhandledKind(f, "ECMAScript");
}

// hasNs tells whether a field keeps nanoseconds below the millisecond in a second property,
// as a timestamp does.
bool hasNs(const Field& f) { return !f.TypeList && !kindCode(f).nsDecl.empty(); }

// structBytes is what a new object of a struct takes: its header, its properties and their
// defaults.
int structBytes(const Struct& st) {
  int n = kObjectBytes;
  for (const auto& f : st.Fields) {
    const KindCode k = kindCode(*f);
    n += kSlotBytes * (hasNs(*f) ? 2 : 1) + (f->TypeList ? k.list.bytes : k.one.bytes);
  }
  return n;
}

// Heads are the texts that open a list in each pass: in the write pass the count after the
// checks (a typed array writes its own once it has room), in the read pass the array that
// grows as elements arrive (none for a typed array, whose size the input proves at once).
struct Heads {
  std::string_view write = {}, count = {}, read = {}, array = {};
};

Heads listHeads(const Field& f) {
  switch (Traits(f.Kind).list) {
    case ListForm::Packed:
      return {kWriteListHead, "", kReadListHead, ""};
    case ListForm::Sized:
    case ListForm::Record:
      return {kWriteListHead, kWriteListCount, kReadListHead, kReadArray};
    case ListForm::None:
      break;
  }
  throw gen::UnhandledKind(f, "ECMAScript");
}

// reserve is the room that the write pass of a struct keeps for its fields of fixed size and
// the headers of the others: 16 bytes each, and the closing byte.
std::string reserve(const Struct& st) { return std::to_string(1 + 16 * st.Fields.size()); }

// Code is everything that one field renders, chosen once by fieldCode.
struct Code {
  Texts texts;
  Heads heads;  // empty for a single value
  std::string_view init, nsDecl, nsInit;
  std::string with;
  // type is the TypeScript type of the property; vars the slots of every text above.
  std::string type;
  std::vector<Printer::Var> vars;
};

Code fieldCode(const Field& f, const Titles& titles) {
  const Struct& st = *f.Struct;
  KindCode k = kindCode(f);
  const KindTraits& traits = Traits(f.Kind);
  Code c{.texts = f.TypeList ? k.list : k.one,
         .heads = f.TypeList ? listHeads(f) : Heads{},
         .init = f.TypeList ? kFieldDefault : k.init,
         .nsDecl = f.TypeList ? "" : k.nsDecl,
         .nsInit = f.TypeList ? "" : k.nsInit,
         .with = f.TypeList ? std::move(k.with) : std::string(),
         .type = {},
         .vars = {
             {"prop", f.NameNative},
             {"header", std::to_string(f.Index)},
             {"flagged", std::to_string(f.Index | 0x80)},
             {"what_s", jsString(fill(kWhat, {{"P", st.Pkg->NameNative},
                                              {"S", st.NameTitle()},
                                              {"f", f.NameNative}}))},
             {"field_s", jsString(f.String())},
             {"bits", std::to_string(traits.bits)},
             {"width", std::to_string(traits.width)},
             {"step", std::to_string(traits.width + 1)},
         }};
  if (c.texts.write.empty()) throw gen::UnhandledKind(f, "ECMAScript");
  // A check follows the line that opens its field's block ("" where there is none).
  Printer check;
  check.Emit(c.texts.check, c.vars);
  c.vars.emplace_back("check", c.texts.check.empty() ? std::string() : "\n" + check.Take());
  c.vars.emplace_back("reserve", reserve(st));
  // The memory that a decoded value takes, a list's own, and an element's with its entry.
  const int cost = f.TypeRef ? structBytes(*f.TypeRef) : k.cost;
  c.vars.emplace_back("cost", std::to_string(cost));
  c.vars.emplace_back("list_cost", std::to_string(kListBytes));
  c.vars.emplace_back("entry", std::to_string(kSlotBytes + cost));
  for (auto& v : k.vars) c.vars.push_back(std::move(v));
  c.type = fill(c.texts.type, {{"ref", f.TypeRef ? declRef(f, titles) : std::string()}});
  return c;
}

std::vector<Code> structCode(const Struct& st, const Titles& titles) {
  std::vector<Code> out;
  out.reserve(st.Fields.size());
  for (const auto& f : st.Fields) out.push_back(fieldCode(*f, titles));
  return out;
}

void emitConstructor(Printer& p, const Struct& st, const std::vector<Code>& codes) {
  p.Emit(kConstructor,
         {{"docs", [&] { p.Raw(docText(st.Docs)); }},
          {"S", st.NameTitle()},
          {"fields", [&] {
             for (size_t k = 0; k < codes.size(); k++) {
               const Field& f = *st.Fields[k];
               p.Emit(codes[k].init, {{"docs", [&] { p.Raw(docText(f.Docs)); }},
                                      {"prop", f.NameNative},
                                      {"value", codes[k].texts.value}});
             }
           }}});
}

// The two passes over a field: the write with its checks, and the read.
enum class Pass { Write, Read };

void emitField(Printer& p, const Code& c, Pass pass) {
  const Texts& t = c.texts;
  const Heads& h = c.heads;
  switch (pass) {
    case Pass::Write:
      if (!h.write.empty()) p.Emit(h.write, c.vars);
      if (!h.count.empty()) p.Emit(h.count, c.vars);
      return p.Emit(t.write, c.vars);
    case Pass::Read:
      if (!h.read.empty()) p.Emit(h.read, c.vars);
      if (!h.array.empty()) p.Emit(h.array, c.vars);
      return p.Emit(t.read, c.vars);
  }
}

std::string passText(const std::vector<Code>& codes, Pass pass) {
  Printer p("\t");
  Printer::Indent in(p, 2);
  for (const Code& c : codes) emitField(p, c, pass);
  return p.Take();
}

void emitStruct(Printer& p, const Struct& st, const std::vector<Code>& codes, bool foreign) {
  const std::string title = st.NameTitle();
  const std::string display = jsString(st.String());
  emitConstructor(p, st, codes);
  p.Raw("\n");
  for (size_t k = 0; k < codes.size(); k++) {
    if (!codes[k].with.empty()) {
      p.Emit(kNullEntries, {{"prop", st.Fields[k]->NameNative}, {"with", codes[k].with}});
    }
  }
  // The read pass takes a memory budget where it charges one or passes it on.
  const std::string read = passText(codes, Pass::Read);
  const bool budget = read.find("budget") != std::string::npos;
  p.Emit(kMarshal, {{"S", title}});
  p.Emit(kUnmarshal,
         {{"S", title}, {"struct_s", display}, {"budget", budget ? kBudgetNew : ""}});
  if (foreign) p.Emit(kForeign, {{"S", title}});
  p.Emit(kWriteHead, {{"S", title}, {"struct_s", display}, {"reserve", reserve(st)}});
  {
    Printer::Indent in(p, 2);
    for (const Code& c : codes) emitField(p, c, Pass::Write);
  }
  p.Emit(kWriteTail, {{"struct_s", display}});
  p.Emit(kReadHead, {{"S", title},
                     {"struct_s", display},
                     {"budget_doc", budget ? kBudgetDoc : ""},
                     {"budget_param", budget ? kBudgetParam : ""}});
  p.Raw(read);
  p.Emit(kReadTail, {{"struct_s", display}});
}

void emitDecl(Printer& p, const Struct& st, const std::vector<Code>& codes) {
  const std::string title = st.NameTitle();
  p.Emit(kDeclStruct,
         {{"docs", [&] { p.Raw(docText(st.Docs)); }},
          {"S", title},
          {"fields", [&] {
             for (size_t k = 0; k < codes.size(); k++) {
               const Field& f = *st.Fields[k];
               p.Emit(kDeclField, {{"docs", [&] { p.Raw(docText(f.Docs)); }},
                                   {"prop", f.NameNative},
                                   {"type", codes[k].type}});
               if (!codes[k].nsDecl.empty()) p.Emit(codes[k].nsDecl, {{"prop", f.NameNative}});
             }
           }},
          {"init", [&] {
             if (codes.empty()) return p.Emit(kDeclInitNone, {{"S", title}});
             p.Emit(kDeclInitOf, {{"S", title}, {"init", [&] {
                                    for (size_t k = 0; k < codes.size(); k++) {
                                      const Field& f = *st.Fields[k];
                                      p.Emit(kDeclInit,
                                             {{"prop", f.NameNative}, {"type", codes[k].type}});
                                      if (!codes[k].nsInit.empty()) {
                                        p.Emit(codes[k].nsInit, {{"prop", f.NameNative}});
                                      }
                                    }
                                  }}});
           }}});
}

// Twins are two files that hold the same text but for a few pieces of their own. The first
// is written as the pieces arrive; the second keeps its own pieces and the spans of the first
// that it shares, and is put together once the first is complete, in a string of its final
// size. So the text is rendered once, and the peak memory stays near the size of the output:
// the shared text is held once until the end, and the slack of the first file's growth is
// never written.
class Twins {
 public:
  void Both(std::string_view s) {
    if (parts_.empty() || !parts_.back().shared) parts_.push_back({true, first_.size(), 0, {}});
    parts_.back().size += s.size();
    First(s);
  }
  void First(std::string_view s) {
    if (first_.capacity() < kRoom) first_.reserve(kRoom);
    first_ += s;
  }
  void Second(std::string s) { parts_.push_back({false, 0, 0, std::move(s)}); }

  // Split ends the writing and puts the second file together.
  void Split() {
    size_t size = 0;
    for (const Part& part : parts_) size += part.shared ? part.size : part.text.size();
    second_.reserve(size);
    for (const Part& part : parts_) {
      if (part.shared) second_.append(first_, part.at, part.size);
      else second_ += part.text;
    }
    parts_.clear();
  }

  std::string TakeFirst() { return std::move(first_); }
  std::string TakeSecond() { return std::move(second_); }

 private:
  // The first file starts with room for this many bytes: malloc maps a block this large on
  // its own, so the pages not yet written take no memory, and the growing text leaves no
  // smaller blocks behind on the heap, which the system would not get back.
  static constexpr size_t kRoom = size_t{16} << 20;

  // A Part of the second file is a span of the first or a text of its own.
  struct Part {
    bool shared;
    size_t at, size;
    std::string text;
  };
  std::string first_, second_;
  std::vector<Part> parts_;
};

// Output collects the four files: the script and the module share their bodies, and the
// declaration files of each theirs.
class Output {
 public:
  void Script(std::string_view s) { scripts_.First(s); }
  void Module(std::string_view s) { scripts_.Second(std::string(s)); }
  void Body(std::string_view s) { scripts_.Both(s); }
  void Decl(std::string_view s) { decls_.Both(s); }
  void ScriptDecl(std::string_view s) { decls_.First(s); }
  void ModuleDecl(std::string_view s) { decls_.Second(std::string(s)); }

  // Finish puts the second file of each pair together.
  void Finish() {
    scripts_.Split();
    decls_.Split();
  }

  std::string TakeScript() { return scripts_.TakeFirst(); }
  std::string TakeModule() { return scripts_.TakeSecond(); }
  std::string TakeScriptDecl() { return decls_.TakeFirst(); }
  std::string TakeModuleDecl() { return decls_.TakeSecond(); }

 private:
  Twins scripts_, decls_;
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

// The helpers of the private section, each written where the rendered structs call one of
// the functions that it defines.
struct Helper {
  std::string_view text;
  std::initializer_list<std::string_view> calls;
};
const Helper kHelpers[] = {
    {kBudget, {"charge("}},
    {kVarints, {"readVarint("}},
    {kTime, {"encodeTime(", "decodeInt64("}},
    {kFloats, {"putFloats(", "takeFloats("}},
};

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
  std::vector<bool> called(std::size(kHelpers));
  for (const auto& st : pkg.Structs) {
    const std::vector<Code> codes = structCode(*st, titles);
    const std::string body =
        chunk([&](Printer& p) { emitStruct(p, *st, codes, foreign.count(st.get()) > 0); });
    for (size_t k = 0; k < called.size(); k++) {
      for (std::string_view call : kHelpers[k].calls) {
        if (called[k]) break;
        called[k] = body.find(call) != std::string::npos;
      }
    }
    out.Body(body);
    out.Decl(chunk([&](Printer& p) { emitDecl(p, *st, codes); }));
  }
  out.Body(chunk([&](Printer& p) {
    p.Emit(kPrivate);
    for (size_t k = 0; k < called.size(); k++) {
      if (called[k]) p.Emit(kHelpers[k].text);
    }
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
  out.Finish();
  gen::Files files;
  files.push_back({gen::JoinPath(basedir, "Vexlin.js"), out.TakeScript()});
  files.push_back({gen::JoinPath(basedir, "Vexlin.mjs"), out.TakeModule()});
  files.push_back({gen::JoinPath(basedir, "Vexlin.d.ts"), out.TakeScriptDecl()});
  files.push_back({gen::JoinPath(basedir, "Vexlin.d.mts"), out.TakeModuleDecl()});
  return files;
}

}  // namespace vexlin
