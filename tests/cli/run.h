#pragma once
// Runs the built command and captures what it says.
#include <string>
#include <vector>

namespace vexltest {

struct Result {
  int status = -1;
  std::string err;
  std::string out;
};

// Run executes the vexl binary with argv[0] set to argv0 and the given
// arguments, in the folder cwd, with no standard input.
Result Run(const std::vector<std::string>& args, const std::string& cwd,
           const std::string& argv0 = "vexl");

// RunOnTerminal is Run with a terminal as standard error; the text read from the
// terminal comes back in err.
Result RunOnTerminal(const std::vector<std::string>& args, const std::string& cwd);

// TempDir makes a fresh empty folder and returns its path.
std::string TempDir();

// WriteText writes a file, creating its folders.
void WriteText(const std::string& path, const std::string& text);

// ReadText reads a whole file.
std::string ReadText(const std::string& path);

}  // namespace vexltest
