#pragma once
#include <string>
#include <vector>

#include "vexlin/model.h"

namespace vexlin {

// ParseFiles reads the schema files in order and returns their packages,
// checked and resolved. It throws Error with the first problem found.
Packages ParseFiles(const std::vector<std::string>& files);

// ParseSources is ParseFiles over texts already in memory: names[i] names
// the text sources[i] in messages and in the model.
Packages ParseSources(const std::vector<std::string>& names,
                      const std::vector<std::string>& sources);

}  // namespace vexlin
