/*
 * Holds the table of facts about field kinds and answers the queries from it. A kind's enumeration
 * value is its row index, so Traits reaches a row directly, while BuiltinKind scans the rows by
 * name. The table is constant static data, so the references, spans and names handed out stay
 * valid for the whole run.
 */
#include "vexlin/kind.h"

#include <array>

namespace vexlin {

namespace {

// kinds holds one row per kind, in the order of the enumeration; the
// built-in types come in schema order.
constexpr std::array<KindTraits, 13> kinds = {{
    {Kind::Bool, "bool", Wire::Presence, 0, 1, false, false, 0, ListForm::None},
    {Kind::Uint8, "uint8", Wire::Fixed, 1, 8, false, false, 0, ListForm::None},
    {Kind::Uint16, "uint16", Wire::Compact, 2, 16, false, true, 256, ListForm::None},
    {Kind::Uint32, "uint32", Wire::VarintOrFixed, 4, 32, false, true, std::uint64_t{1} << 21,
     ListForm::None},
    {Kind::Uint64, "uint64", Wire::VarintOrFixed, 8, 64, false, true, std::uint64_t{1} << 49,
     ListForm::None},
    {Kind::Int32, "int32", Wire::SignedVarint, 0, 32, true, true, 0, ListForm::None},
    {Kind::Int64, "int64", Wire::SignedVarint, 0, 64, true, true, 0, ListForm::None},
    {Kind::Float32, "float32", Wire::Float, 4, 32, false, false, 0, ListForm::Packed},
    {Kind::Float64, "float64", Wire::Float, 8, 64, false, false, 0, ListForm::Packed},
    {Kind::Timestamp, "timestamp", Wire::Time, 0, 0, false, true, std::uint64_t{1} << 32,
     ListForm::None},
    {Kind::Text, "text", Wire::Sized, 0, 0, false, false, 0, ListForm::Sized},
    {Kind::Binary, "binary", Wire::Sized, 0, 0, false, false, 0, ListForm::Sized},
    {Kind::Struct, "struct", Wire::Record, 0, 0, false, false, 0, ListForm::Record},
}};

// A row left out shifts the later ones and leaves a zero-initialized last row whose kind reads as
// Bool, so the comparison fails at compile time.
constexpr bool inOrder() {
  for (std::size_t i = 0; i < kinds.size(); i++) {
    if (static_cast<std::size_t>(kinds[i].kind) != i) return false;
  }
  return true;
}
static_assert(inOrder(), "kinds must list every kind in the order of the enumeration");

}  // namespace

// at throws std::out_of_range for a value that has no row.
const KindTraits& Traits(Kind k) { return kinds.at(static_cast<std::size_t>(k)); }

std::span<const KindTraits> Kinds() { return kinds; }

std::optional<Kind> BuiltinKind(std::string_view name) {
  for (const KindTraits& t : kinds) {
    // The Struct row's name is only a label for references, so "struct" yields nothing, while
    // "uint16" yields Kind::Uint16.
    if (t.kind != Kind::Struct && t.name == name) return t.kind;
  }
  return std::nullopt;
}

std::string_view KindName(Kind k) { return Traits(k).name; }

bool Listable(Kind k) { return Traits(k).list != ListForm::None; }

}  // namespace vexlin
