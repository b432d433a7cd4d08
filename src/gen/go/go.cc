#include "gen/go/go.h"

#include <unicode/uchar.h>

#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "gen/go/texts.h"
#include "gen/output.h"
#include "gen/printer.h"
#include "gen/rules.h"
#include "schema/format.h"
#include "syntax/doccomment.h"
#include "syntax/tabwriter.h"
#include "vexlin/error.h"
#include "vexlin/quote.h"

namespace vexlin {

namespace gogen {
namespace {

using gen::Printer;
using Vars = std::vector<Printer::Var>;

constexpr std::string_view kLanguage = "Go";

// Names that a referenced package must not take in a generated file: the
// imports, the package-level declarations, and the receiver, parameters,
// locals and predeclared identifiers of the methods.
const std::set<std::string, std::less<>> kTaken = {
    "binary", "fmt", "io", "math", "time", "intconv",
    "VexlinSizeMax", "VexlinListMax", "VexlinDepthMax", "VexlinMax", "VexlinError", "VexlinTail",
    "o", "buf", "data", "err", "level", "header", "limit", "i", "l", "n", "m", "v", "e", "k",
    "b", "c", "r", "s", "f", "x", "list", "values", "shift", "depth", "end", "want", "got",
    "len", "make", "new", "copy", "append", "cap", "string", "byte", "uint", "int", "bool",
    "uint8", "uint16", "uint32", "uint64", "int32", "int64", "float32", "float64", "true", "nil",
    "error",
};

// Package-level names of a generated file that a struct type must not take.
const std::set<std::string, std::less<>> kDeclared = {
    "VexlinSizeMax", "VexlinListMax", "VexlinDepthMax", "VexlinMax", "VexlinError", "VexlinTail",
};

// The methods of every generated struct type, which a field must not shadow.
const std::set<std::string, std::less<>> kMethods = {
    "MarshalTo",       "MarshalLen",       "MarshalBinary", "Unmarshal",
    "UnmarshalBinary", "VexlinUnmarshal", "VexlinMarshalLen",
};

// The standard packages that a generated file imports by path.
const std::set<std::string, std::less<>> kStdPaths = {
    "encoding/binary", "fmt", "io", "math", "time",
};

std::string hexByte(int64_t v) {
  char b[8];
  std::snprintf(b, sizeof b, "0x%02X", static_cast<unsigned>(v & 0xFF));
  return b;
}

// isExported tells whether Go exports an identifier: its first rune must be
// an upper-case letter (category Lu; title-case digraphs do not count).
bool isExported(std::string_view name) {
  if (name.empty()) return false;
  size_t w;
  char32_t r = DecodeRune(name, 0, &w);
  if (r < 0x80) return r >= 'A' && r <= 'Z';
  return u_charType(static_cast<UChar32>(r)) == U_UPPERCASE_LETTER;
}

// goName is the exported Go form of a title-cased schema name.
std::string goName(const std::string& title) {
  return isExported(title) ? title : "X" + title;
}

// Message texts go into Sprintf formats: a "%" of a name must print as is.
std::string format(const Message& m, std::string_view form) {
  std::string s(m.head);
  for (char c : form) {
    s += c;
    if (c == '%') s += '%';
  }
  s += m.tail;
  return Quote(s);
}

// isBidi tells the bidirectional embedding, override and isolate controls,
// which would let a comment show other text than the code holds.
bool isBidi(char32_t r) { return (r >= 0x202A && r <= 0x202E) || (r >= 0x2066 && r <= 0x2069); }

// isSpace is Go's unicode.IsSpace: the Go formatter drops such runes at
// the end of a comment line.
bool isSpace(char32_t r) {
  return r == ' ' || r == '\t' || r == '\v' || r == '\f' || r == 0x85 ||
         (r >= 0x80 && u_isUWhiteSpace(static_cast<UChar32>(r)));
}

// trimSpace drops trailing white space from a UTF-8 line.
void trimSpace(std::string& line) {
  size_t end = line.size();
  while (end > 0) {
    size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(line[start]) & 0xC0) == 0x80) start--;
    size_t w;
    if (!isSpace(DecodeRune(line, start, &w)) || start + w != end) break;
    end = start;
  }
  line.resize(end);
}

// commentText makes a text safe inside a Go line comment: no line break
// ends it early, no byte the Go scanner refuses, no bidirectional control
// that reorders what a reader sees, and no line that the Go tools would
// take for a build constraint. Lines end without white space, as the
// formatter leaves them.
std::vector<std::string> commentText(std::string_view text) {
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < text.size();) {
    size_t w;
    char32_t r = DecodeRune(text, i, &w);
    i += w;
    if (r == '\n') {
      lines.emplace_back();
    } else if (r == '\r') {
      continue;
    } else if (r == 0 || r == 0xFEFF) {
      AppendRune(lines.back(), 0xFFFD);
    } else if (isBidi(r)) {
      char b[16];
      std::snprintf(b, sizeof b, "\\u%04x", static_cast<unsigned>(r));
      lines.back() += b;
    } else {
      AppendRune(lines.back(), r);
    }
  }
  for (std::string& line : lines) {
    trimSpace(line);
    size_t k = line.find_first_not_of(" \t");
    if (k != std::string::npos && line.compare(k, 6, "+build") == 0) {
      line.replace(k, 1, "\uFF0B");  // FULLWIDTH PLUS SIGN reads the same
    }
  }
  return lines;
}

