#pragma once
#include <string>
#include <string_view>

namespace vexlin {

// Quote returns s as a double-quoted Go string literal, the %q form of
// messages: backslash escapes for '"', '\\' and the usual control
// characters, \xNN for invalid UTF-8 bytes, \uNNNN or \UNNNNNNNN for
// runes that are not printable. The result never holds a line break or
// any other control character, so it is also safe inside Go source.
std::string Quote(std::string_view s);

// IsPrint reports whether Go's strconv.IsPrint holds for the rune:
// letters, marks, numbers, punctuation, symbols and the ASCII space.
bool IsPrint(char32_t r);

// DecodeRune reads one UTF-8 rune from s at i. On invalid input it
// returns U+FFFD with width 1, as Go does.
char32_t DecodeRune(std::string_view s, size_t i, size_t* width);

// AppendRune appends r as UTF-8.
void AppendRune(std::string& out, char32_t r);

}  // namespace vexlin
