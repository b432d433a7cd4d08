/*
 * Pins down how output paths are normalised and joined, and that writing a file creates missing
 * folders, replaces old content and turns failures into an Error. The path checks compare strings,
 * while most write checks work in a scratch folder that the fixture makes and deletes around each
 * test.
 */
#include "gen/output.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "vexlin/error.h"

namespace vexlin::gen {
namespace {

TEST(CleanPath, Table) {
  // ".." cancels the element before it and is kept where none is left, so "a/../../b" gives
  // "../b". Nothing lies above the root, so "/../a" gives "/a".
  const struct {
    const char* in;
    const char* want;
  } cases[] = {
      {"", "."},           {".", "."},         {"a//b", "a/b"},   {"./a/./b/", "a/b"},
      {"a/../b", "b"},     {"../a", "../a"},   {"/../a", "/a"},   {"a/b/../..", "."},
      {"/", "/"},          {"a/../../b", "../b"},
  };
  for (const auto& c : cases) EXPECT_EQ(CleanPath(c.in), c.want) << c.in;
}

TEST(JoinPath, CleansBothSides) {
  EXPECT_EQ(JoinPath(".", "*.vexl"), "*.vexl");
  EXPECT_EQ(JoinPath("out/", "shop/Vexlin.go"), "out/shop/Vexlin.go");
  EXPECT_EQ(JoinPath("", "a"), "a");
}

class WriteFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vexl-output-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::system(("chmod -R u+w " + dir_ + " && rm -rf " + dir_).c_str()); }
  std::string dir_;
};

TEST_F(WriteFileTest, CreatesFoldersAndWritesWhole) {
  const std::string path = dir_ + "/a/b/c.txt";
  WriteFile(path, "hello\n");
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(), "hello\n");
  WriteFile(path, "x");  // truncates
  std::ifstream again(path);
  std::stringstream s2;
  s2 << again.rdbuf();
  EXPECT_EQ(s2.str(), "x");
}

TEST_F(WriteFileTest, FileInPlaceOfFolderNamesThePath) {
  WriteFile(dir_ + "/f", "x");
  try {
    WriteFile(dir_ + "/f/g.txt", "x");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "mkdir " + dir_ + "/f: not a directory");
  }
}

TEST(WriteFile, FullDeviceIsAnError) {
  // /dev/full opens normally and then refuses the data for lack of space, so the failure arises
  // after the open.
  EXPECT_THROW(WriteFile("/dev/full", "data"), Error);
}

}  // namespace
}  // namespace vexlin::gen