// docLines renders doc lines as DocText does with the prefix "// ", as one
// comment group: a line that DocText leaves empty prints as a bare "//",
// so the group stays attached to its declaration.
std::vector<std::string> docLines(const std::vector<std::string>& docs) {
  std::vector<std::string> out;
  for (const std::string& doc : docs) {
    std::string_view content;
    if (doc.size() >= 3 && doc.compare(0, 3, "// ") == 0) content = std::string_view(doc).substr(3);
    for (const std::string& line : commentText(content)) {
      out.push_back(line.empty() ? "//" : "// " + line);
    }
  }
  return out;
}

// fileList is SchemaFileList with every name in a form that keeps the
// comment on one line.
std::string fileList(const Package& p) {
  std::vector<std::string> names;
  for (const std::string& f : p.SchemaFiles) {
    std::string q = Quote(f);
    names.push_back(q == "\"" + f + "\"" ? f : q);
  }
  if (names.empty()) return "";
  if (names.size() == 1) return names[0];
  std::string s;
  for (size_t i = 1; i < names.size(); i++) {
    if (i > 1) s += ", ";
    s += names[i];
  }
  return s + " and " + names[0];
}

// checkCycles refuses packages that refer to each other: Go cannot import
// in a cycle.
void checkCycles(const Packages& pkgs) {
  std::map<const Package*, int> state;  // 1 on the path, 2 done
  std::vector<const Package*> path;
  std::function<void(const Package*)> visit = [&](const Package* p) {
    state[p] = 1;
    path.push_back(p);
    for (const Package* q : p->Refs()) {
      if (state[q] == 1) {
        std::string cycle;
        bool on = false;
        for (const Package* s : path) {
          if (s == q) on = true;
          if (on) cycle += s->Name + " -> ";
        }
        throw Error("vexlin: packages refer to each other in a cycle, which Go cannot import: " +
                    cycle + q->Name);
      }
      if (state[q] == 0) visit(q);
    }
    path.pop_back();
    state[p] = 2;
  };
  for (const Package* p : pkgs) {
    if (state[p] == 0) visit(p);
  }
}

