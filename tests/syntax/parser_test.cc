/*
 * Feeds small sources held in memory to the parser and checks node kinds, positions, comments,
 * error texts and how it copes with very deep or random input. Tests of valid source go mostly
 * through MustParse, keep the returned file in a local and walk down from it with As, which gives
 * null when a node is of another kind. Tests of bad source compare whole messages, so wording,
 * sort order and the count of further errors are all fixed here. Cases of one sort sit in tables,
 * and the failing row's source is usually added to the message.
 */
#include "syntax/parser.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "vexlin/error.h"

namespace vexlin::syntax {
namespace {

// Uses EXPECT because a fatal ASSERT can't stand in a function that returns a value. After an
// error the test goes on with whatever file came back, so later checks may fail as well.
std::unique_ptr<File> MustParse(const std::string& src) {
  ParseResult r = ParseFileWithErrors(src, "t.go");
  EXPECT_TRUE(r.errors.empty()) << r.errors.Text() << "\nin:\n" << src;
  return std::move(r.file);
}

// The file name given here is the one the wanted messages start with.
std::string ErrorText(const std::string& src) {
  ParseResult r = ParseFileWithErrors(src, "t.go");
  return r.errors.Text();
}

// EXPECT_LT records a failure but doesn't stop, so the range is tested again before indexing. The
// result is null if i is out of range or the declaration is of another kind, such as a function.
GenDecl* Gen(File* f, std::size_t i) {
  EXPECT_LT(i, f->Decls.size());
  return i < f->Decls.size() ? As<GenDecl>(f->Decls[i]) : nullptr;
}

// Null unless the first declaration is a general one with exactly one spec, and that spec is a
// type. Callers have to check the result before they use it.
TypeSpec* OnlyTypeSpec(File* f) {
  GenDecl* d = Gen(f, 0);
  if (d == nullptr || d->Specs.size() != 1) return nullptr;
  return As<TypeSpec>(d->Specs[0]);
}

// The kinds that the schema reader names in its messages.
TEST(Parser, DeclarationAndSpecKinds) {
  struct Case {
    const char* src;
    const char* decl;
    const char* spec;  // nullptr for function declarations
  } cases[] = {
      {"func f() {}", "*ast.FuncDecl", nullptr},
      {"func (r *T) m(x int) error { return nil }", "*ast.FuncDecl", nullptr},
      {"func G[T any](x T) T { return x }", "*ast.FuncDecl", nullptr},
      {"func external()", "*ast.FuncDecl", nullptr},
      {"import \"fmt\"", "*ast.GenDecl", "*ast.ImportSpec"},
      {"import f \"fmt\"", "*ast.GenDecl", "*ast.ImportSpec"},
      {"import ()", "*ast.GenDecl", nullptr},
      {"const c = 1", "*ast.GenDecl", "*ast.ValueSpec"},
      {"var v, w int", "*ast.GenDecl", "*ast.ValueSpec"},
      {"type S struct{}", "*ast.GenDecl", "*ast.TypeSpec"},
      {"type ()", "*ast.GenDecl", nullptr},
  };
  for (const auto& c : cases) {
    auto f = MustParse(std::string("package p\n") + c.src + "\n");
    ASSERT_EQ(f->Decls.size(), 1u) << c.src;
    EXPECT_STREQ(f->Decls[0]->Kind(), c.decl) << c.src;
    auto* g = As<GenDecl>(f->Decls[0]);
    // A null spec covers two cases: functions, for which g is null, and empty groups such as
    // "import ()", whose spec list must be empty.
    if (c.spec == nullptr) {
      if (g != nullptr) {
        EXPECT_TRUE(g->Specs.empty()) << c.src;
      }
      continue;
    }
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->Specs.size(), 1u) << c.src;
    EXPECT_STREQ(g->Specs[0]->Kind(), c.spec) << c.src;
  }
}

// Each text becomes the right-hand side of a type declaration. Slices and arrays share one kind
// and differ by their length. Parentheses stay in the tree as a node of their own, and one type
// argument gives an IndexExpr where two give an IndexListExpr.
TEST(Parser, TypeExpressionKinds) {
  struct Case {
    const char* type;
    const char* kind;
  } cases[] = {
      {"uint64", "*ast.Ident"},
      {"other.S", "*ast.SelectorExpr"},
      {"[]T", "*ast.ArrayType"},
      {"[4]T", "*ast.ArrayType"},
      {"[...]T", "*ast.ArrayType"},
      {"*T", "*ast.StarExpr"},
      {"map[string]int", "*ast.MapType"},
      {"chan int", "*ast.ChanType"},
      {"<-chan int", "*ast.ChanType"},
      {"chan<- int", "*ast.ChanType"},
      {"func(int) (string, error)", "*ast.FuncType"},
      {"interface{ M() }", "*ast.InterfaceType"},
      {"interface{ ~int | ~string }", "*ast.InterfaceType"},
      {"struct{ a int }", "*ast.StructType"},
      {"(T)", "*ast.ParenExpr"},
      {"List[int]", "*ast.IndexExpr"},
      {"Map[string, int]", "*ast.IndexListExpr"},
  };
  for (const auto& c : cases) {
    auto f = MustParse(std::string("package p\ntype X ") + c.type + "\n");
    TypeSpec* ts = OnlyTypeSpec(f.get());
    ASSERT_NE(ts, nullptr) << c.type;
    ASSERT_NE(ts->Type, nullptr) << c.type;
    EXPECT_STREQ(ts->Type->Kind(), c.kind) << c.type;
  }
}

TEST(Parser, FieldTypeKindsAndNames) {
  auto f = MustParse(
      "package p\n"
      "type S struct {\n"
      "\ta, b int32 `tag`\n"
      "\tnext *Node\n"
      "\tm map[int]T\n"
      "\tin struct{}\n"
      "\tp (T)\n"
      "\tl [][2]other.T\n"
      "\tEmbedded\n"
      "\t*pkg.Ptr\n"
      "}\n");
  TypeSpec* ts = OnlyTypeSpec(f.get());
  ASSERT_NE(ts, nullptr);
  auto* st = As<StructType>(ts->Type);
  ASSERT_NE(st, nullptr);
  const auto& list = st->Fields->List;
  // "a, b int32" is one entry with two names, so the nine fields make eight entries. The fatal
  // check also keeps the fixed indices below within range.
  ASSERT_EQ(list.size(), 8u);
  ASSERT_EQ(list[0]->Names.size(), 2u);
  EXPECT_EQ(list[0]->Names[0]->Name, "a");
  EXPECT_EQ(list[0]->Names[1]->Name, "b");
  ASSERT_NE(list[0]->Tag, nullptr);
  EXPECT_EQ(list[0]->Tag->Value, "`tag`");
  // One kind for each entry, in source order; kinds[i] belongs to list[i].
  const char* kinds[] = {"*ast.Ident",     "*ast.StarExpr",  "*ast.MapType", "*ast.StructType",
                         "*ast.ParenExpr", "*ast.ArrayType", "*ast.Ident",   "*ast.StarExpr"};
  for (std::size_t i = 0; i < list.size(); ++i) EXPECT_STREQ(list[i]->Type->Kind(), kinds[i]) << i;
  EXPECT_TRUE(list[6]->Names.empty());  // embedded fields have no name
  EXPECT_TRUE(list[7]->Names.empty());
  // The type [][2]other.T is taken apart from the outside in: a slice with no length, an array
  // whose length is the literal 2, then the qualified name.
  auto* outer = As<ArrayType>(list[5]->Type);
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(outer->Len, nullptr);
  auto* inner = As<ArrayType>(outer->Elt);
  ASSERT_NE(inner, nullptr);
  ASSERT_NE(inner->Len, nullptr);
  EXPECT_STREQ(inner->Len->Kind(), "*ast.BasicLit");
  auto* sel = As<SelectorExpr>(inner->Elt);
  ASSERT_NE(sel, nullptr);
  EXPECT_EQ(As<Ident>(sel->X)->Name, "other");
  EXPECT_EQ(sel->Sel->Name, "T");
}

TEST(Parser, GenericsAndAliases) {
  auto f = MustParse(
      "package p\n"
      "type List[T any] struct{ v []T }\n"
      "type Pair[K comparable, V any] struct{}\n"
      "type Num[T ~int | ~float64] []T\n"
      "type A = int\n"
      "type G[P *C,] struct{}\n"
      "type Arr [N]int\n"
      "type H[P *C] struct{}\n");
  ASSERT_EQ(f->Decls.size(), 7u);
  // The index is the line's place in the source, counted from 0: spec(0) is List and spec(6) is H.
  // It dereferences Gen's result unchecked, which works because each of these lines is a type
  // declaration.
  auto spec = [&](int i) { return As<TypeSpec>(Gen(f.get(), i)->Specs[0]); };
  ASSERT_NE(spec(0)->TypeParams, nullptr);
  ASSERT_NE(spec(4)->TypeParams, nullptr);
  EXPECT_EQ(spec(0)->TypeParams->NumFields(), 1);
  EXPECT_EQ(spec(1)->TypeParams->NumFields(), 2);
  // A constraint built from a union is kept as a binary expression with the operator |.
  EXPECT_STREQ(spec(2)->TypeParams->List[0]->Type->Kind(), "*ast.BinaryExpr");
  // The position of the equals sign is what marks an alias; the other declarations here have none.
  EXPECT_TRUE(IsValid(spec(3)->Assign));
  EXPECT_EQ(spec(3)->TypeParams, nullptr);
  // The comma after *C settles the reading: with it the brackets hold a type parameter P
  // constrained by *C.
  EXPECT_STREQ(spec(4)->TypeParams->List[0]->Type->Kind(), "*ast.StarExpr");
  EXPECT_EQ(spec(5)->TypeParams, nullptr);  // an array length, not a type parameter
  EXPECT_STREQ(spec(5)->Type->Kind(), "*ast.ArrayType");
  // Without the comma, "[P *C]" is an array of length P*C, as Go reads it.
  EXPECT_EQ(spec(6)->TypeParams, nullptr);
  // For H the length is the product P*C and the element type is struct{}, so the whole is an array
  // type.
  auto* arr = As<ArrayType>(spec(6)->Type);
  ASSERT_NE(arr, nullptr);
  EXPECT_STREQ(arr->Len->Kind(), "*ast.BinaryExpr");
}

// One function body holds each statement form, and the kinds of its top-level statements are
// compared as one list. The nodes inside are then reached by index, so adding a statement to the
// source shifts both the list and the indices below.
TEST(Parser, StatementKinds) {
  auto f = MustParse(
      "package p\n"
      "func f(c chan int, xs []int) (n int) {\n"
      "loop:\n"
      "\tfor i := 0; i < 10; i++ {\n"
      "\t\tif i > 5 {\n"
      "\t\t\tbreak loop\n"
      "\t\t} else if i == 2 {\n"
      "\t\t\tcontinue\n"
      "\t\t} else {\n"
      "\t\t\tgoto loop\n"
      "\t\t}\n"
      "\t}\n"
      "\tfor k, v := range xs {\n"
      "\t\tn += k * v\n"
      "\t}\n"
      "\tswitch x := n; x {\n"
      "\tcase 1, 2:\n"
      "\t\tfallthrough\n"
      "\tdefault:\n"
      "\t}\n"
      "\tvar e interface{} = n\n"
      "\tswitch t := e.(type) {\n"
      "\tcase int, string:\n"
      "\t\t_ = t\n"
      "\t}\n"
      "\tselect {\n"
      "\tcase v, ok := <-c:\n"
      "\t\t_, _ = v, ok\n"
      "\tcase c <- 1:\n"
      "\tdefault:\n"
      "\t}\n"
      "\tgo func() {}()\n"
      "\tdefer close(c)\n"
      "\tc <- 2\n"
      "\t{\n"
      "\t}\n"
      "\t;\n"
      "\tn--\n"
      "\treturn\n"
      "}\n");
  auto* fd = As<FuncDecl>(f->Decls[0]);
  ASSERT_NE(fd, nullptr);
  std::vector<std::string> kinds;
  for (Stmt* s : fd->Body->List) kinds.push_back(s->Kind());
  // The first loop shows up as a LabeledStmt, because the label wraps it. The lone semicolon gives
  // an EmptyStmt, and the local var a DeclStmt.
  EXPECT_EQ(kinds, (std::vector<std::string>{
                       "*ast.LabeledStmt", "*ast.RangeStmt", "*ast.SwitchStmt", "*ast.DeclStmt",
                       "*ast.TypeSwitchStmt", "*ast.SelectStmt", "*ast.GoStmt", "*ast.DeferStmt",
                       "*ast.SendStmt", "*ast.BlockStmt", "*ast.EmptyStmt", "*ast.IncDecStmt",
                       "*ast.ReturnStmt"}));
  // The for statement is not in the body's list itself; it hangs below its label.
  auto* loop = As<LabeledStmt>(fd->Body->List[0]);
  auto* fs = As<ForStmt>(loop->Stmt);
  ASSERT_NE(fs, nullptr);
  EXPECT_STREQ(fs->Init->Kind(), "*ast.AssignStmt");
  EXPECT_STREQ(fs->Cond->Kind(), "*ast.BinaryExpr");
  EXPECT_STREQ(fs->Post->Kind(), "*ast.IncDecStmt");
  auto* ifs = As<IfStmt>(fs->Body->List[0]);
  ASSERT_NE(ifs, nullptr);
  // An "else if" is stored as another IfStmt in Else, and the final plain else as a block. The
  // chain here is therefore two IfStmts deep.
  EXPECT_STREQ(ifs->Else->Kind(), "*ast.IfStmt");
  EXPECT_STREQ(As<IfStmt>(ifs->Else)->Else->Kind(), "*ast.BlockStmt");
  EXPECT_STREQ(ifs->Body->List[0]->Kind(), "*ast.BranchStmt");
  auto* rs = As<RangeStmt>(fd->Body->List[1]);
  // Tok tells := from = in a range clause.
  EXPECT_EQ(rs->Tok, Token::kDefine);
  EXPECT_STREQ(rs->Body->List[0]->Kind(), "*ast.AssignStmt");
  auto* sel = As<SelectStmt>(fd->Body->List[5]);
  ASSERT_EQ(sel->Body->List.size(), 3u);
  EXPECT_STREQ(sel->Body->List[0]->Kind(), "*ast.CommClause");
  // The three clauses are a receive, a send and the default. The default clause is recognised by
  // its null Comm, checked next.
  EXPECT_STREQ(As<CommClause>(sel->Body->List[1])->Comm->Kind(), "*ast.SendStmt");
  EXPECT_EQ(As<CommClause>(sel->Body->List[2])->Comm, nullptr);
}

// Some pairs look alike but differ in kind: *p is a StarExpr while -x and <-c are UnaryExprs, and
// f[int, string] is an IndexListExpr while a[1] is an IndexExpr.
TEST(Parser, ExpressionKinds) {
  struct Case {
    const char* expr;
    const char* kind;
  } cases[] = {
      {"x", "*ast.Ident"},
      {"1.5", "*ast.BasicLit"},
      {"func() {}", "*ast.FuncLit"},
      {"T{1, 2}", "*ast.CompositeLit"},
      {"map[string]int{\"a\": 1}", "*ast.CompositeLit"},
      {"(x)", "*ast.ParenExpr"},
      {"a.b", "*ast.SelectorExpr"},
      {"a[1]", "*ast.IndexExpr"},
      {"f[int, string]", "*ast.IndexListExpr"},
      {"a[1:2:3]", "*ast.SliceExpr"},
      {"x.(T)", "*ast.TypeAssertExpr"},
      {"f(a, b...)", "*ast.CallExpr"},
      {"*p", "*ast.StarExpr"},
      {"-x", "*ast.UnaryExpr"},
      {"<-c", "*ast.UnaryExpr"},
      {"a + b*c", "*ast.BinaryExpr"},
      {"[]int{}", "*ast.CompositeLit"},
  };
  for (const auto& c : cases) {
    auto f = MustParse(std::string("package p\nvar x = ") + c.expr + "\n");
    auto* vs = As<ValueSpec>(Gen(f.get(), 0)->Specs[0]);
    ASSERT_NE(vs, nullptr);
    ASSERT_EQ(vs->Values.size(), 1u);
    EXPECT_STREQ(vs->Values[0]->Kind(), c.kind) << c.expr;
  }
  // Kinds alone don't show grouping, so one expression is opened up. The operator applied last is
  // the root: the minus on top shows left association, and the product under the plus shows
  // precedence.
  auto f = MustParse("package p\nvar x = a + b*c - d\n");
  auto* top = As<BinaryExpr>(As<ValueSpec>(Gen(f.get(), 0)->Specs[0])->Values[0]);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->Op, Token::kSub);  // (a + (b*c)) - d
  auto* left = As<BinaryExpr>(top->X);
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(left->Op, Token::kAdd);
  EXPECT_EQ(As<BinaryExpr>(left->Y)->Op, Token::kMul);
}

