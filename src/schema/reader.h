#pragma once
#include <string>
#include <vector>

#include "vexlin/model.h"

namespace vexlin {

// ParseFiles reads the schema files in order and returns their packages,
// checked and resolved. It throws Error with the first problem found.
Packages ParseFiles(const std::vector<std::string>& files);

}  // namespace vexlin
