// The formatter against golden files made by gofmt, and its parts: the
// tab writer, the doc comment reflow, and Format on files of a real file
// system.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "schema/format.h"
#include "syntax/doccomment.h"
#include "syntax/tabwriter.h"
#include "testutil.h"
#include "vexlin/error.h"

namespace vexlin {
namespace {

using formattest::ListDir;
using formattest::ReadAll;
using formattest::RemoveTree;
using formattest::TempDir;
using formattest::WriteAll;

// Every NAME.input of testdata/ has a NAME.golden that gofmt made from it.
// With VEXL_UPDATE_GOLDEN=1 the goldens are made again by running gofmt.
const char* const kGoldens[] = {
    "schema_basic", "schema_layout", "schema_comments", "schema_odd",
    "doc_comments", "go_code",       "go_generated",  "go_imports",
    "doc_links",    "unicode_space",
};

class GoldenTest : public ::testing::TestWithParam<const char*> {};

TEST_P(GoldenTest, MatchesGofmtAndIsStable) {
  std::string base = std::string(VEXL_FORMAT_TESTDATA) + "/" + GetParam();
  std::string input = ReadAll(base + ".input");
  const char* update = std::getenv("VEXL_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    ASSERT_STRNE(VEXL_GOFMT, "") << "updating goldens needs gofmt";
    std::string out;
    ASSERT_EQ(formattest::Run({VEXL_GOFMT, base + ".input"}, &out), 0) << out;
    WriteAll(base + ".golden", out);
  }
  std::string golden = ReadAll(base + ".golden");
  std::string got = FormatSource(input, base + ".input");
  EXPECT_EQ(got, golden);
  EXPECT_EQ(FormatSource(got, "again.go"), got) << "a second pass changed the output";
  EXPECT_EQ(FormatSource(golden, "golden.go"), golden) << "canonical text was changed";
}

INSTANTIATE_TEST_SUITE_P(Files, GoldenTest, ::testing::ValuesIn(kGoldens));

TEST(FormatSource, SyntaxErrorNamesFileLineAndColumn) {
  try {
    FormatSource("package p\ntype T struct {\n\ta int32\n", "bad.vexl");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("bad.vexl:", 0), 0u) << e.what();
  }
}

// The block of build constraint lines, as gofmt writes it.
TEST(FormatSource, BuildConstraintLines) {
  const std::pair<const char*, const char*> cases[] = {
      {"//go:build linux&&amd64 || (darwin)\npackage demo\n",
       "//go:build (linux && amd64) || darwin\n\npackage demo\n"},
      {"// +build linux,amd64 darwin\n\npackage demo\n",
       "//go:build (linux && amd64) || darwin\n// +build linux,amd64 darwin\n\npackage demo\n"},
      {"//go:build (a || b) && (c || d)\n// +build x\n\npackage demo\n",
       "//go:build (a || b) && (c || d)\n// +build a b\n// +build c d\n\npackage demo\n"},
      {"// +build linux\n// +build amd64\n\n// Package demo.\npackage demo\n",
       "//go:build linux && amd64\n// +build linux,amd64\n\n// Package demo.\npackage demo\n"},
      {"//go:build (a && (b || c)) || d\n// +build x\n\npackage demo\n",
       "//go:build (a && (b || c)) || d\n// +build error: expression too complex for // +build "
       "lines\n\npackage demo\n"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(FormatSource(in, "b.vexl"), want) << in;
}

// gofmt moves the comment of this field before a line break, where a
// semicolon then cuts the type short; such a layout must not be written.
const char kBrokenByLayout[] =
    "package demo\n\ntype S struct {\n\tf [\n\t] /* c */ school.\n\t\tCourse\n}\n";

TEST(FormatSource, RefusesALayoutThatWouldNotParse) {
  try {
    FormatSource(kBrokenByLayout, "s.vexl");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()),
              "s.vexl:4:6: expected type, found newline (in the text as formatted)");
  }
}

struct TabCase {
  const char* in;
  const char* want;
};

TEST(TabWriter, AlignsCellsAsGofmtConfiguresIt) {
  const TabCase cases[] = {
      // Column width is the widest cell plus one blank.
      {"a\tb\nccc\td\n", "a   b\nccc d\n"},
      // Soft cells that are all empty make no column.
      {"\vx\n\vy\n", "x\ny\n"},
      // Leading empty hard cells are indentation, written as tabs.
      {"\ta\n\t\tb\n", "\ta\n\t\tb\n"},
      // Escaped text is one piece of a cell; the escapes disappear.
      {"\xff" "a\tb\xff\tc\nd\te\n", "a\tb c\nd   e\n"},
      // Blanks and tabs at the end of a line go.
      {"a \t\nb\n", "a\nb\n"},
      // A form feed ends the column block.
      {"a\tb\fccc\td\n", "a b\nccc d\n"},
      // A line without cells ends the block too.
      {"a\tb\n\nccc\td\n", "a b\n\nccc d\n"},
      // Widths count runes, not bytes.
      {"\xc3\xa9\tx\nab\ty\n", "\xc3\xa9  x\nab y\n"},
      // Nested columns: the second column is aligned within the block of
      // lines that have it.
      {"a\tb\tc\naa\tbbb\tc\nx\ty\n", "a  b   c\naa bbb c\nx  y\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(syntax::TabFormat(c.in), c.want) << "input: " << c.in;
  }
}

struct DocCase {
  std::vector<std::string> in;
  std::vector<std::string> want;
};

TEST(DocComment, ReflowsAsGofmtDoes) {
  const DocCase cases[] = {
      {{"//x"}, {"// x"}},
      {{"// a", "//", "//", "// b", "//"}, {"// a", "//", "// b"}},
      // Indented lines are code, set off by blank lines and a tab.
      {{"// a", "//   code", "// b"}, {"// a", "//", "//\tcode", "//", "// b"}},
      // An indented list keeps its place; markers become "  - " or " N. ".
      {{"// a", "//  * one", "//  * two", "// b"},
       {"// a", "//   - one", "//   - two", "//", "// b"}},
      {{"// a", "//", "//  1) one", "//  2) two"}, {"// a", "//", "//  1. one", "//  2. two"}},
      // A line alone between paragraphs that reads as a title is a heading.
      {{"// a", "//", "// The Title", "//", "// b"},
       {"// a", "//", "// # The Title", "//", "// b"}},
      {{"// a", "//", "// Not a title.", "//", "// b"},
       {"// a", "//", "// Not a title.", "//", "// b"}},
      // Directives go to the end, after a blank comment line.
      {{"//go:generate x", "// a"}, {"// a", "//", "//go:generate x"}},
      // One-line block comments and blank groups.
      {{"/* a */"}, {"/* a */"}},
      {{"//", "//"}, {}},
      {{"/*\na\n  b\n*/"}, {"/*\na\n\n\tb\n*/"}},
      // A list item of link definitions only is a bare marker; a link's
      // text gets its quotes turned while its definition keeps them.
      {{"// U.", "//", "//   - [L]: http://l.dev", "//   - next"},
       {"// U.", "//", "//   -", "//   - next", "//", "// [L]: http://l.dev"}},
      {{"// W [Go ``doc''] and [Go].", "//", "// [Go ``doc'']: https://d.dev",
        "// [Go]: https://g.dev"},
       {"// W [Go \u201cdoc\u201d] and [Go].", "//", "// [Go ``doc'']: https://d.dev",
        "// [Go]: https://g.dev"}},
      // A blank line and code: the code alone stays code, until a second
      // pass finds all of it indented alike and makes it text.
      {{"//  ", "//   code block"}, {"//\tcode block"}},
      {{"//\tcode block"}, {"// code block"}},
      // Link definitions gather at the end, after a blank line.
      {{"// [Go]: https://go.dev", "//", "// text"}, {"// text", "//", "// [Go]: https://go.dev"}},
      {{"// [Go]:   https://go.dev  "}, {"//", "// [Go]: https://go.dev"}},
      {{"// [Go]: https://go.dev", "// text"}, {"// [Go]: https://go.dev", "// text"}},
      // Unindented list items whose wrapped lines are indented form a list.
      {{"// - one", "//   more"}, {"//   - one", "//     more"}},
      // A line of blanks first in a block comment keeps its text indented.
      {{"/*  \n\tcode\n*/"}, {"/*\n\tcode\n*/"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(syntax::FormatDocComment(c.in), c.want) << "first line: " << c.in[0];
  }
}

// Files on disk.
class FormatFileTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = TempDir(); }
  void TearDown() override { RemoveTree(dir_); }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  std::string dir_;
};

const char kCanonical[] = "package demo\n\ntype A struct {\n\tid   uint64\n\tname text\n}\n";
const char kSpaced[] = "package demo\ntype A struct {\n    id uint64\n    name text\n}\n";

TEST_F(FormatFileTest, CanonicalFileIsNotWritten) {
  std::string f = path("a.vexl");
  WriteAll(f, kCanonical);
  struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, f.c_str(), times, 0), 0);
  EXPECT_FALSE(Format(f));
  struct stat st;
  ASSERT_EQ(::stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
  EXPECT_EQ(ReadAll(f), kCanonical);
}

TEST_F(FormatFileTest, ChangedFileIsReplacedWithItsMode) {
  std::string f = path("a.vexl");
  WriteAll(f, kSpaced);
  ASSERT_EQ(::chmod(f.c_str(), 0640), 0);
  EXPECT_TRUE(Format(f));
  EXPECT_EQ(ReadAll(f), kCanonical);
  struct stat st;
  ASSERT_EQ(::stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ListDir(dir_), std::vector<std::string>{"a.vexl"}) << "something was left behind";
  EXPECT_FALSE(Format(f)) << "the second run must find nothing to do";
}

TEST_F(FormatFileTest, SymbolicLinkStaysALink) {
  ASSERT_EQ(::mkdir(path("real").c_str(), 0755), 0);
  WriteAll(path("real/a.vexl"), kSpaced);
  ASSERT_EQ(::symlink("real/a.vexl", path("link.vexl").c_str()), 0);
  EXPECT_TRUE(Format(path("link.vexl")));
  struct stat st;
  ASSERT_EQ(::lstat(path("link.vexl").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadAll(path("real/a.vexl")), kCanonical);
  EXPECT_EQ(ListDir(path("real")), std::vector<std::string>{"a.vexl"});
}

TEST_F(FormatFileTest, HardLinkedFileKeepsItsLinks) {
  WriteAll(path("a.vexl"), kSpaced);
  ASSERT_EQ(::link(path("a.vexl").c_str(), path("b.vexl").c_str()), 0);
  EXPECT_TRUE(Format(path("a.vexl")));
  EXPECT_EQ(ReadAll(path("a.vexl")), kCanonical);
  EXPECT_EQ(ReadAll(path("b.vexl")), kCanonical);
  EXPECT_EQ(ListDir(dir_), (std::vector<std::string>{"a.vexl", "b.vexl"}));
}

TEST_F(FormatFileTest, FileOfAnotherOwnerKeepsOwnerAndIdentity) {
  std::string f = path("a.vexl");
  WriteAll(f, kSpaced);
  if (::chown(f.c_str(), 4321, 4321) != 0) GTEST_SKIP() << "giving a file away needs root";
  struct stat before;
  ASSERT_EQ(::stat(f.c_str(), &before), 0);
  EXPECT_TRUE(Format(f));
  struct stat after;
  ASSERT_EQ(::stat(f.c_str(), &after), 0);
  EXPECT_EQ(after.st_uid, 4321u);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(ReadAll(f), kCanonical);
  EXPECT_EQ(ListDir(dir_), std::vector<std::string>{"a.vexl"});
}

// A write that fails part of the way, as on a full disk: the file size
// limit of the process stops the write of the new text.
class WriteLimit {
 public:
  explicit WriteLimit(rlim_t bytes) {
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old_);
    struct rlimit lim = old_;
    lim.rlim_cur = bytes;
    ok_ = ::setrlimit(RLIMIT_FSIZE, &lim) == 0;
  }
  ~WriteLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }
  bool ok() const { return ok_; }