// importPathFault is why the go command would refuse path as an import
// path, or empty when it takes it: elements of ASCII letters, digits and
// "-._~+", none empty, all dots, ending in a dot or named as a Windows
// device, and no leading dash.
std::string importPathFault(std::string_view path) {
  if (path.empty()) return "empty string";
  if (path[0] == '-') return "leading dash";
  static const char* const kDevices[] = {
      "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
      "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9",
  };
  size_t start = 0;
  while (true) {
    const size_t slash = path.find('/', start);
    const std::string_view elem =
        path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (elem.empty()) return slash == std::string_view::npos ? "trailing slash" : "empty path element";
    if (elem.find_first_not_of('.') == std::string_view::npos) {
      return "invalid path element " + Quote(elem);
    }
    if (elem.back() == '.') return "trailing dot in path element";
    for (size_t i = 0; i < elem.size();) {
      size_t w;
      const char32_t r = DecodeRune(elem, i, &w);
      const bool ok = (r >= 'a' && r <= 'z') || (r >= 'A' && r <= 'Z') || (r >= '0' && r <= '9') ||
                      r == '-' || r == '.' || r == '_' || r == '~' || r == '+';
      if (!ok) {
        std::string q = Quote(elem.substr(i, w));
        return "invalid char '" + q.substr(1, q.size() - 2) + "'";
      }
      i += w;
    }
    std::string_view base = elem.substr(0, elem.find('.'));
    for (const char* device : kDevices) {
      std::string_view d(device);
      bool same = d.size() == base.size();
      for (size_t i = 0; same && i < d.size(); i++) {
        same = (base[i] | 0x20) == (d[i] | 0x20);
      }
      if (same) return Quote(base) + " disallowed as path element component on Windows";
    }
    if (slash == std::string_view::npos) return "";
    start = slash + 1;
  }
}

// checkPackage refuses what would not build as Go or would merge two
// schema elements into one Go name.
void checkPackage(const Package& p) {
  if (const std::string fault = importPathFault(p.Name); !fault.empty()) {
    throw Error("vexlin: package " + p.Name + ": " + Quote(p.Name) +
                " is not a Go import path: " + fault);
  }
  if (p.NameNative == "main" || p.NameNative == "_") {
    throw Error("vexlin: package " + p.Name + ": Go cannot use " + Quote(p.NameNative) +
                " as the name of a library package");
  }
  std::map<std::string, const Struct*> types;
  for (const auto& s : p.Structs) {
    CheckFieldCount(*s);
    if (kDeclared.count(s->NameNative)) {
      throw Error("vexlin: struct " + s->String() + " as Go type " + s->NameNative +
                  " clashes with the generated " + s->NameNative);
    }
    auto [it, fresh] = types.emplace(s->NameNative, s.get());
    if (!fresh) {
      throw Error("vexlin: structs " + it->second->String() + " and " + s->String() +
                  " are both Go type " + s->NameNative);
    }
    std::map<std::string, const Field*> fields;
    for (const auto& f : s->Fields) {
      if (kMethods.count(f->NameNative)) {
        throw Error("vexlin: field " + f->String() + " as Go field " + f->NameNative +
                    " clashes with the generated method " + f->NameNative);
      }
      auto [ft, ffresh] = fields.emplace(f->NameNative, f.get());
      if (!ffresh) {
        throw Error("vexlin: fields " + ft->second->String() + " and " + f->String() +
                    " are both Go field " + f->NameNative);
      }
    }
  }
  for (const Package* q : p.Refs()) {
    if (kStdPaths.count(q->Name)) {
      throw Error("vexlin: package " + p.Name + " refers to package " + q->Name +
                  ", whose import path is that of the standard Go package " + Quote(q->Name));
    }
  }
}

// importNames gives every referenced package the name under which the file
// imports it: its own name, or an alias where that name is taken.
std::map<const Package*, std::string> importNames(const Package& p) {
  std::set<std::string, std::less<>> taken(kTaken.begin(), kTaken.end());
  for (const auto& s : p.Structs) taken.insert(s->NameNative);
  std::map<const Package*, std::string> names;
  for (const Package* q : p.Refs()) {
    std::string name =
        gen::Reserved(q->NameNative, [&](std::string_view n) { return taken.count(n) != 0; });
    taken.insert(name);
    names[q] = name;
  }
  return names;
}

