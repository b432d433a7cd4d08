#pragma once
#include <string>
#include <string_view>

#include "gen/target.h"
#include "vexlin/model.h"

namespace vexlin {

// GenerateECMA writes Vexlin.js, one module object per package, under basedir. It first
// sets the native names in the model and refuses a schema whose names would clash in
// ECMAScript, then renders and writes the file. It throws Error on the first failure.
gen::Files GenerateECMA(const std::string& basedir, Packages& pkgs);

// IsECMAKeyword reports whether s is one of the ECMAScript reserved words that the
// generator avoids by appending "_".
bool IsECMAKeyword(std::string_view s);

}  // namespace vexlin
