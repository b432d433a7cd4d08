// The command as a user meets it: standard error and the exit status,
// byte for byte.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "run.h"

namespace {

using vexltest::Result;
using vexltest::TempDir;
using vexltest::WriteText;

// The terminal sequences for bold, underline and reset. The hex escape ends at the bracket, since
// that is no hex digit. usage() removes these three and no others, so a new code in styledUsage
// must join its list too.
const std::string B = "\x1b[1m";
const std::string U = "\x1b[4m";
const std::string R = "\x1b[0m";

// The usage text as a terminal gets it, written out line by line.
std::string styledUsage(const std::string& cmd) {
  std::string t;
  // Bold opened before a heading runs on over the line break: here it also covers the command name
  // on the next line, until R. Where the text after a heading is plain, R comes first on that line
  // or closes the heading. The place of an R therefore matters to the byte comparison.
  t += B + "NAME\n";
  t += "\t" + cmd + R + " \xE2\x80\x94 compile Vexlin schemas\n";
  t += "\n";
  t += B + "SYNOPSIS\n";
  t += "\t" + cmd + R + " [ " + U + "options" + R + " ] " + U + "language" + R + " [ " + U +
       "file" + R + " " + U + "..." + R + " ]\n";
  // The line above ended with R, so the second form has to turn bold on again for the command
  // name.
  t += "\t" + B + cmd + R + " -version\n";
  t += "\n";
  t += B + "DESCRIPTION\n";
  t += "\t" + R + "Generates source code for a " + U + "language" + R + ". The options are: " + B +
       "C" + R + ", " + B + "Go" + R + ",\n";
  t += "\t" + B + "Java" + R + " and " + B + "JavaScript" + R + ".\n";
  t += "\t" + B + "C++" + R + " is chosen with cpp or c++.\n";
  t += "\tThe " + U + "file" + R + " operands specify the input. Directories are scanned for\n";
  t += "\tfiles with the vexl extension. If " + U + "file" + R + " is absent, " + cmd +
       " includes\n";
  t += "\tthe working directory.\n";
  t += "\tA package can have multiple schema files.\n";
  t += "\n";
  t += B + "OPTIONS\n";
  t += R + "  -b directory\n";
  t += "    \tUse a specific destination base directory. (default \".\")\n";
  t += "  -f\tNormalizes schemas on the fly.\n";
  t += "  -l expression\n";
  t += "    \tSets the default upper limit for the number of elements in a\n";
  t += "    \tlist. The expression is applied to the target language under\n";
  t += "    \tthe name VexlinListMax. (default \"64 * 1024\")\n";
  t += "  -p prefix\n";
  t += "    \tAdds a package prefix. Use slash as a separator when nesting.\n";
  t += "  -s expression\n";
  t += "    \tSets the default upper limit for serial byte sizes. The\n";
  t += "    \texpression is applied to the target language under the name\n";
  t += "    \tVexlinSizeMax. (default \"16 * 1024 * 1024\")\n";
  t += "  -v\tEnables verbose reporting to the standard error.\n";
  t += "  -x class\n";
  t += "    \tMakes all generated classes extend a super class. Use slash as\n";
  t += "    \ta package separator. Java only.\n";
  t += "\n";
  t += B + "EXIT STATUS" + R + "\n";
  t += "\tThe command exits 0 on succes, 1 on compilation failure and 2\n";
  t += "\twhen invoked without arguments.\n";
  t += "\n";
  t += B + "EXAMPLES" + R + "\n";
  t += "\tCompile ./io.vexl with compact limits as C:\n";
  t += "\n";
  t += "\t\t" + cmd + " -b src -s 2048 -l 96 C io.vexl\n";
  t += "\n";
  t += "\tCompile ./api/*.vexl in package com.example.api as Java:\n";
  t += "\n";
  t += "\t\t" + cmd + " -p com/example/api -x com/example/api/Parent Java api\n";
  t += "\n";
  t += B + "BUGS" + R + "\n";
  t += "\tReport bugs at https://github.com/vexl/vexl/issues\n";
  t += "\n";
  t += "\tText validation is not part of the marshalling and unmarshalling\n";
  t += "\tprocess. C and Go just pass any malformed UTF-8 characters. Java\n";
  t += "\tand JavaScript replace unmappable content with the '?' character\n";
  t += "\t(ASCII 63).\n";
  t += "\n";
  t += B + "SEE ALSO\n";
  t += "\t" + R + "protoc(1)\n";
  return t;
}

// The usage text as a pipe or a file gets it: the same text without the three escape codes.
std::string usage(const std::string& cmd) {
  std::string t = styledUsage(cmd);
  for (const std::string& code : {B, U, R}) {
    // The search goes on at i and not behind it, because the erase has moved the following text
    // there. A code directly after the erased one is found as well.
    for (size_t i = t.find(code); i != std::string::npos; i = t.find(code, i)) t.erase(i, code.size());
  }
  return t;
}

// One run of the command. args leaves out the program name, and name labels a failure. err is
// compared whole, so a case has to give the complete text in the order it is printed.
struct Case {
  std::string name;
  std::vector<std::string> args;
  int status;
  std::string err;
};

// Runs the cases in order in one shared directory, so files that a case writes are there for the
// next. The checks do not abort: a mismatch is reported under the name of its case and the others
// still run.
void runCases(const std::vector<Case>& cases, const std::string& cwd) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = vexltest::Run(c.args, cwd);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "") << "nothing goes to standard output";
  }
}

