#pragma once
// The Go formatter over source text in memory, for the Go generator and
// for the schema formatter, which writes files.
#include <string>
#include <string_view>

namespace vexlin {

// FormatSource returns Go source text in gofmt's canonical layout. It
// throws Error with the syntax error ("file:line:col: ...") when src is
// not valid Go; filename only names the text in that message.
std::string FormatSource(std::string_view src, const std::string& filename);

}  // namespace vexlin
