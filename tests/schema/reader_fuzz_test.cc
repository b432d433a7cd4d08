// A bounded random-mutation fuzz run over the reader: seeds are the
// fixture schemas, mutations are byte edits and Go tokens spliced in. It
// is deterministic, so a failure reproduces with the same seed.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_check.h"

namespace vexlin {
namespace {

// Collects the text of the .vexl files folder by folder, then adds one schema written here. A
// folder that cannot be opened is skipped.
std::vector<std::string> seeds() {
  std::vector<std::string> out;
  for (const std::string& dir :
       {std::string(VEXL_TESTDATA), std::string(VEXL_SOURCE_DIR) + "/examples"}) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) continue;
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d)) {
      const std::string n = e->d_name;
      // The size test keeps the subtraction from wrapping on short names, and it also drops a file
      // named just ".vexl".
      if (n.size() > 5 && n.compare(n.size() - 5, 5, ".vexl") == 0) names.push_back(n);
    }
    ::closedir(d);
    // readdir gives names in no fixed order, and the random index picks a seed by position, so
    // without sorting the same round could start from another text.
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
      std::ifstream f(dir + "/" + n, std::ios::binary);
      std::stringstream ss;
      ss << f.rdbuf();
      out.push_back(ss.str());
    }
  }
  // Refers to its own struct by plain and by qualified name. It also keeps the list from being
  // empty, which the modulo by base.size() needs.
  out.push_back("package demo\n\ntype S struct {\n\tx []S\n\ty demo.S\n}\n");
  return out;
}

const char* const kTokens[] = {
    "package", "type",   "struct", "func",  "import", "const", "var",   "map",   "chan",
    "interface", "{",    "}",      "[",     "]",      "(",     ")",     "*",     ".",
    ",",       ";",      "\n",     " ",     "\t",     "//",    "/*",    "*/",    "\"",
    "`",       "'",      "=",      "...",   "<-",     "[]",    "[4]",   "[9223372036854775808]",
    "int32",   "text",   "binary", "float64", "bool", "S",     "demo",  "demo.S", "_",
    "\xC3\xA9", "\xFF",  "\r",     "\x00",  "0x",     "1e9",   "[[[[[[[[", "]]]]]]]]",
    "a, b",    "~",      "|",      "[T any]", "= struct{}", "\"tag\"",
};

// Applies one to four edits to its own copy of the text. Edits that pick an existing byte check
// for an empty string first, since an earlier deletion may leave nothing and a modulo by zero is
// undefined.
std::string mutate(std::string s, std::mt19937& rng) {
  const int edits = 1 + static_cast<int>(rng() % 4);
  for (int e = 0; e < edits; e++) {
    // Position s.size() is included, so an insertion can also append.
    const size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
    switch (rng() % 5) {
      case 0:  // flip a byte
        if (!s.empty()) s[rng() % s.size()] = static_cast<char>(rng() % 256);
        break;
      case 1:  // delete a run
        // A run that reaches past the end is fine: erase stops at the end of the string.
        if (!s.empty()) s.erase(rng() % s.size(), 1 + rng() % 8);
        break;
      case 2:  // insert a token
      case 3:
        s.insert(at, kTokens[rng() % std::size(kTokens)]);
        break;
      default:  // duplicate a run
        if (!s.empty()) {
          const size_t from = rng() % s.size();
          // substr copies the run before the insertion starts, so growing s cannot disturb the
          // text being inserted.
          s.insert(at, s.substr(from, 1 + rng() % 32));
        }
    }
  }
  return s;
}

TEST(ReaderFuzz, MutatedSchemasNeverCrash) {
  const std::vector<std::string> base = seeds();
  ASSERT_FALSE(base.empty());
  std::mt19937 rng(20261221);
  // Enough rounds to reach every refusal of the reader many times over,
  // while the run stays short under the sanitizers.
  const int rounds = 30000;
  int failures = 0;
  // Stopping at five failures bounds the output when one fault shows up in many rounds.
  for (int i = 0; i < rounds && failures < 5; i++) {
    std::string text = base[rng() % base.size()];
    const int generations = 1 + static_cast<int>(rng() % 3);
    // Up to three generations of up to four edits put a text between 1 and 12 edits away from its
    // seed.
    for (int g = 0; g < generations; g++) text = mutate(std::move(text), rng);
    const std::string problem = CheckSchemaText(text);
    if (!problem.empty()) {
      failures++;
      ADD_FAILURE() << problem << "\nround " << i << ", input:\n" << text;
    }
  }
}

TEST(ReaderFuzz, DeepNestingIsOneError) {
  // The openings all come before the closings, so the levels sit inside one another. At 100000
  // levels a parser that recursed per level without a limit could run out of stack.
  for (const size_t depth : {10u, 1000u, 100000u}) {
    const std::string t = "package demo\n\ntype S struct {\n\tx " + std::string(depth, '[') +
                          std::string(depth, ']') + "text\n}\n";
    EXPECT_EQ(CheckSchemaText(t), "") << depth;
    const std::string p = "package demo\n\ntype S struct {\n\tx " + std::string(depth, '(') +
                          "text" + std::string(depth, ')') + "\n}\n";
    EXPECT_EQ(CheckSchemaText(p), "") << depth;
  }
}

}  // namespace
}  // namespace vexlin