// typeNative is the Go type of one element of the field.
std::string typeNative(const Field& f, const Package& p,
                       const std::map<const Package*, std::string>& imports) {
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
      return std::string(KindName(f.Kind));
    case Kind::Timestamp:
      return "time.Time";
    case Kind::Text:
      return "string";
    case Kind::Binary:
      return "[]byte";
    case Kind::Struct:
      if (!f.TypeRef) break;
      if (f.TypeRef->Pkg == &p) return f.TypeRef->NameNative;
      return imports.at(f.TypeRef->Pkg) + "." + f.TypeRef->NameNative;
  }
  throw gen::UnhandledKind(f, kLanguage);
}

std::string goType(const Field& f) {
  std::string t = f.TypeList ? "[]" : "";
  if (f.Kind == Kind::Struct) t += "*";
  return t + f.TypeNative;
}

// The texts of one field in each method, chosen by its kind.

std::string_view marshalText(const Field& f) {
  if (f.TypeList) {
    switch (f.Kind) {
      case Kind::Float32: return kMarshalFloat32List;
      case Kind::Float64: return kMarshalFloat64List;
      case Kind::Text:
      case Kind::Binary: return kMarshalBytesList;
      case Kind::Struct: return kMarshalStructList;
      case Kind::Bool:
      case Kind::Uint8:
      case Kind::Uint16:
      case Kind::Uint32:
      case Kind::Uint64:
      case Kind::Int32:
      case Kind::Int64:
      case Kind::Timestamp: break;
    }
    throw gen::UnhandledKind(f, kLanguage);
  }
  switch (f.Kind) {
    case Kind::Bool: return kMarshalBool;
    case Kind::Uint8: return kMarshalUint8;
    case Kind::Uint16: return kMarshalUint16;
    case Kind::Uint32: return kMarshalUint32;
    case Kind::Uint64: return kMarshalUint64;
    case Kind::Int32: return kMarshalInt32;
    case Kind::Int64: return kMarshalInt64;
    case Kind::Float32: return kMarshalFloat32;
    case Kind::Float64: return kMarshalFloat64;
    case Kind::Timestamp: return kMarshalTimestamp;
    case Kind::Text:
    case Kind::Binary: return kMarshalBytes;
    case Kind::Struct: return kMarshalStruct;
  }
  throw gen::UnhandledKind(f, kLanguage);
}

std::string_view lenText(const Field& f) {
  if (f.TypeList) {
    switch (f.Kind) {
      case Kind::Float32:
      case Kind::Float64: return kLenFloatList;
      case Kind::Text:
      case Kind::Binary: return kLenBytesList;
      case Kind::Struct: return kLenStructList;
      case Kind::Bool:
      case Kind::Uint8:
      case Kind::Uint16:
      case Kind::Uint32:
      case Kind::Uint64:
      case Kind::Int32:
      case Kind::Int64:
      case Kind::Timestamp: break;
    }
    throw gen::UnhandledKind(f, kLanguage);
  }
  switch (f.Kind) {
    case Kind::Bool: return kLenBool;
    case Kind::Uint8: return kLenUint8;
    case Kind::Uint16: return kLenUint16;
    case Kind::Uint32:
    case Kind::Uint64: return kLenVarint;
    case Kind::Int32: return kLenInt32;
    case Kind::Int64: return kLenInt64;
    case Kind::Float32:
    case Kind::Float64: return kLenFloat;
    case Kind::Timestamp: return kLenTimestamp;
    case Kind::Text:
    case Kind::Binary: return kLenBytes;
    case Kind::Struct: return kLenStruct;
  }
  throw gen::UnhandledKind(f, kLanguage);
}

