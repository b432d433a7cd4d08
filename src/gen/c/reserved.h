#pragma once
// The names that C output must not declare or use as members, beyond the
// C89 reserved words of IsCKeyword.
#include <string_view>

namespace vexlin::c_gen {

// IsReservedMember reports whether a struct member named s would not
// compile: a later C keyword, a C++ keyword (the header compiles as C++),
// a macro of the included headers (errno, NULL, ...), or a type name that
// the member declarations themselves use.
bool IsReservedMember(std::string_view s);

// IsReservedGlobal reports whether a file-scope name s is taken: by a
// keyword, by the standard headers that the output includes, or by the
// output's own variables, types, macros and helpers.
bool IsReservedGlobal(std::string_view s);

}  // namespace vexlin::c_gen