// Valid options alone are no request: without a language operand the run ends in the usage text. A
// help flag yields the same text and status, with one dash or two, with a value attached, and
// ahead of a language that would otherwise be accepted.
TEST(Usage, PrintedWithExitTwo) {
  const std::string dir = TempDir();
  const std::string u = usage("vexl");
  runCases(
      {
          {"no operand", {}, 2, u},
          {"verbose only", {"-v"}, 2, u},
          {"options only", {"-b", "out", "-p", "x", "-f"}, 2, u},
          {"-h", {"-h"}, 2, u},
          {"-help", {"-help"}, 2, u},
          {"--help", {"--help"}, 2, u},
          {"--h", {"--h"}, 2, u},
          {"help with a value", {"-help=1"}, 2, u},
          {"help before the language", {"-v", "-h", "go"}, 2, u},
      },
      dir);
}

// Calls Run directly because runCases demands an empty standard output.
TEST(Usage, VersionOnStandardOutput) {
  const std::string dir = TempDir();
  for (const std::string flag : {"-version", "--version"}) {
    const Result r = vexltest::Run({flag}, dir);
    // The compiler joins VEXL_VERSION to its neighbours, so the build must define it as a string
    // literal, quotes included.
    EXPECT_EQ(r.out, "vexl " VEXL_VERSION "\n") << flag;
    EXPECT_EQ(r.err, "") << flag;
    EXPECT_EQ(r.status, 0) << flag;
  }
  // Only as the first argument: elsewhere it is an option like any other.
  const Result late = vexltest::Run({"-v", "-version"}, dir);
  EXPECT_EQ(late.err, "flag provided but not defined: -version\n" + usage("vexl"));
  EXPECT_EQ(late.status, 2);
}

// The same empty command line is run with a terminal and without one. The styling may differ, the
// status may not.
TEST(Usage, EscapeCodesOnlyOnATerminal) {
  const std::string dir = TempDir();
  const Result tty = vexltest::RunOnTerminal({}, dir);
  EXPECT_EQ(tty.err, styledUsage("vexl"));
  EXPECT_EQ(tty.status, 2);
  const Result piped = vexltest::Run({}, dir);
  EXPECT_EQ(piped.err, usage("vexl"));
  // Not implied by the comparison above: usage() strips three known codes, so another escape
  // sequence added to both the program and styledUsage would pass there and fail here.
  EXPECT_EQ(piped.err.find('\x1b'), std::string::npos);
  EXPECT_EQ(piped.status, 2);
}

// The third argument of Run replaces the program name. It must show up unshortened, folder and
// suffix included, in the six places where styledUsage inserts cmd.
TEST(Usage, ProgramNameAsInvoked) {
  const std::string dir = TempDir();
  const Result r = vexltest::Run({}, dir, "./bin/vexl-1.0");
  EXPECT_EQ(r.err, usage("./bin/vexl-1.0"));
  EXPECT_EQ(r.status, 2);
}

// A raw escape sequence in the name would act on the terminal, so the name is expected in quotes
// with the byte spelled out. The quotes are part of what is passed to usage(), so they appear at
// each mention, the examples included.
TEST(Usage, ProgramNameWithControlCharactersIsQuoted) {
  const std::string dir = TempDir();
  const Result r = vexltest::Run({}, dir, "vexl\x1b[2J");
  EXPECT_EQ(r.err, usage("\"vexl\\x1b[2J\""));
  EXPECT_EQ(r.status, 2);
}

