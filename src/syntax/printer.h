#pragma once
// The Go printer: a syntax tree back to source text in the canonical
// layout of gofmt. The printer walks the tree, places every comment by
// its source position, keeps the line breaks of the source where the
// canonical layout allows them, and emits cells that the tab writer then
// aligns in columns.
#include <string>

#include "syntax/ast.h"

namespace vexlin::syntax {

// PrintFile returns the canonical text of file, which must come from a
// parse without syntax errors (its Lines table is used for positions).
std::string PrintFile(const File& file);

}  // namespace vexlin::syntax

namespace vexlin::syntax {

// SortImports orders each run of imports on consecutive lines by path, as
// gofmt does. A run with a comment inside it, or with the same import
// twice, is left as it is.
void SortImports(File* file);

}  // namespace vexlin::syntax
