// Compares vexl's syntax tree with go/ast's, node by node, field by field
// and position by position, over a sample of the Go installation's sources:
// the formatter reproduces gofmt's layout from exactly these positions and
// comment groups. Both sides print the same text form (see astdump.go).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "syntax/parser.h"

namespace fs = std::filesystem;
namespace syntax = vexlin::syntax;
using namespace vexlin::syntax;

namespace {

// Renders one syntax tree as a single line of text. Dump prints a node, DumpFields picks its
// fields and the F overloads print values, going back into Dump for child nodes. Set fields and
// base before calling Dump: with fields empty, each field is skipped and a node shrinks to its
// bare type name. The text is compared byte for byte with the Go tool's, so a change in spacing or
// order here needs the same change there.
class Dumper {
 public:
  // Grows by appending throughout the recursion. It is public because main adds the closing
  // newline or puts an error text in its place.
  std::string out;

  // The fields of each node type that the Go side knows, as "Type.Field".
  std::set<std::string> fields;

  // An absent child prints as nil, which keeps it apart from a node that is there but empty.
  void Dump(const syntax::Node* n) {
    if (n == nullptr) {
      out += "nil";
      return;
    }
    // Children overwrite type_, and the parent still needs it for the fields that follow. In a
    // BinaryExpr whose X is an Ident, OpPos must be looked up as BinaryExpr.OpPos after X has been
    // printed, not as Ident.OpPos.
    std::string saved = type_;
    type_ = std::string(std::string_view(n->Kind()).substr(5));  // drop "*ast."
    out += "(";
    out += type_;
    DumpFields(n);
    type_ = saved;
    out += ")";
  }

