/*
 * Breaks an identifier into words and joins them with a separator, in one pass that looks back at
 * no more than the last two runes of its result. ICU's general categories sort the runes into
 * capitals, other letters, numbers and the rest, which count as breaks. A run of capitals keeps
 * its case, so "HTTPServer" gives HTTP_server and "userID" gives user_ID.
 */
#include "casing/case.h"

#include <unicode/uchar.h>

#include <vector>

#include "vexlin/quote.h"

namespace vexlin {

namespace {

bool isUpper(char32_t r) { return u_charType(static_cast<UChar32>(r)) == U_UPPERCASE_LETTER; }
bool isLower(char32_t r) { return u_charType(static_cast<UChar32>(r)) == U_LOWERCASE_LETTER; }

bool isLetter(char32_t r) {
  switch (u_charType(static_cast<UChar32>(r))) {
    case U_UPPERCASE_LETTER:
    case U_LOWERCASE_LETTER:
    case U_TITLECASE_LETTER:
    case U_MODIFIER_LETTER:
    case U_OTHER_LETTER:
      return true;
    default:
      return false;
  }
}

bool isNumber(char32_t r) {
  switch (u_charType(static_cast<UChar32>(r))) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string Delimit(std::string_view s, char32_t sep) {
  std::vector<char32_t> out;
  // A short identifier gains at most a few separators.
  out.reserve(s.size() + 5);
  for (size_t i = 0; i < s.size();) {
    size_t w;
    const char32_t r = DecodeRune(s, i, &w);
    i += w;
    if (isUpper(r)) {
      if (!out.empty() && isLower(out.back())) out.push_back(sep);
      out.push_back(r);
    } else if (isLetter(r)) {
      // The last capital of a run starts the word that this letter continues.
      if (!out.empty() && isUpper(out.back())) {
        const char32_t head = out.back();
        out.pop_back();
        // In "userName" the separator already stands before the N, so no second one is added; in
        // "HTTPServer" it is missing before the S and goes in here.
        if (!out.empty() && out.back() != sep) out.push_back(sep);
        out.push_back(static_cast<char32_t>(u_tolower(static_cast<UChar32>(head))));
      }
      out.push_back(r);
    } else if (isNumber(r)) {
      out.push_back(r);
    } else if (!out.empty() && out.back() != sep) {
      // A run of other characters gives one separator, and none at the start.
      out.push_back(sep);
    }
  }
  // Trailing breaks leave at most one separator to drop.
  if (!out.empty() && out.back() == sep) out.pop_back();
  std::string text;
  text.reserve(out.size());
  for (char32_t r : out) AppendRune(text, r);
  return text;
}

std::string SnakeCase(std::string_view s) { return Delimit(s, U'_'); }

}  // namespace vexlin
