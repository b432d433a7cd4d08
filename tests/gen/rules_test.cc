// The shared rules: limit expressions, the rename of reserved words and the
// refusal of a kind without code.
#include "gen/rules.h"

#include <gtest/gtest.h>

#include <string>

#include "vexlin/quote.h"

namespace vexlin::gen {
namespace {

std::string refusal(std::string_view expr, const LimitSyntax& syntax) {
  try {
    CheckLimitExpr(expr, "size limit", syntax);
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

TEST(Limits, Expressions) {
  const LimitSyntax go{"Go"};
  const LimitSyntax c{"C", {"sizeof"}, true};
  const LimitSyntax java{"Java", {}, true};
  struct Case {
    const char* expr;
    const LimitSyntax& syntax;
    bool ok;
  };
  const Case cases[] = {
      {"16 * 1024 * 1024", go, true},
      {"1 << 20", go, true},
      {"(96 << 2) / sizeof(int)", c, true},
      {"(size_t)1 << 20", c, true},
      {"(int) 1e6", java, true},
      {"Integer.MAX_VALUE - 8", java, true},
      {"math.MaxInt32", go, true},
      {"-1", go, true},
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

TEST(Limits, DeepNestingIsRefusedNotOverflowed) {
  const std::string deep = std::string(100000, '(') + "1" + std::string(100000, ')');
  EXPECT_NE(refusal(deep, {"Go"}), "");
}

TEST(Reserved, AppendsUntilFree) {
  const auto taken = [](std::string_view s) { return s == "int" || s == "int_"; };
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
  EXPECT_EQ(std::string(UnhandledKind(f, "Go").what()),
            "vexlin: the Go target has no code for the type \"int16\" of field demo.s.n");
}

}  // namespace
}  // namespace vexlin::gen
