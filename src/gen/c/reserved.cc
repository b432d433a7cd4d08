#include "gen/c/reserved.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <unordered_set>

#include "gen/c/c.h"
#include "gen/c/texts.h"

namespace vexlin {

namespace {

constexpr std::string_view kCKeywords =
    "auto break case char const continue default do double else enum extern float for goto if "
    "int long register return short signed sizeof static struct switch typedef union unsigned "
    "void volatile while";

// Words is a list of words separated by single spaces, as a set.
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

}  // namespace

bool IsCKeyword(std::string_view s) {
  static const Words words(kCKeywords);
  return words.Has(s);
}

namespace c_gen {

namespace {

// Keywords of C99, C11 and C23 beyond C89's, and of C++ up to C++20
// (alternative tokens included).
constexpr std::string_view kLaterKeywords =
    "inline restrict _Bool _Complex _Imaginary _Alignas _Alignof _Atomic _Generic _Noreturn "
    "_Static_assert _Thread_local _BitInt _Decimal32 _Decimal64 _Decimal128 typeof "
    "typeof_unqual alignas alignof and and_eq asm bitand bitor bool catch char8_t char16_t "
    "char32_t class compl concept consteval constexpr constinit const_cast co_await co_return "
    "co_yield decltype delete dynamic_cast explicit export false friend mutable namespace new "
    "noexcept not not_eq nullptr operator or or_eq private protected public reinterpret_cast "
    "requires static_assert static_cast template this thread_local throw true try typeid "
    "typename using virtual wchar_t xor xor_eq";

// Object-like macros of <limits.h>, <stdint.h>, <string.h>, <time.h>,
// <errno.h> and <stdlib.h> (also in the GNU modes of gcc and clang, C and
// C++) that the prefix and suffix rules of isStandardMacro miss, the
// compilers' own (linux, unix), and the output's.
constexpr std::string_view kMacros =
    "errno NULL CHAR_BIT MB_LEN_MAX MB_CUR_MAX CLOCKS_PER_SEC EXIT_FAILURE EXIT_SUCCESS "
    "PIPE_BUF MAX_CANON MAX_INPUT WCONTINUED WEXITED WEXITSTATUS WIFCONTINUED WIFEXITED "
    "WIFSIGNALED WIFSTOPPED WNOHANG WNOWAIT WSTOPPED WSTOPSIG WTERMSIG WUNTRACED BIG_ENDIAN "
    "LITTLE_ENDIAN PDP_ENDIAN BYTE_ORDER FD_SETSIZE NFDBITS LONG_BIT WORD_BIT NZERO linux unix "
    "i386 VEXLIN_H VEXLIN_ENDIAN VEXLIN_BSWAP VEXLIN_AVX2";

// Type names that member declarations use: a member of the same name
// changes their meaning in C++.
constexpr std::string_view kMemberTypes =
    "uint8_t uint16_t uint32_t uint64_t int32_t int64_t size_t vexlin_text vexlin_binary";

// File-scope names of the included headers (glibc with POSIX asked for,
// and C11's additions), and of the output itself.
constexpr std::string_view kGlobals =
    "abort abs asctime asctime_r atexit atof atoi atol atoll bsearch calloc clock clock_getcpuclockid "
    "clock_getres clock_gettime clock_nanosleep clock_settime clock_t clockid_t ctime ctime_r "
    "difftime div div_t exit free getenv getsubopt gmtime gmtime_r int16_t int32_t int64_t int8_t "
    "int_fast16_t int_fast32_t int_fast64_t int_fast8_t int_least16_t int_least32_t "
    "int_least64_t int_least8_t intmax_t intptr_t itimerspec labs ldiv ldiv_t llabs lldiv lldiv_t "
    "locale_t localtime localtime_r malloc mblen mbstowcs mbtowc memccpy memchr memcmp memcpy "
    "memmove memset mkdtemp mkstemp mktime nanosleep pid_t posix_memalign qsort rand rand_r "
    "realloc setenv sigevent size_t srand stpcpy stpncpy strcat strchr strcmp strcoll strcoll_l "
    "strcpy strcspn strdup strerror strerror_l strerror_r strftime strftime_l strlen strncat "
    "strncmp strncpy strndup strnlen strpbrk strrchr strsignal strspn strstr strtod strtof "
    "strtok strtok_r strtol strtold strtoll strtoul strtoull strxfrm strxfrm_l system time "
    "time_t timer_create timer_delete timer_getoverrun timer_gettime timer_settime timer_t "
    "timespec tm tzname tzset uint16_t uint32_t uint64_t uint8_t uint_fast16_t uint_fast32_t "
    "uint_fast64_t uint_fast8_t uint_least16_t uint_least32_t uint_least64_t uint_least8_t "
    "uintmax_t uintptr_t unsetenv wchar_t wcstombs wctomb daylight timezone aligned_alloc "
    "at_quick_exit quick_exit timespec_get ptrdiff_t max_align_t ssize_t "
    // The output's own globals and types; its helpers are those of kHelpers.
    "vexlin_size_max vexlin_list_max vexlin_depth_max vexlin_text vexlin_binary vexlin_arena "
    "vexlin_arena_release "
    // The parameters and locals of the generated functions, which would
    // hide a type of the same name.
    "o buf data datalen depth n m i p h q b e u v s ns end enderr bound rest err x shift width "
    "budget list cap fit a "
    "bounded";

bool isUpperWord(std::string_view s) {
  for (char c : s) {
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return !s.empty();
}

// isStandardMacro follows the names that C and POSIX reserve for the
// macros of the included headers: E and a digit or capital (errno.h),
// *_MAX, *_MIN and *_WIDTH (limits.h, stdint.h), INT*_C and UINT*_C
// (stdint.h), CLOCK_*, TIMER_* and TIME_* (time.h), and ADJ_*, MOD_* and
// STA_* (time.h in the GNU modes).
bool isStandardMacro(std::string_view s) {
  if (!isUpperWord(s)) return false;
  if (s.size() >= 2 && s[0] == 'E' && s[1] != '_') return true;
  auto ends = [&](std::string_view t) {
    return s.size() > t.size() && s.substr(s.size() - t.size()) == t;
  };
  auto starts = [&](std::string_view t) { return s.size() > t.size() && s.substr(0, t.size()) == t; };
  if (ends("_MAX") || ends("_MIN") || ends("_WIDTH")) return true;
  if ((starts("INT") || starts("UINT")) && ends("_C")) return true;
  return starts("CLOCK_") || starts("TIMER_") || starts("TIME_") || starts("ADJ_") ||
         starts("MOD_") || starts("STA_");
}

}  // namespace

bool IsReservedMember(std::string_view s) {
  static const Words later(kLaterKeywords);
  static const Words macros(kMacros);
  static const Words types(kMemberTypes);
  return IsCKeyword(s) || later.Has(s) || macros.Has(s) || types.Has(s) || isStandardMacro(s);
}

bool IsReservedGlobal(std::string_view s) {
  static const Words globals(kGlobals);
  return IsReservedMember(s) || globals.Has(s) ||
         std::any_of(std::begin(kHelpers), std::end(kHelpers), [s](const Helper& h) { return h.name == s; });
}

}  // namespace c_gen

}  // namespace vexlin