 private:
  // The order of the F calls is the order in the output, so it has to match the order in which the
  // Go tool prints the same fields. There is no default case: a kind missing from the switch would
  // print its type name with no fields.
  void DumpFields(const syntax::Node* n) {
    switch (n->Which()) {
// CASE opens a scope and END closes it, so each case can have its own x. CASE(Ident) becomes the
// label NodeKind::kIdent and a cast to const Ident*. The cast is unchecked and relies on Which()
// agreeing with the node's real type.
#define CASE(K)           \
  case NodeKind::k##K: {  \
    auto* x = static_cast<const K*>(n);
#define END \
  break;    \
  }
      CASE(Comment) F("Slash", x->Slash); F("Text", x->Text); END
      CASE(CommentGroup) F("List", x->List); END
      CASE(Field) F("Doc", x->Doc); F("Names", x->Names); F("Type", x->Type); F("Tag", x->Tag);
          F("Comment", x->Comment); END
      CASE(FieldList) F("Opening", x->Opening); F("List", x->List); F("Closing", x->Closing); END
      CASE(BadExpr) F("From", x->From); F("To", x->To); END
      CASE(Ident) F("NamePos", x->NamePos); F("Name", x->Name); END
      CASE(Ellipsis) F("Ellipsis", x->Ellipsis); F("Elt", x->Elt); END
      CASE(BasicLit) F("ValuePos", x->ValuePos); F("ValueEnd", x->ValueEnd); F("Kind", x->LitKind);
          F("Value", x->Value); END
      CASE(FuncLit) F("Type", x->Type); F("Body", x->Body); END
      CASE(CompositeLit) F("Type", x->Type); F("Lbrace", x->Lbrace); F("Elts", x->Elts);
          F("Rbrace", x->Rbrace); F("Incomplete", x->Incomplete); END
      CASE(ParenExpr) F("Lparen", x->Lparen); F("X", x->X); F("Rparen", x->Rparen); END
      CASE(SelectorExpr) F("X", x->X); F("Sel", x->Sel); END
      CASE(IndexExpr) F("X", x->X); F("Lbrack", x->Lbrack); F("Index", x->Index);
          F("Rbrack", x->Rbrack); END
      CASE(IndexListExpr) F("X", x->X); F("Lbrack", x->Lbrack); F("Indices", x->Indices);
          F("Rbrack", x->Rbrack); END
      CASE(SliceExpr) F("X", x->X); F("Lbrack", x->Lbrack); F("Low", x->Low); F("High", x->High);
          F("Max", x->Max); F("Slice3", x->Slice3); F("Rbrack", x->Rbrack); END
      CASE(TypeAssertExpr) F("X", x->X); F("Lparen", x->Lparen); F("Type", x->Type);
          F("Rparen", x->Rparen); END
      CASE(CallExpr) F("Fun", x->Fun); F("Lparen", x->Lparen); F("Args", x->Args);
          F("Ellipsis", x->Ellipsis); F("Rparen", x->Rparen); END
      CASE(StarExpr) F("Star", x->Star); F("X", x->X); END
      CASE(UnaryExpr) F("OpPos", x->OpPos); F("Op", x->Op); F("X", x->X); END
      CASE(BinaryExpr) F("X", x->X); F("OpPos", x->OpPos); F("Op", x->Op); F("Y", x->Y); END
      CASE(KeyValueExpr) F("Key", x->Key); F("Colon", x->Colon); F("Value", x->Value); END
      CASE(ArrayType) F("Lbrack", x->Lbrack); F("Len", x->Len); F("Elt", x->Elt); END
      CASE(StructType) F("Struct", x->Struct); F("Fields", x->Fields);
          F("Incomplete", x->Incomplete); END
      CASE(FuncType) F("Func", x->Func); F("TypeParams", x->TypeParams); F("Params", x->Params);
          F("Results", x->Results); END
      CASE(InterfaceType) F("Interface", x->Interface); F("Methods", x->Methods);
          F("Incomplete", x->Incomplete); END
      CASE(MapType) F("Map", x->Map); F("Key", x->Key); F("Value", x->Value); END
      CASE(ChanType) F("Begin", x->Begin); F("Arrow", x->Arrow);
          Dir(x->Dir); F("Value", x->Value); END
      CASE(BadStmt) F("From", x->From); F("To", x->To); END
      CASE(DeclStmt) F("Decl", x->Decl); END
      CASE(EmptyStmt) F("Semicolon", x->Semicolon); F("Implicit", x->Implicit); END
      CASE(LabeledStmt) F("Label", x->Label); F("Colon", x->Colon); F("Stmt", x->Stmt); END
      CASE(ExprStmt) F("X", x->X); END
      CASE(SendStmt) F("Chan", x->Chan); F("Arrow", x->Arrow); F("Value", x->Value); END
      CASE(IncDecStmt) F("X", x->X); F("TokPos", x->TokPos); F("Tok", x->Tok); END
      CASE(AssignStmt) F("Lhs", x->Lhs); F("TokPos", x->TokPos); F("Tok", x->Tok);
          F("Rhs", x->Rhs); END
      CASE(GoStmt) F("Go", x->Go); F("Call", x->Call); END
      CASE(DeferStmt) F("Defer", x->Defer); F("Call", x->Call); END
      CASE(ReturnStmt) F("Return", x->Return); F("Results", x->Results); END
      CASE(BranchStmt) F("TokPos", x->TokPos); F("Tok", x->Tok); F("Label", x->Label); END
      CASE(BlockStmt) F("Lbrace", x->Lbrace); F("List", x->List); F("Rbrace", x->Rbrace); END
      CASE(IfStmt) F("If", x->If); F("Init", x->Init); F("Cond", x->Cond); F("Body", x->Body);
          F("Else", x->Else); END
      CASE(CaseClause) F("Case", x->Case); F("List", x->List); F("Colon", x->Colon);
          F("Body", x->Body); END
      CASE(SwitchStmt) F("Switch", x->Switch); F("Init", x->Init); F("Tag", x->Tag);
          F("Body", x->Body); END
      CASE(TypeSwitchStmt) F("Switch", x->Switch); F("Init", x->Init); F("Assign", x->Assign);
          F("Body", x->Body); END
      CASE(CommClause) F("Case", x->Case); F("Comm", x->Comm); F("Colon", x->Colon);
          F("Body", x->Body); END
      CASE(SelectStmt) F("Select", x->Select); F("Body", x->Body); END
      CASE(ForStmt) F("For", x->For); F("Init", x->Init); F("Cond", x->Cond); F("Post", x->Post);
          F("Body", x->Body); END
      CASE(RangeStmt) F("For", x->For); F("Key", x->Key); F("Value", x->Value);
          F("TokPos", x->TokPos); F("Tok", x->Tok); F("Range", x->Range); F("X", x->X);
          F("Body", x->Body); END
      CASE(ImportSpec) F("Doc", x->Doc); F("Name", x->Name); F("Path", x->Path);
          F("Comment", x->Comment); F("EndPos", x->EndPos); END
      CASE(ValueSpec) F("Doc", x->Doc); F("Names", x->Names); F("Type", x->Type);
          F("Values", x->Values); F("Comment", x->Comment); END
      CASE(TypeSpec) F("Doc", x->Doc); F("Name", x->Name); F("TypeParams", x->TypeParams);
          F("Assign", x->Assign); F("Type", x->Type); F("Comment", x->Comment); END
      CASE(BadDecl) F("From", x->From); F("To", x->To); END
      CASE(GenDecl) F("Doc", x->Doc); F("TokPos", x->TokPos); F("Tok", x->Tok);
          F("Lparen", x->Lparen); F("Specs", x->Specs); F("Rparen", x->Rparen); END
      CASE(FuncDecl) F("Doc", x->Doc); F("Recv", x->Recv); F("Name", x->Name); F("Type", x->Type);
          F("Body", x->Body); END
      CASE(File) F("Doc", x->Doc); F("Package", x->Package); F("Name", x->Name);
          F("Decls", x->Decls); F("Comments", x->Comments); F("GoVersion", x->GoVersion); END
#undef CASE
#undef END
    }
  }