std::string_view unmarshalText(const Field& f) {
  if (f.TypeList) {
    switch (f.Kind) {
      case Kind::Float32:
      case Kind::Float64: return kUnmarshalFloatList;
      case Kind::Text:
      case Kind::Binary: return kUnmarshalBytesList;
      case Kind::Struct: return kUnmarshalStructList;
      case Kind::Bool:
      case Kind::Uint8:
      case Kind::Uint16:
      case Kind::Uint32:
      case Kind::Uint64:
      case Kind::Int32:
      case Kind::Int64:
      case Kind::Timestamp: break;
    }
    throw gen::UnhandledKind(f, kLanguage);
  }
  switch (f.Kind) {
    case Kind::Bool: return kUnmarshalBool;
    case Kind::Uint8: return kUnmarshalUint8;
    case Kind::Uint16: return kUnmarshalUint16;
    case Kind::Uint32:
    case Kind::Uint64: return kUnmarshalUint;
    case Kind::Int32:
    case Kind::Int64: return kUnmarshalInt;
    case Kind::Float32:
    case Kind::Float64: return kUnmarshalFloat;
    case Kind::Timestamp: return kUnmarshalTimestamp;
    case Kind::Text: return kUnmarshalText;
    case Kind::Binary: return kUnmarshalBinary;
    case Kind::Struct: return kUnmarshalStruct;
  }
  throw gen::UnhandledKind(f, kLanguage);
}

// wide tells the 64-bit kinds, whose fixed forms take 8 bytes.
bool wide(Kind k) { return k == Kind::Uint64 || k == Kind::Int64 || k == Kind::Float64; }

// varLength tells the blocks that end after data of a length read from the
// input, so that they check for the next header.
bool varLength(const Field& f) {
  return f.Kind == Kind::Struct ||
         (f.TypeList && f.Kind != Kind::Float32 && f.Kind != Kind::Float64);
}

class FileWriter {
 public:
  FileWriter(const Package& p, std::map<const Package*, std::string> imports)
      : p_(p), imports_(std::move(imports)) {}

  // Head renders what the formatter lays out: the package clause, the
  // imports, the limit variables and the error types.
  std::string Head() {
    Printer out;
    out.Emit(kHead, {
        {"docs", [&] { out.Raw(docBlock(p_.Docs, {})); }},
        {"package", p_.NameNative},
        {"files", fileList(p_)},
        {"imports", [&] { printImports(out); }},
        {"size_max", p_.SizeMax},
        {"list_max", [&] {
           if (p_.HasList()) out.Emit(kListMax, {{"list_max", p_.ListMax}});
         }},
    });
    out.Raw("\n");
    out.Emit(kErrors);
    return out.Take();
  }

  // Render gives the whole file: the formatted head, then the struct types
  // and their methods, which are already in the formatter's layout.
  std::string Render(const std::string& file) {
    std::string head = Head();
    try {
      head = FormatSource(head, file);
    } catch (const Error& e) {
      throw Error("vexlin: format " + Quote(file) + ": " + e.what());
    }
    // Room for the whole file up front: a file of many structs is large,
    // and growing it step by step would hold it twice at the last step.
    // Pages never written are never touched.
    size_t fields = 0;
    for (const auto& s : p_.Structs) fields += s->Fields.size();
    std::string text;
    text.reserve(head.size() + 4096 * p_.Structs.size() + 2048 * fields);
    text += head;
    for (const auto& s : p_.Structs) {
      printStruct(*s);
      text += out_.str();
      out_ = Printer();
    }
    return text;
  }

 private:
  void printImports(Printer& out) {
    out.Emit(kImportBinary);
    out.Emit(kImportFmt);
    if (!p_.Structs.empty()) out.Emit(kImportIO);
    if (p_.HasFloat()) out.Emit(kImportMath);
    if (p_.HasTimestamp()) out.Emit(kImportTime);
    const Packages refs = p_.Refs();
    if (!refs.empty()) out.Raw(kImportGroup);
    for (const Package* q : refs) {
      const std::string& name = imports_.at(q);
      if (name == q->NameNative) {
        out.Emit(kImport, {{"path", Quote(q->Name)}});
      } else {
        out.Emit(kImportAlias, {{"alias", name}, {"path", Quote(q->Name)}});
      }
    }
  }

  // exportNote explains a name that Go would not export as it stands.
  static std::vector<std::string> exportNote(const std::string& goname, const std::string& name) {
    if (goname == Title(name)) return {};
    Printer note;
    note.Emit(kExportNote, {{"goname", goname}, {"name", name}});
    std::vector<std::string> lines;
    for (const std::string& line : commentText(note.str())) lines.push_back("// " + line);
    return lines;
  }

