#include "vexlin/kind.h"

#include <array>
#include <utility>

namespace vexlin {

namespace {

struct Builtin {
  std::string_view name;
  Kind kind;
  bool listable;
};

// datatypes holds the built-in types in schema order.
constexpr std::array<Builtin, 12> datatypes = {{
    {"bool", Kind::Bool, false},
    {"uint8", Kind::Uint8, false},
    {"uint16", Kind::Uint16, false},
    {"uint32", Kind::Uint32, false},
    {"uint64", Kind::Uint64, false},
    {"int32", Kind::Int32, false},
    {"int64", Kind::Int64, false},
    {"float32", Kind::Float32, true},
    {"float64", Kind::Float64, true},
    {"timestamp", Kind::Timestamp, false},
    {"text", Kind::Text, true},
    {"binary", Kind::Binary, true},
}};

}  // namespace

std::optional<Kind> BuiltinKind(std::string_view name) {
  for (const Builtin& b : datatypes) {
    if (b.name == name) return b.kind;
  }
  return std::nullopt;
}

std::string_view KindName(Kind k) {
  for (const Builtin& b : datatypes) {
    if (b.kind == k) return b.name;
  }
  return "struct";
}

bool Listable(Kind k) {
  for (const Builtin& b : datatypes) {
    if (b.kind == k) return b.listable;
  }
  return k == Kind::Struct;
}

}  // namespace vexlin