TEST(Parser, PositionsOfTokens) {
  //                        1         2
  //               123456789012345678901234567
  std::string src = "package p\n\ntype (\n\tT struct{ a [2]int }\n)\n";
  auto f = MustParse(src);
  auto* g = Gen(f.get(), 0);
  // Turns a position into "file:line:column". Columns start at 1 and a tab counts as one.
  auto pos = [&](Pos p) { return f->PositionOf(p).String(); };
  EXPECT_EQ(pos(f->Package), "t.go:1:1");
  EXPECT_EQ(pos(f->Name->NamePos), "t.go:1:9");
  EXPECT_EQ(pos(g->TokPos), "t.go:3:1");
  EXPECT_EQ(pos(g->Lparen), "t.go:3:6");
  EXPECT_EQ(pos(g->Rparen), "t.go:5:1");
  auto* ts = As<TypeSpec>(g->Specs[0]);
  auto* st = As<StructType>(ts->Type);
  EXPECT_EQ(pos(ts->Start()), "t.go:4:2");
  EXPECT_EQ(pos(st->Struct), "t.go:4:4");
  EXPECT_EQ(pos(st->Fields->Opening), "t.go:4:10");
  EXPECT_EQ(pos(st->Fields->Closing), "t.go:4:21");
  // End is the position just past the last character: the closing brace is in column 21, so the
  // struct ends at 22. In the same way int fills columns 17 to 19, and the array type ends at 20.
  EXPECT_EQ(pos(st->End()), "t.go:4:22");
  auto* at = As<ArrayType>(st->Fields->List[0]->Type);
  EXPECT_EQ(pos(at->Lbrack), "t.go:4:14");
  EXPECT_EQ(pos(at->End()), "t.go:4:20");
  EXPECT_EQ(pos(g->End()), "t.go:5:2");
  EXPECT_EQ(f->Imports.size(), 0u);
}

