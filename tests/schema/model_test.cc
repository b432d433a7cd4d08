#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vexlin/model.h"

namespace vexlin {
namespace {

Field& addField(Struct& s, const std::string& name, const std::string& type, bool list = false,
                Struct* ref = nullptr) {
  Field& f = s.AddField();
  f.Name = name;
  f.Type = type;
  f.Kind = BuiltinKind(type).value_or(Kind::Struct);
  f.TypeList = list;
  f.TypeRef = ref;
  return f;
}

TEST(DocText, Rendering) {
  struct Case {
    std::vector<std::string> docs;
    const char* indent;
    const char* want;
  };
  const Case cases[] = {
      {{}, "\t// ", ""},
      {{}, "", ""},
      {{"// Course is a unit.", "//", "// It has a title."}, "\t// ",
       "\t// Course is a unit.\n\n\t// It has a title."},
      {{"//x"}, "\t// ", ""},
      {{"/* block */", "// kept"}, "\t// ", "\n\t// kept"},
      {{"// "}, "> ", "> "},
      {{"//", "//"}, "> ", "\n"},
      {{"// a", "/* b\nc */", "// d"}, " * ", " * a\n\n * d"},
      {{"//  two spaces"}, "#", "# two spaces"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DocText(c.docs, c.indent), c.want);
    Package p;
    p.Docs = c.docs;
    EXPECT_EQ(p.DocText(c.indent), c.want);
    Struct& s = p.AddStruct();
    s.Docs = c.docs;
    EXPECT_EQ(s.DocText(c.indent), c.want);
    Field& f = s.AddField();
    f.Docs = c.docs;
    EXPECT_EQ(f.DocText(c.indent), c.want);
  }
}

TEST(SchemaFileList, FirstFileComesLast) {
  struct Case {
    std::vector<std::string> files;
    const char* want;
  };
  const Case cases[] = {
      {{}, ""},
      {{"x.vexl"}, "x.vexl"},
      {{"a.vexl", "b.vexl"}, "b.vexl and a.vexl"},
      {{"a.vexl", "b.vexl", "c.vexl"}, "b.vexl, c.vexl and a.vexl"},
      {{"a", "b", "c", "d"}, "b, c, d and a"},
      {{"same.vexl", "same.vexl"}, "same.vexl and same.vexl"},
  };
  for (const Case& c : cases) {
    Package p;
    p.SchemaFiles = c.files;
    EXPECT_EQ(p.SchemaFileList(), c.want);
  }
}

TEST(Refs, OtherPackagesSortedOnce) {
  Packages pkgs;
  Package& b = pkgs.Add("b");
  Package& self = pkgs.Add("m");
  Package& a = pkgs.Add("a");
  Struct& bs = b.AddStruct();
  bs.Name = "B";
  Struct& as = a.AddStruct();
  as.Name = "A";
  Struct& ms = self.AddStruct();
  ms.Name = "M";
  addField(ms, "own", "M", false, &ms);
  addField(ms, "b1", "b.B", false, &bs);
  addField(ms, "b2", "b.B", true, &bs);
  addField(ms, "a1", "a.A", true, &as);
  addField(ms, "n", "int32");
  Packages refs = self.Refs();
  ASSERT_EQ(refs.Len(), 2u);
  EXPECT_EQ(refs[0], &a);
  EXPECT_EQ(refs[1], &b);
  // The derived list refers to the packages; it does not own them.
  EXPECT_EQ(pkgs.Len(), 3u);

  EXPECT_EQ(a.Refs().Len(), 0u);
  Struct& more = a.AddStruct();
  more.Name = "Self";
  addField(more, "me", "Self", false, &more);
  addField(more, "other", "A", true, &as);
  EXPECT_EQ(a.Refs().Len(), 0u);
}

TEST(TypeTests, PerStruct) {
  struct Case {
    const char* type;
    bool list;
    bool flt, text, bin, binList, ts, hasList;
  };
  const Case cases[] = {
      {"float32", false, true, false, false, false, false, false},
      {"float64", true, true, false, false, false, false, true},
      {"text", false, false, true, false, false, false, false},
      {"text", true, false, true, false, false, false, true},
      {"binary", false, false, false, true, false, false, false},
      {"binary", true, false, false, true, true, false, true},
      {"timestamp", false, false, false, false, false, true, false},
      {"int64", false, false, false, false, false, false, false},
      {"Node", true, false, false, false, false, false, true},
      // The comparisons are exact and case-sensitive.
      {"Float32", false, false, false, false, false, false, false},
      {"Text", true, false, false, false, false, false, true},
  };
  for (const Case& c : cases) {
    Packages pkgs;
    Package& p = pkgs.Add("demo");
    Struct& s = p.AddStruct();
    s.Name = "S";
    addField(s, "x", c.type, c.list);
    SCOPED_TRACE(c.type);
    EXPECT_EQ(s.HasFloat(), c.flt);
    EXPECT_EQ(s.HasText(), c.text);
    EXPECT_EQ(s.HasBinary(), c.bin);
    EXPECT_EQ(s.HasBinaryList(), c.binList);
    EXPECT_EQ(s.HasTimestamp(), c.ts);
    EXPECT_EQ(s.HasList(), c.hasList);
    EXPECT_EQ(p.HasFloat(), c.flt);
    EXPECT_EQ(p.HasTimestamp(), c.ts);
    EXPECT_EQ(p.HasList(), c.hasList);
    EXPECT_EQ(pkgs.HasTimestamp(), c.ts);
  }
}

TEST(TypeTests, AnyStructAnyPackage) {
  Packages pkgs;
  Package& p1 = pkgs.Add("one");
  Package& p2 = pkgs.Add("two");
  Struct& a = p1.AddStruct();
  addField(a, "x", "bool");
  Struct& b = p1.AddStruct();
  addField(b, "x", "uint8");
  addField(b, "t", "timestamp");
  Struct& c = p2.AddStruct();
  addField(c, "x", "text");
  EXPECT_FALSE(a.HasTimestamp());
  EXPECT_TRUE(p1.HasTimestamp());
  EXPECT_FALSE(p2.HasTimestamp());
  EXPECT_TRUE(pkgs.HasTimestamp());
  Packages none;
  EXPECT_FALSE(none.HasTimestamp());
  Package empty;
  EXPECT_FALSE(empty.HasFloat());
  EXPECT_FALSE(empty.HasList());
}

TEST(NameTitle, WordStarts) {
  struct Case {
    const char* in;
    const char* want;
  };
  const Case cases[] = {
      {"course", "Course"},
      {"userID", "UserID"},
      {"b2b_sale", "B2b_sale"},
      {"_x", "_x"},
      {"x", "X"},
      {"Already", "Already"},
      {"", ""},
      {"\xC3\xA9lan", "\xC3\x89lan"},                 // élan -> Élan
      {"\xC7\x86x", "\xC7\x85x"},                     // U+01C6 -> U+01C5, the title case
      {"a b", "A B"},                                 // ASCII punctuation and space separate
      {"a-b.c", "A-B.C"},
      {"a\xC2\xA0" "b", "A\xC2\xA0" "B"},             // no-break space is white space
      {"a\xE2\x82\xAC" "b", "A\xE2\x82\xAC" "b"},     // a symbol beyond ASCII is no separator
      {"\xC3\xA9.\xC3\xA9", "\xC3\x89.\xC3\x89"},
      {"1st", "1st"},
      {"aBC", "ABC"},                                 // nothing is lowered
  };
  for (const Case& c : cases) {
    Struct s;
    s.Name = c.in;
    Field f;
    f.Name = c.in;
    EXPECT_EQ(s.NameTitle(), c.want) << c.in;
    EXPECT_EQ(f.NameTitle(), c.want) << c.in;
    EXPECT_EQ(Title(c.in), c.want) << c.in;
  }
}

TEST(String, DisplayFormsFollowThePackageName) {
  Packages pkgs;
  Package& p = pkgs.Add("demo");
  Struct& s = p.AddStruct();
  s.Name = "Course";
  Field& f = addField(s, "title", "text");
  EXPECT_EQ(s.String(), "demo.Course");
  EXPECT_EQ(f.String(), "demo.Course.title");
  p.Name = "shop/orders/demo";
  EXPECT_EQ(s.String(), "shop/orders/demo.Course");
  EXPECT_EQ(f.String(), "shop/orders/demo.Course.title");
}

TEST(Model, OwnersAndIndexes) {
  Packages pkgs;
  Package& p = pkgs.Add("demo");
  EXPECT_EQ(p.Name, "demo");
  Struct& s = p.AddStruct();
  Struct& t = p.AddStruct();
  ASSERT_EQ(p.Structs.size(), 2u);
  EXPECT_EQ(p.Structs[0].get(), &s);
  EXPECT_EQ(p.Structs[1].get(), &t);
  EXPECT_EQ(s.Pkg, &p);
  EXPECT_EQ(t.Pkg, &p);
  for (int i = 0; i < 3; i++) s.AddField();
  for (size_t i = 0; i < s.Fields.size(); i++) {
    EXPECT_EQ(s.Fields[i]->Index, static_cast<int64_t>(i));
    EXPECT_EQ(s.Fields[i]->Struct, &s);
  }
  EXPECT_EQ(t.AddField().Index, 0);
}

TEST(Packages, SortProtocolByteOrder) {
  Packages pkgs;
  pkgs.Add("b");
  pkgs.Add("a");
  pkgs.Add("\xC3\xA9");  // é sorts after every ASCII name
  pkgs.Add("B");
  ASSERT_EQ(pkgs.Len(), 4u);
  EXPECT_TRUE(pkgs.Less(1, 0));
  EXPECT_FALSE(pkgs.Less(0, 1));
  EXPECT_FALSE(pkgs.Less(0, 0));
  EXPECT_TRUE(pkgs.Less(3, 1));  // "B" before "a"
  EXPECT_TRUE(pkgs.Less(0, 2));
  pkgs.Swap(0, 1);
  EXPECT_EQ(pkgs[0]->Name, "a");
  EXPECT_EQ(pkgs[1]->Name, "b");
  pkgs.Sort();
  std::vector<std::string> names;
  for (Package* p : pkgs) names.push_back(p->Name);
  EXPECT_EQ(names, (std::vector<std::string>{"B", "a", "b", "\xC3\xA9"}));
}

}  // namespace
}  // namespace vexlin
