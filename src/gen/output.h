#pragma once
// Writing generated files. Every failure, of the write or of the close,
// is an Error that names the file; a file is reported written only when
// all of it reached the file system.
#include <string>
#include <string_view>

#include "vexlin/path.h"

namespace vexlin::gen {

// MkdirAll creates dir and its parents (0777 before the umask).
void MkdirAll(const std::string& dir);

// WriteFile creates or truncates path (0666 before the umask), creating
// its folder first, and writes content whole.
void WriteFile(const std::string& path, std::string_view content);

// The path helpers live with the model, below every layer that uses them.
using vexlin::CleanPath;
using vexlin::JoinPath;

}  // namespace vexlin::gen
