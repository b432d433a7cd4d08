#pragma once
#include <string>

#include "gen/target.h"
#include "vexlin/model.h"

namespace vexlin {

// GenerateGo writes the Go output for the packages under basedir. It first
// sets the native names in the model, then renders and writes the files.
// It throws Error on the first failure.
gen::Files GenerateGo(const std::string& basedir, Packages& pkgs);

}  // namespace vexlin
