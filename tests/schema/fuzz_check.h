#pragma once
// One step of the compiler's fuzzing: read a text, and check that it either
// fails with one line or yields a model that keeps its invariants; then
// every target either refuses it with one line or renders its files.
#include <string>
#include <string_view>

namespace vexlin {

// CheckSchemaText returns "" when all is well, else what went wrong.
std::string CheckSchemaText(std::string_view text, bool generators = true);

}  // namespace vexlin
