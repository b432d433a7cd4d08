#pragma once
// Writing generated files. Every failure, of the write or of the close,
// is an Error that names the file; a file is reported written only when
// all of it reached the file system.
#include <string>
#include <string_view>

namespace vexlin::gen {

// MkdirAll creates dir and its parents (0777 before the umask).
void MkdirAll(const std::string& dir);

// WriteFile creates or truncates path (0666 before the umask), creating
// its folder first, and writes content whole.
void WriteFile(const std::string& path, std::string_view content);

// JoinPath joins and cleans two slash paths.
std::string JoinPath(const std::string& a, const std::string& b);

// CleanPath is the lexical path cleaning of Go's path.Clean.
std::string CleanPath(std::string_view p);

}  // namespace vexlin::gen