// A complaint about an option is one line followed by the usage text, with status 2. An undefined
// option is reported with a single dash and without its value: --zip=1 gives -zip. An argument
// with bad syntax is echoed whole instead, so ---b keeps its three dashes. Control characters
// cause quoting. The one case with status 1 shows that option parsing has ended once the language
// is read.
TEST(Options, Complaints) {
  const std::string dir = TempDir();
  const std::string u = usage("vexl");
  runCases(
      {
          {"undefined", {"-z", "go"}, 2, "flag provided but not defined: -z\n" + u},
          {"undefined with value", {"--zip=1", "go"}, 2,
           "flag provided but not defined: -zip\n" + u},
          {"undefined with a line feed", {"-a\nb", "go"}, 2,
           "flag provided but not defined: -\"a\\nb\"\n" + u},
          {"needs an argument", {"-b"}, 2, "flag needs an argument: -b\n" + u},
          {"a double dash after the language is a file", {"go", "--", "x"}, 1,
           "stat --: no such file or directory\n"},
          {"needs an argument at the end", {"-v", "--x"}, 2, "flag needs an argument: -x\n" + u},
          {"three dashes", {"---b", "x", "go"}, 2, "bad flag syntax: ---b\n" + u},
          {"equals first", {"-=x", "go"}, 2, "bad flag syntax: -=x\n" + u},
          {"two dashes and equals", {"--=", "go"}, 2, "bad flag syntax: --=\n" + u},
          {"bad syntax with a line feed", {"---\n", "go"}, 2, "bad flag syntax: \"---\\n\"\n" + u},
          {"bad boolean", {"-v=maybe", "go"}, 2,
           "invalid boolean value \"maybe\" for -v: parse error\n" + u},
          {"empty boolean", {"--f=", "go"}, 2,
           "invalid boolean value \"\" for -f: parse error\n" + u},
          {"boolean with a control character", {"-v=\x07", "go"}, 2,
           "invalid boolean value \"\\a\" for -v: parse error\n" + u},
      },
      dir);
}

// Covers how values attach to options. An option with a value takes the next argument whatever it
// looks like, so -x -v go uses -v as the class and leaves verbose off. A switch takes a value
// after an equals sign only, which makes true the language in -v true nope. When an option is
// repeated the last one counts: -v -v=false prints no set-up line, and -x a -x= drops the class.
TEST(Options, Forms) {
  const std::string dir = TempDir();
  // Go refuses a super class before it looks at files, so this line proves that -x received a
  // value, and the cases need no schema. Several of the other cases use a missing file to end the
  // run with a known message.
  const std::string refusal = "vexl: super class not supported with Go\n";
  runCases(
      {
          {"next argument", {"-x", "a/B", "go"}, 1, refusal},
          {"equals", {"-x=a/B", "go"}, 1, refusal},
          {"two dashes", {"--x", "a/B", "go"}, 1, refusal},
          {"two dashes and equals", {"--x=a/B", "go"}, 1, refusal},
          {"value that looks like an option", {"-x", "-v", "go"}, 1, refusal},
          {"empty value clears", {"-x", "a", "-x=", "-v", "go", "nope.vexl"}, 1,
           "Set up for Go\nstat nope.vexl: no such file or directory\n"},
          {"switch on", {"-v=true", "go", "nope"}, 1,
           "Set up for Go\nstat nope: no such file or directory\n"},
          {"switch on by 1", {"--v=1", "go", "nope"}, 1,
           "Set up for Go\nstat nope: no such file or directory\n"},
          {"switch off", {"-v", "-v=false", "go", "nope"}, 1,
           "stat nope: no such file or directory\n"},
          {"switch off by F", {"-v", "-v=F", "go", "nope"}, 1,
           "stat nope: no such file or directory\n"},
          {"a switch takes no next argument", {"-v", "true", "nope"}, 1,
           "vexl: unsupported language \"true\"\n"},
          {"double dash ends the options", {"--", "-v"}, 1,
           "vexl: unsupported language \"-v\"\n"},
          {"a lone dash is an operand", {"-", "go"}, 1, "vexl: unsupported language \"-\"\n"},
          {"options stop at the language", {"go", "-v"}, 1,
           "stat -v: no such file or directory\n"},
      },
      dir);
}

