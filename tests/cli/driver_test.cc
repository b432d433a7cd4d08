/*
 * Exercises the command's driver layer, mostly through tables of cases run in a loop: flag parsing
 * and its complaints, language lookup, glob matching, file collection, the stamping of options
 * onto packages, and the escaping of paths and messages. Each flag table case builds its own
 * Options and FlagSet, binds them with DefineOptions and only then parses, so no value carries
 * over from the case before. The file tests work in a scratch folder that lives as long as its
 * TempDir object.
 */
#include <gtest/gtest.h>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "driver.h"
#include "cli/flags.h"
#include "vexlin/error.h"

namespace vexlin::cli {
namespace {

TEST(Flags, ValuesAndOperands) {
  struct Case {
    std::vector<std::string> args;
    std::string basedir, prefix;
    bool verbose, format;
    std::vector<std::string> rest;
  };
  // Parsing stops at the first operand, so "-b", "x" after "go" come back as operands and basedir
  // stays ".". A string flag takes the next argument whatever it looks like, hence "--b", "-v"
  // gives "-v", and "-b=a=b" splits at the first "=" only. A boolean takes a value only through
  // "=". One "--" is dropped and ends the flags; a lone "-" is an operand.
  const Case cases[] = {
      {{}, ".", "", false, false, {}},
      {{"go"}, ".", "", false, false, {"go"}},
      {{"-b", "out", "go", "a"}, "out", "", false, false, {"go", "a"}},
      {{"-b=out", "--p=x/y", "go"}, "out", "x/y", false, false, {"go"}},
      {{"--b", "-v", "go"}, "-v", "", false, false, {"go"}},
      {{"-b=a=b", "go"}, "a=b", "", false, false, {"go"}},
      {{"-v", "-f", "go", "-b", "x"}, ".", "", true, true, {"go", "-b", "x"}},
      {{"-v=t", "-f=TRUE", "go"}, ".", "", true, true, {"go"}},
      {{"-v", "-v=0", "go"}, ".", "", false, false, {"go"}},
      {{"--", "-v"}, ".", "", false, false, {"-v"}},
      {{"-v", "--", "--", "x"}, ".", "", true, false, {"--", "x"}},
      {{"-", "-v"}, ".", "", false, false, {"-", "-v"}},
      {{"-b", ""}, "", "", false, false, {}},
  };
  for (const Case& c : cases) {
    Options o;
    FlagSet fs;
    DefineOptions(&fs, &o);
    const ParseResult r = fs.Parse(c.args);
    // ASSERT leaves the test here, since the option values checked below mean nothing after a
    // refused parse.
    ASSERT_EQ(r.outcome, ParseResult::kOk);
    EXPECT_EQ(o.basedir, c.basedir);
    EXPECT_EQ(o.prefix, c.prefix);
    EXPECT_EQ(o.verbose, c.verbose);
    EXPECT_EQ(o.format, c.format);
    EXPECT_EQ(r.args, c.rest);
    // No case sets these three, so they show the defaults; the limits stay expression text and are
    // not evaluated.
    EXPECT_EQ(o.sizeMax, "16 * 1024 * 1024");
    EXPECT_EQ(o.listMax, "64 * 1024");
    EXPECT_EQ(o.superClass, "");
  }
}

TEST(Flags, Complaints) {
  struct Case {
    std::vector<std::string> args;
    ParseResult::Outcome outcome;
    std::string complaint;
  };
  // A complaint about a known or unknown name prints it with one dash, so "--s" is reported as
  // "-s", while a syntax complaint repeats the argument as given. Help wins even with a value
  // attached, and names are case-sensitive: "-H" is not help.
  const Case cases[] = {
      {{"-q"}, ParseResult::kError, "flag provided but not defined: -q"},
      {{"-b"}, ParseResult::kError, "flag needs an argument: -b"},
      {{"--s"}, ParseResult::kError, "flag needs an argument: -s"},
      {{"---"}, ParseResult::kError, "bad flag syntax: ---"},
      {{"-=1"}, ParseResult::kError, "bad flag syntax: -=1"},
      {{"-v=yes"}, ParseResult::kError, "invalid boolean value \"yes\" for -v: parse error"},
      {{"-h"}, ParseResult::kHelp, ""},
      {{"--help=x"}, ParseResult::kHelp, ""},
      {{"-H"}, ParseResult::kError, "flag provided but not defined: -H"},
  };
  for (const Case& c : cases) {
    Options o;
    FlagSet fs;
    DefineOptions(&fs, &o);
    const ParseResult r = fs.Parse(c.args);
    EXPECT_EQ(r.outcome, c.outcome) << c.args[0];
    EXPECT_EQ(r.complaint, c.complaint);
  }
}

TEST(Flags, ValueParseErrorComplaint) {
  // None of the command's own options can refuse a value, so the fifth
  // complaint is shown with an option defined here.
  FlagSet fs;
  // Returns the reason for a refusal, or nullopt to accept. The empty check is needed because
  // find_first_not_of gives npos for an empty string, which would otherwise pass as all digits.
  auto digits = [](const std::string& v) -> std::optional<std::string> {
    if (v.empty() || v.find_first_not_of("0123456789") != std::string::npos) return "parse error";
    return std::nullopt;
  };
  // The backquoted word becomes the placeholder after the flag in Defaults, and the quotes vanish
  // from the description.
  fs.Var(Flag{"n", "a `number`", "0", false, digits});
  ParseResult r = fs.Parse({"-n", "x1"});
  EXPECT_EQ(r.outcome, ParseResult::kError);
  EXPECT_EQ(r.complaint, "invalid value \"x1\" for flag -n: parse error");
  // The same set parses again after a refusal, so an earlier error must not stick.
  r = fs.Parse({"-n=12", "rest"});
  EXPECT_EQ(r.outcome, ParseResult::kOk);
  EXPECT_EQ(r.args, std::vector<std::string>{"rest"});
  // A zero default prints no suffix.
  EXPECT_EQ(fs.Defaults(), "  -n number\n    \ta number\n");
}

TEST(Flags, ParseBool) {
  for (const char* s : {"1", "t", "T", "TRUE", "true", "True"}) EXPECT_EQ(ParseBool(s), true);
  // The result is an optional, and an empty one does not equal false, so a refused spelling fails
  // here too.
  for (const char* s : {"0", "f", "F", "FALSE", "false", "False"}) EXPECT_EQ(ParseBool(s), false);
  for (const char* s : {"", "yes", "tRUE", "2", " true"}) EXPECT_FALSE(ParseBool(s).has_value());
}

TEST(Language, Lookup) {
  struct Case {
    const char* op;
    const char* name;  // nullptr for no target
  };
  const Case cases[] = {
      {"c", "C"},          {"C", "C"},
      {"go", "Go"},        {"gO", "Go"},
      {"java", "Java"},    {"JaVa", "Java"},
      {"js", "ECMAScript"}, {"Js", "ECMAScript"},
      {"ecmascript", "ECMAScript"}, {"JavaScript", "ECMAScript"},
      {"", nullptr},       {"golang", nullptr},
      {"c ", nullptr},     {"ts", nullptr},
      // Lower-casing is Unicode's: U+0130 lowers to a plain "i".
      {"JavaScr\xC4\xB0pt", "ECMAScript"},
  };
  for (const Case& c : cases) {
    const Language* l = FindLanguage(c.op);
    if (!c.name) {
      EXPECT_EQ(l, nullptr) << c.op;
    } else {
      ASSERT_NE(l, nullptr) << c.op;
      EXPECT_EQ(l->name, c.name);
      // Both sides are booleans: Java must have an empty refusal and every other language found
      // here a non-empty one.
      EXPECT_EQ(SuperClassRefusal(*l).empty(), std::string(c.name) == "Java");
    }
  }
}

TEST(Match, Patterns) {
  struct Case {
    const char* pattern;
    const char* name;
    bool want;
  };
  // The pattern must cover the whole name, and neither "*", "?" nor a leading dot gets special
  // help: wildcards stop at "/" but do match hidden names. In "a*b*c" against "abcbc" the second
  // star has to grow to "cb", because taking the first "c" would leave "bc" over. Ranges compare
  // code points, so U+00E9 lies within U+00E0 to U+00FF, and a reversed range such as "[z-a]" is
  // legal but matches nothing.
  const Case cases[] = {
      {"*.vexl", "a.vexl", true},
      {"*.vexl", ".vexl", true},
      {"*.vexl", ".hidden.vexl", true},
      {"*.vexl", "a.vexl.bak", false},
      {"*.vexl", "a.VEXL", false},
      {"*.vexl", "d/a.vexl", false},
      {"*", "", true},
      {"*", "a/b", false},
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "abcbc", true},
      {"a*b*c", "acb", false},
      {"?", "\xC3\xA9", true},  // one rune, two bytes
      {"??", "\xC3\xA9", false},
      {"?", "/", false},
      {"[abc]", "b", true},
      {"[abc]", "d", false},
      {"[^abc]", "d", true},
      {"[^abc]", "a", false},
      {"[a-c]x", "bx", true},
      {"[a-c]x", "dx", false},
      {"[z-a]", "m", false},
      {"[\\]]", "]", true},
      {"[\\-]", "-", true},
      {"[\xC3\xA0-\xC3\xBF]", "\xC3\xA9", true},
      {"\\*", "*", true},
      {"\\*", "a", false},
      {"a\\[b", "a[b", true},
      {"x", "x", true},
      {"x", "xy", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Match(c.pattern, c.name), c.want) << c.pattern << " " << c.name;
  }
}

TEST(Match, MalformedPatterns) {
  for (const char* p : {"[", "a[", "[]", "[]a]", "[a-]", "[^]", "\\", "[\\", "[-a]", "[a-b-c]",
                        "[\xFF]", "*.vexl[", "ok/[x"}) {
    try {
      Match(p, "");
      // Reached only when Match returns without throwing.
      ADD_FAILURE() << p;
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), "syntax error in pattern") << p;
    }
  }
  // The whole pattern is checked even where matching fails early.
  EXPECT_THROW(Match("a[", "b"), Error);
}

