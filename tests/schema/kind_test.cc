#include <gtest/gtest.h>

#include <set>
#include <string>

#include "vexlin/kind.h"

namespace vexlin {
namespace {

std::set<std::string> kindsWhere(bool (*pred)(Kind)) {
  std::set<std::string> out;
  for (const KindTraits& t : Kinds()) {
    if (pred(t.kind)) out.insert(std::string(t.name));
  }
  return out;
}

// The sets that the record format fixes; every target's code derives from
// these rows, so a wrong row would change bytes everywhere at once.
TEST(KindTraits, FormatFacts) {
  using Set = std::set<std::string>;
  EXPECT_EQ(kindsWhere(Flagged), (Set{"uint16", "uint32", "uint64", "int32", "int64", "timestamp"}));
  EXPECT_EQ(kindsWhere(Listable), (Set{"float32", "float64", "text", "binary", "struct"}));
  EXPECT_EQ(kindsWhere(Wide), (Set{"uint64", "int64", "float64"}));
  EXPECT_EQ(kindsWhere(VarLength), (Set{"text", "binary", "struct"}));
  EXPECT_EQ(kindsWhere([](Kind k) { return Traits(k).isSigned; }), (Set{"int32", "int64"}));
  EXPECT_EQ(Traits(Kind::Uint32).threshold, 0x200000u);
  EXPECT_EQ(Traits(Kind::Uint64).threshold, 0x2000000000000u);
  EXPECT_EQ(Traits(Kind::Uint16).threshold, 256u);
  EXPECT_EQ(Traits(Kind::Float32).list, ListForm::Packed);
  EXPECT_EQ(Traits(Kind::Float32).width, 4);
  EXPECT_EQ(Traits(Kind::Float64).width, 8);
}

TEST(KindTraits, Names) {
  for (const KindTraits& t : Kinds()) {
    EXPECT_EQ(KindName(t.kind), t.name);
    if (t.kind == Kind::Struct) {
      EXPECT_FALSE(BuiltinKind(t.name).has_value()) << "struct is no built-in type";
    } else {
      EXPECT_EQ(BuiltinKind(t.name), t.kind) << t.name;
    }
  }
  EXPECT_EQ(Kinds().size(), 13u);
  EXPECT_FALSE(BuiltinKind("int16").has_value());
}

}  // namespace
}  // namespace vexlin
