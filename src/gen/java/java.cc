#include "gen/java/java.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "gen/java/texts.h"
#include "gen/output.h"
#include "gen/printer.h"
#include "gen/rules.h"
#include "vexlin/error.h"
#include "vexlin/quote.h"

namespace vexlin {

namespace {

constexpr std::string_view kJavaKeywords =
    "abstract assert boolean break byte case catch char class const continue default do double "
    "else enum extends final finally float for goto if implements import instanceof int "
    "interface long native new package private protected public return short static strictfp "
    "super switch synchronized this throw throws transient try void volatile while";

}  // namespace

bool IsJavaKeyword(std::string_view s) {
  std::string_view words = kJavaKeywords;
  while (!words.empty()) {
    const size_t sp = words.find(' ');
    const std::string_view w = words.substr(0, sp);
    if (w == s) return true;
    if (sp == std::string_view::npos) break;
    words.remove_prefix(sp + 1);
  }
  return false;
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

// docSafe renders text for a Javadoc body. Java reads \u escapes before
// anything else, even in comments, and "*/" would end the comment; both
// are written as HTML entities, which Javadoc shows as the original.
std::string docSafe(std::string_view text) {
  const std::string s = validUTF8(text);
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); i++) {
    const char c = s[i];
    if (c == '\\') {
      out += "&#92;";
    } else if (c == '*' && i + 1 < s.size() && s[i + 1] == '/') {
      out += "*&#47;";
      i++;
    } else if ((static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t') || c == 0x7F) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

// lineSafe renders text for the rest of a line comment: no line break, and
// no backslash that could start a \u escape (a doubled one cannot).
std::string lineSafe(std::string_view text) {
  const std::string s = validUTF8(text);
  std::string out;
  for (const char c : s) {
    if (c == '\\') {
      out += "\\\\";
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      out += '?';
    } else {
      out += c;
    }
  }
  return out;
}

// literalBody escapes text for the inside of a Java string literal. Control
// characters become octal escapes: a \u escape of a line break would end
// the literal, since Java translates those before it reads the literal.
std::string literalBody(std::string_view text) {
  const std::string s = validUTF8(text);
  std::string out;
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '"') {
      out += "\\\"";
    } else if (u < 0x20 || u == 0x7F) {
      out += '\\';
      out += static_cast<char>('0' + (u >> 6));
      out += static_cast<char>('0' + ((u >> 3) & 7));
      out += static_cast<char>('0' + (u & 7));
    } else {
      out += c;
    }
  }
  return out;
}

std::string literal(std::string_view text) { return "\"" + literalBody(text) + "\""; }

// formatBody escapes text for a format string literal of String.format.
std::string formatBody(std::string_view text) {
  std::string out;
  for (const char c : literalBody(text)) {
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

// reservedName is the rename rule: Java's reserved words, its literals and
// the lone underscore get an underscore appended.
std::string reservedName(const std::string& s) {
  if (IsJavaKeyword(s) || s == "true" || s == "false" || s == "null" || s == "_") return s + "_";
  return s;
}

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

std::string packageNative(const Package& p) {
  std::string out;
  for (const std::string& seg : split(p.Name, '/')) {
    const std::string name = reservedName(Lower(seg));
    if (!isIdentifier(name)) {
      throw Error("vexlin: package " + Quote(p.Name) + ": segment " + Quote(seg) +
                  " is not a Java identifier");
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
    out += IsJavaKeyword(seg) ? seg + "_" : seg;
  }
  for (const std::string& part : split(out, '.')) {
    if (!isIdentifier(part)) {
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
  const std::string name = reservedName(f.Name);
  return name == "java" ? "java_" : name;
}

enum class Kind { kBool, kU8, kU16, kU32, kU64, kI32, kI64, kF32, kF64, kTime, kText, kBinary, kStruct };

struct Builtin {
  std::string_view name;
  Kind kind;
  std::string_view native;
};

constexpr Builtin kBuiltins[] = {
    {"bool", Kind::kBool, "boolean"},   {"uint8", Kind::kU8, "byte"},
    {"uint16", Kind::kU16, "short"},    {"uint32", Kind::kU32, "int"},
    {"uint64", Kind::kU64, "long"},     {"int32", Kind::kI32, "int"},
    {"int64", Kind::kI64, "long"},      {"float32", Kind::kF32, "float"},
    {"float64", Kind::kF64, "double"},  {"timestamp", Kind::kTime, "java.time.Instant"},
    {"text", Kind::kText, "String"},    {"binary", Kind::kBinary, "byte[]"},
};

const Builtin* findBuiltin(std::string_view type) {
  for (const Builtin& b : kBuiltins) {
    if (b.name == type) return &b;
  }
  return nullptr;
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
    {"Float", "java.lang.Float", false},
    {"Double", "java.lang.Double", false},
    {"System", "java.lang.System", false},
    {"SecurityException", "java.lang.SecurityException", false},
    {"IllegalStateException", "java.lang.IllegalStateException", false},
    {"ArrayIndexOutOfBoundsException", "java.lang.ArrayIndexOutOfBoundsException", false},
    {"ClassNotFoundException", "java.lang.ClassNotFoundException", false},
    {"RuntimeException", "java.lang.RuntimeException", false},
};

// JField is a field with everything its code needs.
struct JField {
  const Field* f = nullptr;
  Kind kind = Kind::kBool;
  bool list = false;
  std::string name;    // NameNative
  std::string title;   // accessor suffix
  std::string elem;    // TypeNative, with the platform names resolved
  std::string type;    // the declared Java type
  std::string str;     // display form
  std::string idx;     // header, decimal
  std::string flag;    // flagged header, as a Java byte expression
};

// ---------------------------------------------------------------------------
// Rendering.

class ClassWriter {
 public:
  ClassWriter(const Struct& s, const std::set<std::string>& classNames) : s_(s) {
    cls_ = className(s);
    std::set<std::string> taken = classNames;
    for (const auto& f : s.Fields) taken.insert(f->NameNative);
    for (const Platform& p : kPlatform) {
      // A class of the package hides an import; a field named like a class
      // hides it from expressions such as Float.intBitsToFloat.
      const bool hidden = taken.count(std::string(p.simple)) != 0;
      names_[std::string(p.simple)] = std::string(hidden ? p.full : p.simple);
      if (p.imported && !classNames.count(std::string(p.simple))) {
        imports_.push_back(std::string(p.full));
      }
    }
    for (const auto& f : s.Fields) fields_.push_back(makeField(*f));
    for (const JField& f : fields_) {
      hasStructRef_ = hasStructRef_ || f.kind == Kind::kStruct;
    }
    limits_ = s.HasList() ? "either {@link #vexlinSizeMax} or {@link #vexlinListMax}"
                          : "{@link #vexlinSizeMax}";
    if (hasStructRef_) {
      limits_ = s.HasList()
                    ? "{@link #vexlinSizeMax}, {@link #vexlinListMax} or {@link #vexlinDepthMax}"
                    : "either {@link #vexlinSizeMax} or {@link #vexlinDepthMax}";
    }
  }

  std::string Render() {
    const Package& pkg = *s_.Pkg;
    emit(kClassHead, {{"package", pkg.NameNative},
                      {"imports", [&] { printImports(); }},
                      {"docs", [&] { p_.Raw(docSafe(s_.DocText(" * "))); }},
                      {"comments", literal("Vexlin from schema file " + s_.SchemaFile)},
                      {"extends", pkg.SuperClassNative.empty()
                                      ? std::string()
                                      : " extends " + pkg.SuperClassNative}});
    {
      Printer::Indent in(p_);
      emit(kSizeMax, {{"expr", pkg.SizeMax}});
      if (s_.HasList()) emit(kListMax, {{"expr", pkg.ListMax}});
      if (hasStructRef_) emit(kDepthMax);
      for (const JField& f : fields_) {
        const std::string doc = f.f->DocText(" * ");
        if (&f == &fields_.front() || !doc.empty()) p_.Raw("\n");
        emit(kDataField, {{"doc", [&] {
                             if (!doc.empty()) p_.Raw("/**\n" + docSafe(doc) + "\n */\n");
                           }},
                          {"type", f.type},
                          {"name", f.name}});
      }
      emit(kConstructor);
      printZeroValues();
      emit(kInit, {{"inits", [&] { printInits(); }}});
      emit(kUnmarshaller);
      emit(kMarshalStream, {{"nulls", nullsDoc()}, {"fields", [&] {
                              if (!chunked()) return printMarshal(0, fields_.size());
                              for (size_t k = 0; k * kChunk < fields_.size(); k++) {
                                emit(kMarshalChunkCall, {{"k", std::to_string(k)}});
                              }
                            }}});
      for (size_t k = 0; chunked() && k * kChunk < fields_.size(); k++) {
        emit(kMarshalChunk, {{"k", std::to_string(k)}, {"fields", [&, k] {
                               printMarshal(k * kChunk, std::min(fields_.size(), (k + 1) * kChunk));
                             }}});
      }
      emit(kUnmarshal, {{"fields", [&] {
                          if (!chunked()) return printUnmarshal(0, fields_.size());
                          for (size_t k = 0; k * kChunk < fields_.size(); k++) {
                            emit(kUnmarshalChunkCall, {{"k", std::to_string(k)}});
                          }
                          emit(kUnmarshalChunkEnd);
                        }}});
      for (size_t k = 0; chunked() && k * kChunk < fields_.size(); k++) {
        emit(kUnmarshalChunk, {{"k", std::to_string(k)}, {"fields", [&, k] {
                                 printUnmarshal(k * kChunk,
                                                std::min(fields_.size(), (k + 1) * kChunk));
                               }}});
      }
      emit(kSerialization, {{"fieldCount", std::to_string(fields_.size())}});
      for (const JField& f : fields_) {
        emit(kAccessors, {{"field", docSafe(f.str)}, {"T", f.type}, {"F", f.title},
                          {"name", f.name}});
      }
      emit(kHashCode, {{"fields", [&] { printHashCode(); }}});
      emit(kEquals, {{"fields", [&] { printEquals(); }}});
      if (s_.HasBinaryList()) emit(kBinariesEquals);
      if (s_.HasText()) emit(kUTF8);
    }
    emit(kClassTail);
    return p_.Take();
  }

 private:
  // emit adds the variables that every text may use.
  void emit(std::string_view tmpl, std::initializer_list<Printer::Var> vars = {}) {
    std::vector<Printer::Var> all(vars);
    all.emplace_back("C", cls_);
    all.emplace_back("struct", formatBody(s_.String()));
    all.emplace_back("limits", limits_);
    for (const auto& [simple, use] : names_) all.emplace_back(simple, use);
    p_.Emit(tmpl, all);
  }

  // emitField adds the variables of one field.
  void emitField(std::string_view tmpl, const JField& f,
                 std::initializer_list<Printer::Var> vars = {}) {
    std::vector<Printer::Var> all(vars);
    all.emplace_back("f", "this." + f.name);
    all.emplace_back("idx", f.idx);
    all.emplace_back("flag", f.flag);
    all.emplace_back("field", formatBody(f.str));
    all.emplace_back("T", f.elem);
    all.emplace_back("C", cls_);
    all.emplace_back("struct", formatBody(s_.String()));
    for (const auto& [simple, use] : names_) all.emplace_back(simple, use);
    p_.Emit(tmpl, all);
  }

  JField makeField(const Field& f) {
    JField j;
    j.f = &f;
    j.list = f.TypeList;
    j.name = f.NameNative;
    j.title = f.NameTitle();
    if (j.title == "Class") j.title = "Class_";  // getClass is Object's
    j.str = f.String();
    j.idx = std::to_string(f.Index);
    j.flag = "(byte) 0x" + hex(static_cast<unsigned>(f.Index) | 0x80);
    if (const Builtin* b = findBuiltin(f.Type)) {
      j.kind = b->kind;
      j.elem = b->kind == Kind::kText ? names_["String"] : std::string(b->native);
    } else {
      j.kind = Kind::kStruct;
      j.elem = f.TypeNative;
    }
    j.type = j.list ? j.elem + "[]" : j.elem;
    return j;
  }

  static std::string hex(unsigned v) {
    static const char digits[] = "0123456789abcdef";
    return std::string{digits[(v >> 4) & 15], digits[v & 15]};
  }

  void printImports() {
    for (const std::string& imp : imports_) p_.Raw("import " + imp + ";\n");
  }

  std::string nullsDoc() const {
    std::string out;
    for (const JField& f : fields_) {
      if (!f.list) continue;
      std::string with;
      if (f.kind == Kind::kText) with = "{@code \"\"}";
      if (f.kind == Kind::kBinary) with = "an empty byte array";
      if (f.kind == Kind::kStruct) with = "a new value";
      if (with.empty()) continue;
      out += "\n * All {@code null} elements of " + docSafe(f.str) + " will be replaced with " +
             with + ".";
    }
    return out;
  }

  void printZeroValues() {
    bool first = true;
    auto blank = [&] {
      if (first) p_.Raw("\n");
      first = false;
    };
    if (s_.HasBinary()) {
      blank();
      emit(kZeroBytes);
    }
    if (s_.HasBinaryList()) {
      blank();
      emit(kZeroBinaries);
    }
    for (const JField& f : fields_) {
      if (!f.list || f.kind == Kind::kBinary) continue;
      blank();
      emit(kZeroList, {{"T", f.elem}, {"F", f.f->NameTitle()}});
    }
  }

  void printInits() {
    for (const JField& f : fields_) {
      std::string zero;
      if (f.list) {
        zero = f.kind == Kind::kBinary ? "_zeroBinaries" : "_zero" + f.f->NameTitle();
      } else if (f.kind == Kind::kText) {
        zero = "\"\"";
      } else if (f.kind == Kind::kBinary) {
        zero = "_zeroBytes";
      }
      if (!zero.empty()) p_.Raw("this." + f.name + " = " + zero + ";\n");
    }
  }

  void printSizedText(const JField& f, bool element) {
    const std::string msg =
        element ? "format(\"vexlin: " + formatBody(f.str) +
                      "[%d] size %d exceeds %d UTF-8 bytes\", k, size, vexlinSizeMax)"
                : "format(\"vexlin: " + formatBody(f.str) +
                      " size %d exceeds %d UTF-8 bytes\", size, vexlinSizeMax)";
    emitField(kMarshalSizedText, f, {{"msg", msg}});
  }

  // kChunk is the number of fields whose code one method holds.
  static constexpr size_t kChunk = 16;
  bool chunked() const { return fields_.size() > kChunk; }

  void printMarshal(size_t from, size_t to) {
    for (size_t n = from; n < to; n++) {
      const JField& f = fields_[n];
      auto head = [&] {
        emitField(kMarshalListHead, f, {{"a", f.kind == Kind::kBinary ? "l" : "v"}});
      };
      auto bytes = [&] { emitField(kMarshalBytes, f); };
      if (f.list) {
        switch (f.kind) {
          case Kind::kF32: emitField(kMarshalF32List, f, {{"head", head}}); break;
          case Kind::kF64: emitField(kMarshalF64List, f, {{"head", head}}); break;
          case Kind::kText:
            emitField(kMarshalTextList, f,
                      {{"head", head}, {"text", [&] { printSizedText(f, true); }}});
            break;
          case Kind::kBinary:
            emitField(kMarshalBinaryList, f, {{"head", head}, {"bytes", bytes}});
            break;
          case Kind::kStruct: emitField(kMarshalStructList, f, {{"head", head}}); break;
          default: break;  // refused before rendering
        }
        continue;
      }
      switch (f.kind) {
        case Kind::kBool: emitField(kMarshalBool, f); break;
        case Kind::kU8: emitField(kMarshalU8, f); break;
        case Kind::kU16: emitField(kMarshalU16, f); break;
        case Kind::kU32: emitField(kMarshalU32, f); break;
        case Kind::kU64: emitField(kMarshalU64, f); break;
        case Kind::kI32: emitField(kMarshalI32, f); break;
        case Kind::kI64: emitField(kMarshalI64, f); break;
        case Kind::kF32: emitField(kMarshalF32, f); break;
        case Kind::kF64: emitField(kMarshalF64, f); break;
        case Kind::kTime: emitField(kMarshalTime, f); break;
        case Kind::kText:
          emitField(kMarshalText, f, {{"text", [&] { printSizedText(f, false); }}});
          break;
        case Kind::kBinary: emitField(kMarshalBinary, f, {{"bytes", bytes}}); break;
        case Kind::kStruct: emitField(kMarshalStruct, f); break;
      }
    }
  }

  void printUnmarshal(size_t from, size_t to) {
    for (size_t n = from; n < to; n++) {
      const JField& f = fields_[n];
      auto v32 = [&](const char* x) {
        return [this, &f, x] { emitField(kVarint32, f, {{"x", x}}); };
      };
      auto v64 = [&] { emitField(kVarint64, f); };
      auto depth = [&] { emitField(kDepthCheck, f); };
      auto head = [&](const char* min) {
        return [this, &f, min, v32] { emitField(kUnmarshalListHead, f,
                                                {{"varint", v32("count")}, {"min", min}}); };
      };
      auto count = [&] {
        return [this, &f, v32] { emitField(kUnmarshalListCount, f, {{"varint", v32("count")}}); };
      };
      if (f.list) {
        switch (f.kind) {
          case Kind::kF32: emitField(kUnmarshalF32List, f, {{"head", head("4")}}); break;
          case Kind::kF64: emitField(kUnmarshalF64List, f, {{"head", head("8")}}); break;
          case Kind::kText:
            emitField(kUnmarshalTextList, f, {{"head", count()}, {"varint", v32("size")}});
            break;
          case Kind::kBinary:
            emitField(kUnmarshalBinaryList, f, {{"head", count()}, {"varint", v32("size")}});
            break;
          case Kind::kStruct:
            emitField(kUnmarshalStructList, f, {{"head", count()}, {"depth", depth}});
            break;
          default: break;  // refused before rendering
        }
        continue;
      }
      switch (f.kind) {
        case Kind::kBool: emitField(kUnmarshalBool, f); break;
        case Kind::kU8: emitField(kUnmarshalU8, f); break;
        case Kind::kU16: emitField(kUnmarshalU16, f); break;
        case Kind::kU32: emitField(kUnmarshalU32, f, {{"varint", v32("x")}}); break;
        case Kind::kU64: emitField(kUnmarshalU64, f, {{"varint", v64}}); break;
        case Kind::kI32: emitField(kUnmarshalSigned, f, {{"varint", v32("x")}}); break;
        case Kind::kI64: emitField(kUnmarshalSigned, f, {{"varint", v64}}); break;
        case Kind::kF32: emitField(kUnmarshalF32, f); break;
        case Kind::kF64: emitField(kUnmarshalF64, f); break;
        case Kind::kTime: emitField(kUnmarshalTime, f); break;
        case Kind::kText: emitField(kUnmarshalText, f, {{"varint", v32("size")}}); break;
        case Kind::kBinary: emitField(kUnmarshalBinary, f, {{"varint", v32("size")}}); break;
        case Kind::kStruct: emitField(kUnmarshalStruct, f, {{"depth", depth}}); break;
      }
    }
  }

  void printHashCode() {
    for (const JField& f : fields_) {
      const std::string v = "this." + f.name;
      std::string line;
      if (f.list) {
        switch (f.kind) {
          case Kind::kF32:
          case Kind::kF64: line = "h = 31 * h + java.util.Arrays.hashCode(" + v + ");"; break;
          case Kind::kBinary:
            line = "for (byte[] e : " + v + ") h = 31 * h + java.util.Arrays.hashCode(e);";
            break;
          default:
            line = "for (" + f.elem + " e : " + v + ") h = 31 * h + (e == null ? 0 : e.hashCode());";
        }
        p_.Raw(line + "\n");
        continue;
      }
      switch (f.kind) {
        case Kind::kBool: line = "h = 31 * h + (" + v + " ? 1231 : 1237);"; break;
        case Kind::kU8: line = "h = 31 * h + (" + v + " & 0xff);"; break;
        case Kind::kU16: line = "h = 31 * h + (" + v + " & 0xffff);"; break;
        case Kind::kU32:
        case Kind::kI32: line = "h = 31 * h + " + v + ";"; break;
        case Kind::kU64:
        case Kind::kI64: line = "h = 31 * h + (int) (" + v + " ^ (" + v + " >>> 32));"; break;
        case Kind::kF32:
          // 0.0 and -0.0 are equal, so both hash as 0.
          line = "h = 31 * h + (" + v + " == 0.0f ? 0 : " + names_["Float"] + ".floatToIntBits(" +
                 v + "));";
          break;
        case Kind::kF64: {
          const std::string bits = "_" + f.name + "Bits";
          line = "long " + bits + " = " + v + " == 0.0 ? 0L : " + names_["Double"] +
                 ".doubleToLongBits(" + v + ");\nh = 31 * h + (int) (" + bits + " ^ (" + bits +
                 " >>> 32));";
          break;
        }
        case Kind::kBinary: line = "for (byte b : " + v + ") h = 31 * h + b;"; break;
        default: line = "if (" + v + " != null) h = 31 * h + " + v + ".hashCode();";
      }
      p_.Raw(line + "\n");
    }
  }

  void printEquals() {
    for (const JField& f : fields_) {
      const std::string a = "this." + f.name;
      const std::string b = "o." + f.name;
      std::string test;
      if (f.list) {
        test = f.kind == Kind::kBinary ? "!_equals(" + a + ", " + b + ")"
                                       : "!java.util.Arrays.equals(" + a + ", " + b + ")";
      } else {
        switch (f.kind) {
          case Kind::kF32:
          case Kind::kF64:
            test = a + " != " + b + " && (" + a + " == " + a + " || " + b + " == " + b + ")";
            break;
          case Kind::kBinary: test = "!java.util.Arrays.equals(" + a + ", " + b + ")"; break;
          case Kind::kText:
          case Kind::kTime:
          case Kind::kStruct:
            test = a + " == null ? " + b + " != null : !" + a + ".equals(" + b + ")";
            break;
          default: test = a + " != " + b;
        }
      }
      p_.Raw("if (" + test + ") return false;\n");
    }
  }

  const Struct& s_;
  std::string cls_;
  std::map<std::string, std::string> names_;
  std::vector<std::string> imports_;
  std::vector<JField> fields_;
  bool hasStructRef_ = false;
  std::string limits_;
  Printer p_;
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
                                              "serialVersionUID", "_zeroBytes", "_zeroBinaries"};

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
  for (const auto& fp : s.Fields) {
    const Field& f = *fp;
    if (f.Index > 126) {
      throw Error("vexlin: field " + Quote(f.String()) +
                  ": a struct holds at most 127 fields in the serial format");
    }
    if (!isIdentifier(f.NameNative)) {
      throw Error("vexlin: field " + Quote(f.String()) + ": " + Quote(f.NameNative) +
                  " is not a Java field name");
    }
    const Builtin* b = findBuiltin(f.Type);
    if (!b && !f.TypeRef) {
      throw Error("vexlin: field " + Quote(f.String()) + ": unknown type " + Quote(f.Type));
    }
    if (f.TypeList && b && b->kind != Kind::kF32 && b->kind != Kind::kF64 &&
        b->kind != Kind::kText && b->kind != Kind::kBinary) {
      throw Error("vexlin: field " + Quote(f.String()) + ": no lists of " + f.Type);
    }
    std::vector<std::string> names = {f.NameNative};
    if (f.TypeList && !(b && b->kind == Kind::kBinary)) names.push_back("_zero" + f.NameTitle());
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
    std::string title = f.NameTitle();
    if (title == "Class") title = "Class_";
    auto [it, fresh] = methods.emplace(title, &f);
    if (!fresh) {
      throw Error("vexlin: field " + Quote(f.String()) + ": accessor get" + title +
                  " clashes with that of " + Quote(it->second->String()));
    }
  }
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
        if (const Builtin* b = findBuiltin(f->Type)) {
          f->TypeNative = std::string(b->native);
        } else if (f->TypeRef) {
          f->TypeNative = f->TypeRef->Pkg == p ? className(*f->TypeRef)
                                             : f->TypeRef->Pkg->NameNative + "." +
                                                   className(*f->TypeRef);
        } else {
          f->TypeNative = f->Type;
        }
        f->NameNative = fieldNative(*f);
      }
    }
  }
  checkPackages(pkgs);
  for (const Package* p : pkgs) gen::CheckLimits(*p, {"Java", {}, true});

  gen::Files files;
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
    for (const auto& s : p->Structs) {
      ClassWriter w(*s, classNames);
      files.push_back({gen::JoinPath(dir, className(*s) + ".java"), w.Render()});
    }
  }
  return files;
}

}  // namespace vexlin
