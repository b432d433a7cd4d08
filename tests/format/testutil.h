#pragma once
// Small file and process helpers for the formatter's tests.
#include <string>
#include <vector>

namespace vexlin::formattest {

std::string ReadAll(const std::string& path);
void WriteAll(const std::string& path, const std::string& text);
// A fresh folder under the system's temporary folder.
std::string TempDir();
void RemoveTree(const std::string& path);
// Runs argv, returns its exit status and puts its standard output and
// error together in out.
int Run(const std::vector<std::string>& argv, std::string* out);
// The names in dir, sorted.
std::vector<std::string> ListDir(const std::string& dir);

}  // namespace vexlin::formattest
