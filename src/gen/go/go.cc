#include "gen/go/go.h"

#include "vexlin/error.h"

namespace vexlin {

void GenerateGo(const std::string&, Packages&) {
  throw Error("vexl: the Go target is not available in this build");
}

}  // namespace vexlin
