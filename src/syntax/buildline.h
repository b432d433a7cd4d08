#pragma once
// Build constraint lines, "//go:build linux && amd64" and the older
// "// +build linux,amd64", as the Go formatter reads and writes them.
#include <string>
#include <string_view>
#include <vector>

namespace vexlin::syntax {

// IsGoBuild reports whether a comment is a //go:build line.
bool IsGoBuild(std::string_view comment);

// IsPlusBuild reports whether a comment is a // +build line.
bool IsPlusBuild(std::string_view comment);

// BuildLines is the block that stands for all of a file's constraint
// lines: "//go:build EXPR" in canonical form, followed, when the file had
// // +build lines, by the // +build lines of the same expression. The
// expression is the one //go:build line, or, without one, the // +build
// lines together. It returns false when there is no such expression (a
// line does not parse, or there are several //go:build lines).
bool BuildLines(const std::vector<std::string>& go_build,
                const std::vector<std::string>& plus_build, std::vector<std::string>* lines);

}  // namespace vexlin::syntax
