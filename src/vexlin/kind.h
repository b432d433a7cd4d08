#pragma once
// Field kinds: the twelve built-in types and struct references, with one
// row of traits per kind. The reader computes a field's kind once; every
// target switches on it without a default, so that a new kind makes the
// compiler name each place that must handle it, and every fact about a
// kind's bytes is read from its row rather than listed again by hand.
#include <cstdint>
#include <optional>
#include <span>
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

// Wire is how a single value of a kind is written after its header.
enum class Wire {
  Presence,       // no value bytes: the header alone means true
  Fixed,          // Width bytes, big-endian (uint8)
  Compact,        // flagged: 1 byte up to 255, else Width bytes (uint16)
  VarintOrFixed,  // varint below Threshold, flagged: Width bytes from it
  SignedVarint,   // varint of the magnitude, flagged when negative
  Float,          // IEEE 754 bits, Width bytes, big-endian
  Time,           // 4 or (flagged, from Threshold) 8 bytes of seconds, then 4 of nanoseconds
  Sized,          // varint byte count, then the bytes
  Record,         // a nested record with its own closing byte
};

// ListForm is how the elements of a list of a kind are written after the
// header and the varint count.
enum class ListForm {
  None,    // the kind cannot be listed
  Packed,  // Width bytes each, no separators
  Sized,   // varint byte count, then the bytes, per element
  Record,  // a complete record per element
};

struct KindTraits {
  Kind kind;
  // name is the schema spelling ("struct" for references).
  std::string_view name;
  Wire wire;
  // width is the byte width of the fixed form (0 where there is none).
  int width;
  // bits is the width of a numeric value in bits (0 for timestamps, texts,
  // binaries and records).
  int bits;
  // isSigned tells the integer kinds whose negative values set the flag bit.
  bool isSigned;
  // flagged tells whether the header's flag bit selects a second form.
  bool flagged;
  // threshold is the first value written in the second form: the full
  // uint16, the fixed uint32 and uint64, the seconds of the wide timestamp.
  std::uint64_t threshold;
  ListForm list;
};

// Traits is the row of kind k.
const KindTraits& Traits(Kind k);

// Kinds lists every row, the built-in types in schema order, then Struct.
std::span<const KindTraits> Kinds();

// BuiltinKind is the kind of a built-in type name, or nothing for any
// other name (a struct reference or an unknown type).
std::optional<Kind> BuiltinKind(std::string_view name);

// KindName is the schema spelling of a built-in kind; "struct" for Struct.
std::string_view KindName(Kind k);

// Listable tells whether a list may hold elements of kind k.
bool Listable(Kind k);

// Flagged tells whether a header of kind k may carry the flag bit.
inline bool Flagged(Kind k) { return Traits(k).flagged; }

// Wide tells the 64-bit kinds, whose varints follow the 64-bit rule and
// whose fixed forms take 8 bytes.
inline bool Wide(Kind k) { return Traits(k).bits == 64; }

// VarLength tells the kinds whose value ends after data of a length read
// from the input: texts, binaries and records.
inline bool VarLength(Kind k) {
  const Wire w = Traits(k).wire;
  return w == Wire::Sized || w == Wire::Record;
}

}  // namespace vexlin
