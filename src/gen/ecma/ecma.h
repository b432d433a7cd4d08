#pragma once
#include <string>
#include <string_view>

#include "gen/target.h"
#include "vexlin/model.h"

namespace vexlin {

// GenerateECMA renders Vexlin.js (one module object per package, a script's variable),
// Vexlin.mjs (the same modules as named exports) and their TypeScript declarations
// Vexlin.d.ts and Vexlin.d.mts in memory, as paths under basedir, for the driver to write.
// It first sets the native names in the model and refuses a schema whose names would clash
// in ECMAScript or whose limits are not ECMAScript expressions; it throws Error on the
// first failure and writes nothing.
gen::Files GenerateECMA(const std::string& basedir, Packages& pkgs);

// IsECMAKeyword reports whether s is one of the ECMAScript reserved words that the
// generator avoids by appending "_".
bool IsECMAKeyword(std::string_view s);

}  // namespace vexlin
