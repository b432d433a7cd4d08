#pragma once
#include <string>

#include "vexlin/model.h"

namespace vexlin {

// GenerateC writes the C output for the packages under basedir. It first
// sets the native names in the model, then renders and writes the files.
// It throws Error on the first failure.
void GenerateC(const std::string& basedir, Packages& pkgs);

}  // namespace vexlin
