// The quoting and title case of messages and names are Go's: check them
// against Go itself, over every rune and a run of random byte strings.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unicode/uchar.h>

#include "vexlin/model.h"
#include "vexlin/quote.h"

namespace vexlin {
namespace {

// The program prints the version of Go's Unicode tables, then for each
// input line of hex bytes strconv.Quote and strings.Title of it, both in hex.
const char* const kProgram = R"(package main

import (
	"bufio"
	"encoding/hex"
	"fmt"
	"os"
	"strconv"
	"strings"
	"unicode"
)

func main() {
	in := bufio.NewScanner(os.Stdin)
	in.Buffer(make([]byte, 1<<20), 1<<20)
	out := bufio.NewWriter(os.Stdout)
	defer out.Flush()
	fmt.Fprintln(out, unicode.Version)
	for in.Scan() {
		b, err := hex.DecodeString(in.Text())
		if err != nil {
			panic(err)
		}
		s := string(b)
		fmt.Fprintf(out, "%x %x\n", strconv.Quote(s), strings.Title(s))
	}
}
)";

std::string goTool() {
  for (const char* p : {"/usr/local/go/bin/go", "/usr/bin/go"}) {
    if (::access(p, X_OK) == 0) return p;
  }
  return "go";
}

std::string toHex(const std::string& s) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string fromHex(const std::string& h) {
  std::string out;
  for (size_t i = 0; i + 1 < h.size(); i += 2) {
    out += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
  }
  return out;
}

bool validUTF8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    size_t w;
    if (DecodeRune(s, i, &w) == 0xFFFD && w == 1) return false;
    i += w;
  }
  return true;
}

TEST(GoCrossCheck, QuoteAndTitle) {
  std::vector<std::string> inputs;
  for (char32_t r = 0; r <= 0x10FFFF; r++) {
    if (r >= 0xD800 && r <= 0xDFFF) continue;
    std::string s = "a ";
    AppendRune(s, r);
    AppendRune(s, r);
    inputs.push_back(std::move(s));
  }
  std::mt19937 rng(7);
  for (int i = 0; i < 20000; i++) {
    std::string s;
    const int n = static_cast<int>(rng() % 12);
    for (int j = 0; j < n; j++) {
      const unsigned k = rng() % 4;
      s += static_cast<char>(k == 0 ? rng() % 256 : k == 1 ? 0x80 + rng() % 64
                                    : k == 2 ? 0xC0 + rng() % 64 : " _.a\t"[rng() % 5]);
    }
    inputs.push_back(std::move(s));
  }

  char dir[] = "/tmp/vexl-gocheck-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const std::string d = dir;
  std::ofstream(d + "/main.go") << kProgram;
  {
    std::ofstream in(d + "/in.txt");
    for (const std::string& s : inputs) in << toHex(s) << "\n";
  }
  // A build cache that outlives the folder keeps later runs quick.
  const char* cache = ::getenv("GOCACHE");
  const std::string env = std::string("GOCACHE=") +
                          (cache && *cache ? cache : "/tmp/vexl-go-cache") +
                          " GOPATH=" + d + "/gopath GO111MODULE=off ";
  const std::string cmd =
      "cd " + d + " && " + env + goTool() + " run main.go < in.txt > out.txt 2> err.txt";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << "go run failed; is Go installed? "
                                         << std::ifstream(d + "/err.txt").rdbuf();
  std::ifstream out(d + "/out.txt");
  std::string line;
  // Which runes print is a fact of the Unicode version: compare only with a
  // Go whose tables are those of the ICU we build with.
  ASSERT_TRUE(std::getline(out, line));
  const std::string icu = U_UNICODE_VERSION;
  if (line != icu && line.rfind(icu + ".", 0) != 0) {
    GTEST_SKIP() << "Go's Unicode tables are version " << line << ", ICU's " << icu
                 << ": the check needs a Go with the same tables";
  }
  size_t i = 0;
  int mismatches = 0;
  while (std::getline(out, line) && i < inputs.size()) {
    const size_t sp = line.find(' ');
    const std::string quoted = fromHex(line.substr(0, sp));
    const std::string title = fromHex(line.substr(sp + 1));
    const std::string& s = inputs[i++];
    // Go's title case replaces bytes that are not UTF-8; ours keeps them.
    // Names reach it only from the scanner, which refuses such bytes.
    const bool valid = validUTF8(s);
    if (Quote(s) != quoted || (valid && Title(s) != title)) {
      if (++mismatches <= 10) {
        ADD_FAILURE() << "input " << toHex(s) << ": Go quotes " << quoted << ", we quote "
                      << Quote(s) << "; Go titles " << toHex(title) << ", we title "
                      << toHex(Title(s));
      }
    }
  }
  EXPECT_EQ(i, inputs.size()) << "Go answered fewer lines than it was given";
  EXPECT_EQ(mismatches, 0);
  std::system(("rm -rf " + d).c_str());
}

}  // namespace
}  // namespace vexlin
