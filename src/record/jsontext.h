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

// The Write functions write at w, which has room for the most that they
// write, and return the end of what they wrote; the Append functions
// append to a string.

// WriteQuoted writes s as a JSON string, at most 6n + 2 bytes; s must be
// valid UTF-8.
char* WriteQuoted(char* w, const uint8_t* s, size_t n);
inline size_t QuotedMax(size_t n) { return 6 * n + 2; }

// WriteBase64 writes a quoted base64 text, at most Base64Max(n) bytes.
char* WriteBase64(char* w, const uint8_t* s, size_t n);
inline size_t Base64Max(size_t n) { return (n + 2) / 3 * 4 + 2; }
void AppendBase64(std::string* out, const uint8_t* s, size_t n);
// DecodeBase64 reads standard base64 with padding; nullopt when malformed.
std::optional<std::string> DecodeBase64(std::string_view s);
// Base64Length is the byte count of base64 text by its length and padding,
// nullopt when that cannot be base64; DecodeBase64To appends the bytes,
// false when the text is malformed.
std::optional<size_t> Base64Length(std::string_view s);
bool DecodeBase64To(std::string_view s, std::string* out);
// DecodeBase64Into writes the bytes at w, which has room for them, and
// returns their end; nullptr when the text is malformed.
char* DecodeBase64Into(char* w, std::string_view s);

// WriteFloat32 and WriteFloat64 write at most kFloatMax bytes.
inline constexpr size_t kFloatMax = 32;
char* WriteFloat32(char* w, uint32_t bits);
char* WriteFloat64(char* w, uint64_t bits);
// ParseFloatWord reads "NaN", "Infinity", "-Infinity" or "NaN(0x...)" as
// the bits of a float of width bits (32 or 64).
std::optional<uint64_t> ParseFloatWord(std::string_view s, int width);

// AppendTime appends the instant as a quoted RFC 3339 text in UTC with
// nine digits of nanoseconds; years beyond 0000 to 9999 get a sign and as
// many digits as they need.
char* WriteTime(char* w, int64_t seconds, uint32_t nanos);
inline constexpr size_t kTimeMax = 48;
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
