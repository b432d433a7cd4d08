/*
 * Checks the schema reader from source text to resolved model, and the exact words of its
 * refusals. Most tests write small schemas into a temporary folder, call ParseFiles, and then
 * either walk packages, structs and fields or compare the text of the thrown Error. The expected
 * results fix an order of work: every file is parsed before declarations are judged, duplicates
 * are reported next, and field types are resolved last, once all packages are known. The tests at
 * the end run the same resolution on sources and models held in memory.
 */
#include <gtest/gtest.h>

#include <ftw.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <utility>

#include "support/model.h"
#include <vector>

#include "schema/reader.h"
#include "vexlin/error.h"

namespace vexlin {
namespace {

using Lines = std::vector<std::string>;

std::string fixture(const char* name) { return std::string(VEXL_TESTDATA) + "/" + name; }

// Callback for nftw. remove deletes files as well as empty folders, so one function serves both; a
// non-zero result would end the walk.
int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

// A temporary folder that lives as long as the object. It must outlive the reading of the paths it
// hands out.
class Scratch {
 public:
  Scratch() {
    dir_ = "/tmp/vexl-reader-XXXXXX";
    // mkdtemp overwrites the X characters in place, so dir_ holds the real folder name afterwards.
    // The failure is added without a return, because the ASSERT macros cannot be used in a
    // constructor.
    if (!::mkdtemp(dir_.data())) ADD_FAILURE() << "mkdtemp";
  }
  // FTW_DEPTH visits the contents before their folder, which remove needs to find empty. FTW_PHYS
  // keeps the walk from following symbolic links, so a link is deleted and its target outside the
  // folder is left alone.
  ~Scratch() {
    ::nftw(dir_.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
  }
  // A copy would share the folder, and the first destructor to run would delete it under the other
  // object.
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  // Write stores a schema file and returns its path.
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = dir_ + "/" + name;
    // For a name without a folder this is the slash right after dir_, so the loop starts beyond it
    // and creates nothing.
    const size_t slash = path.rfind('/');
    for (size_t i = dir_.size() + 1; i < slash; i = path.find('/', i + 1)) {
      const size_t next = path.find('/', i);
      if (next == std::string::npos || next > slash) break;
      ::mkdir(path.substr(0, next).c_str(), 0777);
    }
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // text is in the file before the path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
};

// errorOf reads the sources as files named in order and returns the
// error's text, or "" when they are accepted.
std::string errorOf(const std::vector<std::pair<std::string, std::string>>& files) {
  Scratch s;
  std::vector<std::string> paths;
  // Paths keep the order of the list, which decides the order of packages and errors. Two entries
  // of the same name would overwrite each other, so tests that need equal base names put one into
  // a subfolder.
  for (const auto& [name, text] : files) paths.push_back(s.Write(name, text));
  try {
    ParseFiles(paths);
  } catch (const Error& e) {
    // The text is copied into the result before the exception and the folder go away. An exception
    // of another type is not caught here and fails the test.
    return e.what();
  }
  return "";
}

std::string errorOf(const std::string& text) { return errorOf({{"x.vexl", text}}); }

// Gives null for an absent name, so a test should assert the result before following it.
const Package* find(const Packages& pkgs, const std::string& name) {
  for (const Package* p : pkgs) {
    if (p->Name == name) return p;
  }
  return nullptr;
}

// The struct stays owned by the package; the pointer is only lent and must not outlive the model.
const Struct* find(const Package& p, const std::string& name) {
  for (const auto& s : p.Structs) {
    if (s->Name == name) return s.get();
  }
  return nullptr;
}

// An empty list of files is accepted and gives an empty model, not an error.
TEST(ParseFiles, NoFilesNoPackages) {
  EXPECT_TRUE(ParseFiles({}).empty());
}

// A package is kept even when it declares nothing, and its file is recorded by base name, without
// the temporary folder.
TEST(ParseFiles, PackageWithoutStructs) {
  Scratch s;
  const Packages pkgs = ParseFiles({s.Write("only.vexl", "package demo\n")});
  ASSERT_EQ(pkgs.Len(), 1u);
  EXPECT_EQ(pkgs[0]->Name, "demo");
  EXPECT_TRUE(pkgs[0]->Structs.empty());
  EXPECT_EQ(pkgs[0]->SchemaFiles, Lines{"only.vexl"});
  EXPECT_TRUE(pkgs[0]->Docs.empty());
}

// Refusals are tied to the specifications inside a group, not to the keyword: "import ()" passes
// here, while an import that names a path is refused in RefusedDeclarations.
TEST(ParseFiles, EmptyGroupsAddNothing) {
  Scratch s;
  const Packages pkgs =
      ParseFiles({s.Write("g.vexl", "package demo\n\nimport ()\n\ntype ()\n\nconst ()\n")});
  ASSERT_EQ(pkgs.Len(), 1u);
  EXPECT_TRUE(pkgs[0]->Structs.empty());
}

TEST(ParseFiles, AllTypeForms) {
  const Packages pkgs = ParseFiles({fixture("reader_types.vexl")});
  ASSERT_EQ(pkgs.Len(), 1u);
  const Package& p = *pkgs[0];
  ASSERT_EQ(p.Structs.size(), 1u);
  const Struct& s = *p.Structs[0];
  EXPECT_EQ(s.Name, "All");
  EXPECT_EQ(s.SchemaFile, "reader_types.vexl");
  EXPECT_EQ(s.Pkg, &p);
  struct Want {
    const char* name;
    const char* type;
    bool list;
    bool ref;
  };
  // The rows follow the field order of the struct, so the row number is also the expected Index.
  // For a list, type is the bare element name: "floats" is float32 with list set, and "nodes" is
  // All with both list and ref set.
  const Want want[] = {
      {"flag", "bool", false, false},       {"u8", "uint8", false, false},
      {"u16", "uint16", false, false},      {"u32", "uint32", false, false},
      {"u64", "uint64", false, false},      {"i32", "int32", false, false},
      {"i64", "int64", false, false},       {"f32", "float32", false, false},
      {"f64", "float64", false, false},     {"at", "timestamp", false, false},
      {"note", "text", false, false},       {"blob", "binary", false, false},
      {"fixed", "text", true, false},       {"nested", "text", true, false},
      {"floats", "float32", true, false},   {"doubles", "float64", true, false},
      {"blobs", "binary", true, false},     {"a", "int32", false, false},
      {"tagged", "text", false, false},     {"next", "All", false, true},
      {"nodes", "All", true, true},
  };
  // Ends the test on a wrong count, since the loop below would otherwise index past the end of the
  // shorter side.
  ASSERT_EQ(s.Fields.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); i++) {
    const Field& f = *s.Fields[i];
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(f.Index, static_cast<int64_t>(i));
    EXPECT_EQ(f.Struct, &s);
    EXPECT_EQ(f.Name, want[i].name);
    EXPECT_EQ(f.Type, want[i].type);
    EXPECT_EQ(f.TypeList, want[i].list);
    // A field of a built-in type has no reference. The struct refers to itself here, so the
    // pointer must be the very object being checked, not a copy.
    EXPECT_EQ(f.TypeRef, want[i].ref ? &s : nullptr);
    EXPECT_TRUE(f.Docs.empty());
  }
}

// A declaration yields one field whatever the number of its names. In "a, b int32" the name b
// takes no index, so c gets 1, and "d, e, f" gives just d at 2.
TEST(ParseFiles, MultiNameFieldsKeepTheFirstName) {
  Scratch s;
  const Packages pkgs = ParseFiles(
      {s.Write("m.vexl",
               "package demo\n\ntype S struct {\n\ta, b int32\n\tc text\n\td, e, f []text\n}\n")});
  const Struct& st = *pkgs[0]->Structs[0];
  ASSERT_EQ(st.Fields.size(), 3u);
  EXPECT_EQ(st.Fields[0]->Name, "a");
  EXPECT_EQ(st.Fields[0]->Index, 0);
  EXPECT_EQ(st.Fields[1]->Name, "c");
  EXPECT_EQ(st.Fields[1]->Index, 1);
  EXPECT_EQ(st.Fields[2]->Name, "d");
  EXPECT_EQ(st.Fields[2]->Index, 2);
  EXPECT_TRUE(st.Fields[2]->TypeList);
}

// Docs hold the comments as written, markers included. Line comments give one entry per line, even
// for a bare "//", while a general comment stays a single entry.
TEST(ParseFiles, DocComments) {
  const Packages pkgs = ParseFiles({fixture("reader_docs.vexl")});
  ASSERT_EQ(pkgs.Len(), 1u);
  const Package& p = *pkgs[0];
  EXPECT_EQ(p.Docs, (Lines{"// Package demo shows where doc comments are kept.", "//",
                           "// Both lines above belong to the package."}));
  ASSERT_EQ(p.Structs.size(), 3u);
  const Struct& course = *p.Structs[0];
  EXPECT_EQ(course.Docs, (Lines{"// Course is a unit of teaching.",
                                "/* A general comment is kept as one line. */"}));
  ASSERT_EQ(course.Fields.size(), 4u);
  EXPECT_EQ(course.Fields[0]->Docs, Lines{"// title is what the course is called."});
  EXPECT_EQ(course.Fields[1]->Docs, Lines{});
  EXPECT_EQ(course.Fields[2]->Docs, (Lines{"// credits,", "// in points."}));
  EXPECT_EQ(course.Fields[3]->Docs, Lines{});
  const Struct& student = *p.Structs[1];
  EXPECT_EQ(student.Name, "Student");
  // The comment of the group comes first and the struct's own follows. Student and Teacher both
  // get it, so it is copied to them rather than given to the first struct alone.
  EXPECT_EQ(student.Docs, (Lines{"// Group is put before every struct of the group.",
                                 "// Student takes courses."}));
  const Struct& teacher = *p.Structs[2];
  EXPECT_EQ(teacher.Name, "Teacher");
  // The line break and the indentation inside the general comment are kept within its one entry.
  EXPECT_EQ(teacher.Docs, (Lines{"// Group is put before every struct of the group.",
                                 "/* Teacher\n\t   teaches. */"}));
  EXPECT_EQ(teacher.Fields[0]->Docs, Lines{});
  // Rendered, the general comment gives an empty line.
  EXPECT_EQ(course.DocText("# "), "# Course is a unit of teaching.\n");
}

// With CRLF line ends the carriage return would otherwise stay at the end of the comment: "// S
// is.\r\n" must give "// S is.".
TEST(ParseFiles, CarriageReturnsLeaveDocLines) {
  Scratch s;
  const Packages pkgs = ParseFiles({s.Write(
      "crlf.vexl", "// Package demo.\r\npackage demo\r\n\r\n// S is.\r\ntype S struct {\r\n"
                   "\t// x is.\r\n\tx int32\r\n}\r\n")});
  EXPECT_EQ(pkgs[0]->Docs, Lines{"// Package demo."});
  EXPECT_EQ(pkgs[0]->Structs[0]->Docs, Lines{"// S is."});
  EXPECT_EQ(pkgs[0]->Structs[0]->Fields[0]->Docs, Lines{"// x is."});
}

// Files of the same package merge into one Package. Files, docs and structs are appended in the
// order the files were passed.
TEST(ParseFiles, TwoFilesOfOnePackage) {
  const Packages pkgs =
      ParseFiles({fixture("reader_split_a.vexl"), fixture("reader_split_b.vexl")});
  ASSERT_EQ(pkgs.Len(), 1u);
  const Package& p = *pkgs[0];
  EXPECT_EQ(p.SchemaFiles, (Lines{"reader_split_a.vexl", "reader_split_b.vexl"}));
  EXPECT_EQ(p.Docs, (Lines{"// Package demo is split over two files.",
                           "// This is the second file's package comment."}));
  ASSERT_EQ(p.Structs.size(), 2u);
  const Struct& a = *p.Structs[0];
  const Struct& b = *p.Structs[1];
  EXPECT_EQ(a.Name, "A");
  EXPECT_EQ(a.SchemaFile, "reader_split_a.vexl");
  EXPECT_EQ(b.Name, "B");
  EXPECT_EQ(b.SchemaFile, "reader_split_b.vexl");
  // References go both ways across the two files.
  EXPECT_EQ(a.Fields[0]->TypeRef, &b);
  EXPECT_EQ(b.Fields[0]->TypeRef, &a);
  EXPECT_TRUE(b.Fields[0]->TypeList);
  // The list reads in the opposite order of SchemaFiles above, with the second file first.
  EXPECT_EQ(p.SchemaFileList(), "reader_split_b.vexl and reader_split_a.vexl");
}

// Folders are dropped from the names but equal names are not merged, so SchemaFiles still has one
// entry per file.
TEST(ParseFiles, SameBaseNameInTwoFolders) {
  Scratch s;
  const Packages pkgs = ParseFiles({s.Write("one/x.vexl", "package demo\n"),
                                    s.Write("two/x.vexl", "package demo\n")});
  ASSERT_EQ(pkgs.Len(), 1u);
  EXPECT_EQ(pkgs[0]->SchemaFiles, (Lines{"x.vexl", "x.vexl"}));
}

// Both packages refer to each other, so whichever file comes first names a struct that has not
// been read yet. This passes only if references are resolved after all files are in.
TEST(ParseFiles, CrossPackageReferencesInEitherOrder) {
  for (const bool shopFirst : {true, false}) {
    SCOPED_TRACE(shopFirst ? "shop first" : "school first");
    std::vector<std::string> files = {fixture("reader_cross_shop.vexl"),
                                      fixture("reader_cross_school.vexl")};
    if (!shopFirst) std::swap(files[0], files[1]);
    const Packages pkgs = ParseFiles(files);
    ASSERT_EQ(pkgs.Len(), 2u);
    // Packages stand in the order in which their files were passed, not by name.
    EXPECT_EQ(pkgs[0]->Name, shopFirst ? "shop" : "school");
    const Package* shop = find(pkgs, "shop");
    const Package* school = find(pkgs, "school");
    ASSERT_TRUE(shop && school);
    const Struct* order = find(*shop, "Order");
    const Struct* line = find(*shop, "Line");
    const Struct* student = find(*school, "Student");
    const Struct* teacher = find(*school, "Teacher");
    ASSERT_TRUE(order && line && student && teacher);
    // Type keeps the qualified spelling of the source, and the struct it names is reached through
    // TypeRef.
    EXPECT_EQ(order->Fields[0]->Type, "school.Student");
    EXPECT_EQ(order->Fields[0]->TypeRef, student);
    EXPECT_EQ(order->Fields[1]->TypeRef, line);
    EXPECT_EQ(order->Fields[2]->TypeRef, teacher);
    // A package may qualify its own structs: "shop.Order" inside shop leads to the same object as
    // the plain name would.
    EXPECT_EQ(order->Fields[3]->Type, "shop.Order");
    EXPECT_EQ(order->Fields[3]->TypeRef, order);
    EXPECT_EQ(student->Fields[0]->TypeRef, order);
    EXPECT_TRUE(student->Fields[0]->TypeList);
    EXPECT_EQ(student->Fields[1]->TypeRef, nullptr);
    EXPECT_EQ(teacher->Fields[0]->TypeRef, student);
    // Fields 0 and 2 of Order both lead into school, yet it is listed once. References within shop
    // itself do not count.
    EXPECT_EQ(shop->Refs().Len(), 1u);
    EXPECT_EQ(shop->Refs()[0], school);
  }
}

// Both packages define X, so a plain name resolved in the wrong package would show up as the wrong
// pointer.
TEST(ParseFiles, ResolutionRules) {
  Scratch s;
  const Packages pkgs = ParseFiles(
      {s.Write("a.vexl",
               "package a\n\ntype X struct {\n\tv int32\n}\n\n"
               "// text is a struct, but the built-in name wins.\n"
               "type text struct {\n\tv int32\n}\n\n"
               "type Y struct {\n\tt text\n\tx X\n\tbx b.X\n\tself Y\n}\n"),
       s.Write("b.vexl", "package b\n\ntype X struct {\n\tx X\n\tax a.X\n}\n")});
  const Package* a = find(pkgs, "a");
  const Package* b = find(pkgs, "b");
  const Struct* ax = find(*a, "X");
  const Struct* ay = find(*a, "Y");
  const Struct* bx = find(*b, "X");
  // The null reference proves that the field became the built-in text although package a has a
  // struct of that name.
  EXPECT_EQ(ay->Fields[0]->TypeRef, nullptr);
  EXPECT_EQ(ay->Fields[1]->TypeRef, ax);
  EXPECT_EQ(ay->Fields[2]->TypeRef, bx);
  EXPECT_EQ(ay->Fields[3]->TypeRef, ay);
  // A plain X in package b means b's own struct; a's X is reached by its qualified name alone.
  EXPECT_EQ(bx->Fields[0]->TypeRef, bx);
  EXPECT_EQ(bx->Fields[1]->TypeRef, ax);
}

TEST(ParseFiles, FieldLimit) {
  // Builds a struct with n fields f0, f1 and so on, one declaration each, so n is exactly the
  // count the reader sees.
  auto big = [](int n) {
    std::string src = "package demo\n\ntype Big struct {\n";
    for (int i = 0; i < n; i++) src += "\tf" + std::to_string(i) + " int32\n";
    return src + "}\n";
  };
  // The limit is inclusive: 127 fields pass and 128 do not. The case of 300 shows that the message
  // gives the full count instead of stopping at the first field too many.
  EXPECT_EQ(errorOf(big(127)), "");
  EXPECT_EQ(errorOf(big(128)), "vexlin: struct demo.Big has 128 fields; the maximum is 127");
  EXPECT_EQ(errorOf(big(300)), "vexlin: struct demo.Big has 300 fields; the maximum is 127");
  // Names beyond the first of a declaration are no fields.
  std::string multi = "package demo\n\ntype Big struct {\n";
  // The struct has 254 names in 127 declarations, which is still exactly at the limit.
  for (int i = 0; i < 127; i++) {
    multi += "\tf" + std::to_string(i) + ", g" + std::to_string(i) + " int32\n";
  }
  EXPECT_EQ(errorOf(multi + "}\n"), "");
}

// One source with the exact error text it must give. An empty want means that the source must be
// accepted.
struct Failure {
  const char* name;
  std::string source;
  std::string want;
};

// Compares whole messages and goes on after a mismatch, so one run reports all the wrong cases
// with their names and sources.
void expectFailures(const std::vector<Failure>& cases) {
  for (const Failure& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(errorOf(c.source), c.want) << c.source;
  }
}

// The messages name the node types of Go's go/ast package, and that wording is part of what is
// tested. A function is refused as a declaration; imports, constants and variables are refused one
// level lower, as specifications.
TEST(ParseFiles, RefusedDeclarations) {
  expectFailures({
      {"function", "package demo\n\nfunc F() {}\n",
       "vexlin: unsupported declaration type *ast.FuncDecl"},
      {"method", "package demo\n\ntype S struct{}\n\nfunc (s S) M() int32 { return 0 }\n",
       "vexlin: unsupported declaration type *ast.FuncDecl"},
      {"import", "package demo\n\nimport \"fmt\"\n",
       "vexlin: unsupported specification type *ast.ImportSpec"},
      {"named import", "package demo\n\nimport (\n\tf \"fmt\"\n)\n",
       "vexlin: unsupported specification type *ast.ImportSpec"},
      {"constant", "package demo\n\nconst N = 1\n",
       "vexlin: unsupported specification type *ast.ValueSpec"},
      {"variable", "package demo\n\nvar x int32\n",
       "vexlin: unsupported specification type *ast.ValueSpec"},
      {"grouped variables", "package demo\n\nvar (\n\tx int32\n\ty text\n)\n",
       "vexlin: unsupported specification type *ast.ValueSpec"},
  });
}

// A type declaration must have a struct directly on its right side; even a parenthesized name is
// refused. The last case shows that a group is checked entry by entry, since its first entry is
// valid.
TEST(ParseFiles, RefusedTypeSpecifications) {
  expectFailures({
      {"name", "package demo\n\ntype Id uint64\n", "vexlin: unsupported data type *ast.Ident"},
      {"qualified", "package demo\n\ntype T other.S\n",
       "vexlin: unsupported data type *ast.SelectorExpr"},
      {"list", "package demo\n\ntype L []T\n", "vexlin: unsupported data type *ast.ArrayType"},
      {"pointer", "package demo\n\ntype P *T\n", "vexlin: unsupported data type *ast.StarExpr"},
      {"map", "package demo\n\ntype M map[text]text\n",
       "vexlin: unsupported data type *ast.MapType"},
      {"channel", "package demo\n\ntype C chan int32\n",
       "vexlin: unsupported data type *ast.ChanType"},
      {"function", "package demo\n\ntype F func()\n",
       "vexlin: unsupported data type *ast.FuncType"},
      {"interface", "package demo\n\ntype I interface{}\n",
       "vexlin: unsupported data type *ast.InterfaceType"},
      {"parenthesized", "package demo\n\ntype Q (S)\n",
       "vexlin: unsupported data type *ast.ParenExpr"},
      {"in a group after a struct", "package demo\n\ntype (\n\tS struct{}\n\tId uint64\n)\n",
       "vexlin: unsupported data type *ast.Ident"},
  });
}

// A field without a name is reported by its index, which counts declarations: after "a, b int32"
// (0) and "c text" (1) the embedded field is 2. Other refusals use the full name, with the first
// name standing for a multi-name declaration, as in "ok, also *text". Lists are looked through, so
// "[]*Node" is refused for its pointer.
TEST(ParseFiles, RefusedFields) {
  const std::string head = "package demo\n\ntype Node struct {\n";
  expectFailures({
      {"embedded", head + "\tOther\n}\n", "vexlin: missing name for field 0"},
      {"a name alone is an embedded type", head + "\tx\n}\n", "vexlin: missing name for field 0"},
      {"embedded after names", head + "\ta, b int32\n\tc text\n\t*Other\n}\n",
       "vexlin: missing name for field 2"},
      {"embedded qualified", head + "\tx int32\n\tpkg.T\n}\n", "vexlin: missing name for field 1"},
      {"pointer", head + "\tnext *Node\n}\n",
       "vexlin: unknown datatype declaration *ast.StarExpr for field demo.Node.next"},
      {"list of pointers", head + "\tnext []*Node\n}\n",
       "vexlin: unknown datatype declaration *ast.StarExpr for field demo.Node.next"},
      {"map", head + "\tm map[text]text\n}\n",
       "vexlin: unknown datatype declaration *ast.MapType for field demo.Node.m"},
      {"channel", head + "\tc chan int32\n}\n",
       "vexlin: unknown datatype declaration *ast.ChanType for field demo.Node.c"},
      {"function", head + "\tf func()\n}\n",
       "vexlin: unknown datatype declaration *ast.FuncType for field demo.Node.f"},
      {"interface", head + "\ti interface{}\n}\n",
       "vexlin: unknown datatype declaration *ast.InterfaceType for field demo.Node.i"},
      {"inline struct", head + "\ts struct{ x int32 }\n}\n",
       "vexlin: unknown datatype declaration *ast.StructType for field demo.Node.s"},
      {"parenthesized", head + "\tp (text)\n}\n",
       "vexlin: unknown datatype declaration *ast.ParenExpr for field demo.Node.p"},
      {"list of parenthesized", head + "\tp [](text)\n}\n",
       "vexlin: unknown datatype declaration *ast.ParenExpr for field demo.Node.p"},
      {"later field", head + "\tok text\n\tbad *text\n}\n",
       "vexlin: unknown datatype declaration *ast.StarExpr for field demo.Node.bad"},
      {"multi-name", head + "\tok, also *text\n}\n",
       "vexlin: unknown datatype declaration *ast.StarExpr for field demo.Node.ok"},
  });
}

// Lists are judged by their innermost element, so the length in "[4]int32" and the depth of
// "[][]bool" change neither the verdict nor the type in the message.
TEST(ParseFiles, RefusedLists) {
  std::vector<Failure> cases;
  for (const char* t : {"bool", "uint8", "uint16", "uint32", "uint64", "int32", "int64",
                        "timestamp"}) {
    cases.push_back({t, std::string("package demo\n\ntype S struct {\n\tn []") + t + "\n}\n",
                     std::string("vexlin: unsupported lists type \"") + t +
                         "\" for field demo.S.n"});
  }
  cases.push_back({"fixed length", "package demo\n\ntype S struct {\n\tn [4]int32\n}\n",
                   "vexlin: unsupported lists type \"int32\" for field demo.S.n"});
  cases.push_back({"nested", "package demo\n\ntype S struct {\n\tn [][]bool\n}\n",
                   "vexlin: unsupported lists type \"bool\" for field demo.S.n"});
  // The permitted elements, with an empty want. S is the enclosing struct itself, so lists of
  // structs pass as well.
  for (const char* t : {"text", "binary", "float32", "float64", "S"}) {
    cases.push_back({t, std::string("package demo\n\ntype S struct {\n\tn []") + t + "\n}\n", ""});
  }
  expectFailures(cases);
}

// Names are matched exactly and quoted as written, without list brackets: "[]Missing" gives the
// same message as "Missing". Go's own names, such as string and int, are not built-in types here.
TEST(ParseFiles, UnknownTypes) {
  const std::string head = "package demo\n\ntype S struct {\n";
  expectFailures({
      {"missing", head + "\tc Missing\n}\n",
       "vexlin: unknown datatype \"Missing\" for field demo.S.c"},
      {"missing list", head + "\tc []Missing\n}\n",
       "vexlin: unknown datatype \"Missing\" for field demo.S.c"},
      {"qualified", head + "\tc school.Course\n}\n",
       "vexlin: unknown datatype \"school.Course\" for field demo.S.c"},
      {"case matters", head + "\tc Int32\n}\n",
       "vexlin: unknown datatype \"Int32\" for field demo.S.c"},
      {"Go type", head + "\tc string\n}\n",
       "vexlin: unknown datatype \"string\" for field demo.S.c"},
      {"Go int", head + "\tc int\n}\n", "vexlin: unknown datatype \"int\" for field demo.S.c"},
  });
}

TEST(ParseFiles, Duplicates) {
  const std::string s = "package demo\n\ntype S struct {\n\tx int32\n}\n";
  EXPECT_EQ(errorOf({{"one.vexl", s + "\ntype S struct{}\n"}}),
            "vexlin: duplicate struct definition \"demo.S\" in file one.vexl and one.vexl");
  EXPECT_EQ(errorOf({{"a.vexl", s}, {"b.vexl", s}}),
            "vexlin: duplicate struct definition \"demo.S\" in file a.vexl and b.vexl");
  EXPECT_EQ(errorOf({{"a.vexl", s}, {"b.vexl", "package other\n\ntype S struct{}\n"}}), "");
  EXPECT_EQ(errorOf({{"a.vexl", s}, {"sub/a.vexl", s}}),
            "vexlin: duplicate struct definition \"demo.S\" in file a.vexl and a.vexl");
}

TEST(ParseFiles, OrderOfErrors) {
  // The struct carries an unknown type, so each source below has a later kind of error waiting,
  // and the reported one shows which check ran first.
  const std::string dup = "package demo\n\ntype S struct {\n\tx Missing\n}\n";
  // A declaration error of a later file comes before duplicates and types.
  EXPECT_EQ(errorOf({{"a.vexl", dup}, {"b.vexl", dup + "\nfunc F() {}\n"}}),
            "vexlin: unsupported declaration type *ast.FuncDecl");
  // Duplicates come before types.
  EXPECT_EQ(errorOf({{"a.vexl", dup}, {"b.vexl", dup}}),
            "vexlin: duplicate struct definition \"demo.S\" in file a.vexl and b.vexl");
  // The first offending field in package, struct and field order.
  EXPECT_EQ(errorOf({{"a.vexl", "package p1\n\ntype A struct {\n\tok text\n\tx X1\n\ty X2\n}\n"},
                     {"b.vexl", "package p0\n\ntype B struct {\n\tz X0\n}\n"}}),
            "vexlin: unknown datatype \"X1\" for field p1.A.x");
  // Here the unsupported list of x is reported before the unknown type Y of the field after it.
  EXPECT_EQ(errorOf({{"a.vexl", "package p\n\ntype A struct {\n\tx []int32\n\ty Y\n}\n"}}),
            "vexlin: unsupported lists type \"int32\" for field p.A.x");
  // Within one file the first declaration error in source order.
  EXPECT_EQ(errorOf("package p\n\nvar x int32\n\nfunc F() {}\n"),
            "vexlin: unsupported specification type *ast.ValueSpec");
  // A struct's own field errors come before its field count.
  std::string big = "package demo\n\ntype Big struct {\n";
  // The struct is already over the limit with 130 fields, yet the embedded field after them, at
  // index 130, is what gets reported.
  for (int i = 0; i < 130; i++) big += "\tf" + std::to_string(i) + " int32\n";
  EXPECT_EQ(errorOf(big + "\t*int32\n}\n"), "vexlin: missing name for field 130");
}

// The words of syntax errors belong to the parser; their form is a
// position and a description.
void expectSyntaxError(const std::string& got, const std::string& path, int line) {
  const std::string prefix = path + ":" + std::to_string(line) + ":";
  // compare takes at most the length of the prefix, and a shorter message just compares unequal,
  // so no length check is needed.
  EXPECT_EQ(got.compare(0, prefix.size(), prefix), 0) << got;
  EXPECT_EQ(got.find('\n'), std::string::npos) << got;
}

TEST(ParseFiles, SyntaxErrors) {
  Scratch s;
  struct Case {
    const char* name;
    const char* source;
    int line;
  };
  const Case cases[] = {
      {"no package clause", "type S struct{}\n", 1},
      {"empty file", "", 1},
      // The end of the file is placed at the end of its last line, as Go places it.
      {"unclosed struct", "package demo\n\ntype S struct {\n\tx int32\n", 4},
      {"keyword as a name", "package demo\n\ntype S struct {\n\ttype int32\n}\n", 4},
      {"package clause twice", "package demo\npackage demo\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same file is written again for each case; opening the stream truncates it, so nothing of
    // the previous source remains.
    const std::string path = s.Write("bad.vexl", c.source);
    try {
      ParseFiles({path});
      // Reached only when no exception was thrown. Without it, a source that is wrongly accepted
      // would pass unnoticed.
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      expectSyntaxError(e.what(), path, c.line);
    }
  }
  // Later errors of the file are counted, not listed.
  const std::string path = s.Write(
      "many.vexl", "package demo\n\ntype S struct {\n\t1x int32\n\t2y int32\n\t3z int32\n}\n");
  try {
    ParseFiles({path});
    ADD_FAILURE() << "accepted";
  } catch (const Error& e) {
    const std::string msg = e.what();
    expectSyntaxError(msg, path, 4);
    // The shortened text matches both the singular and the plural form of the message.
    EXPECT_NE(msg.find("more error"), std::string::npos) << msg;
  }
}

// The first file parses but has an unknown type. The error must come from the second one, so all
// files are parsed before types are looked at.
TEST(ParseFiles, SyntaxErrorInALaterFileComesFirst) {
  Scratch s;
  const std::string good = s.Write("a.vexl", "package demo\n\ntype S struct {\n\tx Missing\n}\n");
  const std::string bad = s.Write("b.vexl", "package demo\n\ntype T struct {\n");
  try {
    ParseFiles({good, bad});
    ADD_FAILURE() << "accepted";
  } catch (const Error& e) {
    expectSyntaxError(e.what(), bad, 3);
  }
}

// The first word tells the failing step: a missing file fails on "open", while a folder is
// reported under "read". Both messages carry the path as it was passed, not the base name.
TEST(ParseFiles, UnreadableFiles) {
  Scratch s;
  try {
    ParseFiles({s.dir() + "/gone.vexl"});
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "open " + s.dir() + "/gone.vexl: no such file or directory");
  }
  try {
    ParseFiles({s.dir()});
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "read " + s.dir() + ": is a directory");
  }
}

// A FIFO would block the open until a writer comes, and a device may act
// on being opened or never end: neither is opened as a schema.
TEST(ParseFiles, OnlyRegularFilesAreRead) {
  Scratch s;
  const std::string fifo = s.dir() + "/pipe.vexl";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const std::string link = s.dir() + "/link.vexl";
  // The target is relative and so is looked up in the folder of the link. The link leads to the
  // FIFO, which checks that the type of the target counts, while the message names the link.
  ASSERT_EQ(::symlink("pipe.vexl", link.c_str()), 0);
  const std::string sock = s.dir() + "/sock.vexl";
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  struct sockaddr_un addr = {};
  addr.sun_family = AF_UNIX;
  // The comparison is strict to leave room for the final NUL. copy does not write one; it comes
  // from addr being zeroed above.
  ASSERT_LT(sock.size(), sizeof addr.sun_path);
  sock.copy(addr.sun_path, sock.size());
  // bind is what creates the socket file at this path. It must happen before the loop, or the
  // reader would report a missing file instead.
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  for (const std::string& path : {fifo, link, sock, std::string("/dev/zero"),
                                  std::string("/dev/null")}) {
    try {
      ParseFiles({path});
      ADD_FAILURE() << path;
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), "read " + path + ": not a regular file");
    }
  }
  ::close(fd);
}

