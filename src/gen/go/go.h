#pragma once
#include <string>

#include "gen/target.h"
#include "vexlin/model.h"

namespace vexlin {

// GenerateGo renders the Go output for the packages under basedir in
// memory: it sets the native names in the model, refuses what Go cannot
// hold, and returns the files for the driver to write. It throws Error on
// the first failure, before any file is rendered in full.
gen::Files GenerateGo(const std::string& basedir, Packages& pkgs);

}  // namespace vexlin