 public:
  // Subtracted from each position, so that the output holds offsets within the file. With base 1,
  // position 9 prints as 8. main sets it anew for each file.
  Pos base = 1;

 private:
  // Type name of the node whose fields are being printed, the first half of the "Type.Field" key.
  std::string type_;
  // Set by Name and read straight after it by the caller. Printing a child overwrites it, so it
  // must not be read again after a Dump.
  bool skip_ = false;

  // Starts a field; a field that this Go version lacks is left out.
  void Name(const char* name) {
    // For BasicLit and ValueEnd the key is "BasicLit.ValueEnd". If the Go tool did not list it,
    // neither name nor value is printed, and the two texts still line up.
    skip_ = fields.count(type_ + "." + name) == 0;
    if (skip_) return;
    out += ' ';
    out += name;
    out += '=';
  }
  void F(const char* name, Pos p) {
    Name(name);
    if (skip_) return;
    // A missing position gets its own sign, since subtracting the base from it would give a number
    // that looks like a real offset.
    out += p == kNoPos ? std::string("-") : std::to_string(p - base);
  }
  // Strings are written in hex, so that spaces, brackets and newlines inside them can't be taken
  // for the dump's own. A raw string holding a line that starts with "FILE " would otherwise break
  // the split in main. The text "a" and a newline become 610a.
  void F(const char* name, const std::string& s) {
    Name(name);
    if (skip_) return;
    static const char* hex = "0123456789abcdef";
    // The unsigned type matters: where char is signed, a byte such as 0xff would shift to a
    // negative index into hex. Here it gives 15 and 15, hence "ff".
    for (unsigned char c : s) {
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  // Prints a plain number. It has its own name so that the value is not taken for a position and
  // reduced by base.
  void Dir(int dir) {
    Name("Dir");
    if (!skip_) out += std::to_string(dir);
  }
  void F(const char* name, bool b) {
    Name(name);
    if (skip_) return;
    out += b ? "true" : "false";
  }
  void F(const char* name, Token t) {
    Name(name);
    if (skip_) return;
    out += TokenString(t);
  }
  // Takes pointers to any node type, because C++ prefers the conversion to a base pointer over the
  // one to bool. A pointer to a type not derived from Node would fall into the bool overload and
  // print true or false.
  void F(const char* name, const syntax::Node* n) {
    Name(name);
    if (skip_) return;
    Dump(n);
  }
  // A template, since vectors of different pointer types don't convert to one another. An empty
  // list prints as [], and a null element prints as nil through Dump.
  template <class T>
  void F(const char* name, const std::vector<T*>& list) {
    Name(name);
    if (skip_) return;
    out += '[';
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (i > 0) out += ' ';
      Dump(list[i]);
    }
    out += ']';
  }
};

// Runs cmd through the shell and returns its standard output; standard error is not captured
// unless cmd redirects it. status becomes -1 if the shell can't be started, otherwise the raw
// result of pclose, which is not a plain exit code, so callers just compare it with 0.
std::string Run(const std::string& cmd, int* status) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) {
    *status = -1;
    return out;
  }
  char buf[1 << 16];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  *status = pclose(p);
  return out;
}

