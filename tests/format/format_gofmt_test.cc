// The formatter against the real gofmt: many schema layouts made from a
// fixed seed, Go code shaped like the Go target's output, the Go target's
// own output when the Go tests have left it in the build folder, and a
// measure over the Go printer's own golden files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "layouts.h"
#include "schema/format.h"
#include "testutil.h"
#include "vexlin/error.h"

namespace vexlin {
namespace {

namespace fs = std::filesystem;
using formattest::ReadAll;
using formattest::RemoveTree;
using formattest::TempDir;
using formattest::WriteAll;

// GofmtAll formats every text with one run of gofmt over a folder. The
// texts that gofmt refused are marked in failed.
std::vector<std::string> GofmtAll(const std::vector<std::string>& texts, std::string* errors,
                                  std::vector<bool>* failed = nullptr) {
  std::string dir = TempDir();
  std::vector<std::string> paths;
  for (size_t i = 0; i < texts.size(); i++) {
    char name[32];
    std::snprintf(name, sizeof name, "/f%04zu.go", i);
    paths.push_back(dir + name);
    WriteAll(paths.back(), texts[i]);
  }
  std::string out;
  if (formattest::Run({VEXL_GOFMT, "-w", dir}, &out) != 0) *errors = out;
  std::vector<std::string> result;
  for (const auto& p : paths) result.push_back(ReadAll(p));
  if (failed != nullptr) {
    failed->assign(texts.size(), false);
    for (size_t i = 0; i < paths.size(); i++) {
      if (errors->find(paths[i] + ":") != std::string::npos) (*failed)[i] = true;
    }
  }
  RemoveTree(dir);
  return result;
}

// Compare formats every text with FormatSource and with gofmt and counts
// the differences; the first few are shown in full.
void Compare(const std::vector<std::string>& texts, const char* what) {
  ASSERT_STRNE(VEXL_GOFMT, "") << "gofmt is needed for this test and was not found";
  std::string errors;
  std::vector<std::string> want = GofmtAll(texts, &errors);
  ASSERT_EQ(errors, "") << "gofmt refused generated " << what;
  // gofmt's second pass, to which ours must come: gofmt itself is not
  // always stable (a general comment before a declaration on its line).
  // Where gofmt's layout breaks the program, ours must refuse instead.
  std::string again_errors;
  std::vector<bool> broken;
  std::vector<std::string> again = GofmtAll(want, &again_errors, &broken);
  int bad = 0;
  int refused = 0;
  for (size_t i = 0; i < texts.size(); i++) {
    std::string got;
    bool threw = false;
    try {
      got = FormatSource(texts[i], "case.go");
    } catch (const Error& e) {
      got = std::string("error: ") + e.what();
      threw = true;
    }
    if (broken[i]) {
      refused++;
      EXPECT_TRUE(threw && got.find("(in the text as formatted)") != std::string::npos)
          << what << " " << i << ": gofmt breaks this text, and ours must refuse it:\n"
          << texts[i] << "\n--- ours:\n"
          << got;
      continue;
    }
    if (got != want[i]) {
      if (++bad <= 3) {
        ADD_FAILURE() << what << " " << i << " differs from gofmt.\n--- input:\n"
                      << texts[i] << "\n--- gofmt:\n"
                      << want[i] << "\n--- ours:\n"
                      << got;
      }
    } else {
      std::string second;
      try {
        second = FormatSource(got, "again.go");
      } catch (const Error& e) {
        second = std::string("error: ") + e.what();
      }
      EXPECT_EQ(second, again[i]) << what << " " << i << ": second pass of\n" << got;
    }
  }
  EXPECT_EQ(bad, 0) << bad << " of " << texts.size() << " " << what << " differ from gofmt";
  std::printf("%s: %zu compared, %d that gofmt breaks refused\n", what, texts.size(), refused);
  // Few enough that the comparison keeps its meaning.
  EXPECT_LE(refused * 10, static_cast<int>(texts.size())) << refused << " " << what << " refused";
}

TEST(Gofmt, SchemaLayouts) {
  Compare(formattest::GenerateLayouts(400, 20261221), "schema layouts");
}

TEST(Gofmt, SchemaTokenLayouts) {
  Compare(formattest::GenerateChaosLayouts(300, 7), "token layouts");
}

TEST(Gofmt, DocCommentLayouts) { Compare(formattest::GenerateDocLayouts(300, 99), "doc layouts"); }

TEST(Gofmt, GoCodeLayouts) { Compare(formattest::GenerateGoLayouts(150, 4242), "Go layouts"); }

// What gofmt refuses, ours refuses with gofmt's first error: a broken
// package clause, a line directive that names no line, invalid UTF-8.
TEST(Gofmt, RefusalsGiveGofmtsFirstError) {
  ASSERT_STRNE(VEXL_GOFMT, "") << "gofmt is needed for this test and was not found";
  const std::vector<std::string> texts = {
      "",
      "package",
      "package\n",
      "type T struct{}\n",
      "package \"p\"\n",
      "package p q\n",
      "// Package p.\npackage\n\ntype T struct{}\n",
      "package demo\n\n//line items: one per product\ntype S struct {\n\ta int32\n}\n",
      "package demo\n\ntype S struct {\n//line items: one per product\n\ta int32\n}\n",
      "package demo\n\n/*line items: one per product*/\ntype S struct{}\n",
      "//line x.go:0\npackage demo\n",
      "//line x.go:12:0\npackage demo\n",
      "//line x.go:99999999999\npackage demo\n",
      "package demo\n//line a:b:0\n",
      "package demo\n\n// \xff\ntype S struct{}\n",
  };
  const std::string dir = TempDir();
  for (size_t i = 0; i < texts.size(); i++) {
    SCOPED_TRACE(texts[i]);
    const std::string path = dir + "/r" + std::to_string(i) + ".go";
    WriteAll(path, texts[i]);
    std::string out;
    ASSERT_NE(formattest::Run({VEXL_GOFMT, path}, &out), 0) << "gofmt took it:\n" << out;
    const std::string want = out.substr(0, out.find('\n'));
    std::string got;
    try {
      FormatSource(texts[i], path);
      ADD_FAILURE() << "accepted";
      continue;
    } catch (const Error& e) {
      got = e.what();
    }
    // gofmt prints every error on a line of its own; ours names the first
    // and counts the others.
    EXPECT_EQ(got.substr(0, got.find(" (and ")), want);
  }
  RemoveTree(dir);
}

// Build constraint lines: //go:build in canonical form, // +build lines
// given their //go:build line and the other way round, all of them
// gathered in one block with a blank line after it.
TEST(Gofmt, BuildConstraintLines) {
  const std::vector<std::string> texts = {
      "//go:build linux&&amd64 || (darwin)\npackage demo\n",
      "// +build linux,amd64 darwin\n\npackage demo\n",
      "// +build linux\n// +build amd64\n\n// Package demo.\npackage demo\n",
      "//go:build linux\n// +build linux\npackage demo\n",
      "// Copyright x.\n\n//go:build  !windows\n\npackage demo\n",
      "// Copyright x.\n//go:build a\n\n// Package demo doc.\npackage demo\n",
      "//go:build a\n//go:build b\n\npackage demo\n",
      "//go:build a &&\n\npackage demo\n",
      "package demo\n\n//go:build late\n\ntype S struct {\n\t//go:build inner\n\ta int32\n}\n",
      "// +build !a,b c,!d\n// +build e\n\npackage demo\n",
      "//go:build !(a || b) && c\n// +build x\n\npackage demo\n",
      "//go:build (a || b) && (c || d)\n// +build x\n\npackage demo\n",
      "// +build !!a ! ,b\n\npackage demo\n",
      "/* block */\n//go:build a\npackage demo\n",
      "//go:build a\n\n\n\npackage demo\n",
      "//go:buildx\npackage demo\n",
      "//go:build\npackage demo\n",
      "// Package demo.\n//\n//go:build a\npackage demo\n",
      "//go:build ((a)) && !b && !(c && d)\n// +build old\n\npackage demo\n",
      "//go:build a || b && c || !d\n// +build old\n\npackage demo\n",
      "package demo\n\ntype S struct {\n\ta int32 // +build trailing\n}\n",
      "//go:build (a && (b || c)) || d\n// +build x\n\npackage demo\n",
      "// Copyright 2026.\n\n// +build linux darwin\n\n// Package shop.\npackage shop\n\n"
      "type Line struct {\n\tsku text\n}\n",
  };
  Compare(texts, "build lines");
}

TEST(Gofmt, GoldenInputs) {
  std::vector<std::string> texts;
  for (const auto& e : fs::directory_iterator(VEXL_FORMAT_TESTDATA)) {
    if (e.path().extension() == ".input") texts.push_back(ReadAll(e.path().string()));
  }
  ASSERT_FALSE(texts.empty());
  Compare(texts, "golden inputs");
}

// The Go target writes its files through Format, so gofmt must leave
// them as they are. The schemas are the examples and the fixtures, with
// limit expressions that the formatter has to space.
TEST(Gofmt, GoTargetOutput) {
  std::string out_dir = TempDir();
  std::vector<std::vector<std::string>> runs;
  std::vector<std::string> all;
  for (const char* dir : {VEXL_SOURCE_DIR "/examples", VEXL_SOURCE_DIR "/tests/testdata"}) {
    std::vector<std::string> group;
    for (const auto& e : fs::directory_iterator(dir)) {
      if (e.path().extension() == ".vexl") group.push_back(e.path().string());
    }
    for (const auto& f : group) runs.push_back({f});
    runs.push_back(group);
    all.insert(all.end(), group.begin(), group.end());
  }
  runs.push_back(all);
  const char* limits[][2] = {
      {"16 * 1024 * 1024", "64 * 1024"}, {"1<<20", "1+2*3"}, {"(4096)", "x.Max"}};
  int ok = 0;
  for (size_t r = 0; r < runs.size(); r++) {
    std::vector<std::string> argv = {VEXL_BIN, "-b", out_dir + "/" + std::to_string(r), "-s",
                                     limits[r % 3][0], "-l", limits[r % 3][1], "go"};
    argv.insert(argv.end(), runs[r].begin(), runs[r].end());
    std::string msg;
    if (formattest::Run(argv, &msg) == 0) ok++;
  }
  std::vector<std::string> texts;
  for (const auto& e : fs::recursive_directory_iterator(out_dir)) {
    if (e.is_regular_file() && e.path().extension() == ".go") {
      texts.push_back(ReadAll(e.path().string()));
    }
  }
  RemoveTree(out_dir);
  ASSERT_GT(ok, 0) << "vexl generated no Go output at all";
  ASSERT_FALSE(texts.empty());
  std::string errors;
  std::vector<std::string> want = GofmtAll(texts, &errors);
  ASSERT_EQ(errors, "");
  int bad = 0;
  for (size_t i = 0; i < texts.size(); i++) {
    if (texts[i] != want[i] && ++bad <= 2) {
      ADD_FAILURE() << "gofmt changes Go output " << i << ":\n--- ours:\n"
                    << texts[i] << "\n--- gofmt:\n"
                    << want[i];
    }
    EXPECT_EQ(FormatSource(texts[i], "Vexlin.go"), texts[i]);
  }
  EXPECT_EQ(bad, 0) << bad << " of " << texts.size() << " Go files differ from gofmt";

  // What the Go target's own tests left in the build folder, when they ran
  // first: the same comparison over their files.
  std::vector<std::string> left;
  std::error_code ec;
  std::string out = VEXL_GO_OUTPUT_DIR;
  if (fs::is_directory(out, ec)) {
    for (auto it = fs::recursive_directory_iterator(out, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_regular_file(ec) && it->path().extension() == ".go") {
        // Those tests may be rewriting the folder right now: a file that
        // is gone is skipped, and what was read is one snapshot for both.
        try {
          left.push_back(ReadAll(it->path().string()));
        } catch (const std::exception&) {
        }
      }
    }
  }
  if (left.empty()) return;
  // Some of them are broken on purpose (a limit expression that is not
  // Go); those both formatters refuse.
  std::string refusals;
  std::vector<bool> failed;
  GofmtAll(left, &refusals, &failed);
  std::vector<std::string> valid;
  for (size_t i = 0; i < left.size(); i++) {
    if (failed[i]) {
      EXPECT_THROW(FormatSource(left[i], "Vexlin.go"), Error);
    } else {
      valid.push_back(left[i]);
    }
  }
  if (!valid.empty()) Compare(valid, "Go files of the Go tests");
}

// A sample of the Go sources of the toolchain on the machine: real code
// of every shape, which gofmt leaves as it is or reformats its own way.
TEST(Gofmt, GoSourceSample) {
  ASSERT_STRNE(VEXL_GO, "") << "go is needed for this test and was not found";
  std::string root;
  ASSERT_EQ(formattest::Run({VEXL_GO, "env", "GOROOT"}, &root), 0) << root;
  while (!root.empty() && (root.back() == '\n' || root.back() == '\r')) root.pop_back();
  std::vector<std::string> paths;
  for (const auto& e : fs::recursive_directory_iterator(root + "/src")) {
    std::string p = e.path().string();
    if (e.is_regular_file() && e.path().extension() == ".go" &&
        p.find("/testdata/") == std::string::npos) {
      paths.push_back(p);
    }
  }
  std::sort(paths.begin(), paths.end());
  std::vector<std::string> texts;
  for (size_t i = 0; i < paths.size(); i += 25) texts.push_back(ReadAll(paths[i]));
  ASSERT_GT(texts.size(), 50u);
  Compare(texts, "Go source files");
}

// How many of the Go printer's golden files come back unchanged: a figure
// to raise over time, recorded in the test's output.
TEST(Gofmt, GoPrinterGoldensFigure) {
  ASSERT_STRNE(VEXL_GO, "") << "go is needed for this test and was not found";
  std::string root;
  ASSERT_EQ(formattest::Run({VEXL_GO, "env", "GOROOT"}, &root), 0) << root;
  while (!root.empty() && (root.back() == '\n' || root.back() == '\r')) root.pop_back();
  std::string dir = root + "/src/go/printer/testdata";
  int total = 0;
  int same = 0;
  std::string names;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().extension() != ".golden") continue;
    total++;
    std::string text = ReadAll(e.path().string());
    try {
      if (FormatSource(text, e.path().string()) == text) {
        same++;
        names += " " + e.path().filename().string();
      }
    } catch (const Error&) {
    }
  }
  ASSERT_GT(total, 0) << "no golden files in " << dir;
  RecordProperty("unchanged", same);
  RecordProperty("total", total);
  std::printf("go/printer goldens unchanged: %d of %d:%s\n", same, total, names.c_str());

  // Many of those goldens were printed in other modes than gofmt's; the
  // figure that tracks fidelity is agreement with gofmt on all the files.
  std::vector<std::string> texts;
  for (const auto& e : fs::directory_iterator(dir)) {
    auto ext = e.path().extension();
    if (ext == ".golden" || ext == ".input") texts.push_back(ReadAll(e.path().string()));
  }
  std::string errors;
  std::vector<bool> failed;
  std::vector<std::string> want = GofmtAll(texts, &errors, &failed);
  int compared = 0;
  int agree = 0;
  for (size_t i = 0; i < texts.size(); i++) {
    if (failed[i]) continue;
    compared++;
    try {
      if (FormatSource(texts[i], "t.go") == want[i]) agree++;
    } catch (const Error&) {
    }
  }
  ASSERT_GT(compared, 0);
  RecordProperty("agree_with_gofmt", agree);
  std::printf("go/printer testdata formatted as gofmt does: %d of %d\n", agree, compared);
}

}  // namespace
}  // namespace vexlin
