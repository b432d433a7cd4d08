#pragma once
#include <string>
#include <string_view>

#include "gen/target.h"
#include "vexlin/model.h"

namespace vexlin {

// GenerateC renders Vexlin.h and Vexlin.c for all packages, as files
// under basedir that the caller writes. It first sets the native names in
// the model, then renders both texts in memory. It throws Error on the
// first failure, and when the C names of a schema would not compile or
// would clash.
gen::Files GenerateC(const std::string& basedir, Packages& pkgs);

// IsCKeyword reports whether s is one of the 32 reserved words of C89.
bool IsCKeyword(std::string_view s);

}  // namespace vexlin