// Several files share one FileSet, and a bare position is enough to find the right file, line and
// column again. The second file checks that its lines are counted from its own start, not from
// that of the first.
TEST(Parser, SharedFileSetNamesEachFile) {
  FileSet fset;
  auto a = ParseFile("package a\n", "a.vexl", &fset);
  auto b = ParseFile("package b\n\ntype T struct{}\n", "dir/b.vexl", &fset);
  EXPECT_EQ(fset.PositionOf(a->Name->NamePos).String(), "a.vexl:1:9");
  EXPECT_EQ(fset.PositionOf(b->Decls[0]->Start()).String(), "dir/b.vexl:3:1");
  try {
    ParseFile("package c\n\ntype T struct {\n", "c.vexl", &fset);
    FAIL() << "no error";
  } catch (const vexlin::Error& e) {
    // Both errors stand at the end of the file; equal positions sort by text.
    EXPECT_EQ(std::string(e.what()), "c.vexl:3:17: expected ';', found 'EOF' (and 1 more errors)");
  }
}

// Each row gives a source and the full text for it: the first error after sorting, then the number
// of the others. The rows cover a missing package clause, unfinished declarations, bad bytes, late
// imports and line directives.
TEST(Parser, SyntaxErrors) {
  struct Case {
    // A std::string and not a pointer, because one source holds a NUL byte, at which a C string
    // would end. That row passes its length of 24 by hand.
    std::string src;
    std::string want;
  } cases[] = {
      {"", "t.go:1:1: expected 'package', found 'EOF'"},
      {"type T struct{}", "t.go:1:1: expected 'package', found 'type'"},
      {"package", "t.go:1:8: expected 'IDENT', found 'EOF'"},
      {"package\n", "t.go:1:9: expected 'IDENT', found 'EOF'"},
      {"package p q\n", "t.go:1:11: expected ';', found q"},
      {"package \"p\"\n", "t.go:1:9: expected 'IDENT', found \"p\""},
      {"package p\xff\n", "t.go:1:10: illegal UTF-8 encoding (and 1 more errors)"},
      {"package p\ntype T \"a\xff" "b\"\n", "t.go:2:8: expected type, found \"a\\xffb\" (and 1 more errors)"},
      {"package p\nfunc", "t.go:2:5: expected '(', found 'EOF' (and 3 more errors)"},
      {"package p\ntype T struct {\n\ta int\n\tb *\n}\n",
       "t.go:5:1: expected type, found '}'"},
      {"package p\ntype T struct {\n\ta int\n\tb *\n}\nvar x = \nconst",
       "t.go:5:1: expected type, found '}' (and 4 more errors)"},
      {"package p\nvar x = (((1)\n", "t.go:2:14: expected ')', found newline (and 2 more errors)"},
      {"package p\ntype T struct { a \xff int }\n",
       "t.go:2:19: expected type, found 'ILLEGAL' (and 2 more errors)"},
      {"package p\n// \xff\n", "t.go:2:4: illegal UTF-8 encoding"},
      {std::string("package p\nvar s = \"a\0b\"\n", 24), "t.go:2:11: illegal character NUL"},
      {"package p\nvar x int\nimport \"fmt\"\n",
       "t.go:3:1: imports must appear before other declarations"},
      {"package p\ntype T struct { a int, b int }\n",
       "t.go:2:22: expected ';', found ','"},
      // Line directives whose numbers are no line or column, as gofmt
      // refuses them; a directive that does not start its line is text.
      {"package p\n\n//line items: one per product\ntype T struct{}\n",
       "t.go:3:14: invalid line number:  one per product"},
      {"package p\n\ntype T struct {\n//line items: one per product\n\ta int32\n}\n",
       "t.go:4:14: invalid line number:  one per product"},
      {"package p\n\n/*line items: one per product*/\ntype T struct{}\n",
       "t.go:3:14: invalid line number:  one per product"},
      {"//line x.go:0\npackage p\n", "t.go:1:13: invalid line number: 0"},
      {"//line x.go:12:0\npackage p\n", "t.go:1:16: invalid column number: 0"},
      {"//line x.go:99999999999\npackage p\n", "t.go:1:13: invalid line number: 99999999999"},
      {"//line x.go:1:\npackage p\n", "t.go:1:15: invalid line number: "},
      {"//line x.go:-1\npackage p\n", "t.go:1:13: invalid line number: -1"},
      {"package p\n//line a:b:0\n", "t.go:2:12: invalid line number: 0"},
      {"package p\n//line a:1073741825\n", "t.go:2:10: invalid line number: 1073741825"},
      {"package p\n/*line :0:5 */ type T struct{}\n", "t.go:2:11: invalid line number: 5 "},
  };
  // In the directive rows the column is where the refused number starts. In "//line x.go:0" the
  // name fills columns 8 to 11 and the colon is in 12, so the error stands at 13. In "//line
  // a:b:0" the b is no number, so the 0 after the last colon is taken as the line, and refused.
  for (const auto& c : cases) EXPECT_EQ(ErrorText(c.src), c.want) << c.src;
}