// The backup of a rewrite in place that was cut off: the file beside it
// may be torn, so it is not read.
TEST(ParseFiles, FileWithABackupBesideItIsRefused) {
  Scratch s;
  const std::string f = s.Write("a.vexl", "package demo\n\ntype S struct {\n\tx int32\n}\n");
  // The backup's name is the full file name with ".vexl-backup" appended. Both files hold valid
  // schemas, so the refusal comes from the presence of the backup, not from the contents.
  s.Write("a.vexl.vexl-backup", "package demo\n");
  try {
    ParseFiles({f});
    ADD_FAILURE() << "accepted";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()),
              "read " + f + ": a rewrite was cut off; the original text is in " + f +
                  ".vexl-backup");
  }
}

// A raw line break or escape byte in a file name would split or garble the message, so such names
// appear quoted and escaped. Ordinary names stay unquoted, as the other tests show.
TEST(ParseFiles, FileNamesWithControlCharactersStayOnOneLine) {
  const std::string s = "package demo\n\ntype S struct {\n\tx int32\n}\n";
  EXPECT_EQ(errorOf({{"a\nb.vexl", s}, {"c\x1b.vexl", s}}),
            "vexlin: duplicate struct definition \"demo.S\" in file \"a\\nb.vexl\" and "
            "\"c\\x1b.vexl\"");
  Scratch dir;
  // Syntax errors begin with the path instead of quoting a base name, so they are checked
  // separately from the duplicate message.
  const std::string bad = dir.Write("x\ny.vexl", "package demo\n\ntype T struct {\n");
  try {
    ParseFiles({bad});
    ADD_FAILURE();
  } catch (const Error& e) {
    const std::string msg = e.what();
    EXPECT_EQ(msg.find('\n'), std::string::npos) << msg;
    EXPECT_NE(msg.find("x\\ny.vexl"), std::string::npos) << msg;
  }
  // The model keeps the name as it is.
  const Packages pkgs = ParseFiles({dir.Write("t\tab.vexl", "package demo\n")});
  EXPECT_EQ(pkgs[0]->SchemaFiles, Lines{"t\tab.vexl"});
}

