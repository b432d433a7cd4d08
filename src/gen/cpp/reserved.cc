#include "gen/cpp/reserved.h"

#include <string>
#include <string_view>

#include "gen/c/reserved.h"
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
// pull in (glibc) beyond those that the C output reserves.
constexpr std::string_view kMacros =
    "EOF BUFSIZ FILENAME_MAX FOPEN_MAX L_tmpnam TMP_MAX RAND_MAX SEEK_SET SEEK_CUR SEEK_END "
    "VEXLIN_CPP_SUPPORT_1";

// The names that the output uses unqualified beside its own declarations.
constexpr std::string_view kOwn =
    "std vexlin size_max list_max depth_max vexlin_size vexlin_put vexlin_get encoded_size "
    "encode_to encode decode";

// listed tells whether s is one of the words, which single spaces separate.
bool listed(std::string_view words, std::string_view s) {
  return !s.empty() && s.find(' ') == std::string_view::npos &&
         (" " + std::string(words) + " ").find(" " + std::string(s) + " ") != std::string::npos;
}

}  // namespace

bool IsCppKeyword(std::string_view s) { return listed(kKeywords, s); }

namespace cpp_gen {

bool IsReserved(std::string_view s) {
  // The C output's rule covers the keywords of C and C++ and the macros of
  // the C headers, some of them patterns (E and a capital, as errno.h's),
  // out of which one "_" takes a name: only a name without a trailing "_"
  // is tested against it.
  return IsCppKeyword(s) || listed(kMacros, s) || listed(kOwn, s) ||
         (!s.empty() && s.back() != '_' && c_gen::IsReservedMember(s));
}

}  // namespace cpp_gen

}  // namespace vexlin
