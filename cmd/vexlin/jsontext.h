#pragma once
// The pieces of the JSON mapping that are not JSON syntax: base64, UTF-8
// checks, numbers, and timestamps as RFC 3339 text.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vexlin::tool {

// ValidUTF8 reports whether s is well-formed UTF-8 (RFC 3629: no overlong
// forms, no surrogates, nothing above U+10FFFF).
bool ValidUTF8(const uint8_t* s, size_t n);

// AppendQuoted appends s as a JSON string; s must be valid UTF-8.
void AppendQuoted(std::string* out, const uint8_t* s, size_t n);

void AppendBase64(std::string* out, const uint8_t* s, size_t n);
// DecodeBase64 reads standard base64 with padding; nullopt when malformed.
std::optional<std::string> DecodeBase64(std::string_view s);

void AppendFloat32(std::string* out, uint32_t bits);
void AppendFloat64(std::string* out, uint64_t bits);
// ParseFloatWord reads "NaN", "Infinity", "-Infinity" or "NaN(0x...)" as
// the bits of a float of width bits (32 or 64).
std::optional<uint64_t> ParseFloatWord(std::string_view s, int width);

// AppendTime appends the instant as a quoted RFC 3339 text in UTC with
// nine digits of nanoseconds; years beyond 0000 to 9999 get a sign and as
// many digits as they need.
void AppendTime(std::string* out, int64_t seconds, uint32_t nanos);
// ParseTime reads RFC 3339 text (any offset) into seconds since 1970 and
// nanoseconds; nullopt when malformed or beyond 64-bit seconds.
struct Instant {
  int64_t seconds;
  uint32_t nanos;
};
std::optional<Instant> ParseTime(std::string_view s);

// kGoZeroSeconds is 0001-01-01T00:00:00Z, the zero time of the tool, as in
// Go: a record without the field reads as it, and it is never written.
inline constexpr int64_t kGoZeroSeconds = -62135596800;

}  // namespace vexlin::tool
