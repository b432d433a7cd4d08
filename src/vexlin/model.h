#pragma once
// The schema model: packages of structs of fields, built once by the
// reader, stamped by the driver and annotated by exactly one generator.
// Owners hold their records by unique_ptr; Pkg, Struct and TypeRef are
// plain non-owning pointers into the same model.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vexlin/error.h"
#include "vexlin/kind.h"

namespace vexlin {

struct Package;
struct Struct;
class Packages;

struct Field {
  vexlin::Struct* Struct = nullptr;
  int64_t Index = 0;
  std::string Name;
  std::string NameNative;
  std::vector<std::string> Docs;
  std::string Type;
  std::string TypeNative;
  // Kind is set by the reader: a built-in kind, or Struct with TypeRef.
  vexlin::Kind Kind = vexlin::Kind::Struct;
  vexlin::Struct* TypeRef = nullptr;
  bool TypeList = false;
  // Pos is where the field's name stands in its schema file, "file:line:col".
  std::string Pos;

  std::string NameTitle() const;
  std::string DocText(std::string_view indent) const;
  // String is the display form "pkg.Struct.field".
  std::string String() const;
};

struct Struct {
  Package* Pkg = nullptr;
  std::string Name;
  std::string NameNative;
  std::vector<std::string> Docs;
  std::vector<std::unique_ptr<Field>> Fields;
  std::string SchemaFile;
  // Pos is where the struct's name stands in its schema file, "file:line:col".
  std::string Pos;

  // AddField appends a field with Struct and Index set.
  Field& AddField();

  std::string NameTitle() const;
  std::string DocText(std::string_view indent) const;
  // String is the display form "pkg.Struct".
  std::string String() const;
  bool HasFloat() const;
  bool HasText() const;
  bool HasBinary() const;
  bool HasBinaryList() const;
  bool HasTimestamp() const;
  bool HasList() const;
};

struct Package {
  std::string Name;
  std::string NameNative;
  std::vector<std::string> Docs;
  std::vector<std::unique_ptr<vexlin::Struct>> Structs;
  std::vector<std::string> SchemaFiles;
  std::string SizeMax;
  std::string ListMax;
  std::string SuperClass;
  std::string SuperClassNative;

  // AddStruct appends a struct with Pkg set.
  vexlin::Struct& AddStruct();

  std::string DocText(std::string_view indent) const;
  std::string SchemaFileList() const;
  // Refs lists the other packages that fields refer to, sorted by Name.
  Packages Refs() const;
  bool HasFloat() const;
  bool HasTimestamp() const;
  bool HasList() const;
};

// Packages is an ordered list of packages. The list that the reader
// returns owns its packages; lists derived from it (Refs) only refer.
class Packages {
 public:
  Packages() = default;
  Packages(Packages&&) = default;
  Packages& operator=(Packages&&) = default;

  // Add creates a package owned by this list and appends it.
  Package& Add(std::string name);
  // Append adds a reference to a package that someone else owns.
  void Append(Package* p) { items_.push_back(p); }

  size_t Len() const { return items_.size(); }
  bool Less(size_t i, size_t j) const { return items_[i]->Name < items_[j]->Name; }
  void Swap(size_t i, size_t j) { std::swap(items_[i], items_[j]); }
  // Sort orders the list by Name, byte by byte.
  void Sort();
  bool HasTimestamp() const;

  Package* operator[](size_t i) const { return items_[i]; }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }
  bool empty() const { return items_.empty(); }
  size_t size() const { return items_.size(); }

 private:
  std::vector<std::unique_ptr<Package>> owned_;
  std::vector<Package*> items_;
};

// kMaxFields is the most fields a struct may have: field indexes share the
// header byte with the closing byte 0x7F, so index 127 is taken.
inline constexpr size_t kMaxFields = 127;

// CheckFieldCount refuses a struct with more fields than a header byte
// can number; the reader and every target apply it.
void CheckFieldCount(const Struct& s);

// Title maps every word start of s to its Unicode title case.
std::string Title(std::string_view s);

// Lower maps every rune of s to its Unicode lower case; bytes that are
// not UTF-8 stay as they are.
std::string Lower(std::string_view s);

// DocText renders doc lines; see Package::DocText.
std::string DocText(const std::vector<std::string>& docs, std::string_view indent);

// UnhandledKind is the refusal of a field whose kind a target (or the
// record tool, "vexlin") has no code for; it follows every exhaustive
// switch on Kind.
Error UnhandledKind(const Field& f, std::string_view language);

}  // namespace vexlin
