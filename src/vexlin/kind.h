#pragma once
// Field kinds: the twelve built-in types and struct references. The
// reader computes a field's kind once; every target switches on it
// without a default, so that a new kind makes the compiler name each
// place that must handle it.
#include <optional>
#include <string_view>

namespace vexlin {

enum class Kind {
  Bool,
  Uint8,
  Uint16,
  Uint32,
  Uint64,
  Int32,
  Int64,
  Float32,
  Float64,
  Timestamp,
  Text,
  Binary,
  Struct,
};

// BuiltinKind is the kind of a built-in type name, or nothing for any
// other name (a struct reference or an unknown type).
std::optional<Kind> BuiltinKind(std::string_view name);

// KindName is the schema spelling of a built-in kind; "struct" for Struct.
std::string_view KindName(Kind k);

// Listable tells whether a list may hold elements of kind k.
bool Listable(Kind k);

}  // namespace vexlin
