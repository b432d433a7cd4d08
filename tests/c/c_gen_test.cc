// The C generator over models built in memory: naming, refused names, the
// header's shape, comment safety and file errors. What the generated code
// does is tested by compiling and running it (run.sh).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "gen/target.h"
#include "gen/c/c.h"
#include "gen/c/ident.h"
#include "vexlin/error.h"
#include "support/model.h"

namespace vexlin {
namespace {

using fixture::FieldSpec;
using fixture::ModelBuilder;

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/c_gen_test.XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// generate runs GenerateC and returns the header and the source that it
// rendered, checking that it renders exactly those two files.
std::pair<std::string, std::string> generate(Packages& pkgs) {
  gen::Files files = GenerateC("out", pkgs);
  EXPECT_EQ(files.size(), 2u);
  if (files.size() != 2) return {};
  EXPECT_EQ(files[0].path, "out/Vexlin.h");
  EXPECT_EQ(files[1].path, "out/Vexlin.c");
  return {files[0].content, files[1].content};
}

// failure runs GenerateC and returns the message it throws; a refusal
// returns no file.
std::string failure(Packages& pkgs) {
  try {
    gen::Files files = GenerateC("out", pkgs);
    ADD_FAILURE() << "rendered " << files.size() << " files";
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

TEST(IsCKeyword, ExactlyTheListedWords) {
  const char* words[] = {"auto",   "break",    "case",     "char",   "const",    "continue",
                         "default", "do",      "double",   "else",   "enum",     "extern",
                         "float",  "for",      "goto",     "if",     "int",      "long",
                         "register", "return", "short",    "signed", "sizeof",   "static",
                         "struct", "switch",   "typedef",  "union",  "unsigned", "void",
                         "volatile", "while"};
  for (const char* w : words) EXPECT_TRUE(IsCKeyword(w)) << w;
  for (const char* w : {"Int", "inline", "restrict", "_Bool", "class", "text", "", "in", "ints",
                        "true", "NULL", "errno", "int "}) {
    EXPECT_FALSE(IsCKeyword(w)) << w;
  }
}

TEST(IsIdentifier, TheLettersOfC99AndCxx) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"a1", true},          {"_", true},           {"1a", false},
      {"", false},           {"a-b", false},        {"\xff", false},
      {"名前", true},        {"имя", true},         {"\u00E9t\u00E9", true},
      {"x\u0E50", true},    {"\u0E50x", false},   // a Thai digit, not first in C99
      {"x\u00B7", true},    {"\u00B7x", false},   // a middle dot, not first in C++
      {"x\u0E4F", false},   // in C99's Thai range, a sign that C++ does not take
      {"x\u01F6", false},   // a letter of C11 and C++, not of C99
      {"x\u202A", false},   // a bidirectional control, which C++17 lists
      {"x\u01C3", false},   // a letter that looks like "!"
      {"\u4E00\u9FA5", true}, {"\u9FA6", false}, {"\uAC00\uD7A3", true},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(c_gen::IsIdentifier(name), want) << name;
  EXPECT_EQ(c_gen::NFC("e\u0301"), "\u00E9");
}

TEST(GenerateC, FieldNames) {
  // Each field name with the C name it must get.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"courseName", "course_name"}, {"int", "int_"},       {"long", "long_"},
      {"text", "text"},              {"Xy", "xy"},          {"inline", "inline_"},
      {"restrict", "restrict_"},     {"bool", "bool_"},     {"class", "class_"},
      {"new", "new_"},               {"public", "public_"}, {"errno", "errno_"},
      {"NULL", "NULL_"},             {"EDOM", "EDOM_"},     {"INT_MAX", "INT_MAX_"},
      {"CHAR_BIT", "CHAR_BIT_"},     {"uint8_t", "uint8_t_"}, {"size_t", "size_t_"},
      {"_", "_"},                    {"_1", "_1"},          {"ID", "ID"},
      {"userID", "user_ID"},         {"list", "list"},      {"len", "len"},
      {"x", "x"},                    {"Über", "über"},      {"E", "E"},
      {"demo_course", "demo_course_"}, {"linux", "linux_"}, {"INT_WIDTH", "INT_WIDTH_"},
      {"BIG_ENDIAN", "BIG_ENDIAN_"},
      // Every letter that C99 and C++ both take stays, in its composed form.
      {"名前", "名前"}, {"имя", "имя"}, {"Имена", "имена"}, {"e\u0301t\u00E9", "\u00E9t\u00E9"},
      {"ɐ", "ɐ"}, {"ℵ", "ℵ"},
      // A digit that may not come first gets a blank before it.
      {"1st", "_1st"}, {"\u0E51x", "_\u0E51x"},
  };
  ModelBuilder m;
  std::vector<FieldSpec> fields;
  for (auto& [name, _] : cases) fields.push_back({name, "uint8"});
  Struct& s = m.Add(m.Pkg("demo"), "Course", fields);
  generate(m.Resolved());
  EXPECT_EQ(s.NameNative, "demo_course");
  for (size_t i = 0; i < cases.size(); i++) {
    EXPECT_EQ(s.Fields[i]->NameNative, cases[i].second) << cases[i].first;
  }
}

TEST(GenerateC, StructNamesAndTypes) {
  ModelBuilder m;
  const std::vector<std::pair<std::string, std::string>> types = {
      {"bool", "char"},       {"uint8", "uint8_t"},   {"uint16", "uint16_t"},
      {"uint32", "uint32_t"}, {"uint64", "uint64_t"}, {"int32", "int32_t"},
      {"int64", "int64_t"},   {"float32", "float"},   {"float64", "double"},
      {"timestamp", "timespec"}, {"text", "vexlin_text"}, {"binary", "vexlin_binary"},
  };
  std::vector<FieldSpec> fields;
  for (size_t i = 0; i < types.size(); i++) fields.push_back({"f" + std::to_string(i), types[i].first});
  fields.push_back({"self", "Course"});
  Struct& s = m.Add(m.Pkg("shop/orders/demo", {"demo.vexl"}), "Course", fields);
  const Field& ref = *s.Fields.back();
  auto [h, c] = generate(m.Resolved());
  EXPECT_EQ(s.NameNative, "shop_orders_demo_course");
  for (size_t i = 0; i < types.size(); i++) EXPECT_EQ(s.Fields[i]->TypeNative, types[i].second);
  EXPECT_EQ(ref.TypeNative, "");
  EXPECT_NE(h.find("// The compiler used schema file demo.vexl for package shop/orders/demo.\n"),
            std::string::npos);
  EXPECT_NE(h.find("\tstruct timespec f9;\n"), std::string::npos);
  EXPECT_NE(h.find("\tstruct shop_orders_demo_course* self;\n"), std::string::npos);
  EXPECT_NE(h.find("#include <time.h>\n"), std::string::npos);
  EXPECT_NE(c.find("#define _POSIX_C_SOURCE 200809L\n"), std::string::npos);
  EXPECT_LT(c.find("_POSIX_C_SOURCE"), c.find("#include"));
}

TEST(GenerateC, HeaderShape) {
  ModelBuilder m;
  Package& first = m.Pkg("first", {"a.vexl", "b.vexl"});
  Package& second = m.Pkg("second", {"c.vexl"});
  m.Add(first, "Course",
        {{"next", "second.Course"}, {"tags", "float32", true}, {"all", "second.Course", true}});
  m.Add(second, "Course", {});
  auto [h, c] = generate(m.Resolved());
  EXPECT_EQ(h.find("#include <time.h>"), std::string::npos);
  EXPECT_EQ(c.find("_POSIX_C_SOURCE"), std::string::npos);
  EXPECT_EQ(h.rfind("// Code generated by vexl(1); DO NOT EDIT.\n"
                    "// The compiler used schema file b.vexl and a.vexl for package first.\n"
                    "// The compiler used schema file c.vexl for package second.\n",
                    0),
            0u);
  EXPECT_EQ(c.rfind("// Code generated by vexl(1); DO NOT EDIT.\n", 0), 0u);
  const size_t f1 = h.find("typedef struct first_course first_course;\n");
  const size_t f2 = h.find("typedef struct second_course second_course;\n");
  const size_t def = h.find("struct first_course {");
  ASSERT_NE(f1, std::string::npos);
  ASSERT_NE(f2, std::string::npos);
  EXPECT_LT(f1, def);
  EXPECT_LT(f2, def);
  EXPECT_NE(h.find("\tstruct { float* list; size_t len; } tags;\n"), std::string::npos);
  EXPECT_NE(h.find("\tstruct { struct second_course* list; size_t len; } all;\n"), std::string::npos);
  // The empty struct gets a placeholder member, said in the header.
  EXPECT_NE(h.find("struct second_course {\n\t// second.Course has no fields; C99 wants at least one "
                   "member.\n\tchar unused;\n};"),
            std::string::npos);
  for (const char* proto : {"size_t first_course_marshal_len(const first_course* o);",
                            "size_t first_course_marshal(const first_course* o, void* buf);",
                            "size_t first_course_unmarshal(first_course* o, const void* data, size_t datalen);",
                            "void first_course_release(first_course* o);",
                            "extern size_t vexlin_size_max;", "extern size_t vexlin_list_max;",
                            "extern size_t vexlin_depth_max;", "#if CHAR_BIT != 8",
                            "extern \"C\" {", "} // extern \"C\""}) {
    EXPECT_NE(h.find(proto), std::string::npos) << proto;
  }
  // The default limits are computed in size_t, not in int and widened.
  for (const char* def : {"size_t vexlin_size_max = (size_t)16 * 1024 * 1024;\n",
                          "size_t vexlin_list_max = (size_t)64 * 1024;\n", "size_t vexlin_depth_max = 100;\n"}) {
    EXPECT_NE(c.find(def), std::string::npos) << def;
  }
}

TEST(GenerateC, LimitExpressionsPasted) {
  ModelBuilder m;
  Package& p = m.Pkg("demo");
  p.SizeMax = "2048";
  p.ListMax = "(96 << 2) / sizeof(int)";
  m.Add(p, "x", {});
  auto [h, c] = generate(m.Resolved());
  EXPECT_NE(c.find("size_t vexlin_size_max = 2048;\n"), std::string::npos);
  EXPECT_NE(c.find("size_t vexlin_list_max = (96 << 2) / sizeof(int);\n"), std::string::npos);
}

// A product of decimal literals is computed in size_t; any other text is
// pasted as it stands.
TEST(GenerateC, LimitProductsInSizeT) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"4 * 1024", "(size_t)4 * 1024"}, {"2 * 3 * 5", "(size_t)2 * 3 * 5"},
      {"4096", "4096"},                 {"1 << 20", "1 << 20"},
      {"(4 * 1024)", "(4 * 1024)"},     {"4 * 1024 + 1", "4 * 1024 + 1"},
      {"0x10 * 2", "0x10 * 2"},
  };
  for (const auto& [text, want] : cases) {
    ModelBuilder m;
    Package& p = m.Pkg("demo");
    p.SizeMax = text;
    m.Add(p, "x", {});
    auto [h, c] = generate(m.Resolved());
    EXPECT_NE(c.find("size_t vexlin_size_max = " + want + ";\n"), std::string::npos) << text;
  }
}

