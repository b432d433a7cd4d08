// The command refuses, for the Java target, every text that would not
// stay what the schema and the options say, with one line and before it
// writes any file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "../cli/run.h"

namespace {

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

TEST(JavaCommand, RefusalsWriteNothing) {
  const std::string dir = vexltest::TempDir();
  vexltest::WriteText(dir + "/a.vexl", "package a\n\ntype s struct {\n\tv uint8\n}\n");
  vexltest::WriteText(dir + "/b.vexl", "package b\n\ntype t struct {\n\tv []text\n}\n");
  vexltest::WriteText(dir + "/long.vexl", "package a\n\ntype s struct {\n\t" +
                                              std::string(66000, 'n') + " uint8\n}\n");
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"-l", "1 // x", "java", "a.vexl", "b.vexl"},
       "vexlin: the list limit \"1 // x\" is not one Java expression\n"},
      {{"-s", "1; static { System.exit(3); } static int zz = 2", "java", "a.vexl", "b.vexl"},
       "vexlin: the size limit \"1; static { System.exit(3); } static int zz = 2\" is not one "
       "Java expression\n"},
      {{"-p", "org/my-shop", "java", "a.vexl", "b.vexl"},
       "vexlin: package \"org/my-shop/a\": segment \"my-shop\" is not a Java identifier\n"},
      {{"-x", "Base { static { x(); } } class Y", "java", "a.vexl", "b.vexl"},
       "vexlin: super class \"Base { static { x(); } } class Y\" of package \"a\" is not a Java "
       "class name\n"},
      {{"-x", "a/b.c;", "java", "a.vexl", "b.vexl"},
       "vexlin: super class \"a/b.c;\" of package \"a\" is not a Java class name\n"},
      {{"java", "long.vexl"},
       "vexlin: field \"a.s." + std::string(66000, 'n') +
           "\": its Java class would hold a name of 66000 bytes; a class file holds at most "
           "65535\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"-b", "out"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const vexltest::Result r = vexltest::Run(args, dir);
    EXPECT_EQ(r.status, 1) << c.err.substr(0, 80);
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(exists(dir + "/out")) << c.err.substr(0, 80);
  }
}

}  // namespace
