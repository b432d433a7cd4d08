// The shared rules: limit expressions, the rename of reserved words and the
// refusal of a kind without code.
#include "gen/rules.h"

#include <gtest/gtest.h>

#include <string>

#include "vexlin/quote.h"

namespace vexlin::gen {
namespace {

// Turns the outcome of CheckLimitExpr into a string: the message of the error it throws, or ""
// when it accepts the text. One comparison then serves accepted and refused cases alike.
std::string refusal(std::string_view expr, const LimitSyntax& syntax) {
  try {
    CheckLimitExpr(expr, "size limit", syntax);
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

TEST(Limits, Expressions) {
  const LimitSyntax& go = kGoLimits;
  const LimitSyntax& c = kCLimits;
  const LimitSyntax& java = kJavaLimits;
  const LimitSyntax& js = kECMALimits;
  struct Case {
    const char* expr;
    const LimitSyntax& syntax;
    bool ok;
  };
  // The verdict depends on the language as well as the text: "^x" passes for Go and fails for C,
  // and sizeof(int) is taken within a C expression but refused for Go. Names such as x need no
  // definition to pass, because only the form of the expression is judged here.
  const Case cases[] = {
      {"16 * 1024 * 1024", go, true},
      {"1 << 20", go, true},
      {"(96 << 2) / sizeof(int)", c, true},
      {"(size_t)1 << 20", c, true},
      {"(int) 1e6", java, true},
      {"Integer.MAX_VALUE - 8", java, true},
      {"math.MaxInt32", go, true},
      {"-x", go, true},
      {"0x1p-2 + 1e+3 + 1_000", go, true},
      {"a >= b ? a : b", java, true},
      {"x >>> 1", java, true},
      {"", go, false},
      {"1 +", go, false},
      {"(64", c, false},
      {"64)", c, false},
      {"1; X = 2", go, false},
      {"1\n}\nfunc init() {", go, false},
      {"64 // more", c, false},
      {"64 /* more */", c, false},
      {"1; static { System.exit(3); } static int zz = 2", java, false},
      {"require('child_process')", java, false},
      {"f(1)", go, false},
      {"sizeof(int)", go, false},
      {"(size_t)1", go, false},
      {"x = 1", go, false},
      {"x += 1", go, false},
      {"\"16\"", go, false},
      {"a[1]", go, false},
      {"1, 2", go, false},
      {"#define X", c, false},
      {"`x`", go, false},
      // Each language's own operators only: C has no ">>>", Go no "?:" or
      // "~", Java no "&^".
      {"1 >>> 2", c, false},
      {"1 >>> 2", js, true},
      {"a ? 1 : 2", go, false},
      {"~1", go, false},
      {"^x", go, true},
      {"^x", c, false},
      {"1 &^ 2", go, true},
      {"1 &^ 2", java, false},
      // A parenthesised name before a parenthesis is a call unless the name
      // is one of the language's type names.
      {"(system)(0)", c, false},
      {"(exit)(1)", java, false},
      {"(size_t)(16 * 1024)", c, true},
      {"(long)(1 << 20)", java, true},
      {"1 2", go, false},
  };
  for (const Case& k : cases) {
    const std::string got = refusal(k.expr, k.syntax);
    if (k.ok) {
      EXPECT_EQ(got, "") << k.expr;
    } else {
      EXPECT_EQ(got, "vexlin: the size limit " + Quote(k.expr) + " is not one " +
                         std::string(k.syntax.language) + " expression");
    }
  }
}

// Texts of integer literals alone are computed as the target computes
// them; a value that overflows on the way or ends negative is refused.
TEST(Limits, Values) {
  struct Case {
    const char* expr;
    const LimitSyntax& syntax;
    const char* why;  // "" when accepted
  };
  // The type in which each step is computed decides the result. 4 * 1024 * 1024 * 1024 is 2^32,
  // too large for a C int, but with 1024L as the last factor only 4194304 is reached as int and
  // the final product is a long. Go shifts before it subtracts, so 1 << 31 - 1 is 2147483647 and
  // fits. Java reads 0xFFFFFFFF as the int -1, hence "negative" and not "overflows".
  const Case cases[] = {
      {"16 * 1024 * 1024", kGoLimits, ""},
      {"16 * 1024 * 1024", kCLimits, ""},
      {"16 * 1024 * 1024", kJavaLimits, ""},
      {"16 * 1024 * 1024", kECMALimits, ""},
      {"4 * 1024 * 1024 * 1024", kJavaLimits, "overflows the Java type int"},
      {"4 * 1024 * 1024 * 1024", kCLimits, "overflows the C type int"},
      {"4 * 1024 * 1024 * 1024", kGoLimits, "overflows the Go type int of 32-bit platforms"},
      {"4 * 1024 * 1024 * 1024", kECMALimits, ""},
      {"4 * 1024 * 1024 * 1024L", kCLimits, ""},
      {"4L * 1024 * 1024 * 1024", kJavaLimits, "overflows the Java type int"},
      {"(size_t)4 * 1024 * 1024 * 1024", kCLimits, ""},
      {"1 << 31 - 1", kGoLimits, ""},
      {"(1 << 31) - 1", kJavaLimits, "overflows the Java type int"},
      {"0x7FFFFFFF", kJavaLimits, ""},
      {"0x7FFFFFFF + 1", kJavaLimits, "overflows the Java type int"},
      {"0xFFFFFFFF", kJavaLimits, "is negative for the Java type int"},
      {"2147483648", kJavaLimits, "overflows the Java type int"},
      {"2147483648", kCLimits, ""},
      {"1 << 32", kJavaLimits, "overflows the Java type int"},
      {"1 << 31", kECMALimits, "overflows the ECMAScript type int32"},
      {"1 << 32", kECMALimits, "overflows the ECMAScript type uint32"},
      {"-1 + 1u", kCLimits, "overflows the C type unsigned int"},
      {"-1", kGoLimits, "is negative for the Go type int"},
      {"-1", kCLimits, "is negative for the C type size_t"},
      {"~0", kECMALimits, "is negative for the ECMAScript type number"},
      {"1 / 0", kGoLimits, "divides by zero"},
      {"7 % (2 - 2)", kCLimits, "divides by zero"},
      {"1_000_000", kGoLimits, ""},
      {"0o17 + 0b1", kGoLimits, ""},
      {"10 / 4", kECMALimits, ""},
      {"1 << 100", kGoLimits, "overflows the Go type int"},
      // Names, casts and floats are the compiler's to judge.
      {"x * 1024 * 1024 * 1024 * 1024", kJavaLimits, ""},
      {"(int) 1e12", kJavaLimits, ""},
      {"1e12", kECMALimits, ""},
  };
  for (const Case& k : cases) {
    std::string got;
    try {
      CheckLimitValue(k.expr, "size limit", k.syntax);
    } catch (const Error& e) {
      got = e.what();
    }
    // An empty why means that no error may be thrown, so the expected message is empty as well.
    const std::string want =
        *k.why ? "vexlin: the size limit " + Quote(k.expr) + " " + k.why : std::string();
    EXPECT_EQ(got, want) << k.expr << " in " << k.syntax.language;
  }
}

TEST(Limits, DeepNestingIsRefusedNotOverflowed) {
  // The text is a well-formed expression worth 1, so depth is the only ground for refusing it. A
  // checker that recursed per parenthesis without a bound could exhaust the stack here.
  const std::string deep = std::string(100000, '(') + "1" + std::string(100000, ')');
  EXPECT_NE(refusal(deep, kGoLimits), "");
}

TEST(Reserved, AppendsUntilFree) {
  const auto taken = [](std::string_view s) { return s == "int" || s == "int_"; };
  // "int" and "int_" are both taken, so a second underscore is added. A name that is free from the
  // start comes back unchanged.
  EXPECT_EQ(Reserved("int", taken), "int__");
  EXPECT_EQ(Reserved("count", taken), "count");
}

TEST(Kinds, UnhandledKindNamesTheField) {
  Packages pkgs;
  Package& p = pkgs.Add("demo");
  Struct& s = p.AddStruct();
  s.Name = "s";
  Field& f = s.AddField();
  f.Name = "n";
  f.Type = "int16";
  // UnhandledKind returns the error instead of throwing it, so the text is read straight from the
  // result. Only the field is passed, yet the message also names its package and struct.
  EXPECT_EQ(std::string(UnhandledKind(f, "Go").what()),
            "vexlin: the Go target has no code for the type \"int16\" of field demo.s.n");
}

TEST(Comments, EachClassGoesThroughTheStyle) {
  // The style has two parts: a function that spells out a special character, given its class, and
  // a list of plain text replacements. The function here writes the class letter and the decimal
  // code point, so a line feed shows as <L10> and a wrong class is visible in the result.
  const CommentStyle style{
      [](char32_t r, RuneClass c) -> std::string {
        const char* tag = c == RuneClass::LineBreak ? "L" : c == RuneClass::Bidi ? "B" : "C";
        return std::string("<") + tag + std::to_string(static_cast<unsigned>(r)) + ">";
      },
      {{"*/", "*&#47;"}}};
  struct Case {
    std::string in, want;
  };
  // Tab and é pass through untouched, and a byte that is not valid UTF-8 becomes U+FFFD. The
  // string with the NUL is built with an explicit length, since a plain literal would end at its
  // first byte.
  const Case cases[] = {
      {"plain text\t\u00e9", "plain text\t\u00e9"},
      {"a\nb\rc\vd\fe", "a<L10>b<L13>c<L11>d<L12>e"},
      {"\u0085\u2028\u2029", "<L133><L8232><L8233>"},
      {"\u202a\u202e\u2066\u2069", "<B8234><B8238><B8294><B8297>"},
      {std::string("\0\x1b\x7f", 3) + "\u009f\ufeff", "<C0><C27><C127><C159><C65279>"},
      {"end */ here", "end *&#47; here"},
      {"bad \xff byte", "bad \ufffd byte"},
  };
  for (const Case& k : cases) EXPECT_EQ(CommentSafe(k.in, style), k.want) << k.in;
}

TEST(Comments, DocLinesFollowDocText) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(DocLines({}), Lines{});
  // A line comment with text directly after the slashes is not doc text and leaves no line at all,
  // not even an empty one.
  EXPECT_EQ(DocLines({"//x"}), Lines{});
  // A block comment adds an empty line in its place, just as a bare "//" does, so the result has
  // four entries.
  EXPECT_EQ(DocLines({"// a", "//", "/* b */", "// c"}), (Lines{"a", "", "", "c"}));
  EXPECT_EQ(DocLines({"//", "//"}), (Lines{"", ""}));
}

TEST(Names, HexByteAndBidi) {
  EXPECT_EQ(HexByte(0), "0x00");
  // 126 | 0x80 is 254, which is 0xFE.
  EXPECT_EQ(HexByte(126 | 0x80), "0xFE");
  // Only the low eight bits count: 0x17F loses its ninth bit and prints as 0x7F.
  EXPECT_EQ(HexByte(0x17F), "0x7F");
  // U+202E is the last of a run of direction controls, and U+202F right after it is an ordinary
  // space character, so this pair tests the upper edge of the range.
  EXPECT_TRUE(IsBidiControl(0x202E));
  EXPECT_FALSE(IsBidiControl(0x202F));
}

TEST(Names, ScopeRefusesASecondHolder) {
  NameScope scope("C");
  scope.Claim("foo_bar", "field demo.s.foo_bar");
  scope.Claim("baz", "field demo.s.baz");
  try {
    // The new field has a schema name of its own but asks for a native name that is already held.
    // The scope keeps the description given with each claim, so the message can name the first
    // holder and then the newcomer. The claim of baz in between must not disturb that.
    scope.Claim("foo_bar", "field demo.s.fooBar");
    FAIL() << "no refusal";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(),
                 "vexlin: field demo.s.foo_bar and field demo.s.fooBar both have the C name foo_bar");
  }
}

}  // namespace
}  // namespace vexlin::gen
