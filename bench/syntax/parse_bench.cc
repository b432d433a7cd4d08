// Parser throughput in MB/s over every Go file of a Go installation (outside
// testdata folders). All files are read first, so only scanning and parsing
// (including building and freeing the trees) is timed.
#include <algorithm>
#include <chrono>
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

// Runs the go command through a shell and collects its standard output in chunks. The trailing
// line ends are stripped because main appends "src" to the result, and a newline left in would
// become part of the path. The result is empty when popen fails or the command prints nothing, and
// main answers that with its usage line.
std::string GoRoot() {
  std::string out;
  if (FILE* p = popen("go env GOROOT 2>/dev/null", "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::string goroot = argc > 1 ? argv[1] : GoRoot();
  if (goroot.empty()) {
    std::cerr << "usage: bench_syntax [GOROOT] (or put go on PATH)\n";
    return 2;
  }
  std::vector<std::string> sources;
  std::size_t bytes = 0;
  // The walk uses the overloads that report into ec instead of throwing. A failed start or
  // increment ends the loop, and what was read until then is still measured. A failed type query
  // only skips its entry, since the next increment overwrites ec.
  std::error_code ec;
  fs::path root = fs::path(goroot) / "src";
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (it->is_directory(ec) && it->path().filename() == "testdata") {
      // This must come before the increment that continue leads to: it makes that increment step
      // past the folder instead of into it.
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file(ec) || it->path().extension() != ".go") continue;
    std::ifstream in(it->path(), std::ios::binary);
    sources.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    bytes += sources.back().size();
  }
  if (sources.empty()) {
    std::cerr << "no Go files under " << root << "\n";
    return 1;
  }

  constexpr int kRounds = 3;
  double best = 0;
  std::size_t errors = 0;
  for (int round = 0; round < kRounds; ++round) {
    auto start = std::chrono::steady_clock::now();
    // Starting again from zero each round makes the printed count that of one pass, not the sum of
    // three.
    errors = 0;
    for (const std::string& src : sources) {
      // r is destroyed at the end of each iteration, before the clock is read again, which is what
      // puts the freeing of a tree inside the timed span.
      auto r = vexlin::syntax::ParseFileWithErrors(src, "f.go");
      errors += r.errors.size();
    }
    std::chrono::duration<double> d = std::chrono::steady_clock::now() - start;
    // A megabyte is 1e6 bytes here: 50,000,000 bytes in 0.5 s give 100 MB/s. The fastest round is
    // kept, not the mean.
    best = std::max(best, static_cast<double>(bytes) / 1e6 / d.count());
  }
  std::printf("parsed %zu files, %.1f MB, %zu errors: best of %d rounds %.1f MB/s\n",
              sources.size(), static_cast<double>(bytes) / 1e6, errors, kRounds, best);
  return 0;
}
