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
#include "schema/format.h"
#include "schema/reader.h"
#include "vexlin/error.h"
#include "vexlin/model.h"

namespace vexlin {
namespace {

// One field of a hand-built struct, in an order that lets tests write {"id", "bool"} and leave out
// the rest. A list is marked by the flag, not by "[]" in the type.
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

  // Fills in the file name and both limits that a model needs before generation; tests overwrite
  // them to provoke refusals. Callers keep the returned reference while they add more packages.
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
      // A type name that is not built in is taken for a struct. Its target is not looked up yet,
      // since the struct may be added later; resolve does that.
      x.Kind = BuiltinKind(x.Type).value_or(Kind::Struct);
      x.TypeList = f.list;
      x.Docs = f.docs;
    }
    return s;
  }

  // resolve sets TypeRef of every field that names a struct, as the reader does.
  void resolve() {
    // Runs after the whole model is built, so fields can refer to structs and packages added after
    // them, or to their own struct. Running it again sets the same links.
    for (Package* p : pkgs_) {
      for (auto& s : p->Structs) {
        for (auto& f : s->Fields) {
          std::string pk = p->Name, name = f->Type;
          // "school.address" is split into package school and struct address, while a name without
          // a dot is looked up in the field's own package. The package part must be copied before
          // name is shortened.
          if (size_t dot = name.find('.'); dot != std::string::npos) {
            pk = name.substr(0, dot);
            name = name.substr(dot + 1);
          }
          for (Package* q : pkgs_) {
            // A package matches by its full name or by its last path element, so "demo" finds
            // "shop/orders/demo". Without a slash rfind gives npos, and npos + 1 wraps to 0, which
            // leaves the whole name to compare.
            if (q->Name != pk && q->Name.substr(q->Name.rfind('/') + 1) != pk) continue;
            for (auto& t : q->Structs) {
              if (t->Name == name) f->TypeRef = t.get();
            }
          }
        }
      }
    }
  }

  // generate runs the generator and returns the file of the package path,
  // as rendered in memory.
  std::string generate(const std::string& path) {
    resolve();
    // Each package has its own folder under the output folder, named by its full path.
    const std::string want = dir_ + "/" + path + "/Vexlin.go";
    // If no file has the wanted path, this text is returned and shows up in the failed comparison.
    std::string found = "(no file " + want + ")";
    // The generator also stores the native names and types in the model, so tests that inspect
    // those must call generate first.
    for (gen::File& f : GenerateGo(dir_, pkgs_)) {
      if (f.path == want) found = std::move(f.content);
    }
    return found;
  }

  // refusal runs the generator and returns its error message; a refused
  // run returns no files, so nothing can be written.
  std::string refusal() {
    resolve();
    try {
      GenerateGo(dir_, pkgs_);
    } catch (const Error& e) {
      return e.what();
    }
    // Returned when generation succeeds, so that a missing refusal fails the comparison with a
    // readable text.
    return "(no error)";
  }

  std::string dir_;
  Packages pkgs_;
};

// The fixture is itself a Model, so tests call pkg, add and generate directly. The test framework
// builds a new fixture for each test, which gives each one an empty model and a folder of its own.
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
  // TypeNative holds the element type only: the list w has "float64", not "[]float64", and a
  // reference to a struct has its bare name. A struct of another package carries that package's
  // name in front.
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
  // The match at school starts with the tab, so school + 2 lies just past the opening quote and
  // the search cannot find the same import again. Two fields refer to the package, but it may be
  // imported once.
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
  // A package without structs has nothing to read or write and so needs no "io", yet its file
  // still imports "fmt".
  pkg("bare");
  const std::string plain = generate("plain");
  EXPECT_NE(plain.find("\"io\""), std::string::npos);
  EXPECT_EQ(plain.find("\"math\""), std::string::npos);
  EXPECT_EQ(plain.find("\"time\""), std::string::npos);
  EXPECT_EQ(plain.find("VexlinListMax"), std::string::npos);
  const std::string bare = generate("bare");
  EXPECT_EQ(bare.find("\"io\""), std::string::npos);
  EXPECT_NE(bare.find("\"fmt\""), std::string::npos);
}

TEST_F(GoGen, UnexportedTitlesGetAnExportedForm) {
  Package& p = pkg("names");
  // Go exports a name only if it starts with an upper-case letter. "_" and 名 have no upper case,
  // and ǆ has the title form ǅ, which is not an upper-case letter, so these get an X in front. é
  // becomes É and needs none.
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
  // A name that is exported as it stands gets no explaining comment.
  EXPECT_EQ(go.find("Already stands for"), std::string::npos);
}