// Callback for nftw: zero carries the walk on, anything else ends it. remove deletes files and
// empty folders alike.
int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the trailing X's in place, so path_ holds the real name afterwards.
    if (!::mkdtemp(path_.data())) ADD_FAILURE() << "mkdtemp";
  }
  // FTW_DEPTH visits a folder after its contents, when it is empty and can be removed; FTW_PHYS
  // keeps the walk from following symbolic links out of the folder.
  ~TempDir() {
    ::nftw(path_.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
  }
  // A copy would delete the same folder a second time, possibly while the other object still uses
  // it.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_ = "/tmp/vexl-driver-XXXXXX";
};

// The temporary stream closes at the end of the statement, so the file is complete on return. Its
// folder must exist already.
void touch(const std::string& path) { std::ofstream(path) << "package demo\n"; }

TEST(Glob, SortedMatchesWithTheirFolder) {
  const TempDir tmp;
  const std::string& d = tmp.path();
  for (const char* n : {"b.vexl", "a.vexl", "B.vexl", "c.txt", "\xC3\xA9.vexl", "_.vexl"}) {
    touch(d + "/" + n);
  }
  ::mkdir((d + "/s1").c_str(), 0777);
  ::mkdir((d + "/s2").c_str(), 0777);
  touch(d + "/s1/x.vexl");
  touch(d + "/s2/y.vexl");
  // Names sort by byte value: "B" is 0x42, "_" 0x5F, "a" 0x61, and the accented name starts with
  // 0xC3.
  EXPECT_EQ(Glob(d + "/*.vexl"),
            (std::vector<std::string>{d + "/B.vexl", d + "/_.vexl", d + "/a.vexl",
                                      d + "/b.vexl", d + "/\xC3\xA9.vexl"}));
  EXPECT_EQ(Glob(d + "/s?/*.vexl"),
            (std::vector<std::string>{d + "/s1/x.vexl", d + "/s2/y.vexl"}));
  EXPECT_EQ(Glob(d + "/c.txt"), std::vector<std::string>{d + "/c.txt"});
  EXPECT_EQ(Glob(d + "/none"), std::vector<std::string>{});
  // A missing folder gives no matches rather than an error; only a malformed pattern throws.
  EXPECT_EQ(Glob(d + "/nodir/*.vexl"), std::vector<std::string>{});
  EXPECT_THROW(Glob(d + "/[/*.vexl"), Error);
}