// A spelling is checked by the name in the set-up line: js and JavaScript both give ECMAScript. A
// missing file then ends the run before code is generated. The expected order is the set-up line,
// the super class check, then the files.
TEST(Language, Table) {
  const std::string dir = TempDir();
  const std::string none = "stat nope.vexl: no such file or directory\n";
  std::vector<Case> cases;
  for (const char* op : {"c", "C"}) {
    cases.push_back({op, {"-v", op, "nope.vexl"}, 1, "Set up for C\n" + none});
    cases.push_back({op, {"-v", "-x", "p/Q", op}, 1,
                     "Set up for C\nvexl: super class not supported with C\n"});
  }
  for (const char* op : {"go", "Go", "GO"}) {
    cases.push_back({op, {"-v", op, "nope.vexl"}, 1, "Set up for Go\n" + none});
    cases.push_back({op, {"-v", "-x", "p/Q", op}, 1,
                     "Set up for Go\nvexl: super class not supported with Go\n"});
  }
  for (const char* op : {"java", "Java", "JAVA"}) {
    cases.push_back({op, {"-v", op, "nope.vexl"}, 1, "Set up for Java\n" + none});
    // Java takes a super class.
    cases.push_back({op, {"-v", "-x", "p/Q", op, "nope.vexl"}, 1, "Set up for Java\n" + none});
  }
  for (const char* op : {"js", "JS", "ecmascript", "ECMAScript", "javascript", "JavaScript"}) {
    cases.push_back({op, {"-v", op, "nope.vexl"}, 1, "Set up for ECMAScript\n" + none});
    cases.push_back({op, {"-v", "-x", "p/Q", op}, 1,
                     "Set up for ECMAScript\nvexl: super class not supported with ECMAScript\n"});
  }
  // Without -v the set-up line is not shown.
  cases.push_back({"quiet", {"-x", "p/Q", "c"}, 1, "vexl: super class not supported with C\n"});
  // From here on the language is unknown. That is found before the set-up line is printed, so the
  // case with -v expects the error alone.
  cases.push_back({"Fortran", {"Fortran"}, 1, "vexl: unsupported language \"Fortran\"\n"});
  // An empty string still counts as an operand, so the result is an error with status 1 and not
  // the usage text.
  cases.push_back({"empty", {""}, 1, "vexl: unsupported language \"\"\n"});
  cases.push_back({"as typed", {"-v", "FORTRAN", "x"}, 1,
                   "vexl: unsupported language \"FORTRAN\"\n"});
  // The name is quoted with escapes: a quote gets a backslash, a line feed becomes \n, and an
  // escape byte or a byte that is not valid UTF-8 is given in hex. The message thus stays on one
  // printable line.
  cases.push_back({"quoted", {"ja\"va\n"}, 1, "vexl: unsupported language \"ja\\\"va\\n\"\n"});
  cases.push_back({"escape sequence", {"\x1b[31mgo"}, 1,
                   "vexl: unsupported language \"\\x1b[31mgo\"\n"});
  cases.push_back({"not UTF-8", {"go\xff"}, 1, "vexl: unsupported language \"go\\xff\"\n"});
  cases.push_back({"prefix of a name", {"jav"}, 1, "vexl: unsupported language \"jav\"\n"});
  // The language is judged before the super class, so the class given here is not mentioned.
  cases.push_back({"unsupported before the super class", {"-x", "a", "cobol"}, 1,
                   "vexl: unsupported language \"cobol\"\n"});
  runCases(cases, dir);
}

// The first operand that fails ends the run with the system's reason. a.vexl exists so that a good
// operand can come first, and so that a.vexl/x meets a file where a folder is needed. The path is
// shown as typed, not cleaned: .//x/../io.vexl stays as it is. Names with control characters are
// quoted, the others stand bare, even the empty one.
TEST(Files, StatFailures) {
  const std::string dir = TempDir();
  WriteText(dir + "/a.vexl", "package demo\n");
  runCases(
      {
          {"missing", {"go", "io.vexl"}, 1, "stat io.vexl: no such file or directory\n"},
          {"missing after a good one", {"go", "a.vexl", "b/io.vexl"}, 1,
           "stat b/io.vexl: no such file or directory\n"},
          {"under a file", {"go", "a.vexl/x"}, 1, "stat a.vexl/x: not a directory\n"},
          {"empty operand", {"go", ""}, 1, "stat : no such file or directory\n"},
          {"path as typed", {"go", ".//x/../io.vexl"}, 1,
           "stat .//x/../io.vexl: no such file or directory\n"},
          {"line feed in the name", {"go", "a\nb.vexl"}, 1,
           "stat \"a\\nb.vexl\": no such file or directory\n"},
          {"escape in the name", {"go", "\x1b]0;x\x07.vexl"}, 1,
           "stat \"\\x1b]0;x\\a.vexl\": no such file or directory\n"},
      },
      dir);
}

