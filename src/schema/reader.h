#pragma once
#include <string>
#include <vector>

#include "vexlin/model.h"

namespace vexlin {

// kMaxFields is the most fields a struct may have: field indexes share the
// header byte with the closing byte 0x7F, so index 127 is taken.
inline constexpr size_t kMaxFields = 127;

// ParseFiles reads the schema files in order and returns their packages,
// checked and resolved. It throws Error with the first problem found.
Packages ParseFiles(const std::vector<std::string>& files);

// ParseSources is ParseFiles over texts already in memory: names[i] names
// the text sources[i] in messages and in the model.
Packages ParseSources(const std::vector<std::string>& names,
                      const std::vector<std::string>& sources);

}  // namespace vexlin
