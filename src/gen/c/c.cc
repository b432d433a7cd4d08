#include "gen/c/c.h"

#include "vexlin/error.h"

namespace vexlin {

void GenerateC(const std::string&, Packages&) {
  throw Error("vexl: the C target is not available in this build");
}

}  // namespace vexlin
