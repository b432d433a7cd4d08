#include <gtest/gtest.h>

#include "casing/case.h"

namespace vexlin {
namespace {

struct Case {
  const char* in;
  const char* want;
};

TEST(SnakeCase, WorkedExamples) {
  const Case cases[] = {
      {"", ""},
      {"a", "a"},
      {"A", "A"},
      {"Id", "id"},
      {"ID", "ID"},
      {"Course", "course"},
      {"FooBar", "foo_bar"},
      {"fooBar", "foo_bar"},
      {"userID", "user_ID"},
      {"UserID", "user_ID"},
      {"IDCard", "ID_card"},
      {"ABc", "A_bc"},
      {"XMLParser", "XML_parser"},
      {"MyXMLParser", "my_XML_parser"},
      {"v2Api", "v2_api"},
      {"abc123Def", "abc123_def"},
      {"a1B", "a1B"},
      {"a_B", "a_B"},
      {"a_Bc", "a_bc"},
      {"foo__bar", "foo_bar"},
      {"_foo_", "foo"},
      {"foo-bar.baz", "foo_bar_baz"},
      {"a b", "a_b"},
      {"demo_Course", "demo_course"},
      {"shop/orders/demo_Course", "shop_orders_demo_course"},
      {"\xC3\x9C" "ber", "\xC3\xBC" "ber"},  // Über -> über
      {"Int", "int"},
  };
  for (const Case& c : cases) EXPECT_EQ(SnakeCase(c.in), c.want) << "input " << c.in;
}

TEST(SnakeCase, EdgeCases) {
  const Case cases[] = {
      {"__", ""},
      {"--", ""},
      {"A1", "A1"},     // a capital before a digit stays
      {"ID", "ID"},     // a capital at the end stays
      {"A_", "A"},      // a capital before a separator stays
      {"a1b2", "a1b2"}, // digits never break
      {"1A", "1A"},
      {"x__Y", "x_Y"},
      // Title case U+01C5 is a letter, not upper case: it lowers the capital before it.
      {"A\xC7\x85", "a\xC7\x85"},
      // Other letters (Lo) join words like lower-case ones.
      {"X\xE4\xB8\xAD", "x\xE4\xB8\xAD"},
      // Numbers beyond ASCII (Nl, No) are kept and never break.
      {"a\xE2\x85\xA0" "B", "a\xE2\x85\xA0" "B"},
      // Symbols and marks are separators.
      {"a\xE2\x82\xAC" "b", "a_b"},
      // A byte that is not UTF-8 is a separator too.
      {"a\xFF" "b", "a_b"},
  };
  for (const Case& c : cases) EXPECT_EQ(SnakeCase(c.in), c.want) << "input " << c.in;
}

TEST(Delimit, OtherSeparators) {
  EXPECT_EQ(Delimit("FooBar", U'-'), "foo-bar");
  EXPECT_EQ(Delimit("foo_bar", U'-'), "foo-bar");
  EXPECT_EQ(Delimit("--foo--", U'-'), "foo");
  EXPECT_EQ(Delimit("userID", U'.'), "user.ID");
  // A separator beyond ASCII is written as UTF-8.
  EXPECT_EQ(Delimit("fooBar", U'\u00B7'), "foo\xC2\xB7" "bar");
  // A capital removed before a separator already in place gets no second one.
  EXPECT_EQ(Delimit("a.Bc", U'.'), "a.bc");
}

}  // namespace
}  // namespace vexlin
