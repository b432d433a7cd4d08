#pragma once
// The file operands of both commands: shell patterns, and the collection
// of schema files from files and folders.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vexlin::cli {

// ErrBadPattern is the text of a malformed file pattern.
inline constexpr std::string_view kErrBadPattern = "syntax error in pattern";

// Match reports whether name matches the shell pattern: "*" is any run of
// characters but "/", "?" any one character but "/", "[...]" a class
// (with "^" for its complement and "a-z" for ranges) and "\" quotes the
// next character. It throws Error with kErrBadPattern when the pattern is
// malformed anywhere.
bool Match(std::string_view pattern, std::string_view name);

// Glob returns the paths that match pattern, each folder's matches in
// ascending byte order.
std::vector<std::string> Glob(const std::string& pattern);

// CollectFiles turns the file operands into the list of schema files:
// named files in order, directories expanded to their "*.vexl" files at
// the end of the list, paths cleaned and repeats dropped with a notice
// through report.
std::vector<std::string> CollectFiles(std::vector<std::string> operands,
                                      const std::function<void(const std::string&)>& report);

}  // namespace vexlin::cli