TEST_F(GoGen, Refusals) {
  // A case has a label for failure output, a function that fills an empty model, and the complete
  // error message expected from it.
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
         // The two structs refer to each other across packages. Go allows such a cycle between
         // types of one package, but not between imports.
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
         // The struct in package a makes it import the package named time, and the message
         // accordingly names both the importer and the imported package.
         t.add(t.pkg("time"), "t", {});
         t.add(t.pkg("a"), "x", {{"t", "time.t"}});
       },
       "vexlin: package a refers to package time, whose import path is that of the standard Go "
       "package \"time\""},
      {"unknown kind",
       [](Model& t) {
         // add has already set a kind from the type name, so it is overwritten afterwards with a
         // value that the generator has no code for. The message quotes the type text, which stays
         // "int16".
         t.add(t.pkg("c"), "s", {{"n", "int16"}}).Fields[0]->Kind = static_cast<Kind>(99);
       },
       "vexlin: the Go target has no code for the type \"int16\" of field c.s.n"},
      {"unknown kind in a list",
       [](Model& t) {
         // The same unknown kind as a list element, which must be refused as well and with the
         // same message.
         t.add(t.pkg("c"), "s", {{"n", "int16", true}}).Fields[0]->Kind = static_cast<Kind>(99);
       },
       "vexlin: the Go target has no code for the type \"int16\" of field c.s.n"},
      {"import path letter",
       [](Model& t) { t.pkg("größe"); },
       "vexlin: package größe: \"größe\" is not a Go import path: invalid char 'ö'"},
      {"import path quote",
       [](Model& t) { t.pkg("a%d\"b/c"); },
       "vexlin: package a%d\"b/c: \"a%d\\\"b/c\" is not a Go import path: invalid char '%'"},
      {"import path prefix",
       [](Model& t) { t.pkg("my shop/c"); },
       "vexlin: package my shop/c: \"my shop/c\" is not a Go import path: invalid char ' '"},
      {"import path dot",
       [](Model& t) { t.pkg("a./c"); },
       "vexlin: package a./c: \"a./c\" is not a Go import path: trailing dot in path element"},
      {"import path dots",
       [](Model& t) { t.pkg("../c"); },
       "vexlin: package ../c: \"../c\" is not a Go import path: invalid path element \"..\""},
      {"import path dash",
       [](Model& t) { t.pkg("-a/c"); },
       "vexlin: package -a/c: \"-a/c\" is not a Go import path: leading dash"},
      {"import path empty element",
       [](Model& t) { t.pkg("a//c"); },
       "vexlin: package a//c: \"a//c\" is not a Go import path: empty path element"},
      {"import path device",
       [](Model& t) { t.pkg("x/Com1.d/c"); },
       "vexlin: package x/Com1.d/c: \"x/Com1.d/c\" is not a Go import path: \"Com1\" disallowed "
       "as path element component on Windows"},
      {"limit injection",
       [](Model& t) { t.pkg("c").SizeMax = "1\n}\nfunc init() {"; },
       "vexlin: the size limit \"1\\n}\\nfunc init() {\" is not one Go expression"},
      {"limit statement",
       [](Model& t) {
         Package& p = t.pkg("c");
         // The list field makes the list limit part of the output: a package without lists
         // declares no VexlinListMax. The size limit in the case above is checked even for a
         // package with no structs.
         t.add(p, "s", {{"v", "text", true}});
         p.ListMax = "1; X = 2";
       },
       "vexlin: the list limit \"1; X = 2\" is not one Go expression"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case fills a model of its own, not the fixture, so packages of earlier cases cannot
    // cause a refusal in later ones.
    Model t;
    c.build(t);
    std::string want = c.want;
    if (size_t k = want.find("DIR"); k != std::string::npos) want.replace(k, 3, t.dir_);
    EXPECT_EQ(t.refusal(), want);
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
  }
}

TEST_F(GoGen, TooManyFields) {
  std::vector<F> fields;
  // The names f0 to f127 are all distinct, so the count of 128, one above the maximum, is the only
  // reason to refuse the struct.
  for (int i = 0; i < 128; i++) fields.push_back({"f" + std::to_string(i), "bool"});
  add(pkg("c"), "s", fields);
  EXPECT_EQ(refusal(), "vexlin: struct c.s has 128 fields; the maximum is 127");
}

