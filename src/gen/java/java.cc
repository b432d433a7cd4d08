#include "gen/java/java.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "gen/java/texts.h"
#include "gen/output.h"
#include "gen/printer.h"
#include "gen/rules.h"
#include "vexlin/error.h"
#include "vexlin/quote.h"

namespace vexlin {

namespace {

// The reserved words in byte order, for a binary search.
constexpr std::string_view kJavaKeywords[] = {
    "abstract",   "assert",       "boolean",   "break",      "byte",      "case",
    "catch",      "char",         "class",     "const",      "continue",  "default",
    "do",         "double",       "else",      "enum",       "extends",   "final",
    "finally",    "float",        "for",       "goto",       "if",        "implements",
    "import",     "instanceof",   "int",       "interface",  "long",      "native",
    "new",        "package",      "private",   "protected",  "public",    "return",
    "short",      "static",       "strictfp",  "super",      "switch",    "synchronized",
    "this",       "throw",        "throws",    "transient",  "try",       "void",
    "volatile",   "while"};

}  // namespace

bool IsJavaKeyword(std::string_view s) {
  return std::binary_search(std::begin(kJavaKeywords), std::end(kJavaKeywords), s);
}

namespace {

using gen::Printer;
using namespace java_gen;

// ---------------------------------------------------------------------------
// Text from schemas and command lines, made safe for Java sources.

// validUTF8 replaces every byte that is not part of a UTF-8 sequence by
// U+FFFD, so that javac never meets an unmappable byte.
std::string validUTF8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    size_t w;
    const char32_t r = DecodeRune(s, i, &w);
    if (r == 0xFFFD && w == 1) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(s.substr(i, w));
    }
    i += w;
  }
  return out;
}

std::string hexRune(char32_t r) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (int shift = 12; shift >= 0; shift -= 4) out += digits[(r >> shift) & 15];
  return out;
}

// A Javadoc body, which Javadoc reads as HTML with tags. Java reads \u
// escapes before anything else, even in comments, and "*/" would end the
// comment; both are written as HTML entities, which Javadoc shows as the
// original, and so are the HTML specials, "@", which would start a tag, and
// bidirectional controls. The doc text's own line feeds separate its lines; any other
// control is a space.
const gen::CommentStyle kDocStyle = {
    [](char32_t r, gen::RuneClass c) -> std::string {
      if (c == gen::RuneClass::Bidi) return "&#x" + hexRune(r) + ";";
      return r == '\n' ? "\n" : " ";
    },
    {{"\\", "&#92;"}, {"*/", "*&#47;"}, {"<", "&lt;"}, {">", "&gt;"}, {"&", "&amp;"},
     {"@", "&#64;"}}};

std::string docSafe(std::string_view text) { return gen::CommentSafe(text, kDocStyle); }

// The rest of a line comment: no line break, no control, and no backslash
// that could start a \u escape (a doubled one cannot).
const gen::CommentStyle kLineStyle = {[](char32_t, gen::RuneClass) -> std::string { return "?"; },
                                      {{"\\", "\\\\"}}};

std::string lineSafe(std::string_view text) { return gen::CommentSafe(text, kLineStyle); }

// plain tells whether text is printable ASCII without a backslash, a quote
// or a per cent sign: a string literal and a format string hold it as it is.
bool plain(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return c >= 0x20 && c < 0x7F && c != '\\' && c != '"' && c != '%';
  });
}

// literalBody escapes text for the inside of a Java string literal. Control
// characters become octal escapes: a \u escape of a line break would end
// the literal, since Java translates those before it reads the literal.
// Bidirectional controls become \u escapes, which keep the source text in
// reading order.
std::string literalBody(std::string_view text) {
  if (plain(text)) return std::string(text);
  const std::string s = validUTF8(text);
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); i++) {
    const char c = s[i];
    const auto u = static_cast<unsigned char>(c);
    size_t w = 1;
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '"') {
      out += "\\\"";
    } else if (u < 0x20 || u == 0x7F) {
      out += '\\';
      out += static_cast<char>('0' + (u >> 6));
      out += static_cast<char>('0' + ((u >> 3) & 7));
      out += static_cast<char>('0' + (u & 7));
    } else if (u == 0xE2 && gen::IsBidiControl(DecodeRune(s, i, &w))) {
      out += "\\u" + hexRune(DecodeRune(s, i, &w));
      i += w - 1;
    } else {
      out += c;
    }
  }
  return out;
}

std::string literal(std::string_view text) { return "\"" + literalBody(text) + "\""; }

// formatBody escapes text for a format string literal of String.format.
std::string formatBody(std::string_view text) {
  if (plain(text)) return std::string(text);
  const std::string body = literalBody(text);
  std::string out;
  out.reserve(body.size());
  for (const char c : body) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

// isIdentifier reports whether s is a Java identifier that is neither a
// reserved word nor a literal.
bool isIdentifier(std::string_view s) {
  if (s.empty() || IsJavaKeyword(s) || s == "true" || s == "false" || s == "null" || s == "_") {
    return false;
  }
  for (size_t i = 0; i < s.size();) {
    const auto byte = static_cast<unsigned char>(s[i]);
    if (byte < 0x80) {
      // ASCII, as nearly every name is: letters, '_' and '$', and digits after the first.
      const bool letter = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                          byte == '_' || byte == '$';
      if (!letter && !(i > 0 && byte >= '0' && byte <= '9')) return false;
      i++;
      continue;
    }
    size_t w;
    const char32_t r = DecodeRune(s, i, &w);
    if (r == 0xFFFD && w == 1) return false;
    const auto c = static_cast<UChar32>(r);
    if (i == 0 ? !u_isJavaIDStart(c) : !u_isJavaIDPart(c)) return false;
    // Java identifiers may hold controls that are ignorable; names never do.
    if (u_iscntrl(c)) return false;
    i += w;
  }
  return true;
}

// javaReserved tells the names that Java does not take as identifiers: its
// reserved words, its literals and the lone underscore.
bool javaReserved(std::string_view s) {
  return IsJavaKeyword(s) || s == "true" || s == "false" || s == "null" || s == "_";
}

std::string reservedName(const std::string& s) { return gen::Reserved(s, javaReserved); }

std::vector<std::string> split(std::string_view s, char sep) {
  std::vector<std::string> out;
  size_t i = 0;
  while (true) {
    const size_t j = s.find(sep, i);
    out.emplace_back(s.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i));
    if (j == std::string_view::npos) break;
    i = j + 1;
  }
  return out;
}


