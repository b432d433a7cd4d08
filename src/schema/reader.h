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

// Resolve gives every field of a model built in memory its kind and, for a
// struct type, its TypeRef, by the reader's own lookup: a type "p.s" names
// struct s of package p, any other name that is not built in a struct of
// the field's package. It throws Error as ParseFiles does for a duplicate
// struct, an unknown type or a list of a type that cannot be listed.
void Resolve(Packages& pkgs);

}  // namespace vexlin
