#pragma once
#include <string>
#include <string_view>

#include "gen/target.h"
#include "vexlin/model.h"

namespace vexlin {

// GenerateCpp renders Vexlin.hpp and Vexlin.cpp for all packages under
// basedir, one namespace per package. It first sets the native names in
// the model and throws Error when a C++ name would not compile or would
// clash.
gen::Files GenerateCpp(const std::string& basedir, Packages& pkgs);

// IsCppKeyword reports whether s is a keyword or an alternative token of
// C++20 (which holds every keyword of C++17).
bool IsCppKeyword(std::string_view s);

}  // namespace vexlin