// These must parse without error: a directive that follows code on its line is plain text, one
// without a colon and number is ignored, and a carriage return at the end isn't part of the
// number. The last row sets the upper limit, as 1073741824 passes here while 1073741825 is refused
// in SyntaxErrors.
TEST(Parser, WellFormedOrForeignLineDirectivesAreComments) {
  for (const char* src : {
           "package p\n\ntype T struct {\n\ta int32 //line items: one per product\n}\n",
           "//line :12\npackage p\n", "//line x.go\npackage p\n", "//line c:\\x:3\npackage p\n",
           "/*line x.go:1:2:3*/\npackage p\n", "//line x.go:1\r\npackage p\n",
           "package p\n//line a:1073741824:1073741824\n"}) {
    // ParseFile reports syntax errors by throwing, so no exception means an empty error list.
    EXPECT_NO_THROW(ParseFile(src, "t.go")) << src;
  }
}

// Positions after a line directive are reported as Go's parser reports
// them with all errors: the directive's file, line and column, a relative
// file in the folder of the file, an empty file name (with a column) as the
// previous one, and the list sorted by those positions.
TEST(Parser, LineDirectivesSetErrorPositions) {
  const struct {
    // Differs between rows because a relative file in a directive is joined to this name's folder:
    // x.go seen from dir/t.go is dir/x.go. An absolute path is not joined, but it is tidied, so
    // /abs/../y.go becomes /y.go.
    const char* name;
    const char* src;
    // Sorting uses the adjusted positions. In the row with b.go and a.go the first message is one
    // from a.go, though its directive comes later in the source.
    const char* want;
  } cases[] = {
      {"t.go", "package p\n//line foo.go:10\ntype T struct { a b c }\n",
       "foo.go:10: expected ';', found 'EOF' (and 2 more errors)"},
      {"t.go", "/*line foo.go:5:3*/package p q\n", "foo.go:5:13: expected ';', found q"},
      {"t.go", "//line foo.go:20\npackage p\n//line :7:2\nvar x = \n",
       "foo.go:7:11: expected ';', found 'EOF' (and 1 more errors)"},
      {"dir/t.go", "package p\n//line x.go:3\nvar x = \n",
       "dir/x.go:3: expected ';', found 'EOF' (and 1 more errors)"},
      {"dir/t.go", "package p\n//line /abs/../y.go:3\nvar x = \n",
       "/y.go:3: expected ';', found 'EOF' (and 1 more errors)"},
      {"t.go", "package p\n//line b.go:1\nvar x = \n//line a.go:1\nvar y = \n",
       "a.go:1: expected ';', found 'EOF' (and 3 more errors)"},
      {"t.go", "package p\ntype T struct {\n\ta int /*line z.go:40:7*/ b\n}\n",
       "z.go:40:8: expected ';', found b (and 2 more errors)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseFileWithErrors(c.src, c.name).errors.Text(), c.want) << c.src;
  }
}

TEST(Parser, ErrorListSortedByPosition) {
  ParseResult r = ParseFileWithErrors("package p\nvar x\ntype T\nconst\n", "e.go");
  std::vector<std::string> got;
  // Each error is turned into text on its own, since Text() below shows just the first one and a
  // count.
  for (const auto& e : r.errors.errors) got.push_back(e.String());
  // Two errors share position 4:7 and are then ordered by message. Both start with "expected '",
  // and the semicolon sorts before the letter I.
  EXPECT_EQ(got, (std::vector<std::string>{"e.go:2:6: expected type, found newline",
                                           "e.go:3:7: expected type, found newline",
                                           "e.go:4:7: expected ';', found 'EOF'",
                                           "e.go:4:7: expected 'IDENT', found 'EOF'"}));
  // Four errors in all: one is shown and three are counted.
  EXPECT_EQ(r.errors.Text(), "e.go:2:6: expected type, found newline (and 3 more errors)");
}

// A comment group that ends on the line above a declaration, spec or field becomes its Doc, and
// one that follows on the same line becomes its Comment. A blank line in between leaves the group
// attached to nothing, but it still appears in the file's list of groups.
TEST(Parser, DocComments) {
  auto f = MustParse(
      "// Package p is a test.\n"
      "package p\n"
      "\n"
      "// Detached: a blank line follows.\n"
      "\n"
      "// Decl doc.\n"
      "type (\n"
      "\t// Spec doc\n"
      "\t// on two lines.\n"
      "\tA struct {\n"
      "\t\t// Field doc.\n"
      "\t\tx int // trailing\n"
      "\t\t/* general */\n"
      "\t\ty int\n"
      "\n"
      "\t\t// gap\n"
      "\n"
      "\t\tz int\n"
      "\t\tw int // last\n"
      "\t}\n"
      "\tB struct{} // after B\n"
      ")\n"
      "\n"
      "// Single doc.\n"
      "type C struct{}\n");
  ASSERT_NE(f->Doc, nullptr);
  // Text() on a group drops the comment signs and ends with a newline, while the Text of a single
  // comment, used further down, keeps the source form with its signs.
  EXPECT_EQ(f->Doc->Text(), "Package p is a test.\n");
  auto* g = Gen(f.get(), 0);
  ASSERT_NE(g->Doc, nullptr);
  EXPECT_EQ(g->Doc->Text(), "Decl doc.\n");
  auto* a = As<TypeSpec>(g->Specs[0]);
  ASSERT_NE(a->Doc, nullptr);
  // Line comments on neighbouring lines form one group with an entry for each line.
  ASSERT_EQ(a->Doc->List.size(), 2u);
  EXPECT_EQ(a->Doc->List[0]->Text, "// Spec doc");
  EXPECT_EQ(a->Doc->List[1]->Text, "// on two lines.");
  const auto& fields = As<StructType>(a->Type)->Fields->List;
  ASSERT_EQ(fields.size(), 4u);
  ASSERT_NE(fields[0]->Doc, nullptr);
  EXPECT_EQ(fields[0]->Doc->List[0]->Text, "// Field doc.");
  ASSERT_NE(fields[0]->Comment, nullptr);
  EXPECT_EQ(fields[0]->Comment->List[0]->Text, "// trailing");
  ASSERT_NE(fields[1]->Doc, nullptr);  // the trailing comment is not y's doc
  ASSERT_EQ(fields[1]->Doc->List.size(), 1u);
  EXPECT_EQ(fields[1]->Doc->List[0]->Text, "/* general */");
  EXPECT_EQ(fields[2]->Doc, nullptr);  // "// gap" is followed by a blank line
  EXPECT_EQ(fields[3]->Doc, nullptr);
  ASSERT_NE(fields[3]->Comment, nullptr);
  EXPECT_EQ(fields[3]->Comment->List[0]->Text, "// last");
  auto* b = As<TypeSpec>(g->Specs[1]);
  // The comment inside A's last field and A's closing brace stand before B, and neither gives B a
  // doc.
  EXPECT_EQ(b->Doc, nullptr);
  ASSERT_NE(b->Comment, nullptr);
  EXPECT_EQ(b->Comment->List[0]->Text, "// after B");
  auto* c = Gen(f.get(), 1);
  ASSERT_NE(c->Doc, nullptr);
  EXPECT_EQ(c->Doc->Text(), "Single doc.\n");
  EXPECT_EQ(As<TypeSpec>(c->Specs[0])->Doc, nullptr);  // an ungrouped spec has no doc of its own
  // Every group of the file, in order.
  std::vector<std::string> firsts;
  // Takes the first comment of each group, so the two-line "Spec doc" group gives one entry.
  // Groups attached as Doc or Comment are listed here together with the detached ones.
  for (CommentGroup* cg : f->Comments) firsts.push_back(cg->List[0]->Text);
  EXPECT_EQ(firsts, (std::vector<std::string>{"// Package p is a test.",
                                              "// Detached: a blank line follows.", "// Decl doc.",
                                              "// Spec doc", "// Field doc.", "// trailing",
                                              "/* general */", "// gap", "// last", "// after B",
                                              "// Single doc."}));
}

// Files with Windows line ends must give the same comment text as others. The carriage return is
// dropped at the end of a line comment and also inside a general comment that runs over two lines.
TEST(Parser, CarriageReturnsLeaveCommentText) {
  auto f = MustParse(
      "package p\r\n\r\n// Doc.\r\ntype T struct {\r\n\ta int /* x\r\ny */\r\n}\r\n");
  auto* g = Gen(f.get(), 0);
  ASSERT_NE(g->Doc, nullptr);
  EXPECT_EQ(g->Doc->List[0]->Text, "// Doc.");
  auto* field = As<StructType>(As<TypeSpec>(g->Specs[0])->Type)->Fields->List[0];
  ASSERT_NE(field->Comment, nullptr);
  EXPECT_EQ(field->Comment->List[0]->Text, "/* x\ny */");
}

// A parser that recurses for each level would run out of stack on such input, so it has to stop at
// a depth limit and report that as an ordinary error. The sources reach the limit in different
// ways: parentheses, blocks, pointer types, composite literals, unary operators and selectors.
TEST(Parser, DeepNestingIsAnErrorNotACrash) {
  const std::string deep[] = {
      "package p\nvar x = " + std::string(100000, '('),
      "package p\nfunc f() " + std::string(100000, '{'),
      "package p\ntype T " + std::string(100000, '*') + "int\n",
      "package p\nvar x = " + [] {
        std::string s;
        for (int i = 0; i < 50000; ++i) s += "[]T{";
        return s;
      }(),
      "package p\nvar x = " + [] {
        std::string s;
        // The space keeps the signs apart; without it two of them would be read as the token --.
        for (int i = 0; i < 50000; ++i) s += "- ";
        return s + "x\n";
      }(),
      "package p\nvar x = " + [] {
        std::string s;
        // A selector chain has no brackets, yet each further name puts the previous expression one
        // level deeper in the tree, so it has to meet the limit as well.
        for (int i = 0; i < 50000; ++i) s += "a.";
        return s + "x\n";
      }(),
  };
  for (const std::string& src : deep) {
    ParseResult r = ParseFileWithErrors(src, "deep.go");
    ASSERT_FALSE(r.errors.empty());
    bool found = false;
    // The whole list is searched, because the unfinished sources can cause other errors that sort
    // ahead of this one.
    for (const auto& e : r.errors.errors) found = found || e.msg == "exceeded max nesting depth";
    EXPECT_TRUE(found) << r.errors.Text();
  }
  // Moderate nesting, and a long flat operator chain, are fine.
  MustParse("package p\nvar x = " + std::string(200, '(') + "1" + std::string(200, ')') + "\n");
  // Each further + puts the sum so far in its left operand, which makes a tree 3000 levels deep.
  // It must be accepted all the same, and MustParse's result is dropped at once, so destroying
  // such a tree is tried too.
  std::string chain = "package p\nvar x = 1";
  for (int i = 0; i < 3000; ++i) chain += " + 1";
  MustParse(chain + "\n");
}

TEST(Parser, JunkNeverCrashes) {
  // Random bytes, and random Go tokens after a valid package clause.
  const std::vector<std::string> toks = {
      "x",     "T",      "int",    "func",   "(",      ")",     "{",    "}",      "[",
      "]",     ",",      ";",      ".",      "...",    ":",     ":=",   "=",      "+",
      "*",     "&",      "<-",     "!",      "|",      "~",     "1",    "\"s\"",  "'c'",
      "`r`",   "chan",   "map",    "struct", "interface", "type", "var", "const", "import",
      "if",    "else",   "for",    "range",  "switch", "case",  "default", "select", "go",
      "defer", "return", "break",  "goto",   "\n",     "/*c*/", "//c\n", "\xff",
      std::string(1, '\0')};
  // A fixed seed, with the engine's output reduced by remainder and not by a library distribution,
  // gives the same inputs on each run and platform. A failure can therefore be repeated.
  std::mt19937 rng(12345);
  for (int i = 0; i < 300; ++i) {
    std::string src;
    // From 0 to 199 bytes. An empty source is an error too, as the package clause is missing, so
    // the check below holds for it.
    int n = static_cast<int>(rng() % 200);
    for (int j = 0; j < n; ++j) src += static_cast<char>(rng() % 256);
    ParseResult r = ParseFileWithErrors(src, "junk.go");
    EXPECT_FALSE(r.errors.empty());
    std::string t = "package p\n";
    n = static_cast<int>(rng() % 80);
    for (int j = 0; j < n; ++j) {
      // The spaces between tokens keep neighbours such as "x" and "1" from joining into one. The
      // list also holds an invalid UTF-8 byte and a NUL, so the scanner's own errors get mixed in.
      t += toks[rng() % toks.size()];
      t += ' ';
    }
    ParseResult r2 = ParseFileWithErrors(t, "tokens.go");
    // Random tokens may happen to be valid, so no errors are demanded here. A file must come back
    // in either case, since callers such as MustParse hand it on after errors.
    EXPECT_NE(r2.file, nullptr);
    for (const auto& e : r2.errors.errors) {
      EXPECT_TRUE(e.pos.IsValid()) << e.msg;
      // An error may stand at the very end of the source, so an offset equal to its size is
      // allowed, but nothing beyond.
      EXPECT_LE(e.pos.offset, static_cast<int>(t.size()));
    }
  }
}

}  // namespace
}  // namespace vexlin::syntax

