/*
 * Moves whole files between disk and strings, makes and removes scratch folders, and runs commands
 * through the shell. Reading, writing or creating a folder throws on failure, so a test stops at
 * the cause, while removal ignores its errors and a failed launch comes back as -1. A folder from
 * TempDir stays until the caller passes it to RemoveTree.
 */
#include "testutil.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vexlin::formattest {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteAll(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string TempDir() {
  std::string base = std::filesystem::temp_directory_path().string() + "/vexl-format-XXXXXX";
  std::vector<char> buf(base.begin(), base.end());
  // mkdtemp replaces the X letters in place, so it needs a writable, NUL-terminated copy.
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return buf.data();
}

void RemoveTree(const std::string& path) {
  std::error_code ec;
  // Folders made read-only by a test must be writable again to be removed.
  for (auto it = std::filesystem::recursive_directory_iterator(path, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    }
  }
  // The walk visits only what lies below path, so path itself is handled here.
  std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path, ec);
}

int Run(const std::vector<std::string>& argv, std::string* out) {
  std::string cmd;
  for (const auto& a : argv) {
    std::string q = "'";
    for (char c : a) {
      // A quote inside an argument closes the quoting, adds an escaped quote and opens it again:
      // it's becomes 'it'\''s'.
      if (c == '\'') {
        q += "'\\''";
      } else {
        q += c;
      }
    }
    cmd += q + "' ";
  }
  cmd += "2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (p == nullptr) return -1;
  char buf[4096];
  size_t n;
  out->clear();
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out->append(buf, n);
  int status = ::pclose(p);
  // A command ended by a signal has no exit status and gives -1, as a failed popen does.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> ListDir(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace vexlin::formattest