TEST(CollectFiles, OrderAndDuplicates) {
  const TempDir tmp;
  const std::string& d = tmp.path();
  ::mkdir((d + "/x").c_str(), 0777);
  ::mkdir((d + "/x/in.vexl").c_str(), 0777);
  touch(d + "/x/b.vexl");
  touch(d + "/x/a.vexl");
  touch(d + "/x/in.vexl/deep.vexl");
  touch(d + "/top.vexl");
  std::vector<std::string> notices;
  const auto got = CollectFiles({d + "/x/b.vexl", d + "/x", d + "/top.vexl", d + "//top.vexl"},
                                [&](const std::string& l) { notices.push_back(l); });
  // Files named directly come first, in argument order, and folder contents follow. The folder
  // in.vexl is searched, not listed as a file, despite its ending.
  EXPECT_EQ(got, (std::vector<std::string>{d + "/x/b.vexl", d + "/top.vexl", d + "/x/a.vexl",
                                           d + "/x/in.vexl/deep.vexl"}));
  // The notices follow the same order: "//top.vexl" is recognised as a repeat among the named
  // files, and shown with one slash, before the folder x yields b.vexl again.
  EXPECT_EQ(notices,
            (std::vector<std::string>{"Duplicate inclusion of " + d + "/top.vexl ignored",
                                      "Duplicate inclusion of " + d + "/x/b.vexl ignored"}));
  try {
    CollectFiles({d + "/gone"}, [](const std::string&) {});
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "stat " + d + "/gone: no such file or directory");
  }
}

