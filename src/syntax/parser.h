#pragma once
// The Go parser: source text to a syntax tree with every comment kept.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/ast.h"
#include "syntax/token.h"

namespace vexlin::syntax {

struct SyntaxError {
  Position pos;
  std::string msg;
  // "file:line:col: msg".
  std::string String() const;
};

// Collected errors, in source order. Text() is the first error followed by
// " (and N more errors)" when there are others.
struct ErrorList {
  std::vector<SyntaxError> errors;
  bool empty() const { return errors.empty(); }
  std::size_t size() const { return errors.size(); }
  std::string Text() const;
};

struct ParseResult {
  std::unique_ptr<File> file;  // always set; partial when errors is not empty
  ErrorList errors;
};

// Parses one file, collecting every syntax error. Positions belong to fset
// when it is given, otherwise to a set owned by the returned File.
ParseResult ParseFileWithErrors(std::string_view src, const std::string& filename,
                                FileSet* fset = nullptr);

// Parses one file; throws vexlin::Error with ErrorList::Text() on any syntax error.
std::unique_ptr<File> ParseFile(std::string_view src, const std::string& filename,
                                FileSet* fset = nullptr);

}  // namespace vexlin::syntax
