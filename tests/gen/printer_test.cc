#include "gen/printer.h"

#include <gtest/gtest.h>

namespace vexlin::gen {
namespace {

TEST(Printer, SlotsAndDollar) {
  Printer p;
  p.Emit("var $name$ = $$$value$\n", {{"name", "x"}, {"value", "1"}});
  EXPECT_EQ(p.str(), "var x = $1\n");
}

TEST(Printer, LeadingLineFeedDropped) {
  Printer p;
  p.Emit(R"(
a
b
)");
  EXPECT_EQ(p.str(), "a\nb\n");
}

TEST(Printer, IndentScopeUndoesItself) {
  Printer p;
  p.Emit("{\n");
  {
    Printer::Indent in(p);
    p.Emit("x\n\ny\n");
  }
  p.Emit("}\n");
  EXPECT_EQ(p.str(), "{\n\tx\n\n\ty\n}\n");
}

TEST(Printer, CallbackAloneOnLinePrintsAtItsDepth) {
  Printer p;
  p.Emit(R"(
func f() {
	$body$
	return
}
)",
         {{"body", [&] { p.Emit("a()\nb()\n"); }}});
  EXPECT_EQ(p.str(), "func f() {\n\ta()\n\tb()\n\treturn\n}\n");
}

TEST(Printer, EmptyCallbackRemovesItsLine) {
  Printer p;
  p.Emit("a\n\t$none$\nb\n", {{"none", [] {}}});
  EXPECT_EQ(p.str(), "a\nb\n");
}

TEST(Printer, CallbackInsideLine) {
  Printer p;
  p.Emit("x = $v$;\n", {{"v", [&] { p.Emit("1 + 2"); }}});
  EXPECT_EQ(p.str(), "x = 1 + 2;\n");
}

TEST(Printer, NestedCallbacksAccumulateDepth) {
  Printer p("  ");
  {
    Printer::Indent in(p);
    p.Emit("if (a) {\n  $inner$\n}\n", {{"inner", [&] {
                                          p.Emit("if (b) {\n  $deep$\n}\n",
                                                 {{"deep", [&] { p.Emit("c();\n"); }}});
                                        }}});
  }
  EXPECT_EQ(p.str(), "  if (a) {\n    if (b) {\n      c();\n    }\n  }\n");
}

TEST(Printer, LastValueOfANameHolds) {
  Printer p;
  p.Emit("$v$ $w$\n", {{"v", "1"}, {"w", "a"}, {"v", "2"}});
  EXPECT_EQ(p.str(), "2 a\n");
}

// A callback alone on its line prints at the line's depth only where the
// line holds nothing else: after text that the line started with, it
// prints where it stands.
TEST(Printer, CallbackLeadCountsOnlyOnItsOwnLine) {
  Printer own;
  {
    Printer::Indent in(own);
    own.Emit("a\n  $cb$\nb\n", {{"cb", [&] { own.Emit("c\n"); }}});
  }
  EXPECT_EQ(own.str(), "\ta\n\t  c\n\tb\n");

  Printer after;
  after.Raw("x");
  after.Emit("  $cb$\n", {{"cb", [&] { after.Emit("y\n"); }}});
  EXPECT_EQ(after.str(), "x  y\n\n");
}

// The room that Reserve makes changes nothing printed: not where its pages
// are mapped ahead of the text, nor once the text outgrows it.
TEST(Printer, ReservedRoomKeepsTheText) {
  auto print = [](Printer& p) {
    Printer::Indent in(p);
    for (int i = 0; i < 200000; i++) p.Emit("line $n$\n", {{"n", std::to_string(i)}});
    p.Append("end\n");
  };
  Printer plain;
  print(plain);
  ASSERT_GT(plain.str().size(), size_t{2} << 20);
  for (size_t room : {size_t{100}, plain.str().size() / 3, plain.str().size() + 1}) {
    Printer reserved;
    reserved.Reserve(room);
    print(reserved);
    EXPECT_EQ(reserved.str(), plain.str()) << "room " << room;
  }
}

TEST(PrinterDeathTest, MissingSlotAborts) {
  EXPECT_DEATH(
      {
        Printer p;
        p.Emit("$missing$");
      },
      "missing");
}

}  // namespace
}  // namespace vexlin::gen
