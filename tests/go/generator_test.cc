// The Go generator over models built by hand: names, refusals, the safety
// of schema text in the output, and the declarations of the file. The
// generated code itself is built and run by the toolchain test beside this.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gen/target.h"
#include "gen/go/go.h"
#include "vexlin/error.h"
#include "vexlin/model.h"

namespace vexlin {
namespace {

struct F {
  std::string name;
  std::string type;
  bool list = false;
  std::vector<std::string> docs = {};
};

// Model is a schema model under construction and a folder for its output.
class Model {
 public:
  Model() {
    char tmpl[] = "/tmp/vexl-go-test-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp");
    dir_ = tmpl;
  }
  ~Model() { std::filesystem::remove_all(dir_); }

  Package& pkg(const std::string& name) {
    Package& p = pkgs_.Add(name);
    p.SchemaFiles = {name + ".vexl"};
    p.SizeMax = "16 * 1024 * 1024";
    p.ListMax = "64 * 1024";
    return p;
  }

  Struct& add(Package& p, const std::string& name, const std::vector<F>& fields) {
    Struct& s = p.AddStruct();
    s.Name = name;
    s.SchemaFile = p.SchemaFiles.empty() ? "" : p.SchemaFiles[0];
    for (const F& f : fields) {
      Field& x = s.AddField();
      x.Name = f.name;
      x.Type = f.type;
      x.Kind = BuiltinKind(x.Type).value_or(Kind::Struct);
      x.TypeList = f.list;
      x.Docs = f.docs;
    }
    return s;
  }

  // resolve sets TypeRef of every field that names a struct, as the reader does.
  void resolve() {
    for (Package* p : pkgs_) {
      for (auto& s : p->Structs) {
        for (auto& f : s->Fields) {
          std::string pk = p->Name, name = f->Type;
          if (size_t dot = name.find('.'); dot != std::string::npos) {
            pk = name.substr(0, dot);
            name = name.substr(dot + 1);
          }
          for (Package* q : pkgs_) {
            if (q->Name != pk && q->Name.substr(q->Name.rfind('/') + 1) != pk) continue;
            for (auto& t : q->Structs) {
              if (t->Name == name) f->TypeRef = t.get();
            }
          }
        }
      }
    }
  }