// Every line of the output that holds schema or file-name text stays one
// comment line: no control character, no trailing backslash, no trigraph.
TEST(GenerateC, CommentsCannotEscape) {
  ModelBuilder m;
  Package& p = m.Pkg("demo", {"we\nird\\", "tri??" "/"});
  const std::vector<std::string> docs = {"// ends in a backslash \\", "// ends in a trigraph ??" "/", "// spaces after \\  \t",
            "// a tab\there, a */ and a \x01 control", "/* a block */", "//",
            "// bidi \u202E\u2066 turns", "// and back \u2069\u202C"};
  m.Add(p, "doc", {{"x", "uint8", false, {"// \\"}}}, docs);
  auto [h, c] = generate(m.Resolved());
  const std::string want =
      "// ends in a backslash \\.\n"
      "// ends in a trigraph ?\\?/\n"
      "// spaces after \\.\n"
      "// a tab\there, a */ and a \\x01 control\n"
      "\n"
      "\n"
      "// bidi \\u202E\\u2066 turns\n"
      "// and back \\u2069\\u202C\n"
      "struct demo_doc {\n"
      "\t// \\.\n"
      "\tuint8_t x;\n";
  EXPECT_NE(h.find(want), std::string::npos) << h;
  EXPECT_NE(h.find("// The compiler used schema file tri?\\?/ and we\\x0aird\\. for package demo.\n"),
            std::string::npos);
  for (const std::string* text : {&h, &c}) {
    std::istringstream in(*text);
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("#if", 0) == 0 || line.rfind("\tdefined(", 0) == 0) continue;  // the byte-order test
      EXPECT_TRUE(line.empty() || line.back() != '\\') << line;
      EXPECT_EQ(line.find(std::string("??") + "/"), std::string::npos) << line;
    }
  }
}