// foldCase is the case folding of case-insensitive file systems.
std::string foldCase(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    size_t w;
    const char32_t r = DecodeRune(s, i, &w);
    AppendRune(out, static_cast<char32_t>(u_foldCase(static_cast<UChar32>(r), U_FOLD_CASE_DEFAULT)));
    i += w;
  }
  return out;
}

// ---------------------------------------------------------------------------
// Names.

// A class file holds every name and string constant in at most 65535
// bytes of modified UTF-8, and javac writes a class file per class into a
// file named after it, which common file systems cap at 255 bytes.
constexpr size_t kConstantMax = 65535;
constexpr size_t kFileNameMax = 255;

std::string packageNative(const Package& p) {
  std::string out;
  for (const std::string& seg : split(p.Name, '/')) {
    const std::string name = reservedName(Lower(seg));
    if (!isIdentifier(name)) {
      throw Error("vexlin: package " + Quote(p.Name) + ": segment " + Quote(seg) +
                  " is not a Java identifier");
    }
    if (name.size() > kFileNameMax) {
      throw Error("vexlin: package " + Quote(p.Name) + ": the folder of segment " + Quote(seg) +
                  " would take " + std::to_string(name.size()) + " bytes; a file name holds at "
                  "most " + std::to_string(kFileNameMax));
    }
    if (!out.empty()) out += '.';
    out += name;
  }
  if (out == "java" || out.rfind("java.", 0) == 0) {
    throw Error("vexlin: package " + Quote(p.Name) + ": Java reserves the package name java");
  }
  return out;
}

std::string superNative(const Package& p) {
  if (p.SuperClass.empty()) return "";
  std::string out;
  for (const std::string& seg : split(p.SuperClass, '/')) {
    if (!out.empty()) out += '.';
    out += gen::Reserved(seg, IsJavaKeyword);
  }
  const std::vector<std::string> parts = split(out, '.');
  // javac takes no type named var or yield, and record, sealed and permits
  // only in a qualified name.
  const std::string& last = parts.back();
  const bool contextual =
      last == "var" || last == "yield" ||
      (parts.size() == 1 && (last == "record" || last == "sealed" || last == "permits"));
  for (const std::string& part : parts) {
    if (!isIdentifier(part) || contextual) {
      throw Error("vexlin: super class " + Quote(p.SuperClass) + " of package " + Quote(p.Name) +
                  " is not a Java class name");
    }
  }
  return out;
}

// className is the class of a struct: its NameTitle, renamed like a
// reserved word where it would be one (the lone underscore).
std::string className(const Struct& s) { return reservedName(s.NameTitle()); }

// fieldNative renames a field java as well: it would hide the top package
// from the qualified names in the generated code, as java.util.Arrays.
std::string fieldNative(const Field& f) {
  return gen::Reserved(f.Name, [](std::string_view n) { return javaReserved(n) || n == "java"; });
}

// The java.lang and imported classes that generated code names. Where a
// schema class or a field of the same name would hide one, the generated
// code names it in full.
struct Platform {
  std::string_view simple;
  std::string_view full;
  bool imported;
};

constexpr Platform kPlatform[] = {
    {"IOException", "java.io.IOException", true},
    {"InputStream", "java.io.InputStream", true},
    {"ObjectInputStream", "java.io.ObjectInputStream", true},
    {"ObjectOutputStream", "java.io.ObjectOutputStream", true},
    {"ObjectStreamException", "java.io.ObjectStreamException", true},
    {"OutputStream", "java.io.OutputStream", true},
    {"Serializable", "java.io.Serializable", true},
    {"StandardCharsets", "java.nio.charset.StandardCharsets", true},
    {"InputMismatchException", "java.util.InputMismatchException", true},
    {"BufferOverflowException", "java.nio.BufferOverflowException", true},
    {"BufferUnderflowException", "java.nio.BufferUnderflowException", true},
    {"String", "java.lang.String", false},
    {"Object", "java.lang.Object", false},
    {"Override", "java.lang.Override", false},
    {"SuppressWarnings", "java.lang.SuppressWarnings", false},
    {"Float", "java.lang.Float", false},
    {"Double", "java.lang.Double", false},
    {"System", "java.lang.System", false},
    {"SecurityException", "java.lang.SecurityException", false},
    {"IllegalStateException", "java.lang.IllegalStateException", false},
    {"ArrayIndexOutOfBoundsException", "java.lang.ArrayIndexOutOfBoundsException", false},
    {"IndexOutOfBoundsException", "java.lang.IndexOutOfBoundsException", false},
    {"ClassNotFoundException", "java.lang.ClassNotFoundException", false},
    {"RuntimeException", "java.lang.RuntimeException", false},
};

// Constant is the size of text as a class file constant, as the generated
// source spells it: invalid UTF-8 becomes U+FFFD, NUL takes two bytes of
// modified UTF-8 and a rune beyond U+FFFF six (two surrogates); a format
// string doubles each '%'. javac also takes string constants of fewer
// than 65535 chars only.
struct Constant {
  size_t bytes = 0;
  size_t chars = 0;
};

Constant measure(std::string_view text, bool format = false) {
  Constant c;
  for (size_t i = 0; i < text.size();) {
    size_t w = 1;
    const auto byte = static_cast<unsigned char>(text[i]);
    const char32_t r = byte < 0x80 ? byte : DecodeRune(text, i, &w);
    c.bytes += r == 0 ? 2 : r < 0x80 ? 1 : r < 0x800 ? 2 : r < 0x10000 ? 3 : 6;
    c.chars += r < 0x10000 ? 1 : 2;
    if (format && r == '%') {
      c.bytes++;
      c.chars++;
    }
    i += w;
  }
  return c;
}

