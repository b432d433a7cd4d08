#pragma once
// Slash paths, cleaned lexically as Go's path package cleans them.
#include <string>
#include <string_view>

namespace vexlin {

// JoinPath joins and cleans two slash paths.
std::string JoinPath(const std::string& a, const std::string& b);

// CleanPath is the lexical path cleaning of Go's path.Clean.
std::string CleanPath(std::string_view p);

}  // namespace vexlin
