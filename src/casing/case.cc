#include "casing/case.h"

namespace vexlin {

std::string Delimit(std::string_view s, char32_t) { return std::string(s); }
std::string SnakeCase(std::string_view s) { return Delimit(s, U'_'); }

}  // namespace vexlin