// FieldTexts are the texts of a field's code, for a single value or for a
// list: encoder, decoder, hashCode and equals, what init() sets (nothing
// where Java's default is the zero value), and the longest text that its
// messages put behind its display form (nothing when it has no message).
struct FieldTexts {
  std::string_view marshal = {};
  std::string_view unmarshal = {};
  std::string_view hash = {};
  std::string_view equals = {};
  std::string_view init = {};
  std::string_view tail = {};
};

// FieldCode is everything the code of a field is made of. It is chosen
// once per field, from its kind and then its list form; every part of the
// class takes from it what it needs.
struct FieldCode {
  FieldTexts one = {};
  FieldTexts list = {};  // empty for kinds that cannot be listed
  // type is the Java element type; empty for a struct reference, named by
  // its class.
  std::string_view type = {};
  // descriptor is the size of the element's type descriptor in a class file.
  size_t descriptor = 0;
  // slot is the bytes that a single value takes in its object; a list, as
  // any reference, takes 8.
  size_t slot = 8;
  // varint reads the varint of a value or list element into var.
  std::string_view varint = {};
  std::string_view var = {};
  // For lists: the array the encoder counts, the zero constant (nothing
  // for lists of binaries, which share one), the Javadoc sentence on null
  // elements, and from the list form the reader of the count and the least
  // bytes an element takes.
  std::string_view array = "v";
  std::string_view zero = {};
  std::string_view nulls = {};
  std::string_view count = {};
  std::string min = {};

  const FieldTexts& texts(const Field& f) const { return f.TypeList ? list : one; }
};

constexpr std::string_view kListTail = " length %d exceeds %d elements";

// kindCode is the code of a field by its kind: the one place that knows
// what each kind is in Java.
FieldCode kindCode(const Field& f) {
  switch (f.Kind) {
    case Kind::Bool:
      return {.one = {kMarshalBool, kUnmarshalBool, kHashBool, kEqualsValue},
              .type = "boolean", .descriptor = 1, .slot = 1};
    case Kind::Uint8:
      return {.one = {kMarshalU8, kUnmarshalU8, kHashU8, kEqualsValue},
              .type = "byte", .descriptor = 1, .slot = 1};
    case Kind::Uint16:
      return {.one = {kMarshalU16, kUnmarshalU16, kHashU16, kEqualsValue},
              .type = "short", .descriptor = 1, .slot = 2};
    case Kind::Uint32:
      return {.one = {kMarshalU32, kUnmarshalU32, kHashInt, kEqualsValue},
              .type = "int", .descriptor = 1, .slot = 4, .varint = kVarint32, .var = "x"};
    case Kind::Uint64:
      return {.one = {kMarshalU64, kUnmarshalU64, kHashLong, kEqualsValue},
              .type = "long", .descriptor = 1, .varint = kVarint64};
    case Kind::Int32:
      return {.one = {kMarshalI32, kUnmarshalSigned, kHashInt, kEqualsValue},
              .type = "int", .descriptor = 1, .slot = 4, .varint = kVarint32, .var = "x"};
    case Kind::Int64:
      return {.one = {kMarshalI64, kUnmarshalSigned, kHashLong, kEqualsValue},
              .type = "long", .descriptor = 1, .varint = kVarint64};
    case Kind::Float32:
      return {.one = {kMarshalF32, kUnmarshalF32, kHashF32, kEqualsF32},
              .list = {kMarshalF32List, kUnmarshalF32List, kHashFloats, kEqualsArrays, kInitList,
                       kListTail},
              .type = "float", .descriptor = 1, .slot = 4, .zero = kZeroList};
    case Kind::Float64:
      return {.one = {kMarshalF64, kUnmarshalF64, kHashF64, kEqualsF64},
              .list = {kMarshalF64List, kUnmarshalF64List, kHashFloats, kEqualsArrays, kInitList,
                       kListTail},
              .type = "double", .descriptor = 1, .zero = kZeroList};
    case Kind::Timestamp:
      return {.one = {kMarshalTime, kUnmarshalTime, kHashObject, kEqualsObject},
              .type = "java.time.Instant",
              .descriptor = std::string_view("Ljava/time/Instant;").size()};
    case Kind::Text:
      return {.one = {kMarshalText, kUnmarshalText, kHashObject, kEqualsObject, kInitText,
                      " size %d exceeds %d UTF-8 bytes"},
              .list = {kMarshalTextList, kUnmarshalTextList, kHashObjects, kEqualsArrays,
                       kInitList, "[%d] size %d exceeds %d UTF-8 bytes"},
              .type = "String", .descriptor = std::string_view("Ljava/lang/String;").size(),
              .varint = kVarint32, .var = "size", .zero = kZeroList, .nulls = kNullsText};
    case Kind::Binary:
      return {.one = {kMarshalBinary, kUnmarshalBinary, kHashBinary, kEqualsArrays, kInitBinary,
                      " size %d exceeds %d bytes"},
              .list = {kMarshalBinaryList, kUnmarshalBinaryList, kHashBinaries, kEqualsBinaries,
                       kInitBinaries, "[%d] size %d exceeds %d bytes"},
              .type = "byte[]", .descriptor = 2, .varint = kVarint32, .var = "size",
              .array = "l", .nulls = kNullsBinary};
    case Kind::Struct: {
      // Lpkg/Class; where the reference is resolved; the checks refuse it
      // otherwise.
      const Struct* t = f.TypeRef;
      return {.one = {kMarshalStruct, kUnmarshalStruct, kHashObject, kEqualsObject},
              .list = {kMarshalStructList, kUnmarshalStructList, kHashObjects, kEqualsArrays,
                       kInitList, kListTail},
              .descriptor = t ? measure(t->Pkg->NameNative).bytes + 1 +
                                    measure(className(*t)).bytes + 2
                              : 0,
              .zero = kZeroList, .nulls = kNullsStruct};
    }
  }
  throw gen::UnhandledKind(f, "Java");
}

