#include "schema/reader.h"

#include "vexlin/error.h"

namespace vexlin {

Packages ParseFiles(const std::vector<std::string>& files) {
  if (!files.empty()) throw Error("vexlin: the schema reader is not available in this build");
  return Packages();
}

}  // namespace vexlin