// Reads the two example schemas together, since a field of shop refers to a struct of school and
// would be unknown if shop were read alone.
TEST(ParseFiles, Examples) {
  const std::string dir = std::string(VEXL_SOURCE_DIR) + "/examples/";
  const Packages pkgs = ParseFiles({dir + "shop.vexl", dir + "school.vexl"});
  ASSERT_EQ(pkgs.Len(), 2u);
  const Package* shop = find(pkgs, "shop");
  const Package* school = find(pkgs, "school");
  ASSERT_TRUE(shop && school);
  const Struct* order = find(*shop, "order");
  ASSERT_TRUE(order);
  // back() needs at least one field. The test also ties ship to the last place in order, so a
  // field added after it in the example breaks the check below.
  const Field& ship = *order->Fields.back();
  EXPECT_EQ(ship.Name, "ship");
  EXPECT_EQ(ship.TypeRef, find(*school, "address"));
  EXPECT_EQ(order->Fields[0]->Docs, Lines{"// ID is unique per shop."});
  EXPECT_EQ(find(*school, "course")->Docs, Lines{"// Course is a unit of teaching."});
}

// Names and texts are parallel lists, with the name at one position belonging to the text at the
// same position. The name is cut to its base just as a path is, and no such file has to exist.
TEST(ParseSources, SameRulesInMemory) {
  const Packages pkgs =
      ParseSources({"mem/a.vexl"}, {"package demo\n\ntype S struct {\n\tx S\n}\n"});
  ASSERT_EQ(pkgs.Len(), 1u);
  EXPECT_EQ(pkgs[0]->SchemaFiles, Lines{"a.vexl"});
  EXPECT_EQ(pkgs[0]->Structs[0]->Fields[0]->TypeRef, pkgs[0]->Structs[0].get());
}