TEST(Files, BadPatternInADirectoryName) {
  const std::string dir = TempDir();
  // The folder must exist, so that the stat succeeds and the run gets as far as using the name in
  // a pattern, where the unclosed bracket is a syntax error.
  ASSERT_EQ(::mkdir((dir + "/a[b").c_str(), 0777), 0);
  runCases({{"bracket", {"go", "a[b"}, 1, "syntax error in pattern\n"}}, dir);
}

// Finding no schema file is an error with status 1, whether the folder is empty, holds other files
// or is the working directory. With -v the list line is still printed, and its empty list leaves a
// blank before the line feed.
TEST(Files, EmptyDirectory) {
  const std::string dir = TempDir();
  ASSERT_EQ(::mkdir((dir + "/empty").c_str(), 0777), 0);
  WriteText(dir + "/other/readme.txt", "not a schema\n");
  runCases(
      {
          {"empty", {"go", "empty"}, 1, "vexl: no struct definitons found\n"},
          {"verbose", {"-v", "c", "empty"}, 1,
           "Set up for C\nFound schema files \nvexl: no struct definitons found\n"},
          {"no schema among others", {"java", "other"}, 1, "vexl: no struct definitons found\n"},
          {"working directory holds none", {"-v", "js"}, 1,
           "Set up for ECMAScript\nFound schema files \nvexl: no struct definitons found\n"},
      },
      dir);
}

// A schema that every file of a test declares, so that the reader stops
// with a message that names the first two files in reading order.
const char* const kStructS = "package demo\n\ntype S struct {\n\tx int32\n}\n";

// A scan lists its matches in byte order: the dot of .h.vexl (46) sorts before A (65) and a (97).
// A file named as an operand goes ahead of scanned ones even when it is given after the folder, so
// d/a.vexl leads and its second sighting in the scan is the duplicate. Folders keep operand order,
// so e/c.vexl precedes the files of d.
TEST(Files, DirectoryExpansionOrder) {
  const std::string dir = TempDir();
  WriteText(dir + "/d/b.vexl", kStructS);
  WriteText(dir + "/d/a.vexl", kStructS);
  WriteText(dir + "/d/A.vexl", kStructS);
  WriteText(dir + "/d/.h.vexl", kStructS);
  // Neither this file nor x.vexl.bak may turn up in the list: the extension has to end the name.
  WriteText(dir + "/d/notes.txt", "x");
  WriteText(dir + "/d/x.vexl.bak", "x");
  // A folder whose own name ends in .vexl is scanned in turn, so z.vexl is found. The plain folder
  // sub on the next line is not entered.
  WriteText(dir + "/d/sub.vexl/z.vexl", kStructS);
  WriteText(dir + "/d/sub/y.vexl", kStructS);
  WriteText(dir + "/e/c.vexl", kStructS);
  // This folder is scanned alone, so there is no second S to clash with. The unknown datatype
  // stops the run after the list instead.
  WriteText(dir + "/f/c.vexl", "package demo\n\ntype S struct {\n\tx Missing\n}\n");
  runCases(
      {
          {"named file first, then the directory",
           {"-v", "go", "d", "d/a.vexl"},
           1,
           "Set up for Go\n"
           "Duplicate inclusion of d/a.vexl ignored\n"
           "Found schema files d/a.vexl, d/.h.vexl, d/A.vexl, d/b.vexl, d/sub.vexl/z.vexl\n"
           "vexlin: duplicate struct definition \"demo.S\" in file a.vexl and .h.vexl\n"},
          {"directories in operand order",
           {"-v", "go", "e", "./d/"},
           1,
           "Set up for Go\n"
           "Found schema files e/c.vexl, d/.h.vexl, d/A.vexl, d/a.vexl, d/b.vexl, "
           "d/sub.vexl/z.vexl\n"
           "vexlin: duplicate struct definition \"demo.S\" in file c.vexl and .h.vexl\n"},
          {"a directory twice",
           {"-v", "go", "f", "f/"},
           1,
           "Set up for Go\n"
           "Duplicate inclusion of f/c.vexl ignored\n"
           "Found schema files f/c.vexl\n"
           "vexlin: unknown datatype \"Missing\" for field demo.S.x\n"},
      },
      dir);
}