// A refusal's build gives the model as the generator gets it; the kinds
// that the reader would refuse are set by hand.
struct Refusal {
  const char* what;
  std::function<Packages&(ModelBuilder&)> build;
  std::string message;
};

TEST(GenerateC, RefusesWhatWouldNotCompile) {
  const std::vector<Refusal> cases = {
      {"fields equal after snake case",
       [](ModelBuilder& m) -> Packages& {
         m.Add(m.Pkg("demo"), "s", {{"fooBar", "bool"}, {"foo_bar", "bool"}});
         return m.Resolved();
       },
       "vexlin: C name foo_bar of field demo.s.foo_bar clashes with field demo.s.fooBar"},
      {"a renamed keyword meets its own spelling",
       [](ModelBuilder& m) -> Packages& {
         m.Add(m.Pkg("demo"), "s", {{"int", "bool"}, {"int_", "bool"}});
         return m.Resolved();
       },
       "vexlin: C name int_ of field demo.s.int_ clashes with field demo.s.int"},
      {"two blank fields",
       [](ModelBuilder& m) -> Packages& {
         m.Add(m.Pkg("demo"), "s", {{"_", "bool"}, {"__", "bool"}});
         return m.Resolved();
       },
       "vexlin: C name _ of field demo.s.__ clashes with field demo.s._"},
      {"structs equal after snake case",
       [](ModelBuilder& m) -> Packages& {
         Package& p = m.Pkg("demo");
         m.Add(p, "fooBar", {});
         m.Add(p, "foo_bar", {});
         return m.Resolved();
       },
       "vexlin: C name demo_foo_bar of struct demo.foo_bar clashes with struct demo.fooBar"},
      {"a struct named like another's function",
       [](ModelBuilder& m) -> Packages& {
         Package& p = m.Pkg("demo");
         m.Add(p, "a", {});
         m.Add(p, "a_marshal", {});
         return m.Resolved();
       },
       "vexlin: C name demo_a_marshal of struct demo.a_marshal clashes with struct demo.a"},
      {"a struct named like a standard type",
       [](ModelBuilder& m) -> Packages& {
         m.Add(m.Pkg("time"), "t", {});
         return m.Resolved();
       },
       "vexlin: C name time_t of struct time.t is reserved in C"},
      {"a struct named like the output's own type",
       [](ModelBuilder& m) -> Packages& {
         m.Add(m.Pkg("vexlin"), "text", {});
         return m.Resolved();
       },
       "vexlin: C name vexlin_text of struct vexlin.text is reserved in C"},
      {"a prefix that starts with a digit",
       [](ModelBuilder& m) -> Packages& {
         m.Add(m.Pkg("9lives/demo"), "t", {});
         return m.Resolved();
       },
       "vexlin: C cannot name struct 9lives/demo.t: \"9lives_demo_t\" is not a C identifier"},
      {"a letter that C99 does not take",
       [](ModelBuilder& m) -> Packages& {
         m.Add(m.Pkg("demo"), "s", {{"\u1200", "bool"}});
         return m.Resolved();
       },
       "vexlin: C cannot name field demo.s.\u1200: \"\u1200\" holds a character that C identifiers do "
       "not take"},
      {"a homoglyph of an exclamation mark",
       [](ModelBuilder& m) -> Packages& {
         m.Add(m.Pkg("demo"), "s", {{"x\u01C3", "bool"}});
         return m.Resolved();
       },
       "vexlin: C cannot name field demo.s.x\u01C3: \"x\u01C3\" holds a character that C identifiers "
       "do not take"},
      {"a struct named in a script beyond C99",
       [](ModelBuilder& m) -> Packages& {
         m.Add(m.Pkg("demo"), "\u1200", {});
         return m.Resolved();
       },
       "vexlin: C cannot name struct demo.\u1200: \"demo_\u1200\" is not a C identifier"},
      {"a kind that the target does not know",
       [](ModelBuilder& m) -> Packages& {
         Field& f = *m.Add(m.Pkg("demo"), "s", {{"x", "int16"}}).Fields[0];
         f.Kind = static_cast<Kind>(99);
         return m.Unresolved();
       },
       "vexlin: the C target has no code for the type \"int16\" of field demo.s.x"},
      {"a list of a kind that lists do not take",
       [](ModelBuilder& m) -> Packages& {
         Field& f = *m.Add(m.Pkg("demo"), "s", {{"x", "uint8", true}}).Fields[0];
         f.Kind = Kind::Uint8;
         return m.Unresolved();
       },
       "vexlin: the C target has no code for the type \"uint8\" of field demo.s.x"},
      {"more than 127 fields",
       [](ModelBuilder& m) -> Packages& {
         std::vector<FieldSpec> fields;
         for (int i = 0; i < 128; i++) fields.push_back({"f" + std::to_string(i), "bool"});
         m.Add(m.Pkg("demo"), "s", fields);
         return m.Resolved();
       },
       "vexlin: struct demo.s has 128 fields; the maximum is 127"},
      {"a size limit that is more than an expression",
       [](ModelBuilder& m) -> Packages& {
         Package& p = m.Pkg("demo");
         p.SizeMax = "1; int evil(void) { return 0; } size_t x = 2";
         m.Add(p, "s", {});
         return m.Resolved();
       },
       "vexlin: the size limit \"1; int evil(void) { return 0; } size_t x = 2\" is not one C "
       "expression"},
      {"a list limit with a line comment",
       [](ModelBuilder& m) -> Packages& {
         Package& p = m.Pkg("demo");
         p.ListMax = "64 // more";
         m.Add(p, "s", {});
         return m.Resolved();
       },
       "vexlin: the list limit \"64 // more\" is not one C expression"},
      {"unbalanced parentheses",
       [](ModelBuilder& m) -> Packages& {
         Package& p = m.Pkg("demo");
         p.ListMax = "(64";
         m.Add(p, "s", {});
         return m.Resolved();
       },
       "vexlin: the list limit \"(64\" is not one C expression"},
  };
  for (const Refusal& r : cases) {
    ModelBuilder m;
    EXPECT_EQ(failure(r.build(m)), r.message) << r.what;
  }
}

