/*
 * Builds the schema model and answers questions about it for code that generates output. AddStruct
 * and AddField create records with their back pointers set, and the display names follow those
 * pointers upward from field to struct to package. The Has queries work downward, from package
 * lists through packages and structs to the type names of fields. The text helpers change case
 * rune by rune and render doc comments.
 */
#include "vexlin/model.h"

#include <unicode/uchar.h>

#include <algorithm>

#include "vexlin/error.h"
#include "vexlin/quote.h"

namespace vexlin {

namespace {

// Among ASCII characters, letters, digits and underscore continue a word; beyond ASCII only white
// space ends one. So '-' starts a new word but an accented letter does not.
bool isSeparator(char32_t r) {
  if (r <= 0x7F) {
    return !((r >= 'a' && r <= 'z') || (r >= 'A' && r <= 'Z') || (r >= '0' && r <= '9') || r == '_');
  }
  return u_isUWhiteSpace(static_cast<UChar32>(r));
}

bool isFloat(const Field& f) { return f.Type == "float32" || f.Type == "float64"; }

}  // namespace

void CheckFieldCount(const Struct& s) {
  // Indexes start at 0, so 127 fields use 0 to 126 and pass, while 128 would need index 127 and
  // are refused. The message calls String, so s.Pkg must be set.
  if (s.Fields.size() > kMaxFields) {
    throw Error("vexlin: struct " + s.String() + " has " + std::to_string(s.Fields.size()) +
                " fields; the maximum is " + std::to_string(kMaxFields));
  }
}

std::string Title(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 4);
  // Starting with a space makes the first rune count as a word start: "foo-bar" becomes "Foo-Bar",
  // and "foo_bar" becomes "Foo_bar".
  char32_t prev = ' ';
  for (size_t i = 0; i < s.size();) {
    size_t w;
    char32_t r = DecodeRune(s, i, &w);
    // A real U+FFFD takes three bytes in UTF-8, so width 1 marks a byte that failed to decode.
    if (r == 0xFFFD && w == 1) {
      // Keep bytes that are not UTF-8 as they are.
      out += s[i];
      i += 1;
      prev = r;
      continue;
    }
    if (isSeparator(prev)) {
      AppendRune(out, static_cast<char32_t>(u_totitle(static_cast<UChar32>(r))));
    } else {
      out.append(s.substr(i, w));
    }
    prev = r;
    i += w;
  }
  return out;
}

std::string Lower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    size_t w;
    const char32_t r = DecodeRune(s, i, &w);
    if (r == 0xFFFD && w == 1) {
      out += s[i];
    } else {
      AppendRune(out, static_cast<char32_t>(u_tolower(static_cast<UChar32>(r))));
    }
    i += w;
  }
  return out;
}

// Strips the leading "// " and puts indent in its place. Any other line, a bare "//" included,
// becomes an empty line without indent: "// a", "//", "// b" with indent "# " give "# a", an empty
// line and "# b". No newline follows the last line.
std::string DocText(const std::vector<std::string>& docs, std::string_view indent) {
  std::string out;
  for (size_t i = 0; i < docs.size(); i++) {
    if (i) out += '\n';
    const std::string& line = docs[i];
    if (line.size() >= 3 && line.compare(0, 3, "// ") == 0) {
      out += indent;
      out.append(line, 3);
    }
  }
  return out;
}

// Field

std::string Field::NameTitle() const { return Title(Name); }
std::string Field::DocText(std::string_view indent) const { return vexlin::DocText(Docs, indent); }
std::string Field::String() const { return Struct->String() + "." + Name; }

// Struct

Field& Struct::AddField() {
  auto f = std::make_unique<Field>();
  f->Struct = this;
  // Taken before the push, so the first field gets index 0. The field lives on the heap, and the
  // returned reference stays valid when Fields grows.
  f->Index = static_cast<int64_t>(Fields.size());
  Fields.push_back(std::move(f));
  return *Fields.back();
}

