#include "gen/java/java.h"

#include "vexlin/error.h"

namespace vexlin {

void GenerateJava(const std::string&, Packages&) {
  throw Error("vexl: the Java target is not available in this build");
}

}  // namespace vexlin