  // docBlock is the doc comment of a top-level declaration in the form
  // that the formatter gives it.
  static std::string docBlock(const std::vector<std::string>& docs,
                              const std::vector<std::string>& note) {
    std::vector<std::string> lines = docLines(docs);
    lines.insert(lines.end(), note.begin(), note.end());
    std::string out;
    for (const std::string& line : syntax::FormatDocComment(lines)) out += line + "\n";
    return out;
  }

  void printStruct(const Struct& s) {
    out_.Raw("\n");
    out_.Raw(docBlock(s.Docs, exportNote(s.NameNative, s.Name)));
    printType(s);

    const std::string form = s.String();
    const auto nilNotes = [&] {
      for (const auto& f : s.Fields) {
        if (f->Kind == Kind::Struct && f->TypeList) out_.Emit(kNilNote, {{"name", f->NameNative}});
      }
    };
    out_.Raw("\n");
    out_.Emit(kMarshalTo, {
        {"nil_notes", nilNotes},
        {"type", s.NameNative},
        {"fields", [&] { for (const auto& f : s.Fields) marshalField(*f); }},
    });
    out_.Raw("\n");
    const std::string tooDeep = format(kTooDeep, form);
    out_.Emit(kMarshalLen, {
        {"package", p_.NameNative},
        {"type", s.NameNative},
        {"too_deep", tooDeep},
        {"fields", [&] { for (const auto& f : s.Fields) marshalFieldLen(*f); }},
        {"record_too_long", format(kEncodeRecordTooLong, form)},
    });
    out_.Raw("\n");
    out_.Emit(kMarshalBinary, {
        {"nil_notes", nilNotes},
        {"package", p_.NameNative},
        {"type", s.NameNative},
    });
    out_.Raw("\n");
    out_.Emit(kUnmarshal, {{"package", p_.NameNative}, {"type", s.NameNative}});
    out_.Raw("\n");
    const std::string tooLong = format(kDecodeRecordTooLong, form);
    out_.Emit(kVexlinUnmarshal, {
        {"package", p_.NameNative},
        {"type", s.NameNative},
        {"too_deep", tooDeep},
        {"fields", [&] { for (const auto& f : s.Fields) unmarshalField(*f); }},
        {"record_too_long", tooLong},
        // A struct without fields has no jump, and Go refuses an unused label.
        {"eof", [&] {
           if (!s.Fields.empty()) out_.Emit(kEOF, {{"record_too_long", tooLong}});
         }},
    });
  }

  // printType writes the struct type with its fields aligned as the
  // formatter aligns them: the tab writer sees the same cells, with the
  // comment lines escaped, so they end every column above them.
  void printType(const Struct& s) {
    Printer type;
    type.Emit(kStructOpen, {{"type", s.NameNative}});
    const std::string sep(1, '\v');
    for (const auto& f : s.Fields) {
      Printer::Indent in(type);
      std::vector<std::string> comments = docLines(f->Docs);
      for (std::string& line : exportNote(f->NameNative, f->Name)) comments.push_back(line);
      for (const std::string& line : comments) {
        type.Raw(syntax::kEscape + line + syntax::kEscape + "\n");
      }
      type.Emit(kStructField, {{"name", f->NameNative}, {"sep", sep}, {"gotype", goType(*f)}});
    }
    type.Emit(kStructClose);
    out_.Raw(syntax::TabFormat(type.str()));
  }

  // message prints a message literal only where a text has a slot for it.
  Printer::Callback message(const Message& m, const std::string& form) {
    return [this, &m, form] { out_.Raw(format(m, form)); };
  }

  Printer::Callback putVarint(const char* v) {
    return [this, v] { out_.Emit(kPutVarint, {{"v", v}}); };
  }

  void marshalField(const Field& f) {
    const std::string_view text = marshalText(f);
    out_.Emit(text, {
        {"name", f.NameNative},
        {"header", hexByte(f.Index)},
        {"header_flag", hexByte(f.Index | 0x80)},
        {"varint", putVarint("v")},
        {"varint_m", putVarint("m")},
        {"elem", f.TypeNative},
    });
  }

