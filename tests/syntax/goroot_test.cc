// Parses every Go file of the Go installation's sources (outside testdata
// folders, which hold deliberately broken files) and fails unless all of
// them parse. A file that fails here counts against us unless gofmt rejects
// it too. Go must be installed: without it this test fails.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "syntax/parser.h"

namespace fs = std::filesystem;

namespace {

// Returns the standard output of a shell command. status is -1 if the shell can't be started,
// otherwise what pclose gives; callers test it against 0.
std::string Run(const std::string& cmd, int* status) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) {
    *status = -1;
    return out;
  }
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  *status = pclose(p);
  return out;
}

// A quote inside s ends the quoted part, is added escaped, and starts a new one: it's becomes
// 'it'\''s'. File paths then reach gofmt as one argument.
std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') {
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

}  // namespace

int main() {
  int status = 0;
  std::string goroot = Run("go env GOROOT 2>/dev/null", &status);
  while (!goroot.empty() && (goroot.back() == '\n' || goroot.back() == '\r')) goroot.pop_back();
  if (status != 0 || goroot.empty()) {
    std::cerr << "FAIL: the Go toolchain is required: `go env GOROOT` did not run\n";
    return 1;
  }
  fs::path root = fs::path(goroot) / "src";
  std::error_code ec;
  if (!fs::is_directory(root, ec)) {
    std::cerr << "FAIL: " << root << " is not a directory\n";
    return 1;
  }

  std::vector<fs::path> files;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (it->is_directory(ec) && it->path().filename() == "testdata") {
      // Keeps the walk out of this folder; it works on the pending step, so it has to precede the
      // increment.
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file(ec) && it->path().extension() == ".go") files.push_back(it->path());
  }
  // An error also ends the loop above. Without this check a walk that was cut short would be
  // judged by the files found so far.
  if (ec) {
    std::cerr << "FAIL: walking " << root << ": " << ec.message() << "\n";
    return 1;
  }

  std::size_t parsed = 0;
  std::size_t rejected_by_go = 0;
  std::size_t bytes = 0;
  std::vector<std::string> failures;
  for (const fs::path& path : files) {
    std::ifstream in(path, std::ios::binary);
    std::string src((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bytes += src.size();
    auto r = vexlin::syntax::ParseFileWithErrors(src, path.string());
    if (r.errors.empty()) {
      ++parsed;
      continue;
    }
    // gofmt is run just for files that failed here. Its output is thrown away, as the exit status
    // alone decides whether the failure counts.
    Run("gofmt -e -l " + ShellQuote(path.string()) + " >/dev/null 2>&1", &status);
    if (status != 0) {
      ++rejected_by_go;  // not valid Go for Go either
    } else {
      failures.push_back(r.errors.Text());
    }
  }

  std::cout << "parsed " << parsed << " of " << files.size() << " Go files (" << bytes
            << " bytes) under " << root.string() << "; " << rejected_by_go
            << " rejected by gofmt as well\n";
  for (const std::string& f : failures) std::cout << "FAIL: " << f << "\n";
  // Guards against a pass on an empty or nearly empty tree, where nothing could fail. It stands
  // after the summary, so the counts are printed in that case too.
  if (files.size() < 1000) {
    std::cerr << "FAIL: too few Go files found; is " << root << " a Go installation?\n";
    return 1;
  }
  return failures.empty() ? 0 : 1;
}
