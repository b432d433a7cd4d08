#pragma once
#include <string>
#include <string_view>

namespace vexlin {

// Delimit splits s into words at case changes and separators and joins
// them with sep.
std::string Delimit(std::string_view s, char32_t sep);

// SnakeCase is Delimit(s, '_').
std::string SnakeCase(std::string_view s);

}  // namespace vexlin