std::string Struct::NameTitle() const { return Title(Name); }
std::string Struct::DocText(std::string_view indent) const { return vexlin::DocText(Docs, indent); }
std::string Struct::String() const { return Pkg->Name + "." + Name; }

bool Struct::HasFloat() const {
  return std::any_of(Fields.begin(), Fields.end(), [](auto& f) { return isFloat(*f); });
}
bool Struct::HasText() const {
  return std::any_of(Fields.begin(), Fields.end(), [](auto& f) { return f->Type == "text"; });
}
bool Struct::HasBinary() const {
  return std::any_of(Fields.begin(), Fields.end(), [](auto& f) { return f->Type == "binary"; });
}
bool Struct::HasBinaryList() const {
  // Type names the element type and TypeList marks the list, so HasBinary is also true for a list
  // of binaries.
  return std::any_of(Fields.begin(), Fields.end(),
                     [](auto& f) { return f->Type == "binary" && f->TypeList; });
}
bool Struct::HasTimestamp() const {
  return std::any_of(Fields.begin(), Fields.end(), [](auto& f) { return f->Type == "timestamp"; });
}
bool Struct::HasList() const {
  return std::any_of(Fields.begin(), Fields.end(), [](auto& f) { return f->TypeList; });
}

// Package

Struct& Package::AddStruct() {
  auto s = std::make_unique<vexlin::Struct>();
  s->Pkg = this;
  Structs.push_back(std::move(s));
  return *Structs.back();
}

std::string Package::DocText(std::string_view indent) const { return vexlin::DocText(Docs, indent); }

// The first file is named last: a, b, c gives "b, c and a", and a, b gives "b and a".
std::string Package::SchemaFileList() const {
  const auto& f = SchemaFiles;
  if (f.empty()) return "";
  if (f.size() == 1) return f[0];
  std::string out;
  for (size_t i = 1; i + 1 < f.size(); i++) {
    out += f[i];
    out += ", ";
  }
  out += f.back();
  out += " and ";
  out += f[0];
  return out;
}

// Packages are compared by address, so each appears once however many fields refer to it. The
// result owns none of them and must not outlive the list that does.
Packages Package::Refs() const {
  Packages refs;
  for (auto& s : Structs) {
    for (auto& f : s->Fields) {
      if (!f->TypeRef || f->TypeRef->Pkg == this) continue;
      Package* p = f->TypeRef->Pkg;
      if (std::find(refs.begin(), refs.end(), p) == refs.end()) refs.Append(p);
    }
  }
  refs.Sort();
  return refs;
}

bool Package::HasFloat() const {
  return std::any_of(Structs.begin(), Structs.end(), [](auto& s) { return s->HasFloat(); });
}
bool Package::HasTimestamp() const {
  return std::any_of(Structs.begin(), Structs.end(), [](auto& s) { return s->HasTimestamp(); });
}
bool Package::HasList() const {
  return std::any_of(Structs.begin(), Structs.end(), [](auto& s) { return s->HasList(); });
}

// Packages

Package& Packages::Add(std::string name) {
  auto p = std::make_unique<Package>();
  p->Name = std::move(name);
  // The raw pointer is taken before the move empties p; ownership then passes to owned_ while the
  // package stays at the same address.
  items_.push_back(p.get());
  owned_.push_back(std::move(p));
  return *items_.back();
}

void Packages::Sort() {
  // Only the pointers in items_ are reordered; owned_ keeps the order of creation.
  std::stable_sort(items_.begin(), items_.end(),
                   [](const Package* a, const Package* b) { return a->Name < b->Name; });
}

bool Packages::HasTimestamp() const {
  return std::any_of(items_.begin(), items_.end(), [](auto* p) { return p->HasTimestamp(); });
}

// Returns the error without throwing it, so the caller has to write the throw.
Error UnhandledKind(const Field& f, std::string_view language) {
  return Error("vexlin: the " + std::string(language) + " target has no code for the type " +
               Quote(f.Type) + " of field " + f.String());
}

}  // namespace vexlin
