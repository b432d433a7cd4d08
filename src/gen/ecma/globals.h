#pragma once
#include <string_view>

namespace vexlin::ecma {

// IsGlobalName reports whether a top-level var of that name in a script would shadow or
// assign a global of a browser window or of Node.js.
bool IsGlobalName(std::string_view name);

}  // namespace vexlin::ecma
