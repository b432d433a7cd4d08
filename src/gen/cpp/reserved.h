#pragma once
// The names that C++ output must not declare, beyond the keywords of
// IsCppKeyword.
#include <string_view>

namespace vexlin::cpp_gen {

// IsReserved reports whether a namespace, type or member named s would not
// compile or would change the meaning of the output: a keyword, a macro of
// the standard headers that the output includes, or a name that the output
// itself uses unqualified (std, vexlin and its internal functions).
bool IsReserved(std::string_view s);

}  // namespace vexlin::cpp_gen