// fieldCode is kindCode completed, for a list, by its list form: packed
// elements of a fixed width, or elements that end by their own bytes.
FieldCode fieldCode(const Field& f) {
  FieldCode c = kindCode(f);
  if (!f.TypeList) return c;
  const KindTraits& t = Traits(f.Kind);
  switch (t.list) {
    case ListForm::Packed:
      c.count = kUnmarshalListHead;
      c.min = std::to_string(t.width);
      return c;
    case ListForm::Sized:
    case ListForm::Record:
      c.count = kUnmarshalListCount;
      return c;
    case ListForm::None: break;  // refused by the checks
  }
  throw gen::UnhandledKind(f, "Java");
}

// objectSize is what a decoder charges for an object of struct s: the
// slots of its fields behind a 16-byte header, in steps of 8 bytes.
size_t objectSize(const Struct& s) {
  size_t n = 16;
  for (const auto& f : s.Fields) n += f->TypeList ? 8 : kindCode(*f).slot;
  return (n + 7) / 8 * 8;
}

// JField is a field with everything its code needs.
struct JField {
  const Field* f = nullptr;
  FieldCode code;
  bool list = false;
  std::string name;    // NameNative
  std::string title;   // accessor suffix
  std::string rawTitle;  // NameTitle, in the names of the zero constants
  std::string elem;    // TypeNative, with the platform names resolved
  std::string type;    // the declared Java type
  std::string str;     // display form
  std::string format;  // display form, escaped for a format string
  std::string self;    // this.name
  std::string header;  // header, decimal
  std::string flag;    // flagged header, as a Java byte expression
  std::string size;    // objectSize of a referenced struct

  const FieldTexts& texts() const { return code.texts(*f); }
};

// typeNative is the Java element type of a field; a struct type without
// TypeRef keeps its schema text, and is refused by the checks.
std::string typeNative(const Field& f, const Package& p) {
  const std::string_view type = kindCode(f).type;
  if (!type.empty()) return std::string(type);
  if (!f.TypeRef) return f.Type;
  if (f.TypeRef->Pkg == &p) return className(*f.TypeRef);
  return f.TypeRef->Pkg->NameNative + "." + className(*f.TypeRef);
}