// Makes one shell word of s. A single quote can't be escaped inside single quotes, so the quoting
// is closed, an escaped quote added and the quoting opened again: a'b becomes 'a'\''b'.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace

// Picks the sample, builds the Go tool, runs it once over the whole list, then parses each file
// here and compares the texts. A missing toolchain counts as a failure, not as a skipped test.
int main() {
  int status = 0;
  // The command ends its output with a newline, which has to go before the text is used as a path.
  std::string goroot = Run("go env GOROOT 2>/dev/null", &status);
  while (!goroot.empty() && (goroot.back() == '\n' || goroot.back() == '\r')) goroot.pop_back();
  if (status != 0 || goroot.empty()) {
    std::cerr << "FAIL: the Go toolchain is required: `go env GOROOT` did not run\n";
    return 1;
  }
  // A fixed sample: every file of go/... (the Go syntax packages themselves)
  // and every fifth of the rest, in path order.
  fs::path root = fs::path(goroot) / "src";
  std::vector<std::string> all;
  std::error_code ec;
  // The error_code forms keep the walk from throwing; an error ends the loop.
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (it->is_directory(ec) && it->path().filename() == "testdata") {
      // Must come before the increment, which would otherwise step into the folder.
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file(ec) && it->path().extension() == ".go") all.push_back(it->path());
  }
  // Directory order is unspecified, and the choice of every fifth file depends on the index, so
  // without sorting the sample could differ between runs.
  std::sort(all.begin(), all.end());
  std::vector<std::string> sample;
  // The closing slash limits the prefix to the go folder itself; a sibling whose name merely
  // starts with "go" doesn't match.
  std::string go_dir = (root / "go").string() + "/";
  for (std::size_t i = 0; i < all.size(); ++i) {
    // The index counts all files, those under go/ included, so 0, 5, 10 and so on are taken
    // wherever they lie. The rfind with start 0 tests for a prefix.
    if (i % 5 == 0 || all[i].rfind(go_dir, 0) == 0) sample.push_back(all[i]);
  }
  // With no files there would be no differences, and the test would pass without comparing
  // anything.
  if (sample.size() < 200) {
    std::cerr << "FAIL: too few Go files under " << root << "\n";
    return 1;
  }

  // mkdtemp writes the final name over the X characters, so this has to be a writable array.
  char tmpl[] = "/tmp/vexl_goast_XXXXXX";
  if (mkdtemp(tmpl) == nullptr) {
    std::cerr << "FAIL: no temporary directory\n";
    return 1;
  }
  fs::path tmp = tmpl;
  std::string tool = (tmp / "astdump").string();
  std::string list = (tmp / "files").string();
  {
    // The enclosing block closes the stream, which flushes the list to disk before the tool reads
    // it.
    std::ofstream lf(list);
    for (const std::string& f : sample) lf << f << "\n";
  }
  std::string go_src = std::string(VEXL_SOURCE_DIR) + "/tests/syntax/astdump/astdump.go";
  std::string log = Run("go build -o " + Quote(tool) + " " + Quote(go_src) + " 2>&1", &status);
  if (status != 0) {
    std::cerr << "FAIL: go build of astdump: " << log << "\n";
    fs::remove_all(tmp, ec);
    return 1;
  }
  std::string want_all = Run(Quote(tool) + " < " + Quote(list), &status);
  // Done before the status is checked, so the folder goes away on failure too.
  fs::remove_all(tmp, ec);
  if (status != 0) {
    std::cerr << "FAIL: astdump failed\n";
    return 1;
  }

  // The field lists, then Go's dump split by file.
  std::set<std::string> fields;
  std::size_t at = 0;
  // The output opens with one line per node type. "FIELDS Ident NamePos Name" adds Ident.NamePos
  // and Ident.Name. The first line that starts otherwise ends this part.
  while (want_all.compare(at, 7, "FIELDS ") == 0) {
    std::size_t eol = want_all.find('\n', at);
    std::istringstream line(want_all.substr(at + 7, eol - at - 7));
    std::string type, field;
    line >> type;
    while (line >> field) fields.insert(type + "." + field);
    at = eol + 1;
  }
  std::map<std::string, std::string> want;
  while (at < want_all.size()) {
    std::size_t eol = want_all.find('\n', at);
    if (eol == std::string::npos) break;
    std::string name = want_all.substr(at + 5, eol - at - 5);  // after "FILE "
    // The search starts at the header's own newline, so a following header is found even when the
    // body is empty. Adding 1 leaves the newline before it in the body, which is why the text
    // built below ends in a newline too.
    std::size_t next = want_all.find("\nFILE ", eol);
    std::size_t end = next == std::string::npos ? want_all.size() : next + 1;
    want[name] = want_all.substr(eol + 1, end - eol - 1);
    at = end;
  }

  std::size_t same = 0;
  std::vector<std::string> diffs;
  for (const std::string& path : sample) {
    std::ifstream in(path, std::ios::binary);
    std::string src((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ParseResult r = ParseFileWithErrors(src, path);
    Dumper d;
    d.fields = fields;
    d.base = r.file->Lines->Base();
    // Where the parse fails the error text is compared instead of the tree, so both sides must
    // report the same message at the same place.
    if (r.errors.empty()) {
      d.Dump(r.file.get());
      d.out += "\n";
    } else {
      d.out = "ERR " + r.errors.Text() + "\n";
    }
    // A path the tool did not report yields an empty string here. It can't equal d.out, which
    // holds at least a newline, so the file counts as different.
    const std::string& w = want[path];
    if (d.out == w) {
      ++same;
      continue;
    }
    std::size_t i = 0;
    while (i < w.size() && i < d.out.size() && w[i] == d.out[i]) ++i;
    // Shows up to 200 characters before the first difference. If the texts part at 1000, both
    // excerpts run from 800 to 1099.
    std::size_t from = i > 200 ? i - 200 : 0;
    diffs.push_back(path + "\n  go:   ..." + w.substr(from, 300) + "\n  vexl: ..." +
                    d.out.substr(from, 300));
  }
  std::cout << "same tree as go/ast for " << same << " of " << sample.size() << " Go files\n";
  // Five differences at most are printed, but a single one is enough for the result to be a
  // failure.
  for (std::size_t i = 0; i < diffs.size() && i < 5; ++i) std::cout << "FAIL: " << diffs[i] << "\n";
  return diffs.empty() ? 0 : 1;
}