TEST(Stamp, PrefixAndLimits) {
  struct Case {
    const char* prefix;
    const char* name;
    const char* want;
  };
  // The prefix is joined as a cleaned path: doubled and trailing slashes collapse and "shop/../x"
  // becomes "x". Dots inside a name and a leading slash stay.
  const Case cases[] = {
      {"", "demo", "demo"},
      {"shop/orders", "demo", "shop/orders/demo"},
      {"shop/orders/", "demo", "shop/orders/demo"},
      {"shop//orders", "demo", "shop/orders/demo"},
      {"shop/../x", "demo", "x/demo"},
      {"./a", "demo", "a/demo"},
      {"com.example", "demo", "com.example/demo"},
      {"/abs", "demo", "/abs/demo"},
  };
  for (const Case& c : cases) {
    Packages pkgs;
    pkgs.Add(c.name);
    // A second package shows that the limits and superclass reach every package, not just the
    // first.
    pkgs.Add("second");
    Options o;
    o.prefix = c.prefix;
    o.sizeMax = "2048";
    o.listMax = "1 << 10";
    o.superClass = "a/B";
    Stamp(pkgs, o);
    EXPECT_EQ(pkgs[0]->Name, c.want) << c.prefix;
    for (Package* p : pkgs) {
      EXPECT_EQ(p->SizeMax, "2048");
      EXPECT_EQ(p->ListMax, "1 << 10");
      EXPECT_EQ(p->SuperClass, "a/B");
    }
  }
}

TEST(Stamp, DisplayFormsShowTheStampedName) {
  Packages pkgs;
  Package& p = pkgs.Add("demo");
  Struct& s = p.AddStruct();
  s.Name = "Course";
  Field& f = s.AddField();
  f.Name = "title";
  Options o;
  o.prefix = "shop/orders";
  // The field was attached while the package was still "demo", so its display form must be built
  // from the current name, not one saved earlier.
  Stamp(pkgs, o);
  EXPECT_EQ(f.String(), "shop/orders/demo.Course.title");
}

TEST(ShowPath, QuotedOnlyWhenUnprintable) {
  EXPECT_EQ(ShowPath("dir/a b.vexl"), "dir/a b.vexl");
  EXPECT_EQ(ShowPath("d\xC3\xA9j\xC3\xA0.vexl"), "d\xC3\xA9j\xC3\xA0.vexl");
  EXPECT_EQ(ShowPath("a\nb"), "\"a\\nb\"");
  EXPECT_EQ(ShowPath("a\xFF"), "\"a\\xff\"");
  // The literal is split because "b" is a hex digit and would otherwise join the escape before it.
  EXPECT_EQ(ShowPath("a\xE2\x80\xAE" "b"), "\"a\\u202eb\"");  // a bidi override
  EXPECT_EQ(ShowPath("say \"hi\""), "say \"hi\"");
}

TEST(ErrnoText, LowerCaseReasons) {
  // The C library's own texts start with a capital, so they cannot be passed through unchanged.
  EXPECT_EQ(ErrnoText(ENOENT), "no such file or directory");
  EXPECT_EQ(ErrnoText(ENOTDIR), "not a directory");
  EXPECT_EQ(ErrnoText(EACCES), "permission denied");
  EXPECT_EQ(ErrnoText(EISDIR), "is a directory");
}

TEST(OneLine, ControlCharactersEscaped) {
  EXPECT_EQ(OneLine("plain text \xE2\x80\x94 kept"), "plain text \xE2\x80\x94 kept");
  EXPECT_EQ(OneLine("a\nb\rc\td\x1b" "e\x7f"), "a\\nb\\rc\\td\\x1be\\x7f");
  // The explicit length matters: built from "\0" alone, the string would be empty.
  EXPECT_EQ(OneLine(std::string("\0", 1)), "\\x00");
}

TEST(OneLine, InvalidUtf8AndC1ControlsEscaped) {
  EXPECT_EQ(OneLine("found 'a\xff" "b'"), "found 'a\\xffb'");
  // A truncated sequence, an overlong form and a surrogate: each byte alone.
  EXPECT_EQ(OneLine("\xe2\x80" "x"), "\\xe2\\x80x");
  EXPECT_EQ(OneLine("\xc0\xaf"), "\\xc0\\xaf");
  EXPECT_EQ(OneLine("\xed\xa0\x80"), "\\xed\\xa0\\x80");
  // U+009B is valid UTF-8, so it is escaped as one code point rather than as two bytes.
  EXPECT_EQ(OneLine("csi \xc2\x9b" "2J"), "csi \\u009b2J");
  // A genuine U+FFFD must survive, although decoders commonly return that same code point for bad
  // input.
  EXPECT_EQ(OneLine("\xc2\xa0\xef\xbf\xbd\xf0\x9f\x98\x80"), "\xc2\xa0\xef\xbf\xbd\xf0\x9f\x98\x80");
}

}  // namespace
}  // namespace vexlin::cli