// uses tells whether text holds name as a whole token, not behind a dot:
// a member of the class or a variable, or with "(" a call of a method.
bool uses(std::string_view text, std::string_view name) {
  auto part = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' ||
           static_cast<unsigned char>(c) >= 0x80;
  };
  for (size_t at = text.find(name); at != std::string_view::npos;
       at = text.find(name, at + 1)) {
    const size_t end = at + name.size();
    if ((at == 0 || (!part(text[at - 1]) && text[at - 1] != '.')) &&
        (!part(name.back()) || end == text.size() || !part(text[end]))) {
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------
// Rendering.

// slotDepth is the depth at which tmpl prints a slot that stands alone on
// its line: the tabs before it.
int slotDepth(std::string_view tmpl, std::string_view name) {
  const size_t at = tmpl.find("$" + std::string(name) + "$");
  const size_t line = tmpl.rfind('\n', at) + 1;
  return static_cast<int>(at - line);
}

// kCommonSlots are the slots of the class and of a field that the texts
// may hold: $C$, $struct$, then those of a field.
constexpr std::string_view kCommonSlots[] = {"C",    "struct", "f", "header", "name",
                                             "flag", "field",  "T", "F",      "size"};

// A Text is a fixed text ready to print, with the common slots it holds:
// bit k stands for kCommonSlots[k]. An emit passes the values of those only.
struct Text {
  std::string text;
  uint32_t slots = 0;
};

// Texts fills the platform-class slots of the fixed texts ($String$, ...)
// once per choice of names: nearly every class makes the same choice, so
// a class's texts are ready made and each emit passes its own slots only.
class Texts {
 public:
  // Get is tmpl with the slots of kPlatform filled in; bit k of hidden
  // tells that entry k is named in full.
  const Text& Get(std::string_view tmpl, uint32_t hidden) {
    auto [it, fresh] = cache_.try_emplace({hidden, tmpl.data()});
    if (fresh) it->second = fill(tmpl, hidden);
    return it->second;
  }

 private:
  static Text fill(std::string_view tmpl, uint32_t hidden) {
    static_assert(std::size(kCommonSlots) <= 32);
    Text t;
    std::string& out = t.text;
    out.reserve(tmpl.size());
    size_t i = 0;
    while (i < tmpl.size()) {
      const size_t open = tmpl.find('$', i);
      const size_t close = open == std::string_view::npos ? open : tmpl.find('$', open + 1);
      if (close == std::string_view::npos) {
        out.append(tmpl.substr(i));
        break;
      }
      out.append(tmpl.substr(i, open - i));
      const std::string_view name = tmpl.substr(open + 1, close - open - 1);
      i = close + 1;
      size_t k = 0;
      while (k < std::size(kPlatform) && kPlatform[k].simple != name) k++;
      if (k == std::size(kPlatform) || name.empty()) {
        out.append(tmpl.substr(open, close + 1 - open));
      } else {
        out.append((hidden >> k) & 1 ? kPlatform[k].full : kPlatform[k].simple);
      }
      for (size_t c = 0; c < std::size(kCommonSlots); c++) {
        if (kCommonSlots[c] == name) t.slots |= uint32_t{1} << c;
      }
    }
    return t;
  }

  using Key = std::pair<uint32_t, const char*>;  // hidden, and the template in place
  struct KeyHash {
    size_t operator()(const Key& k) const {
      return std::hash<const char*>()(k.second) ^ (size_t{k.first} * 0x9E3779B97F4A7C15u);
    }
  };
  std::unordered_map<Key, Text, KeyHash> cache_;
};

class ClassWriter {
 public:
  // classHides tells, per entry of kPlatform, whether a class of the
  // package has that simple name.
  ClassWriter(const Struct& s, const std::vector<bool>& classHides, Texts& texts)
      : s_(s), texts_(texts) {
    static_assert(std::size(kPlatform) <= 32);
    cls_ = className(s);
    struct_ = formatBody(s.String());
    for (size_t k = 0; k < std::size(kPlatform); k++) {
      const Platform& p = kPlatform[k];
      // A class of the package hides an import; a field named like a class
      // hides it from expressions such as Float.intBitsToFloat.
      bool hidden = classHides[k];
      for (const auto& f : s.Fields) hidden = hidden || f->NameNative == p.simple;
      if (p.simple == "String") stringName_ = hidden ? p.full : p.simple;
      if (hidden) hidden_ |= uint32_t{1} << k;
      if (p.imported && !classHides[k]) imports_.push_back(&p);
    }
    fields_.reserve(s.Fields.size());
    for (const auto& f : s.Fields) fields_.push_back(makeField(*f));
    for (const JField& f : fields_) {
      hasStructRef_ = hasStructRef_ || Traits(f.f->Kind).wire == Wire::Record;
    }
    if (hasStructRef_) {
      limits_ = s.HasList() ? kLimitsAll : kLimitsDepth;
    } else {
      limits_ = s.HasList() ? kLimitsList : kLimitsSize;
    }
  }

  std::string Render() {
    const Package& pkg = *s_.Pkg;
    // The methods are rendered first: the constants, helpers and imports
    // that the class declares follow from what they use. Each part is
    // printed at its depth, to go in as it is.
    const std::string methods = rendered([&] { printMethods(); }, kMemberDepth);
    const std::string members = rendered([&] { printMembers(methods); }, kMemberDepth);
    const std::string helpers = rendered([&] { printHelpers(methods); }, kMemberDepth);
    const std::string_view head = texts_.Get(kClassHead, hidden_).text;
    emit(kClassHead, {{"package", pkg.NameNative},
                      {"imports", [&] {
                         for (const Platform* imp : imports_) {
                           if (uses(members, imp->simple) || uses(methods, imp->simple) ||
                               uses(helpers, imp->simple) || uses(head, imp->simple)) {
                             emit(kImport, {{"name", imp->full}});
                           }
                         }
                       }},
                      {"docs", [&] { p_.Raw(docSafe(s_.DocText(" * "))); }},
                      {"comments", literal(std::string(kComments) + s_.SchemaFile)},
                      {"extends", pkg.SuperClassNative.empty()
                                      ? std::string()
                                      : std::string(kExtends) + pkg.SuperClassNative}});
    const std::string top = p_.Take();
    emit(kClassTail);
    const std::string tail = p_.Take();
    // The class is put together once, in a text of its final size: all
    // classes stay in memory until the driver writes them.
    std::string out;
    out.reserve(top.size() + members.size() + methods.size() + helpers.size() + tail.size());
    for (const std::string* part : {&top, &members, &methods, &helpers, &tail}) out += *part;
    return out;
  }

 private:
  // The members of the class are one level deep.
  static constexpr int kMemberDepth = 1;

  // printMembers prints the members of the class before its methods: the
  // limits, the data fields, the constructor and the constants that
  // methods use.
  void printMembers(std::string_view methods) {
    const Package& pkg = *s_.Pkg;
    emit(kSizeMax, {{"expr", pkg.SizeMax}});
    if (s_.HasList()) emit(kListMax, {{"expr", pkg.ListMax}});
    if (hasStructRef_) emit(kDepthMax);
    for (const JField& f : fields_) {
      const std::string doc = f.f->DocText(" * ");
      if (&f == &fields_.front() || !doc.empty()) p_.Raw("\n");
      emit(kDataField, {{"doc", [&] {
                           if (doc.empty()) return emit(kFieldNoDoc, {{"field", docSafe(f.str)}});
                           emit(kFieldDoc, {{"doc", docSafe(doc)}});
                         }},
                        {"type", f.type},
                        {"name", f.name}});
    }
    emit(kConstructor);
    printZeroValues(methods);
  }

  // printHelpers prints the helper methods that methods call.
  void printHelpers(std::string_view methods) {
    if (uses(methods, "_charge(")) emit(kCharge);
    if (uses(methods, "_entries(")) emit(kEntries);
    if (uses(methods, "_equals(")) emit(kBinariesEquals);
    if (uses(methods, "_utf8(")) emit(kUTF8);
  }

  // rendered is what print prints, in a printer of its own, levels deep.
  std::string rendered(const std::function<void()>& print, int levels = 0) {
    Printer saved = std::move(p_);
    p_ = Printer();
    {
      Printer::Indent in(p_, levels);
      print();
    }
    std::string out = p_.Take();
    p_ = std::move(saved);
    return out;
  }

  // printMethods prints the class body from init() to equals.
  void printMethods() {
    std::vector<Chunk> marshalChunks, unmarshalChunks;
    for (size_t k = 0; chunked() && k * kChunk < fields_.size(); k++) {
      const size_t from = k * kChunk, to = std::min(fields_.size(), (k + 1) * kChunk);
      marshalChunks.push_back(
          chunk(k, kMarshalChunk, [&] { printMarshal(from, to); }, {{"int", "level"}}));
      unmarshalChunks.push_back(chunk(k, kUnmarshalChunk, [&] { printUnmarshal(from, to); },
                                      {{"int", "level"}, {"long[]", "budget"}}));
    }
    emit(kInit, {{"inits", [&] { printInits(); }}});
    emit(kUnmarshaller, {{"limits", limits_}});
    emit(kMarshalStream, {{"limits", limits_}, {"nulls", nullsDoc()}, {"fields", [&] {
                            if (!chunked()) return printMarshal(0, fields_.size());
                            for (const Chunk& c : marshalChunks) {
                              emit(kMarshalChunkCall, {{"k", c.k}, {"args", c.args}});
                            }
                          }}});
    for (const Chunk& c : marshalChunks) {
      emit(kMarshalChunk,
           {{"k", c.k}, {"params", c.params}, {"fields", [&] { p_.Append(c.body); }}});
    }
    emit(kUnmarshal, {{"limits", limits_}, {"fields", [&] {
                        if (!chunked()) {
                          emit(kUnmarshalHeader);
                          return printUnmarshal(0, fields_.size());
                        }
                        emit(kUnmarshalSkipHeader);
                        for (const Chunk& c : unmarshalChunks) {
                          emit(kUnmarshalChunkCall, {{"k", c.k}, {"args", c.args}});
                        }
                        emit(kUnmarshalChunkEnd);
                      }}});
    for (const Chunk& c : unmarshalChunks) {
      emit(kUnmarshalChunk,
           {{"k", c.k}, {"params", c.params}, {"fields", [&] { p_.Append(c.body); }}});
    }
    emit(kSerialization, {{"fieldCount", std::to_string(fields_.size())}});
    for (const JField& f : fields_) {
      emit(kAccessors, {{"field", docSafe(f.str)}, {"T", f.type}, {"F", f.title},
                        {"name", f.name}});
    }
    emit(kHashCode, {{"fields", [&] {
                       for (const JField& f : fields_) emitField(f.texts().hash, f);
                     }}});
    emit(kEquals, {{"fields", [&] {
                     for (const JField& f : fields_) emitField(f.texts().equals, f);
                   }}});
  }

  // A Chunk is a method of field code, with the parameters that it uses
  // beyond the fixed ones.
  struct Chunk {
    std::string k;
    std::string body;
    std::string params;  // ", int level"
    std::string args;    // ", level"
  };

  // chunk renders the fields of chunk k at the depth where method, a
  // template, prints them; of the optional parameters (type, name) it
  // takes those that the fields use.
  Chunk chunk(size_t k, std::string_view method, const std::function<void()>& fields,
              std::initializer_list<std::pair<std::string_view, std::string_view>> optional) {
    Chunk c{std::to_string(k), rendered(fields, kMemberDepth + slotDepth(method, "fields")), "",
            ""};
    for (const auto& [type, name] : optional) {
      if (!uses(c.body, name)) continue;
      c.params += ", " + std::string(type) + " " + std::string(name);
      c.args += ", " + std::string(name);
    }
    return c;
  }

  // emit adds the variables of the class that the text uses.
  void emit(std::string_view tmpl, std::initializer_list<Printer::Var> vars = {}) {
    emitWith(tmpl, vars, {&cls_, &struct_});
  }

  // emitField adds the variables of the class and of one field that the
  // text uses.
  void emitField(std::string_view tmpl, const JField& f,
                 std::initializer_list<Printer::Var> vars = {}) {
    emitWith(tmpl, vars,
             {&cls_, &struct_, &f.self, &f.header, &f.name, &f.flag, &f.format, &f.elem,
              &f.rawTitle, &f.size});
  }

  // emitWith prints tmpl with vars and, of the common slots, those that
  // it holds; common[k] is the value of kCommonSlots[k], read in place: the
  // writer and its fields outlive every Emit. The variables go in the vector
  // of this Emit's depth among those in progress (callbacks emit too), kept
  // from one Emit to the next.
  void emitWith(std::string_view tmpl, std::initializer_list<Printer::Var> vars,
                std::initializer_list<const std::string*> common) {
    const Text& t = texts_.Get(tmpl, hidden_);
    if (depth_ == vars_.size()) vars_.emplace_back();
    std::vector<Printer::Var>& all = vars_[depth_];
    all.clear();
    all.insert(all.end(), vars);
    for (size_t k = 0; const std::string* value : common) {
      if ((t.slots >> k) & 1) all.emplace_back(kCommonSlots[k], Printer::Ref{*value});
      k++;
    }
    struct Deeper {
      size_t& depth;
      ~Deeper() { depth--; }
    } deeper{++depth_};
    p_.Emit(t.text, all);
  }

  JField makeField(const Field& f) {
    JField j;
    j.f = &f;
    j.code = fieldCode(f);
    j.list = f.TypeList;
    j.name = f.NameNative;
    j.rawTitle = f.NameTitle();
    j.title = j.rawTitle;
    if (j.title == "Class") j.title = "Class_";  // getClass is Object's
    j.str = f.String();
    j.format = formatBody(j.str);
    j.self = fill(kSelf, {{"name", j.name}});
    j.header = std::to_string(f.Index);
    j.flag = fill(kFlag, {{"hex", hex(static_cast<unsigned>(f.Index) | 0x80)}});
    // text is String, named in full where a schema name hides it
    j.elem = j.code.type == "String" ? std::string(stringName_) : f.TypeNative;
    j.type = j.list ? j.elem + "[]" : j.elem;
    j.size = std::to_string(f.TypeRef ? objectSize(*f.TypeRef) : 0);
    return j;
  }

  static std::string fill(std::string_view tmpl, std::initializer_list<Printer::Var> vars) {
    Printer out;
    out.Emit(tmpl, vars);
    return out.Take();
  }

  static std::string hex(unsigned v) {
    static const char digits[] = "0123456789abcdef";
    return std::string{digits[(v >> 4) & 15], digits[v & 15]};
  }

  // nullsDoc is the Javadoc sentences on the null elements of lists.
  std::string nullsDoc() {
    Printer out;
    for (const JField& f : fields_) {
      if (f.list && !f.code.nulls.empty()) out.Emit(f.code.nulls, {{"field", docSafe(f.str)}});
    }
    std::string text = out.Take();
    // The sentences follow the first line of the comment, each on its own.
    if (!text.empty()) text = "\n" + text.substr(0, text.size() - 1);
    return text;
  }

  // printZeroValues declares the constants that methods use.
  void printZeroValues(std::string_view methods) {
    bool first = true;
    auto blank = [&] {
      if (first) p_.Raw("\n");
      first = false;
    };
    if (uses(methods, "_be32")) {
      blank();
      emit(kView32);
    }
    if (uses(methods, "_be64")) {
      blank();
      emit(kView64);
    }
    if (uses(methods, "_zeroBytes")) {
      blank();
      emit(kZeroBytes);
    }
    if (uses(methods, "_zeroBinaries")) {
      blank();
      emit(kZeroBinaries);
    }
    for (const JField& f : fields_) {
      if (!f.list || f.code.zero.empty()) continue;
      blank();
      emitField(f.code.zero, f);
    }
  }

  void printInits() {
    for (const JField& f : fields_) {
      if (!f.texts().init.empty()) emitField(f.texts().init, f);
    }
  }

  // kChunk is the number of fields whose code one method holds.
  static constexpr size_t kChunk = 16;
  bool chunked() const { return fields_.size() > kChunk; }

  void printMarshal(size_t from, size_t to) {
    for (size_t n = from; n < to; n++) marshalField(fields_[n]);
  }

  // marshalField offers every part that an encoder text may hold.
  void marshalField(const JField& f) {
    emitField(f.texts().marshal, f,
              {{"head", [&] { emitField(kMarshalListHead, f, {{"a", f.code.array}}); }},
               {"text", [&] {
                  emitField(kMarshalSizedText, f, {{"msg", [&] {
                              emitField(f.list ? kTextElementSizeMessage : kTextSizeMessage, f);
                            }}});
                }},
               {"bytes", [&] { emitField(kMarshalBytes, f); }},
               {"depth", [&] { emitField(kMarshalDepthCheck, f); }}});
  }

  void printUnmarshal(size_t from, size_t to) {
    for (size_t n = from; n < to; n++) unmarshalField(fields_[n]);
  }

  // unmarshalField offers every part that a decoder text may hold.
  void unmarshalField(const JField& f) {
    auto count = [&] {
      emitField(f.code.count, f, {{"varint", [&] { emitField(kVarint32, f, {{"x", "count"}}); }},
                                  {"min", f.code.min}});
    };
    emitField(f.texts().unmarshal, f,
              {{"varint", [&] { emitField(f.code.varint, f, {{"x", f.code.var}}); }},
               {"head", count},
               {"depth", [&] { emitField(kDepthCheck, f); }}});
  }

  const Struct& s_;
  std::string cls_;
  Texts& texts_;
  std::string struct_;
  std::string_view stringName_;  // String, or in full where hidden
  uint32_t hidden_ = 0;
  std::vector<const Platform*> imports_;  // those the class may import
  std::vector<JField> fields_;
  bool hasStructRef_ = false;
  std::string limits_;
  Printer p_;
  std::deque<std::vector<Printer::Var>> vars_;  // by depth; a deque keeps them in place
  size_t depth_ = 0;
};

std::string renderPackageInfo(const Package& p) {
  Printer out;
  out.Emit(kPackageInfo, {{"files", lineSafe(p.SchemaFileList())},
                          {"docs", [&] { out.Raw(docSafe(p.DocText(" * "))); }},
                          {"package", p.NameNative}});
  return out.Take();
}

// ---------------------------------------------------------------------------
// Checks: a schema either gives classes that compile with every field
// distinct, or it is refused here with one line.

// Members that every class declares in the name space of its fields.
constexpr std::string_view kFixedMembers[] = {"vexlinSizeMax", "vexlinListMax", "vexlinDepthMax",
                                              "serialVersionUID", "_zeroBytes", "_zeroBinaries",
                                              "_be32", "_be64"};

constexpr size_t kStringCharsMax = 65534;

// The longest text behind a struct's display form, of the memory budget.
constexpr std::string_view kStructTail = " allocation exceeds %d x input + 1 MiB bytes";

// checkClassFile refuses a struct whose class javac could not write: a
// name or string constant beyond the limits, or a class file name beyond
// kFileNameMax.
void checkClassFile(const Struct& s, const std::vector<std::string>& titles) {
  const std::string cls = className(s);
  const std::string nested = cls + "$Unmarshaller.class";
  if (nested.size() > kFileNameMax) {
    throw Error("vexlin: struct " + Quote(s.String()) + ": the class file name of " + Quote(cls) +
                " would take " + std::to_string(nested.size()) +
                " bytes; a file name holds at most " + std::to_string(kFileNameMax));
  }
  // what() names the struct or field, for a refusal only.
  auto name = [](const auto& what, size_t bytes) {
    if (bytes <= kConstantMax) return;
    throw Error("vexlin: " + what() + ": its Java class would hold a name of " +
                std::to_string(bytes) + " bytes; a class file holds at most " +
                std::to_string(kConstantMax));
  };
  auto message = [](const auto& what, std::string_view display, std::string_view tail) {
    Constant c = measure(display, true);
    c.bytes += 8 + tail.size();  // "vexlin: ", then the tail
    c.chars += 8 + tail.size();
    if (c.bytes <= kConstantMax && c.chars <= kStringCharsMax) return;
    throw Error("vexlin: " + what() + ": its Java class would hold a string of " +
                std::to_string(c.chars) + " chars (" + std::to_string(c.bytes) +
                " bytes); javac takes at most " + std::to_string(kStringCharsMax) + " chars and " +
                std::to_string(kConstantMax) + " bytes");
  };
  // The class's internal name pkg/Class, also inside the descriptors of
  // its accessors (with: (T)Lpkg/Class;) and its nested class's name.
  const size_t self = measure(s.Pkg->NameNative).bytes + 1 + measure(cls).bytes;
  const auto what = [&s] { return "struct " + Quote(s.String()); };
  name(what, self + std::string_view("$Unmarshaller").size());
  message(what, s.String(), kStructTail);
  for (const auto& fp : s.Fields) {
    const Field& f = *fp;
    const auto field = [&f] { return "field " + Quote(f.String()); };
    const std::string& t = titles[static_cast<size_t>(f.Index)];
    const size_t title = measure(t == "Class" ? "Class_" : t).bytes;
    name(field, measure(f.NameNative).bytes);
    name(field, title + 4);  // getF, setF, withF
    const FieldCode code = fieldCode(f);
    const FieldTexts& texts = code.texts(f);
    name(field, (f.TypeList ? 1 : 0) + code.descriptor + self + 4);
    if (f.TypeList && !code.zero.empty()) name(field, title + 5);  // _zeroF
    // hashCode's local _fBits
    if (texts.hash.find("_$name$Bits") != std::string_view::npos) {
      name(field, measure(f.NameNative).bytes + 5);
    }
    if (!texts.tail.empty()) message(field, f.String(), texts.tail);
  }
}

void checkStruct(const Struct& s) {
  const std::string cls = className(s);
  if (!isIdentifier(cls)) {
    throw Error("vexlin: struct " + Quote(s.String()) + ": " + Quote(cls) +
                " is not a Java class name");
  }
  if (cls == "Unmarshaller") {
    throw Error("vexlin: struct " + Quote(s.String()) +
                ": class name Unmarshaller clashes with the nested class of every class");
  }
  std::map<std::string, const Field*> members;  // field name space
  std::map<std::string, const Field*> methods;  // accessor names
  std::vector<std::string> titles;               // NameTitle of each field, by index
  CheckFieldCount(s);
  for (const auto& fp : s.Fields) {
    const Field& f = *fp;
    if (!isIdentifier(f.NameNative)) {
      throw Error("vexlin: field " + Quote(f.String()) + ": " + Quote(f.NameNative) +
                  " is not a Java field name");
    }
    if (f.Kind == Kind::Struct && !f.TypeRef) {
      throw Error("vexlin: field " + Quote(f.String()) + ": unknown type " + Quote(f.Type));
    }
    if (f.TypeList && !Listable(f.Kind)) {
      throw Error("vexlin: field " + Quote(f.String()) + ": no lists of " + f.Type);
    }
    std::vector<std::string> names = {f.NameNative};
    titles.push_back(f.NameTitle());
    if (f.TypeList && !fieldCode(f).zero.empty()) names.push_back("_zero" + titles.back());
    for (const std::string& n : names) {
      for (std::string_view fixed : kFixedMembers) {
        if (n == fixed) {
          throw Error("vexlin: field " + Quote(f.String()) + ": Java name " + n +
                      " clashes with a member that every class declares");
        }
      }
      auto [it, fresh] = members.emplace(n, &f);
      if (!fresh) {
        throw Error("vexlin: field " + Quote(f.String()) + ": Java name " + n + " clashes with " +
                    Quote(it->second->String()));
      }
    }
    std::string title = titles.back();
    if (title == "Class") title = "Class_";
    auto [it, fresh] = methods.emplace(title, &f);
    if (!fresh) {
      throw Error("vexlin: field " + Quote(f.String()) + ": accessor get" + title +
                  " clashes with that of " + Quote(it->second->String()));
    }
  }
  checkClassFile(s, titles);
}

void checkPackages(const Packages& pkgs) {
  std::map<std::string, const Package*> natives;
  for (const Package* p : pkgs) {
    auto [it, fresh] = natives.emplace(p->NameNative, p);
    if (!fresh) {
      throw Error("vexlin: package " + Quote(p->Name) + ": Java package " + p->NameNative +
                  " clashes with package " + Quote(it->second->Name));
    }
  }
  // Packages with the same directory on a case-insensitive file system.
  std::map<std::string, const Package*> dirs;
  for (const Package* p : pkgs) {
    auto [it, fresh] = dirs.emplace(foldCase(p->NameNative), p);
    if (!fresh) {
      throw Error("vexlin: package " + Quote(p->Name) + ": directory of Java package " +
                  p->NameNative + " differs only in case from that of package " +
                  Quote(it->second->Name));
    }
  }
  for (const Package* p : pkgs) {
    std::map<std::string, const Struct*> classes;
    std::map<std::string, const Struct*> files;
    for (const auto& s : p->Structs) {
      checkStruct(*s);
      const std::string cls = className(*s);
      auto [it, fresh] = classes.emplace(cls, s.get());
      if (!fresh) {
        throw Error("vexlin: struct " + Quote(s->String()) + ": Java class " + cls +
                    " clashes with struct " + Quote(it->second->String()));
      }
      auto [ft, ffresh] = files.emplace(foldCase(cls), s.get());
      if (!ffresh) {
        throw Error("vexlin: struct " + Quote(s->String()) + ": file " + cls +
                    ".java differs only in case from that of struct " +
                    Quote(ft->second->String()));
      }
    }
    // A class whose name is the first element of a package it refers to
    // would be taken for that package.
    for (const auto& s : p->Structs) {
      for (const auto& f : s->Fields) {
        if (!f->TypeRef || f->TypeRef->Pkg == p) continue;
        const std::string top = split(f->TypeRef->Pkg->NameNative, '.')[0];
        if (classes.count(top)) {
          throw Error("vexlin: field " + Quote(f->String()) + ": Java package " +
                      f->TypeRef->Pkg->NameNative + " is hidden by class " + top);
        }
      }
    }
  }
}

}  // namespace

gen::Files GenerateJava(const std::string& basedir, Packages& pkgs) {
  for (Package* p : pkgs) {
    p->NameNative = packageNative(*p);
    p->SuperClassNative = superNative(*p);
  }
  for (Package* p : pkgs) {
    for (auto& s : p->Structs) {
      for (auto& f : s->Fields) {
        f->TypeNative = typeNative(*f, *p);
        f->NameNative = fieldNative(*f);
      }
    }
  }
  checkPackages(pkgs);
  for (const Package* p : pkgs) gen::CheckLimits(*p, gen::kJavaLimits);

  gen::Files files;
  Texts texts;
  for (Package* p : pkgs) {
    std::string dir = p->NameNative;
    for (char& c : dir) {
      if (c == '.') c = '/';
    }
    dir = gen::JoinPath(basedir, dir);
    if (!p->DocText(" * ").empty()) {
      files.push_back({gen::JoinPath(dir, "package-info.java"), renderPackageInfo(*p)});
    }
    std::set<std::string> classNames;
    for (const auto& s : p->Structs) classNames.insert(className(*s));
    std::vector<bool> classHides;
    for (const Platform& pl : kPlatform) {
      classHides.push_back(classNames.count(std::string(pl.simple)) != 0);
    }
    for (const auto& s : p->Structs) {
      ClassWriter w(*s, classHides, texts);
      files.push_back({gen::JoinPath(dir, className(*s) + ".java"), w.Render()});
    }
  }
  return files;
}

}  // namespace vexlin