  // generate runs the generator and returns the file of the package path.
  std::string generate(const std::string& path) {
    resolve();
    gen::WriteFiles(GenerateGo(dir_, pkgs_));
    std::ifstream in(dir_ + "/" + path + "/Vexlin.go");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  // refusal runs the generator and returns its error message.
  std::string refusal() {
    resolve();
    try {
      gen::WriteFiles(GenerateGo(dir_, pkgs_));
    } catch (const Error& e) {
      return e.what();
    }
    return "(no error)";
  }

  std::string dir_;
  Packages pkgs_;
};

class GoGen : public ::testing::Test, public Model {};

TEST_F(GoGen, NativeNamesAndTypes) {
  Package& a = pkg("shop/orders/demo");
  Package& b = pkg("school");
  add(b, "address", {{"street", "text"}});
  add(a, "course", {{"title", "text"},
                    {"data", "binary"},
                    {"at", "timestamp"},
                    {"n", "uint16"},
                    {"w", "float64", true},
                    {"bs", "binary", true},
                    {"next", "course"},
                    {"all", "course", true},
                    {"home", "school.address"},
                    {"homes", "school.address", true}});
  const std::string go = generate("shop/orders/demo");
  EXPECT_EQ(a.NameNative, "demo");
  EXPECT_EQ(b.NameNative, "school");
  const std::vector<std::pair<std::string, std::string>> want = {
      {"Title", "string"},        {"Data", "[]byte"},
      {"At", "time.Time"},        {"N", "uint16"},
      {"W", "float64"},           {"Bs", "[]byte"},
      {"Next", "Course"},         {"All", "Course"},
      {"Home", "school.Address"}, {"Homes", "school.Address"},
  };
  const auto& fields = a.Structs[0]->Fields;
  ASSERT_EQ(fields.size(), want.size());
  for (size_t i = 0; i < want.size(); i++) {
    EXPECT_EQ(fields[i]->NameNative, want[i].first);
    EXPECT_EQ(fields[i]->TypeNative, want[i].second);
  }
  EXPECT_NE(go.find("package demo\n"), std::string::npos);
  const size_t school = go.find("\t\"school\"\n");
  EXPECT_NE(school, std::string::npos);
  EXPECT_EQ(go.find("\"school\"", school + 2), std::string::npos) << "one import per package";
  EXPECT_NE(go.find("\"math\""), std::string::npos);
  EXPECT_NE(go.find("\"time\""), std::string::npos);
  EXPECT_NE(go.find("VexlinListMax"), std::string::npos);
  EXPECT_NE(go.find("All nil entries in o.All will be replaced with a new value."),
            std::string::npos);
  EXPECT_NE(go.find("\"vexlin: shop/orders/demo.course.title size %d exceeds %d bytes\""),
            std::string::npos);
}

TEST_F(GoGen, ImportsOnlyWhatIsUsed) {
  Package& p = pkg("plain");
  add(p, "point", {{"x", "int32"}});
  pkg("bare");
  const std::string plain = generate("plain");
  EXPECT_NE(plain.find("\"io\""), std::string::npos);
  EXPECT_EQ(plain.find("\"math\""), std::string::npos);
  EXPECT_EQ(plain.find("\"time\""), std::string::npos);
  EXPECT_EQ(plain.find("VexlinListMax"), std::string::npos);
  std::ifstream in(dir_ + "/bare/Vexlin.go");
  std::stringstream bare;
  bare << in.rdbuf();
  EXPECT_EQ(bare.str().find("\"io\""), std::string::npos);
  EXPECT_NE(bare.str().find("\"fmt\""), std::string::npos);
}

TEST_F(GoGen, UnexportedTitlesGetAnExportedForm) {
  Package& p = pkg("names");
  add(p, "_hidden", {{"_", "bool"}, {"名前", "text"}, {"ǆemal", "bool"}, {"Already", "bool"},
                     {"élan", "bool"}});
  const std::string go = generate("names");
  const auto& s = *p.Structs[0];
  EXPECT_EQ(s.NameNative, "X_hidden");
  EXPECT_EQ(s.Fields[0]->NameNative, "X_");
  EXPECT_EQ(s.Fields[1]->NameNative, "X名前");
  EXPECT_EQ(s.Fields[2]->NameNative, "Xǅemal");
  EXPECT_EQ(s.Fields[3]->NameNative, "Already");
  EXPECT_EQ(s.Fields[4]->NameNative, "Élan");
  EXPECT_NE(go.find("// X名前 stands for the schema name 名前"), std::string::npos);
  EXPECT_NE(go.find("// X_hidden stands for the schema name _hidden"), std::string::npos);
  EXPECT_EQ(go.find("Already stands for"), std::string::npos);
}

TEST_F(GoGen, Refusals) {
  struct Case {
    const char* name;
    std::function<void(Model&)> build;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"types",
       [](Model& t) {
         Package& p = t.pkg("c");
         t.add(p, "item", {});
         t.add(p, "Item", {});
       },
       "vexlin: structs c.item and c.Item are both Go type Item"},
      {"fields",
       [](Model& t) { t.add(t.pkg("c"), "s", {{"id", "bool"}, {"Id", "bool"}}); },
       "vexlin: fields c.s.id and c.s.Id are both Go field Id"},
      {"x prefix",
       [](Model& t) { t.add(t.pkg("c"), "s", {{"_a", "bool"}, {"x_a", "bool"}}); },
       "vexlin: fields c.s._a and c.s.x_a are both Go field X_a"},
      {"method",
       [](Model& t) { t.add(t.pkg("c"), "s", {{"marshalTo", "bool"}}); },
       "vexlin: field c.s.marshalTo as Go field MarshalTo clashes with the generated method "
       "MarshalTo"},
      {"declaration",
       [](Model& t) { t.add(t.pkg("c"), "vexlinMax", {}); },
       "vexlin: struct c.vexlinMax as Go type VexlinMax clashes with the generated VexlinMax"},
      {"cycle",
       [](Model& t) {
         Package& a = t.pkg("a");
         Package& b = t.pkg("b");
         t.add(a, "x", {{"y", "b.y"}});
         t.add(b, "y", {{"x", "a.x"}});
       },
       "vexlin: packages refer to each other in a cycle, which Go cannot import: a -> b -> a"},
      {"main",
       [](Model& t) { t.pkg("main"); },
       "vexlin: package main: Go cannot use \"main\" as the name of a library package"},
      {"standard path",
       [](Model& t) {
         t.add(t.pkg("time"), "t", {});
         t.add(t.pkg("a"), "x", {{"t", "time.t"}});
       },
       "vexlin: package a refers to package time, whose import path is that of the standard Go "
       "package \"time\""},
      {"limit injection",
       [](Model& t) { t.pkg("c").SizeMax = "1\n}\nfunc init() {"; },
       "vexlin: the size limit \"1\\n}\\nfunc init() {\" is not one Go expression"},
      {"limit statement",
       [](Model& t) {
         Package& p = t.pkg("c");
         t.add(p, "s", {{"v", "text", true}});
         p.ListMax = "1; X = 2";
       },
       "vexlin: the list limit \"1; X = 2\" is not one Go expression"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Model t;
    c.build(t);
    std::string want = c.want;
    if (size_t k = want.find("DIR"); k != std::string::npos) want.replace(k, 3, t.dir_);
    EXPECT_EQ(t.refusal(), want);
    EXPECT_FALSE(std::filesystem::exists(t.dir_ + "/c/Vexlin.go"));
  }
}

// A limit expression that passes the shared check but is still not Go
// surfaces from the formatter, naming the file; nothing is written.
TEST_F(GoGen, BadLimitExpressionNamesTheFile) {
  for (const char* expr : {"1 >>> 2", "16 ? 1 : 2"}) {
    Model t;
    Package& p = t.pkg("c");
    t.add(p, "s", {{"v", "text", true}});
    p.ListMax = expr;
    const std::string want = "vexlin: format \"" + t.dir_ + "/c/Vexlin.go\": ";
    const std::string got = t.refusal();
    EXPECT_EQ(got.substr(0, want.size()), want) << expr;
    EXPECT_GT(got.size(), want.size()) << expr;
    EXPECT_FALSE(std::filesystem::exists(t.dir_ + "/c/Vexlin.go")) << expr;
  }
}

TEST_F(GoGen, TooManyFields) {
  std::vector<F> fields;
  for (int i = 0; i < 128; i++) fields.push_back({"f" + std::to_string(i), "bool"});
  add(pkg("c"), "s", fields);
  EXPECT_EQ(refusal(), "vexlin: struct c.s has 128 fields; Vexlin holds at most 127");
}

TEST_F(GoGen, AliasesTakenImportNames) {
  Package& a = pkg("x/fmt");
  Package& b = pkg("y/data");
  Package& c = pkg("c");
  add(a, "t", {});
  add(b, "u", {});
  add(c, "s", {{"t", "fmt.t"}, {"u", "data.u"}});
  const std::string go = generate("c");
  EXPECT_NE(go.find("fmt_ \"x/fmt\""), std::string::npos);
  EXPECT_NE(go.find("data_ \"y/data\""), std::string::npos);
  EXPECT_LT(go.find("\"x/fmt\""), go.find("\"y/data\"")) << "imports sorted by Name";
  EXPECT_EQ(c.Structs[0]->Fields[0]->TypeNative, "fmt_.T");
  EXPECT_EQ(c.Structs[0]->Fields[1]->TypeNative, "data_.U");
}

// Schema text reaches the file only as comments that stay comments, on
// their declaration, and as quoted literals.
TEST_F(GoGen, SchemaTextCannotBecomeCode) {
  Package& p = pkg("c");
  p.Docs = {"// +build ignore", "//", "// Package c.", "//go:build ignore"};
  p.SchemaFiles = {"a\nfunc init() {}.vexl", "b.vexl"};
  add(p, "s", {{"v", "bool", false, {"//  +build linux", "// two\nlines"}}});
  const std::string go = generate("c");
  EXPECT_EQ(go.find("+build"), std::string::npos);
  EXPECT_NE(go.find("// \uFF0Bbuild ignore\n//\n// Package c.\npackage c\n"),
            std::string::npos);
  EXPECT_NE(go.find("// The compiler used schema file b.vexl and \"a\\nfunc init() {}.vexl\".\n"),
            std::string::npos);
  EXPECT_NE(go.find("\t//  \uFF0Bbuild linux\n\t// two\n\t// lines\n"), std::string::npos);
  EXPECT_EQ(go.find("go:build"), std::string::npos);
}

TEST_F(GoGen, MessagesQuoteTheirNames) {
  Package& p = pkg("a%d\"b/c");
  add(p, "s", {{"v", "text"}});
  const std::string go = generate("a%d\"b/c");
  EXPECT_NE(go.find("\"vexlin: field a%%d\\\"b/c.s.v exceeds %d bytes\""), std::string::npos);
}

TEST_F(GoGen, Deterministic) {
  Package& p = pkg("d");
  add(p, "s", {{"v", "text", true}, {"w", "s"}});
  const std::string first = generate("d");
  gen::WriteFiles(GenerateGo(dir_, pkgs_));
  std::ifstream in(dir_ + "/d/Vexlin.go");
  std::stringstream again;
  again << in.rdbuf();
  EXPECT_EQ(first, again.str());
}

}  // namespace
}  // namespace vexlin