// The go command takes these import paths, with the punctuation that its
// path elements allow.
TEST_F(GoGen, ImportPathsTheGoCommandTakes) {
  add(pkg("example.com/my-shop_v2/a~b+c/c"), "s", {{"v", "bool"}});
  // The package clause uses the last element of the path alone, so the punctuation in the elements
  // before it never has to form a Go identifier.
  EXPECT_NE(generate("example.com/my-shop_v2/a~b+c/c").find("package c\n"), std::string::npos);
}

TEST_F(GoGen, AliasesTakenImportNames) {
  Package& a = pkg("x/fmt");
  Package& b = pkg("y/data");
  Package& c = pkg("c");
  add(a, "t", {});
  add(b, "u", {});
  // The generated file itself imports the standard "fmt", so the schema package x/fmt needs
  // another name. y/data gets an underscore too, although no other package in the model is called
  // data.
  add(c, "s", {{"t", "fmt.t"}, {"u", "data.u"}});
  const std::string go = generate("c");
  EXPECT_NE(go.find("fmt_ \"x/fmt\""), std::string::npos);
  EXPECT_NE(go.find("data_ \"y/data\""), std::string::npos);
  EXPECT_LT(go.find("\"x/fmt\""), go.find("\"y/data\"")) << "imports sorted by Name";
  // Field types must use the alias and not the package's own name, or they would refer to the
  // wrong import.
  EXPECT_EQ(c.Structs[0]->Fields[0]->TypeNative, "fmt_.T");
  EXPECT_EQ(c.Structs[0]->Fields[1]->TypeNative, "data_.U");
}

