#pragma once
// Lexical slash paths, as Go's path package treats them.
#include <string>
#include <string_view>

namespace vexlin {

// CleanPath is the lexical path cleaning of Go's path.Clean.
std::string CleanPath(std::string_view p);

// JoinPath joins and cleans two slash paths.
std::string JoinPath(const std::string& a, const std::string& b);

}  // namespace vexlin