TEST(GenerateC, FileErrors) {
  TempDir dir;
  ModelBuilder m;
  m.Add(m.Pkg("wire"), "point", {{"x", "int32"}, {"y", "text", true}});
  Packages& pkgs = m.Resolved();
  // The base path names a regular file: nothing is written.
  const std::string file = dir.path() + "/plain";
  std::ofstream(file) << "x";
  EXPECT_THROW(gen::WriteFiles(GenerateC(file, pkgs)), Error);
  // A header that cannot be written whole is an error, not a success.
  const std::string full = dir.path() + "/full";
  fs::create_directory(full);
  fs::create_symlink("/dev/full", full + "/Vexlin.h");
  try {
    gen::WriteFiles(GenerateC(full, pkgs));
    ADD_FAILURE() << "writing to /dev/full succeeded";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("Vexlin.h"), std::string::npos) << e.what();
  }
  // Existing files are overwritten from the start.
  const std::string again = dir.path() + "/again";
  fs::create_directory(again);
  std::ofstream(again + "/Vexlin.c") << std::string(200000, 'x');
  gen::WriteFiles(GenerateC(again, pkgs));
  const std::string c = readFile(again + "/Vexlin.c");
  EXPECT_EQ(c.rfind("// Code generated by vexl(1); DO NOT EDIT.\n", 0), 0u);
  EXPECT_EQ(c.find("xxxx"), std::string::npos);
}

}  // namespace
}  // namespace vexlin
