#include "gen/ecma/ecma.h"

#include "vexlin/error.h"

namespace vexlin {

void GenerateECMA(const std::string&, Packages&) {
  throw Error("vexl: the ECMA target is not available in this build");
}

}  // namespace vexlin