 private:
  struct rlimit old_;
  void (*old_handler_)(int);
  bool ok_ = false;
};

TEST_F(FormatFileTest, FailedWriteKeepsTheOriginal) {
  for (bool hard_link : {false, true}) {
    std::string f = path("a.vexl");
    WriteAll(f, kSpaced);
    if (hard_link) {
      ASSERT_EQ(::link(f.c_str(), path("b.vexl").c_str()), 0);
    }
    std::string message;
    {
      WriteLimit limit(16);
      ASSERT_TRUE(limit.ok());
      try {
        Format(f);
      } catch (const Error& e) {
        message = e.what();
      }
    }
    EXPECT_EQ(message, "write " + f + ": file too large") << "hard link: " << hard_link;
    EXPECT_EQ(ReadAll(f), kSpaced);
    std::vector<std::string> want = {"a.vexl"};
    if (hard_link) want.push_back("b.vexl");
    EXPECT_EQ(ListDir(dir_), want) << "a temporary file was left behind";
    ::unlink(path("b.vexl").c_str());
  }
}

// A run killed at the write of the new text into a hard-linked file: the
// file size limit kills the process (SIGXFSZ) once the backup is whole
// and the new text, longer than the old, is part written.
TEST_F(FormatFileTest, KilledInPlaceRewriteLeavesABackupThatIsNamed) {
  const std::string old_text = "package demo\ntype A struct{a int32;bb text}\n";
  const std::string new_text = "package demo\n\ntype A struct {\n\ta  int32\n\tbb text\n}\n";
  ASSERT_GT(new_text.size(), old_text.size() + 4);
  std::string f = path("a.vexl");
  WriteAll(f, old_text);
  ASSERT_EQ(::link(f.c_str(), path("b.vexl").c_str()), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    struct rlimit lim = {old_text.size() + 4, old_text.size() + 4};
    ::setrlimit(RLIMIT_FSIZE, &lim);
    try {
      Format(f);
    } catch (...) {
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
  // The file is torn; the backup beside it holds the whole old text.
  EXPECT_EQ(ReadAll(f), new_text.substr(0, old_text.size() + 4));
  EXPECT_EQ(ReadAll(f + ".vexl-backup"), old_text);
  EXPECT_EQ(ListDir(dir_), (std::vector<std::string>{"a.vexl", "a.vexl.vexl-backup", "b.vexl"}));
  const std::string refusal =
      "read " + f + ": a rewrite was cut off; the original text is in " + f + ".vexl-backup";
  for (int pass = 0; pass < 2; pass++) {
    try {
      Format(f);
      ADD_FAILURE() << "a torn file was formatted";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), refusal);
    }
  }
  // Through a symbolic link the message names the backup where it is.
  ASSERT_EQ(::symlink("a.vexl", path("l.vexl").c_str()), 0);
  try {
    Format(path("l.vexl"));
    ADD_FAILURE() << "a torn file was formatted";
  } catch (const Error& e) {
    char real[PATH_MAX];
    ASSERT_NE(::realpath(f.c_str(), real), nullptr);
    EXPECT_EQ(std::string(e.what()), "read " + path("l.vexl") +
                                         ": a rewrite was cut off; the original text is in " +
                                         real + ".vexl-backup");
  }
  // Once the user has put the text back and removed the backup, all is as before.
  WriteAll(f, ReadAll(f + ".vexl-backup"));
  ASSERT_EQ(::unlink((f + ".vexl-backup").c_str()), 0);
  EXPECT_TRUE(Format(f));
  EXPECT_EQ(ReadAll(path("b.vexl")), new_text);
}

