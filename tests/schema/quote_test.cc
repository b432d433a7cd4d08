/*
 * Compares Quote with exact double-quoted literals, and DecodeRune with the code point and width
 * found at offset 0. Printable characters other than the quote and the backslash pass through as
 * their UTF-8 bytes, other valid ones become escapes, and a malformed sequence is written as one
 * \x escape per byte. DecodeRune shows the matching step: it gives U+FFFD with width 1, so a
 * caller can move past one bad byte and try again at the next.
 */
#include <gtest/gtest.h>

#include "vexlin/quote.h"

namespace vexlin {
namespace {

TEST(Quote, GoDoubleQuotedForm) {
  struct Case {
    std::string in;
    const char* want;
  };
  // The entry with a NUL passes its length of 4, since a string built from the bare literal would
  // end at the first zero byte.
  const Case cases[] = {
      {"", R"("")"},
      {"Fortran", R"("Fortran")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string("\x00\x01\x1f\x7f", 4), R"("\x00\x01\x1f\x7f")"},
      {"\x1b[1m", R"("\x1b[1m")"},
      {"'", R"("'")"},
      {"\xC3\xA9", "\"\xC3\xA9\""},                        // é is printable
      {"\xE2\x80\x94", "\"\xE2\x80\x94\""},                // em dash
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},        // U+1F600, a symbol
      {"\xEF\xBF\xBD", "\"\xEF\xBF\xBD\""},                // a real U+FFFD is printable
      {"\xC2\x85", R"("\u0085")"},                         // NEL, a C1 control
      {"\xC2\xA0", R"("\u00a0")"},                         // no-break space
      {"\xE2\x80\x8B", R"("\u200b")"},                     // zero width space (Cf)
      {"\xE2\x80\xA8", R"("\u2028")"},                     // line separator
      {"\xEE\x80\x80", R"("\ue000")"},                     // private use
      {"\xF3\xB0\x80\x80", R"("\U000f0000")"},             // private use beyond the BMP
      {"\xFF", R"("\xff")"},
      {"a\xFE" "b", R"("a\xfeb")"},
      {"\xC0\x80", R"("\xc0\x80")"},                       // overlong
      {"\xED\xA0\x80", R"("\xed\xa0\x80")"},               // a surrogate
      {"\xE2\x82", R"("\xe2\x82")"},                       // cut short
      {"\xF4\x90\x80\x80", R"("\xf4\x90\x80\x80")"},       // beyond U+10FFFF
  };
  for (const Case& c : cases) EXPECT_EQ(Quote(c.in), c.want);
}

TEST(Quote, NeverHoldsAControlByte) {
  std::string all;
  for (int c = 0; c < 256; c++) all += static_cast<char>(c);
  const std::string q = Quote(all);
  for (char c : q) {
    // Where char is signed, a byte such as 0xFF would be -1 and fail the range test without this
    // cast.
    const unsigned char u = static_cast<unsigned char>(c);
    EXPECT_TRUE(u >= 0x20 && u != 0x7F) << static_cast<int>(u);
  }
}

TEST(DecodeRune, WidthsAndErrors) {
  struct Case {
    std::string in;
    char32_t r;
    size_t w;
  };
  // The width tells an error from real text: a genuine U+FFFD takes 3 bytes in UTF-8, so the same
  // value with width 1 means a malformed byte.
  const Case cases[] = {
      {"a", U'a', 1},
      {"\xC3\xA9", 0xE9, 2},
      {"\xE2\x80\x94", 0x2014, 3},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\xC3", 0xFFFD, 1},
      {"\x80", 0xFFFD, 1},
      {"\xC1\xBF", 0xFFFD, 1},
      {"\xE0\x80\x80", 0xFFFD, 1},
      {"\xF5\x80\x80\x80", 0xFFFD, 1},
  };
  for (const Case& c : cases) {
    size_t w = 0;
    EXPECT_EQ(DecodeRune(c.in, 0, &w), c.r);
    EXPECT_EQ(w, c.w);
  }
}

}  // namespace
}  // namespace vexlin
