#include "schema/format.h"

#include "vexlin/error.h"

namespace vexlin {

std::string FormatSource(std::string_view src, const std::string&) { return std::string(src); }

bool Format(const std::string& file) {
  throw Error("vexlin: format " + file + ": the formatter is not available in this build");
}

}  // namespace vexlin
