#include "cli/version.h"

namespace vexlin::cli {

// VEXL_VERSION comes from the project version in CMakeLists.txt.
std::string VersionLine() { return std::string("vexl ") + VEXL_VERSION + "\n"; }

bool AsksVersion(int argc, char** argv) {
  if (argc < 2 || !argv[1]) return false;
  const std::string_view a = argv[1];
  return a == "-version" || a == "--version";
}

}  // namespace vexlin::cli
