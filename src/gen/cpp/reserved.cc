#include "gen/cpp/reserved.h"

#include <string_view>
#include <unordered_set>

#include "gen/cpp/cpp.h"

namespace vexlin {

namespace {

// The keywords of C++20 with its alternative tokens; C++17 has no keyword
// that C++20 dropped.
constexpr std::string_view kKeywords =
    "alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t "
    "char16_t char32_t class compl concept const consteval constexpr constinit const_cast "
    "continue co_await co_return co_yield decltype default delete do double dynamic_cast else "
    "enum explicit export extern false float for friend goto if inline int long mutable "
    "namespace new noexcept not not_eq nullptr operator or or_eq private protected public "
    "register reinterpret_cast requires return short signed sizeof static static_assert "
    "static_cast struct switch template this thread_local throw true try typedef typeid "
    "typename union unsigned using virtual void volatile wchar_t while xor xor_eq";

// Object-like macros of the C library headers that the standard headers
// pull in (glibc, also in the GNU modes) which the pattern rule of
// isMacroPattern misses, and the compilers' own.
constexpr std::string_view kMacros =
    "errno NULL EOF BUFSIZ FILENAME_MAX FOPEN_MAX L_tmpnam TMP_MAX CHAR_BIT MB_LEN_MAX "
    "MB_CUR_MAX CLOCKS_PER_SEC EXIT_FAILURE EXIT_SUCCESS RAND_MAX BIG_ENDIAN LITTLE_ENDIAN "
    "PDP_ENDIAN BYTE_ORDER FD_SETSIZE NFDBITS linux unix i386 SEEK_SET SEEK_CUR SEEK_END "
    "VEXLIN_CPP_SUPPORT_1";

// The names that the output uses unqualified beside its own declarations.
constexpr std::string_view kOwn =
    "std vexlin size_max list_max depth_max vexlin_size vexlin_put vexlin_get encoded_size "
    "encode_to encode decode";

class Words {
 public:
  explicit Words(std::string_view words) {
    size_t i = 0;
    while (i <= words.size()) {
      size_t j = words.find(' ', i);
      if (j == std::string_view::npos) j = words.size();
      if (j > i) set_.insert(words.substr(i, j - i));
      i = j + 1;
    }
  }
  bool Has(std::string_view s) const { return set_.count(s) != 0; }

 private:
  std::unordered_set<std::string_view> set_;
};

bool isUpperWord(std::string_view s) {
  for (char c : s) {
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return !s.empty();
}

// isMacroPattern follows the names that the C and POSIX headers reserve for
// their macros: E and a digit or capital (errno.h), *_MAX, *_MIN and
// *_WIDTH (limits.h, stdint.h), INT*_C and UINT*_C (stdint.h), CLOCK_*,
// TIMER_* and TIME_* (time.h).
bool isMacroPattern(std::string_view s) {
  if (!isUpperWord(s)) return false;
  if (s.size() >= 2 && s[0] == 'E' && s[1] != '_') return true;
  auto ends = [&](std::string_view t) {
    return s.size() > t.size() && s.substr(s.size() - t.size()) == t;
  };
  auto starts = [&](std::string_view t) { return s.size() > t.size() && s.substr(0, t.size()) == t; };
  if (ends("_MAX") || ends("_MIN") || ends("_WIDTH")) return true;
  if ((starts("INT") || starts("UINT")) && ends("_C")) return true;
  return starts("CLOCK_") || starts("TIMER_") || starts("TIME_");
}

}  // namespace

bool IsCppKeyword(std::string_view s) {
  static const Words words(kKeywords);
  return words.Has(s);
}

namespace cpp_gen {

bool IsReserved(std::string_view s) {
  static const Words macros(kMacros);
  static const Words own(kOwn);
    // One "_" takes a name out of the patterns, so only a name without a
  // trailing "_" is tested against them.
  return IsCppKeyword(s) || macros.Has(s) || own.Has(s) || (!s.empty() && s.back() != '_' && isMacroPattern(s));
}

}  // namespace cpp_gen

}  // namespace vexlin
