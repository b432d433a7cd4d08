#pragma once
// The names that C++ output must not declare, beyond the keywords of
// IsCppKeyword.
#include <string_view>

namespace vexlin::cpp_gen {

// IsReserved reports whether a namespace, type or member named s would not
// compile or would change the meaning of the output: a keyword of C or C++,
// a macro of the C headers that the standard headers include, a type name
// of <stdint.h>, or a name that the output itself uses unqualified (std,
// vexlin, the limits, the functions of every struct and its view).
bool IsReserved(std::string_view s);

// IsReservedGlobal is IsReserved for a name at file scope, the outermost
// namespace of a package: it also tells the names that the C library
// declares there.
bool IsReservedGlobal(std::string_view s);

}  // namespace vexlin::cpp_gen