namespace vexlin::syntax {
namespace {

// The version is the lowest one the constraint guarantees. For && the higher side counts, for ||
// the lower, and a side without a version counts as none. In "go1.20 && (go1.22 || go1.21)" the
// brackets give 1.21, and 1.21 against 1.20 stays 1.21. A negation swaps the two rules: "!(linux
// || !go1.19)" means not linux and go1.19, hence go1.19.
TEST(Parser, GoVersionFromBuildConstraint) {
  struct Case {
    const char* line;
    // Empty when the line sets no version: it isn't written as a constraint, it is malformed, or
    // it can hold without a particular version.
    const char* want;
  } cases[] = {
      {"//go:build go1.21", "go1.21"},
      {"//go:build go1.21 && linux", "go1.21"},
      {"//go:build go1.21 || linux", ""},  // linux alone needs no version
      {"//go:build !go1.21", ""},
      {"//go:build go1.20 && (go1.22 || go1.21)", "go1.21"},
      {"//go:build !(linux || !go1.19)", "go1.19"},
      {"//go:build go1", "go1"},
      {"//go:build", ""},
      {"//go:buildgo1.21", ""},
      {"//go:build go1.21rc1", ""},
      {"//go:build (go1.21", ""},  // malformed
      {"/*go:build go1.21*/", ""},
      {"// go:build go1.21", ""},
  };
  for (const auto& c : cases) {
    auto f = MustParse(std::string(c.line) + "\n\npackage p\n");
    EXPECT_EQ(f->GoVersion, c.want) << c.line;
  }
  // Only constraints above the package clause count.
  auto f = MustParse("// x\n//go:build go1.21\npackage p\n//go:build go1.22\n");
  // The constraint counts although it is the second line of its group and no blank line parts it
  // from the package clause. The one for go1.22 comes after the clause and changes nothing.
  EXPECT_EQ(f->GoVersion, "go1.21");
}

}  // namespace
}  // namespace vexlin::syntax
