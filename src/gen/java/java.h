#pragma once
#include <string>

#include "vexlin/model.h"

namespace vexlin {

// GenerateJava writes the Java output for the packages under basedir. It first
// sets the native names in the model, then renders and writes the files.
// It throws Error on the first failure.
void GenerateJava(const std::string& basedir, Packages& pkgs);

}  // namespace vexlin