// Schema text reaches the file only as comments that stay comments, on
// their declaration, and as quoted literals.
TEST_F(GoGen, SchemaTextCannotBecomeCode) {
  Package& p = pkg("c");
  // Go reads "+build" and "go:build" comments above the package clause as build constraints, and
  // either could exclude the file from a build. The first is kept as text with a full-width plus
  // sign, and the second is dropped.
  p.Docs = {"// +build ignore", "//", "// Package c.", "//go:build ignore"};
  // The line feed in the first file name would end the comment and turn the rest into code. That
  // name is therefore printed as a quoted literal with the feed escaped, while b.vexl stays bare.
  p.SchemaFiles = {"a\nfunc init() {}.vexl", "b.vexl"};
  // The second doc entry holds a line feed, so it must come out as two comment lines.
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

TEST_F(GoGen, Deterministic) {
  Package& p = pkg("d");
  add(p, "s", {{"v", "text", true}, {"w", "s"}});
  const std::string first = generate("d");
  // generate has already linked the struct references, so the generator can be called directly
  // here. This run goes to disk, and the file must match the text rendered in memory.
  gen::WriteFiles(GenerateGo(dir_, pkgs_));
  std::ifstream in(dir_ + "/d/Vexlin.go");
  std::stringstream again;
  again << in.rdbuf();
  EXPECT_EQ(first, again.str());
  // The earlier runs left native names and types in the model, and these must not change what a
  // further run prints.
  EXPECT_EQ(first, generate("d"));
}

// Doc comments come out in the form that the Go formatter keeps: a line
// of only white space is an empty line, so the indented line after it is
// text, not a code block, and the formatter does not change it again.
TEST_F(GoGen, DocCommentsInTheirFinalForm) {
  Package& p = pkg("c");
  // The no-break and ideographic spaces at the end count as white space and are cut. The direction
  // controls would reorder the displayed line, so they are written out as visible escapes.
  add(p, "s", {{"v", "bool", false, {"// tail\u00a0\u3000", "// \u202eflipped\u2069"}}})
      .Docs = {"//  ", "//   code block"};
  const std::string go = generate("c");
  // The blank doc line at the start disappears: a single empty line separates the comment from
  // what precedes it, and the indented text has moved to the left.
  EXPECT_NE(go.find("\n\n// code block\ntype S struct {\n"), std::string::npos) << go;
  EXPECT_NE(go.find("\t// tail\n\t// \\u202eflipped\\u2069\n\tV bool\n"), std::string::npos);
  EXPECT_EQ(go.find("\u202e"), std::string::npos);
}

// Schemas of every kind of field, name and doc comment, and a large one.
std::vector<std::pair<std::string, std::string>> sampleSchemas() {
  std::vector<std::pair<std::string, std::string>> out;
  for (const char* name : {"go_cross_a", "go_cross_b", "go_docs", "go_names", "go_reserved",
                           "go_time", "go_tree"}) {
    std::ifstream in(std::string(VEXL_TESTDATA) + "/" + name + ".vexl");
    std::stringstream ss;
    ss << in.rdbuf();
    out.push_back({name, ss.str()});
  }
  for (const char* path : {"/tests/vectors/wire.vexl", "/examples/shop.vexl",
                           "/examples/school.vexl"}) {
    std::ifstream in(std::string(VEXL_SOURCE_DIR) + path);
    std::stringstream ss;
    ss << in.rdbuf();
    out.push_back({path, ss.str()});
  }
  // The table has sixteen entries, which the % 16 below relies on.
  static const char* const kTypes[] = {"bool",    "uint8",     "uint16", "uint32", "uint64",
                                       "int32",   "int64",     "float32", "float64",
                                       "timestamp", "text",    "binary", "[]float32",
                                       "[]float64", "[]text",  "[]binary"};
  std::string big = "// Package big is large.\npackage big\n\n";
  for (int i = 0; i < 300; i++) {
    const std::string s = "s" + std::to_string(i);
    if (i % 3 == 0) big += "// " + s + " is struct number " + std::to_string(i) + ".\n";
    // Every seventh struct starts with an underscore, such as _s3 and _s10, so that its Go name
    // needs the X prefix and the explaining comment.
    big += "type " + (i % 7 == 3 ? "_" + s : s) + " struct {\n";
    for (int j = 0; j < 20 + i % 5; j++) {
      // The doc lines fall on every sixth field and shift with the struct: s0 has them on fields
      // 0, 6, 12 and 18, s1 on 1, 7, 13 and 19.
      if (j % 6 == i % 6) big += "\t// Field " + std::to_string(j) + " has a doc line.\n";
      // Names vary in length and in bytes per letter, which tests the alignment of the type
      // column: field 4 is ü4 and field 7 is fxxx7. The number at the end keeps names unique
      // within a struct.
      big += "\t" + std::string(j % 9 == 4 ? "ü" : "f") + std::string(j % 4, 'x') +
             std::to_string(j) + " " + kTypes[(i + j) % 16] + "\n";
    }
    if (i > 0) {
      // The name of the previous struct must follow the same underscore rule as its declaration:
      // struct 4 refers to _s3, struct 5 to s4. The first struct has no predecessor and skips
      // this.
      const std::string prev = (i - 1) % 7 == 3 ? "_s" + std::to_string(i - 1) : "s" + std::to_string(i - 1);
      big += "\tprev " + prev + "\n\tprevs []" + prev + "\n";
    }
    big += "}\n\n";
  }
  out.push_back({"big", big});
  return out;
}

// The Go output skips the formatter for all but its head, so it must be in
// the formatter's layout already; the toolchain test holds it to gofmt.
TEST(GoLayout, OutputIsInFormatterLayout) {
  std::vector<std::string> names, sources;
  for (auto& [name, text] : sampleSchemas()) {
    // The two lists run in parallel: a name and its text share an index.
    names.push_back(name + ".vexl");
    sources.push_back(text);
  }
  Packages pkgs = ParseSources(names, sources);
  for (Package* p : pkgs) {
    // The references between packages were set while parsing, so changing the path now does not
    // break them. The limits are given here because the generator prints them into the files.
    p->Name = "vt/" + p->Name;
    p->SizeMax = "16 * 1024 * 1024";
    p->ListMax = "64 * 1024";
  }
  const gen::Files files = GenerateGo("out", pkgs);
  // Without a lower bound, an empty result would pass the loop below with nothing compared.
  ASSERT_GE(files.size(), 8u);
  for (const gen::File& f : files) {
    const std::string again = FormatSource(f.content, f.path);
    if (again == f.content) continue;
    // Counts the leading bytes that both texts share. If f.content is the shorter one, indexing at
    // its size reads the closing NUL, which ends the loop at that point.
    size_t k = 0;
    while (k < again.size() && again[k] == f.content[k]) k++;
    // Steps back to the line feed before the difference, or to the start of the text. Both texts
    // are equal up to there, so one offset serves for both excerpts.
    const size_t from = f.content.rfind('\n', k) == std::string::npos ? 0 : f.content.rfind('\n', k);
    // This failure does not end the test, so the remaining files are still compared. Each excerpt
    // is at most 400 bytes and begins up to 200 bytes before the line that differs.
    ADD_FAILURE() << f.path << " differs from its formatted form after:\n"
                  << f.content.substr(from > 200 ? from - 200 : 0, 400) << "\nformatted:\n"
                  << again.substr(from > 200 ? from - 200 : 0, 400);
  }
}

}  // namespace
}  // namespace vexlin
