#include "syntax/format.h"

#include <memory>

#include "syntax/parser.h"
#include "syntax/printer.h"
#include "vexlin/error.h"

namespace vexlin {

std::string FormatSource(std::string_view src, const std::string& filename) {
  std::unique_ptr<syntax::File> file = syntax::ParseFile(src, filename);
  syntax::SortImports(file.get());
  std::string out = syntax::PrintFile(*file);
  // gofmt's layout can break a program in rare cases (a general comment
  // in the middle of a type that spans lines moves before a line break,
  // where a semicolon then ends the declaration). Such text must never
  // replace the source.
  try {
    syntax::ParseFile(out, filename);
  } catch (const Error& e) {
    throw Error(std::string(e.what()) + " (in the text as formatted)");
  }
  return out;
}

}  // namespace vexlin