TEST_F(FormatFileTest, ReadOnlyFileIsRefusedAndKept) {
  std::string f = path("a.vexl");
  WriteAll(f, kSpaced);
  ASSERT_EQ(::chmod(f.c_str(), 0444), 0);
  try {
    Format(f);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "open " + f + ": permission denied");
  }
  EXPECT_EQ(ReadAll(f), kSpaced);
  EXPECT_EQ(ListDir(dir_), std::vector<std::string>{"a.vexl"});
}

TEST_F(FormatFileTest, CanonicalReadOnlyFileIsNoError) {
  std::string f = path("a.vexl");
  WriteAll(f, kCanonical);
  ASSERT_EQ(::chmod(f.c_str(), 0444), 0);
  EXPECT_FALSE(Format(f));
}

TEST_F(FormatFileTest, NonRegularFileIsNeverOpenedNorReplaced) {
  std::string fifo = path("pipe.vexl");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  // No writer ever comes: an open of the FIFO would wait for ever.
  try {
    Format(fifo);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "read " + fifo + ": not a regular file");
  }
  struct stat st;
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(ListDir(dir_), std::vector<std::string>{"pipe.vexl"});
}

TEST_F(FormatFileTest, ReadOnlyFolderIsRefusedAndFileKept) {
  ASSERT_EQ(::mkdir(path("ro").c_str(), 0755), 0);
  std::string f = path("ro/a.vexl");
  WriteAll(f, kSpaced);
  ASSERT_EQ(::chmod(path("ro").c_str(), 0555), 0);
  try {
    Format(f);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "write " + f + ": permission denied");
  }
  EXPECT_EQ(ReadAll(f), kSpaced);
  EXPECT_EQ(ListDir(path("ro")), std::vector<std::string>{"a.vexl"});
}