  void marshalFieldLen(const Field& f) {
    const std::string_view text = lenText(f);
    const std::string form = f.String();
    const std::string structForm = f.Struct->String();
    const bool w = wide(f.Kind);
    out_.Emit(text, {
        {"name", f.NameNative},
        {"list_too_long", message(kEncodeListTooLong, form)},
        {"value_too_long", message(kEncodeValueTooLong, form)},
        {"list_record_too_long", message(kEncodeListRecordTooLong, structForm)},
        {"record_too_long", message(kEncodeRecordTooLong, structForm)},
        {"width", w ? "8" : "4"},
        {"len", w ? "9" : "5"},
        {"fixed_from", w ? "1<<49" : "1<<21"},
        {"fixed_len", w ? "9" : "5"},
    });
  }

  Printer::Callback varint(const char* v) {
    return [this, v] { out_.Emit(kVarint, {{"v", v}}); };
  }

  void unmarshalField(const Field& f) {
    const std::string_view text = unmarshalText(f);
    const std::string form = f.String();
    const std::string structForm = f.Struct->String();
    const bool w = wide(f.Kind);
    const bool check = varLength(f);
    const bool isText = f.Kind == Kind::Text;
    out_.Emit(text, {
        {"name", f.NameNative},
        {"header", hexByte(f.Index)},
        {"header_flag", hexByte(f.Index | 0x80)},
        {"next", [this, check] { out_.Emit(check ? kNextHeaderCheck : kNextHeader); }},
        {"varint_n", varint("n")},
        {"varint_m", varint("m")},
        {"short", [this] { out_.Emit(kShort); }},
        {"gotype", f.TypeNative},
        {"utype", w ? "uint64" : "uint32"},
        {"last", w ? "b < 0x80 || shift == 56" : "b < 0x80"},
        {"width", w ? "8" : "4"},
        {"getter", w ? "Uint64" : "Uint32"},
        {"frombits", w ? "Float64frombits" : "Float32frombits"},
        {"elem", f.TypeNative},
        {"list_too_long", message(kDecodeListTooLong, form)},
        {"value_too_long", message(kDecodeValueTooLong, form)},
        {"element_too_long", message(kDecodeElementTooLong, form)},
        {"nested_short", message(kDecodeNestedShort, structForm)},
        {"store", [this, isText] { out_.Emit(isText ? kStoreText : kStoreBinary); }},
    });
  }

  const Package& p_;
  std::map<const Package*, std::string> imports_;
  Printer out_;
};

}  // namespace
}  // namespace gogen

gen::Files GenerateGo(const std::string& basedir, Packages& pkgs) {
  using namespace gogen;
  for (Package* p : pkgs) {
    const size_t slash = p->Name.rfind('/');
    p->NameNative = slash == std::string::npos ? p->Name : p->Name.substr(slash + 1);
    for (const auto& s : p->Structs) {
      s->NameNative = goName(s->NameTitle());
      for (const auto& f : s->Fields) f->NameNative = goName(f->NameTitle());
    }
  }
  // Refuse a bad schema before anything is rendered.
  checkCycles(pkgs);
  std::vector<std::map<const Package*, std::string>> imports;
  for (Package* p : pkgs) {
    checkPackage(*p);
    gen::CheckLimits(*p, gen::kGoLimits);
    imports.push_back(importNames(*p));
    for (const auto& s : p->Structs) {
      for (const auto& f : s->Fields) {
        f->TypeNative = typeNative(*f, *p, imports.back());
        (void)marshalText(*f);
      }
    }
  }

  gen::Files files;
  for (size_t k = 0; k < pkgs.size(); k++) {
    Package* p = pkgs[k];
    const std::string file = gen::JoinPath(gen::JoinPath(basedir, p->Name), "Vexlin.go");
    std::string text = FileWriter(*p, std::move(imports[k])).Render(file);
    files.push_back({file, std::move(text)});
  }
  return files;
}

}  // namespace vexlin
