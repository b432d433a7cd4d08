#include "gen/go/go.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <bit>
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
#include "syntax/doccomment.h"
#include "syntax/format.h"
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
    "b", "c", "r", "s", "f", "x", "h", "ok", "out", "start", "list", "values", "grown", "budget",
    "shift", "depth", "end", "want", "got",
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
    "UnmarshalBinary", "VexlinUnmarshal", "VexlinMarshalLen", "VexlinUnmarshalBudget",
    "AppendBinary",    "VexlinAppend",
};

// The standard packages that a generated file imports by path.
const std::set<std::string, std::less<>> kStdPaths = {
    "encoding/binary", "fmt", "io", "math", "time",
};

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
  s.reserve(m.head.size() + form.size() + m.tail.size());
  for (size_t at = 0;;) {
    const size_t percent = form.find('%', at);
    s += form.substr(at, percent - at);
    if (percent == std::string_view::npos) break;
    s += "%%";
    at = percent + 1;
  }
  s += m.tail;
  return Quote(s);
}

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

// kComment is how a Go line comment holds runes that may not stand in it
// as they are: a carriage return goes, a NUL or byte order mark (which the
// Go scanner refuses) becomes U+FFFD, a bidirectional control that would
// reorder what a reader sees is spelled as an escape, and every other
// rune, which Go takes inside a comment, stays.
const gen::CommentStyle kComment = {
    [](char32_t r, gen::RuneClass c) {
      std::string out;
      if (r == '\r') return out;
      if (c == gen::RuneClass::Bidi) {
        char b[16];
        std::snprintf(b, sizeof b, "\\u%04x", static_cast<unsigned>(r));
        return out = b;
      }
      AppendRune(out, r == 0 || r == 0xFEFF ? 0xFFFD : r);
      return out;
    },
};