// Paths are cleaned before they are compared and listed: sub/../sub//b.vexl and sub/./b.vexl both
// become sub/b.vexl, so the second is a duplicate. The first mention fixes the place in the list.
// Without -v neither the duplicate nor the list is reported.
TEST(Files, DuplicatesAndCleaning) {
  const std::string dir = TempDir();
  WriteText(dir + "/a.vexl",
            "package demo\n\ntype A struct {\n\tx Missing\n}\n");
  // Lies one folder down, so the last case shows that a scan of the working directory stays at the
  // top level: it lists a.vexl alone.
  WriteText(dir + "/sub/b.vexl", "package demo\n");
  const std::string unknown = "vexlin: unknown datatype \"Missing\" for field demo.A.x\n";
  runCases(
      {
          {"same file twice", {"-v", "go", "a.vexl", "./a.vexl"}, 1,
           "Set up for Go\nDuplicate inclusion of a.vexl ignored\nFound schema files a.vexl\n" +
               unknown},
          {"quiet duplicates", {"go", "a.vexl", "a.vexl"}, 1, unknown},
          {"cleaned paths",
           {"-v", "c", "sub/../sub//b.vexl", ".//a.vexl", "sub/./b.vexl"},
           1,
           "Set up for C\nDuplicate inclusion of sub/b.vexl ignored\n"
           "Found schema files sub/b.vexl, a.vexl\n" +
               unknown},
          {"working directory by default", {"-v", "java"}, 1,
           "Set up for Java\nFound schema files a.vexl\n" + unknown},
      },
      dir);
}

// A raw line feed in a name would split a message in two, so both verbose lines give the name in
// quotes with \n. The two operands differ by ./ and still count as one file.
TEST(Files, ControlCharactersInFileNames) {
  const std::string dir = TempDir();
  WriteText(dir + "/a\nb.vexl", "package demo\n\ntype A struct {\n\tx Missing\n}\n");
  runCases(
      {
          {"found and duplicate lines stay one line each",
           {"-v", "go", "a\nb.vexl", "./a\nb.vexl"},
           1,
           "Set up for Go\n"
           "Duplicate inclusion of \"a\\nb.vexl\" ignored\n"
           "Found schema files \"a\\nb.vexl\"\n"
           "vexlin: unknown datatype \"Missing\" for field demo.A.x\n"},
      },
      dir);
}

