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
#include "vexlin/error.h"
#include "vexlin/quote.h"

namespace vexlin {

namespace gogen {
namespace {

using gen::Printer;
using Vars = std::vector<Printer::Var>;

// The Vexlin header holds the field index in 7 bits, and 0x7F closes.
constexpr size_t kMaxFields = 127;

// Names that a referenced package must not take in a generated file: the
// imports, the package-level declarations, and the receiver, parameters,
// locals and predeclared identifiers of the methods.
const std::set<std::string, std::less<>> kTaken = {
    "binary", "fmt", "io", "math", "time", "intconv",
    "VexlinSizeMax", "VexlinListMax", "VexlinDepthMax", "VexlinMax", "VexlinError", "VexlinTail",
    "o", "buf", "data", "err", "level", "header", "limit", "i", "l", "n", "m", "v", "e", "k",
    "b", "c", "r", "s", "f", "x", "list", "values", "shift",
    "len", "make", "new", "copy", "string", "byte", "uint", "int", "bool", "uint8", "uint16",
    "uint32", "uint64", "int32", "int64", "float32", "float64", "true", "nil", "error",
};

// Package-level names of a generated file that a struct type must not take.
const std::set<std::string, std::less<>> kDeclared = {
    "VexlinSizeMax", "VexlinListMax", "VexlinDepthMax", "VexlinMax", "VexlinError", "VexlinTail",
};

// The methods of every generated struct type, which a field must not shadow.
const std::set<std::string, std::less<>> kMethods = {
    "MarshalTo", "MarshalLen", "MarshalBinary", "Unmarshal", "UnmarshalBinary", "VexlinUnmarshal",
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
std::string format(std::string_view head, std::string_view form, std::string_view tail) {
  std::string s(head);
  for (char c : form) {
    s += c;
    if (c == '%') s += '%';
  }
  s += tail;
  return Quote(s);
}

// commentText makes a text safe inside a Go line comment: no line break
// ends it early, no byte the Go scanner refuses, and no line that the Go
// tools would take for a build constraint.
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
    } else {
      AppendRune(lines.back(), r);
    }
  }
  for (std::string& line : lines) {
    size_t k = line.find_first_not_of(" \t");
    if (k != std::string::npos && line.compare(k, 6, "+build") == 0) {
      line.replace(k, 1, "\uFF0B");  // FULLWIDTH PLUS SIGN reads the same
    }
  }
  return lines;
}

// docComment renders doc lines as DocText does with the prefix "// ", but
// as one comment group: a line that DocText leaves empty
// prints as a bare "//", so the group stays attached to its declaration.
// Doc comments of top-level declarations lose their leading and trailing
// empty lines, as the Go formatter drops them there.
std::string docComment(const std::vector<std::string>& docs, bool top) {
  std::vector<std::string> lines;
  for (const std::string& doc : docs) {
    std::string_view content;
    if (doc.size() >= 3 && doc.compare(0, 3, "// ") == 0) content = std::string_view(doc).substr(3);
    for (std::string& line : commentText(content)) lines.push_back(std::move(line));
  }
  size_t begin = 0, end = lines.size();
  if (top) {
    while (begin < end && lines[begin].empty()) begin++;
    while (end > begin && lines[end - 1].empty()) end--;
  }
  std::string out;
  for (size_t i = begin; i < end; i++) {
    out += lines[i].empty() ? "//" : "// " + lines[i];
    out += '\n';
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

// checkPackage refuses what would not build as Go or would merge two
// schema elements into one Go name.
void checkPackage(const Package& p) {
  if (p.NameNative == "main" || p.NameNative == "_") {
    throw Error("vexlin: package " + p.Name + ": Go cannot use " + Quote(p.NameNative) +
                " as the name of a library package");
  }
  std::map<std::string, const Struct*> types;
  for (const auto& s : p.Structs) {
    if (s->Fields.size() > kMaxFields) {
      throw Error("vexlin: struct " + s->String() + " has " + std::to_string(s->Fields.size()) +
                  " fields; Vexlin holds at most 127");
    }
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
    std::string name = q->NameNative;
    while (taken.count(name)) name += "_";
    taken.insert(name);
    names[q] = name;
  }
  return names;
}

bool isStruct(const Field& f) { return f.TypeRef != nullptr; }

std::string goType(const Field& f) {
  std::string t = f.TypeList ? "[]" : "";
  if (isStruct(f)) t += "*";
  return t + f.TypeNative;
}

// exportNote explains a name that Go would not export as it stands.
std::string exportNote(const std::string& goname, const std::string& name,
                       std::string_view indent) {
  if (goname == Title(name)) return "";
  std::string out;
  for (const std::string& line :
       commentText(goname + " stands for the schema name " + name +
                   ", as Go exports only names that begin with an upper-case letter.")) {
    out += std::string(indent) + "// " + line + "\n";
  }
  return out;
}

class FileWriter {
 public:
  FileWriter(const Package& p, std::map<const Package*, std::string> imports)
      : p_(p), imports_(std::move(imports)) {}

  std::string Render() {
    out_.Raw(docComment(p_.Docs, true));
    out_.Emit(kHead, {
        {"package", p_.NameNative},
        {"files", fileList(p_)},
        {"imports", [&] { printImports(); }},
        {"size_max", p_.SizeMax},
        {"list_max", [&] {
           if (p_.HasList()) out_.Emit(kListMax, {{"list_max", p_.ListMax}});
         }},
    });
    out_.Raw("\n");
    out_.Emit(kErrors);
    for (const auto& s : p_.Structs) printStruct(*s);
    return out_.Take();
  }

 private:
  void printImports() {
    std::vector<std::string> lines = {"\"encoding/binary\"", "\"fmt\""};
    if (!p_.Structs.empty()) lines.push_back("\"io\"");
    if (p_.HasFloat()) lines.push_back("\"math\"");
    if (p_.HasTimestamp()) lines.push_back("\"time\"");
    // The schema packages form a group of their own, after the standard
    // ones, as the Go formatter sorts the lines within a group.
    const Packages refs = p_.Refs();
    if (!refs.empty()) lines.push_back("");
    for (const Package* q : refs) {
      const std::string& name = imports_.at(q);
      lines.push_back((name == q->NameNative ? "" : name + " ") + Quote(q->Name));
    }
    for (const std::string& line : lines) out_.Raw(line.empty() ? "\n" : line + "\n");
  }

  void printStruct(const Struct& s) {
    out_.Raw("\n");
    out_.Raw(docComment(s.Docs, true));
    out_.Raw(exportNote(s.NameNative, s.Name, ""));
    out_.Emit(kStructOpen, {{"type", s.NameNative}});
    for (const auto& f : s.Fields) {
      Printer::Indent in(out_);
      out_.Raw(docComment(f->Docs, false));
      out_.Raw(exportNote(f->NameNative, f->Name, ""));
      out_.Emit(kStructField, {{"name", f->NameNative}, {"gotype", goType(*f)}});
    }
    out_.Emit(kStructClose);

    const std::string form = s.String();
    const auto nilNotes = [&] {
      for (const auto& f : s.Fields) {
        if (isStruct(*f) && f->TypeList) out_.Emit(kNilNote, {{"name", f->NameNative}});
      }
    };
    out_.Raw("\n");
    out_.Emit(kMarshalTo, {
        {"nil_notes", nilNotes},
        {"type", s.NameNative},
        {"fields", [&] { for (const auto& f : s.Fields) marshalField(*f); }},
    });
    out_.Raw("\n");
    out_.Emit(kMarshalLen, {
        {"package", p_.NameNative},
        {"type", s.NameNative},
        {"fields", [&] { for (const auto& f : s.Fields) marshalFieldLen(*f); }},
        {"record_too_long", format("vexlin: struct ", form, " exceeds %d bytes")},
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
    const std::string tooLong = format("vexlin: struct ", form, " size exceeds %d bytes");
    out_.Emit(kVexlinUnmarshal, {
        {"package", p_.NameNative},
        {"type", s.NameNative},
        {"too_deep", format("vexlin: struct ", form, " exceeds %d levels of nesting")},
        {"fields", [&] { for (const auto& f : s.Fields) unmarshalField(*f); }},
        {"record_too_long", tooLong},
        // A struct without fields has no jump, and Go refuses an unused label.
        {"eof", [&] {
           if (!s.Fields.empty()) out_.Emit(kEOF, {{"record_too_long", tooLong}});
         }},
    });
  }

  Printer::Callback putVarint(const char* v) {
    return [this, v] { out_.Emit(kPutVarint, {{"v", v}}); };
  }

  void marshalField(const Field& f) {
    const std::string& t = f.Type;
    Vars vars = {
        {"name", f.NameNative},
        {"index", hexByte(f.Index)},
        {"flagged", hexByte(f.Index | 0x80)},
        {"varint", putVarint("v")},
        {"varint_m", putVarint("m")},
        {"elem", f.TypeNative},
    };
    std::string_view text;
    if (f.TypeList) {
      if (isStruct(f)) text = kMarshalStructList;
      else if (t == "float32") text = kMarshalFloat32List;
      else if (t == "float64") text = kMarshalFloat64List;
      else text = kMarshalBytesList;
    } else if (isStruct(f)) {
      text = kMarshalStruct;
    } else if (t == "bool") {
      text = kMarshalBool;
    } else if (t == "uint8") {
      text = kMarshalUint8;
    } else if (t == "uint16") {
      text = kMarshalUint16;
    } else if (t == "uint32") {
      text = kMarshalUint32;
    } else if (t == "uint64") {
      text = kMarshalUint64;
    } else if (t == "int32") {
      text = kMarshalInt32;
    } else if (t == "int64") {
      text = kMarshalInt64;
    } else if (t == "float32") {
      text = kMarshalFloat32;
    } else if (t == "float64") {
      text = kMarshalFloat64;
    } else if (t == "timestamp") {
      text = kMarshalTimestamp;
    } else {
      text = kMarshalBytes;
    }
    out_.Emit(text, vars);
  }

  void marshalFieldLen(const Field& f) {
    const std::string& t = f.Type;
    const std::string form = f.String();
    const std::string structForm = f.Struct->String();
    Vars vars = {
        {"name", f.NameNative},
        {"list_too_long", format("vexlin: field ", form, " exceeds %d elements")},
        {"value_too_long", format("vexlin: field ", form, " exceeds %d bytes")},
        {"list_record_too_long", format("vexlin: struct ", structForm, " size exceeds %d bytes")},
        {"record_too_long", format("vexlin: struct ", structForm, " exceeds %d bytes")},
        {"width", t == "float32" ? "4" : "8"},
        {"len", t == "float32" ? "5" : "9"},
        {"fixed_from", t == "uint32" ? "1<<21" : "1<<49"},
        {"fixed_len", t == "uint32" ? "5" : "9"},
    };
    std::string_view text;
    if (f.TypeList) {
      if (isStruct(f)) text = kLenStructList;
      else if (t == "float32" || t == "float64") text = kLenFloatList;
      else text = kLenBytesList;
    } else if (isStruct(f)) {
      text = kLenStruct;
    } else if (t == "bool") {
      text = kLenBool;
    } else if (t == "uint8") {
      text = kLenUint8;
    } else if (t == "uint16") {
      text = kLenUint16;
    } else if (t == "uint32" || t == "uint64") {
      text = kLenVarint;
    } else if (t == "int32") {
      text = kLenInt32;
    } else if (t == "int64") {
      text = kLenInt64;
    } else if (t == "float32" || t == "float64") {
      text = kLenFloat;
    } else if (t == "timestamp") {
      text = kLenTimestamp;
    } else {
      text = kLenBytes;
    }
    out_.Emit(text, vars);
  }

  Printer::Callback varint(const char* v) {
    return [this, v] { out_.Emit(kVarint, {{"v", v}}); };
  }

  void unmarshalField(const Field& f) {
    const std::string& t = f.Type;
    const std::string form = f.String();
    const bool wide = t == "uint64" || t == "int64" || t == "float64";
    // Blocks that end in a nested record or a list of variable-size entries
    // check for the next header; the others have verified it already.
    const bool check = (f.TypeList && t != "float32" && t != "float64") || isStruct(f);
    Vars vars = {
        {"name", f.NameNative},
        {"index", hexByte(f.Index)},
        {"flagged", hexByte(f.Index | 0x80)},
        {"next", [this, check] { out_.Emit(check ? kNextHeaderCheck : kNextHeader); }},
        {"varint_n", varint("n")},
        {"varint_m", varint("m")},
        {"short", [this] { out_.Emit(kShort); }},
        {"gotype", t},
        {"utype", wide ? "uint64" : "uint32"},
        {"last", wide ? "b < 0x80 || shift == 56" : "b < 0x80"},
        {"width", wide ? "8" : "4"},
        {"getter", wide ? "Uint64" : "Uint32"},
        {"frombits", wide ? "Float64frombits" : "Float32frombits"},
        {"elem", f.TypeNative},
        {"list_too_long", format("vexlin: ", form, " length %d exceeds %d elements")},
        {"value_too_long", format("vexlin: ", form, " size %d exceeds %d bytes")},
        {"element_too_long", format("vexlin: ", form, " element %d size %d exceeds %d bytes")},
        {"nested_short", format("vexlin: ", f.Struct->String(), " size exceeds %d bytes")},
        {"store", [this, &t] { out_.Emit(t == "text" ? kStoreText : kStoreBinary); }},
    };
    std::string_view text;
    if (f.TypeList) {
      if (isStruct(f)) text = kUnmarshalStructList;
      else if (t == "float32" || t == "float64") text = kUnmarshalFloatList;
      else text = kUnmarshalBytesList;
    } else if (isStruct(f)) {
      text = kUnmarshalStruct;
    } else if (t == "bool") {
      text = kUnmarshalBool;
    } else if (t == "uint8") {
      text = kUnmarshalUint8;
    } else if (t == "uint16") {
      text = kUnmarshalUint16;
    } else if (t == "uint32" || t == "uint64") {
      text = kUnmarshalUint;
    } else if (t == "int32" || t == "int64") {
      text = kUnmarshalInt;
    } else if (t == "float32" || t == "float64") {
      text = kUnmarshalFloat;
    } else if (t == "timestamp") {
      text = kUnmarshalTimestamp;
    } else if (t == "text") {
      text = kUnmarshalText;
    } else {
      text = kUnmarshalBinary;
    }
    out_.Emit(text, vars);
  }

  const Package& p_;
  std::map<const Package*, std::string> imports_;
  Printer out_;
};

std::string typeNative(const Field& f, const Package& p,
                       const std::map<const Package*, std::string>& imports) {
  if (f.Type == "text") return "string";
  if (f.Type == "binary") return "[]byte";
  if (f.Type == "timestamp") return "time.Time";
  if (f.TypeRef) {
    if (f.TypeRef->Pkg == &p) return f.TypeRef->NameNative;
    return imports.at(f.TypeRef->Pkg) + "." + f.TypeRef->NameNative;
  }
  return f.Type;
}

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
  // Refuse a bad schema before any file is written.
  checkCycles(pkgs);
  for (const Package* p : pkgs) {
    checkPackage(*p);
    gen::CheckLimits(*p, {"Go"});
  }

  gen::Files files;
  for (Package* p : pkgs) {
    auto imports = importNames(*p);
    for (const auto& s : p->Structs) {
      for (const auto& f : s->Fields) f->TypeNative = typeNative(*f, *p, imports);
    }
    const std::string file = gen::JoinPath(gen::JoinPath(basedir, p->Name), "Vexlin.go");
    const std::string text = FileWriter(*p, std::move(imports)).Render();
    try {
      files.push_back({file, FormatSource(text, file)});
    } catch (const Error& e) {
      throw Error("vexlin: format " + Quote(file) + ": " + e.what());
    }
  }
  return files;
}

}  // namespace vexlin