// A model built in memory resolves as a parsed one: kinds, references
// within and across packages, and the reader's refusals.
TEST(Resolve, ModelsBuiltInMemory) {
  fixture::ModelBuilder m;
  Package& a = m.Pkg("a");
  Package& b = m.Pkg("b");
  // This reference is taken before s is added and compared after Resolved, so the test relies on
  // the builder keeping its structs at a fixed address.
  Struct& point = m.Add(b, "point", {{"x", "int32"}});
  // The third value of a field marks a list, so p is a list of b.point. The field self names the
  // very struct that is being added.
  Struct& s = m.Add(a, "s", {{"n", "uint64"}, {"p", "b.point", true}, {"self", "s"}});
  // Kind and TypeRef are checked only after this call, once both packages are filled in.
  m.Resolved();
  EXPECT_EQ(s.Fields[0]->Kind, Kind::Uint64);
  // Kind describes the element: p is a list, and its kind is still Struct.
  EXPECT_EQ(s.Fields[1]->Kind, Kind::Struct);
  EXPECT_EQ(s.Fields[1]->TypeRef, &point);
  EXPECT_EQ(s.Fields[2]->TypeRef, &s);

  // The plain name "point" is unknown because package c has no such struct. The list of uint8 is
  // refused with the same words as in a parsed schema.
  const struct {
    fixture::FieldSpec field;
    const char* want;
  } refusals[] = {
      {{"v", "point"}, "vexlin: unknown datatype \"point\" for field c.t.v"},
      {{"v", "uint8", true}, "vexlin: unsupported lists type \"uint8\" for field c.t.v"},
  };
  for (const auto& r : refusals) {
    // A new builder for each case keeps one refused model out of the next.
    fixture::ModelBuilder bad;
    bad.Add(bad.Pkg("c"), "t", {r.field});
    try {
      bad.Resolved();
      ADD_FAILURE() << r.want;
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), r.want);
    }
  }
}

}  // namespace
}  // namespace vexlin