// commentText makes a text safe inside Go line comments, one line per line
// of the text: no line break ends a comment early, and no line is one that
// the Go tools would take for a build constraint. Lines end without white
// space, as the formatter leaves them.
std::vector<std::string> commentText(std::string_view text) {
  std::vector<std::string> lines;
  for (size_t start = 0;;) {
    const size_t nl = text.find('\n', start);
    std::string line = gen::CommentSafe(text.substr(start, nl - start), kComment);
    trimSpace(line);
    size_t k = line.find_first_not_of(" \t");
    if (k != std::string::npos && line.compare(k, 6, "+build") == 0) {
      line.replace(k, 1, "\uFF0B");  // FULLWIDTH PLUS SIGN reads the same
    }
    lines.push_back(std::move(line));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

// docLines renders doc lines as DocText does with the prefix "// ", as one
// comment group: a line that DocText leaves empty prints as a bare "//",
// so the group stays attached to its declaration.
std::vector<std::string> docLines(const std::vector<std::string>& docs) {
  std::vector<std::string> out;
  for (const std::string& doc : gen::DocLines(docs)) {
    for (const std::string& line : commentText(doc)) {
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

// Slots are the values of slots beyond those that every field has.
using Slots = std::vector<std::pair<std::string_view, std::string>>;

// Code is everything that the output holds for one field, chosen once, by
// the field's kind and, for a list, by the kind's list form: the Go type of
// an element, the field's blocks in MarshalTo, MarshalLen and
// VexlinUnmarshal, the slot values that only those blocks use, and what
// the file must provide for them.
struct Code {
  std::string elem;
  // header and headerFlag are the field's header bytes, without and with
  // the flag bit.
  std::string header, headerFlag;
  std::string_view marshal, len, unmarshal, append;
  // slots are the values of the blocks' slots beyond those that every
  // field has (its name, headers, messages and readers), shared by all
  // fields of the kind.
  const Slots* slots = nullptr;
  // pkg is the standard package that the blocks call, if any.
  std::string_view pkg;
  // next is how the decoder reads the header after the block: with a check
  // for the end of the data where the block ends after data of a length
  // read from the input.
  std::string_view next = kNextHeader;
  // nilNote tells a struct list, whose nil entries MarshalTo replaces.
  bool nilNote = false;
  // ref is "*" for a struct, held by pointer.
  std::string_view ref;
  // store keeps one element of a sized list.
  std::string_view store;
  // size is the memory that one element takes in a value or a list, as
  // Go lays it out on a 64-bit platform; record is the struct that a
  // struct element points to.
  int size = 0;
  const Struct* record = nullptr;
  // packed is the byte width of an element of a packed list.
  int packed = 0;
};

// kSliceSize is the memory of a slice header: the field of every list.
constexpr int kSliceSize = 24;

// kPointerSize is the memory of a pointer: each entry of a struct list.
constexpr int kPointerSize = 8;

// kSteps is the number of elements that a packed list's loops take a
// step, with the bounds of all of them known to the compiler.
constexpr int kSteps = 16;

// numberSlots are the slots of the blocks of a numeric kind, from its row,
// made once for every kind.
const Slots& numberSlots(const KindTraits& row) {
  static const std::map<Kind, Slots> all = [] {
    std::map<Kind, Slots> m;
    for (const KindTraits& t : Kinds()) {
      const std::string bits = std::to_string(t.bits);
      const std::string width = std::to_string(t.bits / 8);
      const std::string fixedLen = std::to_string(1 + t.bits / 8);
      m[t.kind] = {
          {"width", width},
          {"len", fixedLen},
          {"fixed_len", fixedLen},
          {"fixed_from", "1<<" + std::to_string(std::countr_zero(t.threshold))},
          {"getter", "Uint" + bits},
          {"tobits", "Float" + bits + "bits"},
          {"steps", std::to_string(kSteps)},
          {"chunk", std::to_string(t.bits / 8 * kSteps)},
          {"frombits", "Float" + bits + "frombits"},
          {"utype", "uint" + bits},
          {"last", Wide(t.kind) ? "b < 0x80 || shift == 56" : "b < 0x80"},
      };
    }
    return m;
  }();
  return all.at(row.kind);
}

// code is the code of a field with the given blocks, whose elements take
// size bytes of memory.
Code code(std::string elem, int size, std::string_view marshal, std::string_view len,
          std::string_view unmarshal, std::string_view append, const Slots* slots = nullptr,
          std::string_view pkg = {}) {
  Code c;
  c.elem = std::move(elem);
  c.size = size;
  c.marshal = marshal;
  c.len = len;
  c.unmarshal = unmarshal;
  c.append = append;
  c.slots = slots;
  c.pkg = pkg;
  return c;
}

// kindCode picks the code of a single value of the field's kind.
Code kindCode(const Field& f, const Package& p,
              const std::map<const Package*, std::string>& imports) {
  // The row is read only for a kind that the switch knows.
  const auto t = [&f] { return Traits(f.Kind); };
  const auto name = [&t] { return std::string(t().name); };
  switch (f.Kind) {
    case Kind::Bool: return code(name(), 1, kMarshalBool, kLenBool, kUnmarshalBool, kAppendBool);
    case Kind::Uint8: return code(name(), 1, kMarshalUint8, kLenUint8, kUnmarshalUint8, kAppendUint8);
    case Kind::Uint16: return code(name(), 2, kMarshalUint16, kLenUint16, kUnmarshalUint16, kAppendUint16);
    case Kind::Uint32:
      return code(name(), 4, kMarshalUint32, kLenVarint, kUnmarshalUint, kAppendUint, &numberSlots(t()));
    case Kind::Uint64:
      return code(name(), 8, kMarshalUint64, kLenVarint, kUnmarshalUint, kAppendUint, &numberSlots(t()));
    case Kind::Int32:
      return code(name(), 4, kMarshalInt32, kLenInt32, kUnmarshalInt, kAppendInt, &numberSlots(t()));
    case Kind::Int64:
      return code(name(), 8, kMarshalInt64, kLenInt64, kUnmarshalInt, kAppendInt, &numberSlots(t()));
    case Kind::Float32:
      return code(name(), 4, kMarshalFloat32, kLenFloat, kUnmarshalFloat, kAppendFloat, &numberSlots(t()),
                  "math");
    case Kind::Float64:
      return code(name(), 8, kMarshalFloat64, kLenFloat, kUnmarshalFloat, kAppendFloat, &numberSlots(t()),
                  "math");
    case Kind::Timestamp:
      return code("time.Time", 24, kMarshalTimestamp, kLenTimestamp, kUnmarshalTimestamp,
                  kAppendTimestamp, nullptr,
                  "time");
    case Kind::Text: {
      Code c = code("string", 16, kMarshalBytes, kLenBytes, kUnmarshalText, kAppendBytes);
      c.store = kStoreText;
      return c;
    }
    case Kind::Binary: {
      Code c = code("[]byte", kSliceSize, kMarshalBytes, kLenBytes, kUnmarshalBinary, kAppendBytes);
      c.store = kStoreBinary;
      return c;
    }
    case Kind::Struct: {
      if (!f.TypeRef) break;
      const Struct& s = *f.TypeRef;
      Code c = code(s.Pkg == &p ? s.NameNative : imports.at(s.Pkg) + "." + s.NameNative,
                    kPointerSize, kMarshalStruct, kLenStruct, kUnmarshalStruct, kAppendStruct);
      c.next = kNextHeaderCheck;
      c.ref = "*";
      c.record = &s;
      return c;
    }
  }
  throw gen::UnhandledKind(f, kLanguage);
}

// fieldCode is the code of the field, a list of its kind where it is one.
Code fieldCode(const Field& f, const Package& p,
               const std::map<const Package*, std::string>& imports) {
  Code c = kindCode(f, p, imports);
  c.header = gen::HexByte(f.Index);
  c.headerFlag = gen::HexByte(f.Index | 0x80);
  if (!f.TypeList) return c;
  switch (Traits(f.Kind).list) {
    case ListForm::Packed:
      c.marshal = kMarshalFloatList;
      c.packed = Traits(f.Kind).bits / 8;
      c.len = kLenFloatList;
      c.unmarshal = kUnmarshalFloatList;
      c.append = kAppendFloatList;
      return c;
    case ListForm::Sized:
      c.marshal = kMarshalBytesList;
      c.len = kLenBytesList;
      c.unmarshal = kUnmarshalBytesList;
      c.append = kAppendBytesList;
      c.next = kNextHeaderCheck;
      return c;
    case ListForm::Record:
      c.marshal = kMarshalStructList;
      c.len = kLenStructList;
      c.unmarshal = kUnmarshalStructList;
      c.append = kAppendStructList;
      c.next = kNextHeaderCheck;
      c.nilNote = true;
      return c;
    case ListForm::None: break;
  }
  throw gen::UnhandledKind(f, kLanguage);
}

// goType is the Go type of the field's declaration.
std::string goType(const Field& f, const Code& c) {
  return (f.TypeList ? "[]" : "") + std::string(c.ref) + c.elem;
}

class FileWriter {
 public:
  // FileWriter chooses the code of every field of p, refusing a field that
  // it has none for before anything is rendered. The code is chosen again
  // for each struct as it is printed, and kept only while it is: a large
  // schema's codes would take more memory than the choice takes time.
  // It enters the memory that a value of each struct takes in sizes, which
  // the writers of all packages share.
  FileWriter(Package& p, std::map<const Package*, std::string> imports,
             std::map<const Struct*, int>& sizes)
      : p_(p), imports_(std::move(imports)), sizes_(sizes) {
    for (const auto& s : p.Structs) {
      // Go aligns each field to its size, up to 8 bytes, and the struct to
      // its widest field.
      int size = 0, align = 1;
      for (const auto& f : s->Fields) {
        const Code c = fieldCode(*f, p, imports_);
        f->TypeNative = c.elem;
        if (!c.pkg.empty()) std_.insert(c.pkg);
        const int n = f->TypeList ? kSliceSize : c.size;
        const int a = std::min(n, 8);
        size = (size + a - 1) / a * a + n;
        align = std::max(align, a);
      }
      sizes_[s.get()] = (size + align - 1) / align * align;
    }
  }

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
    out_.Reserve(head.size() + 4096 * p_.Structs.size() + 2048 * fields);
    out_.Append(head);
    for (const auto& s : p_.Structs) printStruct(*s);
    return out_.Take();
  }

 private:
  void printImports(Printer& out) {
    out.Emit(kImportBinary);
    out.Emit(kImportFmt);
    if (!p_.Structs.empty()) out.Emit(kImportIO);
    if (std_.count("math")) out.Emit(kImportMath);
    if (std_.count("time")) out.Emit(kImportTime);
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
    codes_.clear();
    for (const auto& f : s.Fields) codes_.emplace(f.get(), fieldCode(*f, p_, imports_));
    out_.Raw("\n");
    out_.Raw(docBlock(s.Docs, exportNote(s.NameNative, s.Name)));
    printType(s);

    structForm_ = s.String();
    const std::string& form = structForm_;
    const auto nilNotes = [&] {
      for (const auto& f : s.Fields) {
        if (codes_.at(f.get()).nilNote) out_.Emit(kNilNote, {{"name", f->NameNative}});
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
    out_.Emit(kAppendBinary, {
        {"nil_notes", nilNotes},
        {"package", p_.NameNative},
        {"type", s.NameNative},
        {"fields", [&] { for (const auto& f : s.Fields) appendField(*f); }},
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
      const std::string gotype = goType(*f, codes_.at(f.get()));
      type.Emit(kStructField, {{"name", f->NameNative}, {"sep", sep}, {"gotype", gotype}});
    }
    type.Emit(kStructClose);
    out_.Raw(syntax::TabFormat(type.str()));
  }

  // fieldMessage and structMessage print a message literal that names the
  // field being printed or its struct, only where a text has a slot for it.
  Printer::Callback fieldMessage(const Message& m) {
    return [this, &m] { out_.Raw(format(m, fieldForm_)); };
  }
  Printer::Callback structMessage(const Message& m) {
    return [this, &m] { out_.Raw(format(m, structForm_)); };
  }

  // varint renders a varint's read or write for the variable v. Its text
  // is the same wherever it stands, so each is rendered once per file and
  // then printed at the depth of its slot.
  static std::string varint(std::string_view tmpl, const char* v) {
    Printer p;
    p.Emit(tmpl, {{"v", v}});
    return p.Take();
  }

  // print prints a text made for the file, at the depth of its slot.
  Printer::Callback print(const std::string& text) {
    return [this, &text] { out_.Raw(text); };
  }

  // vars are the slots that a field's blocks have in every method: its
  // names and headers, then those of its kind. They are made in one vector
  // that every block reuses, as a block prints no other field's.
  // The texts are read in place: the model and the chosen code outlive
  // every Emit of the field.
  Vars& vars(const Field& f, const Code& c) {
    Vars& v = vars_;
    v.clear();
    v.emplace_back("name", Printer::Ref{f.NameNative});
    v.emplace_back("header", Printer::Ref{c.header});
    v.emplace_back("header_flag", Printer::Ref{c.headerFlag});
    v.emplace_back("elem", Printer::Ref{c.elem});
    if (c.slots) {
      for (const auto& [slot, value] : *c.slots) v.emplace_back(slot, Printer::Ref{value});
    }
    return v;
  }

  // steps prints the kSteps steps of a packed list's loop: writes to the
  // output buffer, or reads into the list. The text depends only on the
  // width and the direction, so each is made once per file.
  Printer::Callback steps(const Code& c, bool put) {
    std::string& text = steps_[{c.packed, put}];
    if (text.empty()) {
      const std::string bits = std::to_string(8 * c.packed);
      for (int k = 0; k < kSteps; k++) {
        const std::string at = "b[" + std::to_string(k * c.packed) + ":" +
                               std::to_string((k + 1) * c.packed) + "]";
        const std::string elem = "l[" + std::to_string(k) + "]";
        text += put ? "intconv.PutUint" + bits + "(" + at + ", math.Float" + bits + "bits(" +
                          elem + "))\n"
                    : elem + " = math.Float" + bits + "frombits(intconv.Uint" + bits + "(" + at +
                          "))\n";
      }
    }
    return print(text);
  }

  void marshalField(const Field& f) {
    const Code& c = codes_.at(&f);
    Vars& v = vars(f, c);
    v.emplace_back("put_varint", print(putVarintV_));
    v.emplace_back("put_varint_m", print(putVarintM_));
    if (c.packed) v.emplace_back("put_steps", steps(c, true));
    out_.Emit(c.marshal, v);
  }

  void marshalFieldLen(const Field& f) {
    const Code& c = codes_.at(&f);
    fieldForm_ = f.String();
    Vars& v = vars(f, c);
    v.emplace_back("list_too_long", fieldMessage(kEncodeListTooLong));
    v.emplace_back("value_too_long", fieldMessage(kEncodeValueTooLong));
    v.emplace_back("list_record_too_long", structMessage(kEncodeListRecordTooLong));
    v.emplace_back("record_too_long", structMessage(kEncodeRecordTooLong));
    out_.Emit(c.len, v);
  }

  void appendField(const Field& f) {
    const Code& c = codes_.at(&f);
    Vars& v = vars(f, c);
    v.emplace_back("append_varint", print(appendVarintV_));
    v.emplace_back("append_varint_m", print(appendVarintM_));
    if (c.packed) v.emplace_back("put_steps", steps(c, true));
    out_.Emit(c.append, v);
  }

  void unmarshalField(const Field& f) {
    const Code& c = codes_.at(&f);
    fieldForm_ = f.String();
    const std::string& form = fieldForm_;
    Vars& v = vars(f, c);
    v.emplace_back("varint_n", print(varintN_));
    v.emplace_back("varint_m", print(varintM_));
    v.emplace_back("next", [this, &c] { out_.Emit(c.next); });
    v.emplace_back("short", [this] { out_.Emit(kShort); });
    v.emplace_back("store", [this, &c] { out_.Emit(c.store); });
    if (c.packed) v.emplace_back("get_steps", steps(c, false));
    v.emplace_back("read_list_too_long", fieldMessage(kDecodeListTooLong));
    v.emplace_back("read_value_too_long", fieldMessage(kDecodeValueTooLong));
    v.emplace_back("element_too_long", fieldMessage(kDecodeElementTooLong));
    v.emplace_back("nested_short", structMessage(kDecodeNestedShort));
    // The budget charges: the entries of a sized list once read, and the
    // values and pointers of struct elements. They are written out only
    // where a block prints one.
    const auto charge = [this, &form](const std::string& amount) {
      const std::string over = Quote(std::string(kDecodeOverBudget.head) + form +
                                     std::string(kDecodeOverBudget.tail));
      out_.Emit(kCharge, {{"charge", Printer::Ref{amount}}, {"over_budget", Printer::Ref{over}}});
    };
    v.emplace_back("charge_entries",
                   [&charge, &c] { charge("int64(len(list)) * " + std::to_string(c.size)); });
    if (c.record) {
      // A struct element takes its value and, in a list, its pointer.
      const int size = sizes_.at(c.record);
      v.emplace_back("charge_block", [&charge, size] {
        charge("int64(c) * " + std::to_string(size + kPointerSize));
      });
      v.emplace_back("charge_growth", [&charge, size] {
        const std::string pointer = std::to_string(kPointerSize);
        charge(size == 0 ? "int64(c) * " + pointer
                         : "int64(c-k)*" + std::to_string(size) + " + int64(c)*" + pointer);
      });
      v.emplace_back("charge_record", [&charge, size] {
        if (size != 0) charge(std::to_string(size));
      });
    }
    out_.Emit(c.unmarshal, v);
  }

  const Package& p_;
  std::map<const Package*, std::string> imports_;
  // codes_ holds the code of every field of the struct being printed.
  std::map<const Field*, Code> codes_;
  std::map<const Struct*, int>& sizes_;
  // std_ holds the standard packages that the fields' blocks call.
  std::set<std::string_view> std_;
  // steps_ holds the loop steps by element width and direction.
  std::map<std::pair<int, bool>, std::string> steps_;
  // The display forms of the field being printed and of its struct, which
  // the message slots of the field's blocks name.
  std::string fieldForm_, structForm_;
  // vars_ holds the slots of the field's block being printed.
  Vars vars_;
  // The varint writes and reads of the blocks, by the variable they take.
  const std::string putVarintV_ = varint(kPutVarint, "v"), putVarintM_ = varint(kPutVarint, "m");
  const std::string appendVarintV_ = varint(kAppendVarint, "v");
  const std::string appendVarintM_ = varint(kAppendVarint, "m");
  const std::string varintN_ = varint(kVarint, "n"), varintM_ = varint(kVarint, "m");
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
  std::vector<FileWriter> writers;
  writers.reserve(pkgs.size());
  std::map<const Struct*, int> sizes;
  for (Package* p : pkgs) {
    checkPackage(*p);
    gen::CheckLimits(*p, gen::kGoLimits);
    writers.emplace_back(*p, importNames(*p), sizes);
  }

  gen::Files files;
  for (size_t k = 0; k < pkgs.size(); k++) {
    const std::string file = gen::JoinPath(gen::JoinPath(basedir, pkgs[k]->Name), "Vexlin.go");
    std::string text = writers[k].Render(file);
    files.push_back({file, std::move(text)});
  }
  return files;
}

}  // namespace vexlin