// A FIFO blocks an open until a writer comes; the command must refuse it
// at once, whether it is named or found in a folder, with or without -f.
TEST(Files, FifoIsRefusedWithoutBlocking) {
  const std::string dir = TempDir();
  WriteText(dir + "/d/a.vexl", kStructS);
  // The test opens no writer, so a command that waited on this FIFO would hang instead of failing.
  // The regular d/a.vexl beside it is valid, which leaves d/b.vexl as the file to be named in the
  // message.
  ASSERT_EQ(::mkfifo((dir + "/d/b.vexl").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((dir + "/x.vexl").c_str(), 0644), 0);
  runCases(
      {
          {"named", {"go", "x.vexl"}, 1, "read x.vexl: not a regular file\n"},
          {"named with -f", {"-f", "go", "x.vexl"}, 1, "read x.vexl: not a regular file\n"},
          {"in a folder", {"c", "d"}, 1, "read d/b.vexl: not a regular file\n"},
          {"in a folder with -f", {"-f", "c", "d"}, 1, "read d/b.vexl: not a regular file\n"},
          {"device", {"c", "/dev/null"}, 1, "read /dev/null: not a regular file\n"},
      },
      dir);
}

// -f: the files are rewritten only once all of them have been read.
TEST(Format, OnlyAfterTheReaderAccepts) {
  const std::string dir = TempDir();
  // The text is untidy but parses; its fault is a datatype that does not exist. A rewrite ahead of
  // that check would show in the comparison at the end.
  const std::string messy = "package demo\ntype S struct{\n  x   Missing\n}\n";
  WriteText(dir + "/m.vexl", messy);
  runCases({{"reader fails", {"-f", "go", "m.vexl"}, 1,
             "vexlin: unknown datatype \"Missing\" for field demo.S.x\n"}},
           dir);
  EXPECT_EQ(vexltest::ReadText(dir + "/m.vexl"), messy);
}

TEST(Format, ChangedFilesAreNamed) {
  const std::string dir = TempDir();
  // Already in the normal form, so it must be neither changed nor mentioned. It is also the first
  // operand below, so a line about it would upset the comparison with first.
  const std::string tidy = "package demo\n\ntype S struct {\n\tx int32\n}\n";
  WriteText(dir + "/tidy.vexl", tidy);
  WriteText(dir + "/messy.vexl", "package demo\ntype T struct{\n  y   int32\n  zz text\n}\n");
  const Result r = vexltest::Run({"-f", "-b", "out", "go", "tidy.vexl", "messy.vexl"}, dir);
  // What the generator says after it belongs to the generator.
  const std::string first = "vexl: formatted messy.vexl\n";
  EXPECT_EQ(r.err.substr(0, first.size()), first) << r.err;
  EXPECT_EQ(r.err.find("tidy.vexl"), std::string::npos) << r.err;
  EXPECT_EQ(vexltest::ReadText(dir + "/tidy.vexl"), tidy);
  // The normal form has a blank line before the type, a blank before the brace, tabs for
  // indentation and the types in one column: y gets two blanks to match zz.
  EXPECT_EQ(vexltest::ReadText(dir + "/messy.vexl"),
            "package demo\n\ntype T struct {\n\ty  int32\n\tzz text\n}\n");
}

// True for a folder as well as a file. Any failure of stat counts as absent, not just a missing
// path.
bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

TEST(Format, TemporaryFilesOfAKilledRunAreRemoved) {
  // A run killed between naming its temporary file and the rename leaves
  // it beside the schema; the next run with -f removes it, whether the
  // schema still needs formatting or not, and nothing else.
  const std::string dir = TempDir();
  // Untidy on purpose: the first run rewrites a.vexl, so the second run meets it in normal form
  // and both halves of the rule are covered.
  const std::string messy = "package demo\ntype T struct{\n  y   int32\n}\n";
  for (const std::string name : {"a.vexl", "b.vexl"}) {
    WriteText(dir + "/" + name, messy);
    // A leftover is named by a dot, the schema's name, .vexl- and six characters, as in
    // .a.vexl.vexl-Ab3xY9. The one for b.vexl must stay, because the runs below do not name that
    // schema.
    WriteText(dir + "/." + name + ".vexl-Ab3xY9", "package demo\n");
  }
  // Two near misses: seven characters after the dash here, five on the next line. Neither fits the
  // pattern, so both must survive.
  WriteText(dir + "/.a.vexl.vexl-notours", "x");
  WriteText(dir + "/.a.vexl.vexl-Ab3xY", "x");
  ASSERT_EQ(vexltest::Run({"-f", "-b", "out", "go", "a.vexl"}, dir).status, 0);
  EXPECT_FALSE(exists(dir + "/.a.vexl.vexl-Ab3xY9"));
  EXPECT_TRUE(exists(dir + "/.b.vexl.vexl-Ab3xY9"));
  EXPECT_TRUE(exists(dir + "/.a.vexl.vexl-notours"));
  EXPECT_TRUE(exists(dir + "/.a.vexl.vexl-Ab3xY"));
  // Planted after a.vexl was formatted, so its removal cannot depend on a rewrite.
  WriteText(dir + "/.a.vexl.vexl-Zz0000", "package demo\n");
  ASSERT_EQ(vexltest::Run({"-f", "-b", "out", "go", "a.vexl"}, dir).status, 0);
  EXPECT_FALSE(exists(dir + "/.a.vexl.vexl-Zz0000"));
}

// Valid, with a plain field and a list field, so that runs get through the reader to the
// generator.
const char* const kSmall = "package demo\n\ntype S struct {\n\tx int32\n\tt []text\n}\n";

// A successful run adds nothing to the two verbose lines. The code goes into a folder named for
// the package under the base directory, here out/demo.
TEST(Generate, VerboseRunSaysOnlyWhatItFound) {
  const std::string dir = TempDir();
  WriteText(dir + "/s.vexl", kSmall);
  runCases({{"go", {"-v", "-b", "out", "go", "s.vexl"}, 0,
             "Set up for Go\nFound schema files s.vexl\n"}},
           dir);
  EXPECT_TRUE(exists(dir + "/out/demo/Vexlin.go"));
}

TEST(Generate, PrefixAndLimitsAreStamped) {
  const std::string dir = TempDir();
  WriteText(dir + "/s.vexl", kSmall);
  // The prefix goes between the base directory and the package, and its trailing slash adds no
  // level: out, shop/orders/ and demo give out/shop/orders/demo.
  runCases({{"prefix", {"-p", "shop/orders/", "-s", "2 * 1024", "-l", "77", "-b", "out", "go",
                        "s.vexl"},
             0, ""}},
           dir);
  const std::string out = dir + "/out/shop/orders/demo/Vexlin.go";
  ASSERT_TRUE(exists(out));
  EXPECT_FALSE(exists(dir + "/out/demo"));
  const std::string code = vexltest::ReadText(out);
  // The expression is carried over as text, not worked out to 2048. Neither default limit contains
  // this string, so a match cannot come from them.
  EXPECT_NE(code.find("2 * 1024"), std::string::npos);
  EXPECT_EQ(code.find("16 * 1024 * 1024"), std::string::npos);
  EXPECT_NE(code.find("77"), std::string::npos);

  // The counterpart of the check for the default size: without -s that text does appear in the
  // code, which gives its absence in the first run a meaning. A separate base directory keeps the
  // two outputs apart.
  runCases({{"no prefix", {"-b", "plain", "go", "s.vexl"}, 0, ""}}, dir);
  EXPECT_TRUE(exists(dir + "/plain/demo/Vexlin.go"));
  EXPECT_NE(vexltest::ReadText(dir + "/plain/demo/Vexlin.go").find("16 * 1024 * 1024"),
            std::string::npos);
}

TEST(Generate, JavaTakesASuperClass) {
  const std::string dir = TempDir();
  WriteText(dir + "/s.vexl", kSmall);
  runCases({{"java", {"-x", "a/B", "-b", "out", "java", "s.vexl"}, 0, ""}}, dir);
  // The slash of the option becomes a dot, so a/B turns into a.B, and the struct S gets a file of
  // its own.
  EXPECT_NE(vexltest::ReadText(dir + "/out/demo/S.java").find("extends a.B"), std::string::npos);
}

// A schema file without structs is enough for status 0 and an output file. The complaint about
// missing struct definitions in EmptyDirectory belongs to runs that found no schema file.
TEST(Generate, PackageWithoutStructsReachesTheGenerator) {
  const std::string dir = TempDir();
  WriteText(dir + "/e.vexl", "package demo\n");
  runCases({{"empty package", {"-b", "out", "go", "e.vexl"}, 0, ""}}, dir);
  EXPECT_TRUE(exists(dir + "/out/demo/Vexlin.go"));
}

// What a newcomer runs first: every target takes the examples.
TEST(Generate, Examples) {
  const std::string dir = TempDir();
  // The build supplies VEXL_SOURCE_DIR as a string literal. The verbose case expects this path
  // unchanged in the list, so it must already be in cleaned form. That case also names the schemas
  // found there, so a new example has to be added to its text.
  const std::string examples = std::string(VEXL_SOURCE_DIR) + "/examples";
  runCases(
      {
          {"go", {"-b", "go", "go", examples}, 0, ""},
          {"c", {"-b", "c", "C", examples}, 0, ""},
          {"java", {"-b", "java", "Java", examples}, 0, ""},
          {"js", {"-b", "js", "JavaScript", examples}, 0, ""},
          {"verbose", {"-v", "-b", "v", "go", examples + "/"}, 0,
           "Set up for Go\nFound schema files " + examples + "/school.vexl, " + examples +
               "/shop.vexl\n"},
      },
      dir);
  // Go gets one folder per package, while C and JavaScript put their files straight into the base
  // directory for both packages.
  EXPECT_TRUE(exists(dir + "/go/shop/Vexlin.go"));
  EXPECT_TRUE(exists(dir + "/go/school/Vexlin.go"));
  EXPECT_TRUE(exists(dir + "/c/Vexlin.h"));
  EXPECT_TRUE(exists(dir + "/c/Vexlin.c"));
  EXPECT_TRUE(exists(dir + "/js/Vexlin.js"));
}

TEST(Failures, ReaderAndGenerator) {
  const std::string dir = TempDir();
  WriteText(dir + "/s.vexl", kSmall);
  WriteText(dir + "/bad.vexl", "package demo\n\ntype T struct {\n");
  // Well formed for the parser, so it is refused for its kind of declaration and not for its
  // syntax.
  WriteText(dir + "/f.vexl", "package demo\n\nfunc F() {}\n");
  runCases(
      {
          {"reader", {"c", "f.vexl"}, 1, "vexlin: unsupported declaration type *ast.FuncDecl\n"},
          // The base directory is a file, so the output folder cannot be made.
          {"generator", {"-b", "s.vexl", "go", "s.vexl"}, 1, "mkdir s.vexl: not a directory\n"},
      },
      dir);
  // A syntax error is one line that starts with the position.
  const Result r = vexltest::Run({"go", "s.vexl", "bad.vexl"}, dir);
  EXPECT_EQ(r.status, 1);
  // A backward search from position 0 can match at the start alone, so 0 means that err begins
  // with this text. The column after it is left open.
  EXPECT_EQ(r.err.rfind("bad.vexl:3:", 0), 0u) << r.err;
  // The first line feed must be the last character, which makes it exactly one line. An empty err
  // would satisfy this, with npos on both sides, but not the check above.
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
}

}  // namespace