TEST_F(FormatFileTest, SyntaxErrorIsReportedAndFileKept) {
  std::string f = path("bad.vexl");
  std::string text = "package demo\ntype A struct {\n";
  WriteAll(f, text);
  try {
    Format(f);
    FAIL() << "no error";
  } catch (const Error& e) {
    std::string want = "vexlin: format \"" + f + "\": " + f + ":";
    EXPECT_EQ(std::string(e.what()).rfind(want, 0), 0u) << e.what();
  }
  EXPECT_EQ(ReadAll(f), text);
}

TEST_F(FormatFileTest, LayoutThatWouldNotParseLeavesFileIntact) {
  std::string f = path("s.vexl");
  WriteAll(f, kBrokenByLayout);
  try {
    Format(f);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("vexlin: format \"" + f + "\": " + f + ":4:6: ", 0), 0u)
        << e.what();
  }
  EXPECT_EQ(ReadAll(f), kBrokenByLayout);
  EXPECT_EQ(ListDir(dir_), std::vector<std::string>{"s.vexl"});
}

TEST_F(FormatFileTest, MissingFileGivesTheSystemsError) {
  std::string f = path("none.vexl");
  try {
    Format(f);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "open " + f + ": no such file or directory");
  }
}

TEST_F(FormatFileTest, PathWithQuoteIsQuotedInSyntaxMessage) {
  std::string f = path("a\"b.vexl");
  WriteAll(f, "package\n");
  try {
    Format(f);
    FAIL() << "no error";
  } catch (const Error& e) {
    std::string want = "vexlin: format \"" + dir_ + "/a\\\"b.vexl\": ";
    EXPECT_EQ(std::string(e.what()).rfind(want, 0), 0u) << e.what();
  }
}

}  // namespace
}  // namespace vexlin
