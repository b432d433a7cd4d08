/*
 * Works out where syntax tree nodes begin and end, extracts readable text from comments, and
 * provides the storage the nodes live in. A range is derived on request from stored token
 * positions: a node asks its first or last child, which asks its own, until a token is reached.
 * Small helpers turn a missing child or token into kNoPos, so incomplete trees can be measured
 * too. The arena hands out memory from growing blocks and destroys its nodes together.
 */
#include "syntax/ast.h"

#include <algorithm>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace vexlin::syntax {

namespace {

// S and E let a parent delegate without testing for a missing child: null gives kNoPos.
Pos S(const Node* n) { return n ? n->Start() : kNoPos; }
Pos E(const Node* n) { return n ? n->End() : kNoPos; }
// Position just past a token of n bytes: p = 10 and n = 3 give 13. The check matters because
// adding to kNoPos would produce something that looks like a real position.
Pos Len(Pos p, std::size_t n) { return IsValid(p) ? p + static_cast<Pos>(n) : kNoPos; }
Pos After(Pos p) { return IsValid(p) ? p + 1 : kNoPos; }

// Comments such as "//go:generate" or "//line f:1" talk to tools, not readers.
bool IsDirective(std::string_view c) {
  if (c.starts_with("line ") || c.starts_with("extern ") || c.starts_with("export ")) return true;
  auto colon = c.find(':');
  if (colon == 0 || colon == std::string_view::npos || colon + 1 >= c.size()) return false;
  auto word = [](char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9'); };
  for (std::size_t i = 0; i < colon; ++i) {
    if (!word(c[i])) return false;
  }
  return word(c[colon + 1]);
}

// Shortens the view without copying. A line of nothing but white space becomes empty, which is how
// CommentGroup::Text recognises blank lines.
std::string_view StripTrailingSpace(std::string_view s) {
  while (!s.empty()) {
    char c = s.back();
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
      s.remove_suffix(1);
    } else {
      break;
    }
  }
  return s;
}

}  // namespace

Pos Comment::Start() const { return Slash; }
Pos Comment::End() const { return Len(Slash, Text.size()); }

Pos CommentGroup::Start() const { return List.empty() ? kNoPos : List.front()->Start(); }
Pos CommentGroup::End() const { return List.empty() ? kNoPos : List.back()->End(); }

// Strips the markers, splits into lines, then folds blank lines. The comments "// a", "//", "//",
// "// b" give "a\n\nb\n". The intermediate views point into the comments' own Text; copying
// happens only when out is built.
std::string CommentGroup::Text() const {
  std::vector<std::string_view> lines;
  for (const Comment* cm : List) {
    std::string_view c = cm->Text;
    if (c.size() < 2) continue;
    if (c[1] == '/') {
      c.remove_prefix(2);
      if (!c.empty()) {
        // Just one space is removed, so deeper indentation survives. A space also rules out a
        // directive: "//go:x" is dropped, "// go:x" is kept.
        if (c[0] == ' ') {
          c.remove_prefix(1);
        } else if (IsDirective(c)) {
          continue;
        }
      }
    } else if (c.size() >= 4) {
      c = c.substr(2, c.size() - 4);
    } else {
      c = {};
    }
    while (true) {
      auto nl = c.find('\n');
      // Without a line break nl is npos, and substr then takes the whole rest as the last line.
      lines.push_back(StripTrailingSpace(c.substr(0, nl)));
      if (nl == std::string_view::npos) break;
      c.remove_prefix(nl + 1);
    }
  }
  std::vector<std::string_view> kept;
  for (std::string_view l : lines) {
    // A blank line is kept only after a non-blank one, which drops leading blanks and reduces a
    // run to one.
    if (!l.empty() || (!kept.empty() && !kept.back().empty())) kept.push_back(l);
  }
  while (!kept.empty() && kept.back().empty()) kept.pop_back();
  std::string out;
  for (std::string_view l : kept) {
    out += l;
    out += '\n';
  }
  return out;
}

Pos Field::Start() const {
  if (!Names.empty()) return S(Names.front());
  if (Type) return S(Type);
  return kNoPos;
}
// Tries the parts from last to first in source order: tag, type, names. Doc and Comment are
// outside the range.
Pos Field::End() const {
  if (Tag) return E(Tag);
  if (Type) return E(Type);
  if (!Names.empty()) return E(Names.back());
  return kNoPos;
}

Pos FieldList::Start() const {
  if (IsValid(Opening)) return Opening;
  if (!List.empty()) return S(List.front());
  return kNoPos;
}
Pos FieldList::End() const {
  if (IsValid(Closing)) return Closing + 1;
  if (!List.empty()) return E(List.back());
  return kNoPos;
}
// "a, b int" counts 2 and a nameless "string" counts 1, so a list of both gives 3.
int FieldList::NumFields() const {
  int n = 0;
  for (const Field* f : List) {
    int m = static_cast<int>(f->Names.size());
    n += m == 0 ? 1 : m;
  }
  return n;
}

Pos BadExpr::Start() const { return From; }
Pos BadExpr::End() const { return To; }
Pos Ident::Start() const { return NamePos; }
Pos Ident::End() const { return Len(NamePos, Name.size()); }
bool Ident::IsExported() const {
  if (Name.empty()) return false;
  UChar32 c;
  int32_t i = 0;
  U8_NEXT(Name.data(), i, static_cast<int32_t>(Name.size()), c);
  // U8_NEXT yields a negative value for malformed UTF-8, which counts as not exported. The test is
  // on the first code point, not the first byte, so a name starting with "Ä" is exported.
  return c >= 0 && u_isupper(c);
}
Pos Ellipsis::Start() const { return Ellipsis; }
Pos Ellipsis::End() const { return Elt ? E(Elt) : Len(Ellipsis, 3); }
Pos BasicLit::Start() const { return ValuePos; }
// Measuring Value is the fallback for a literal without ValueEnd; it matches the source only if no
// carriage returns were removed.
Pos BasicLit::End() const { return IsValid(ValueEnd) ? ValueEnd : Len(ValuePos, Value.size()); }
Pos FuncLit::Start() const { return S(Type); }
Pos FuncLit::End() const { return E(Body); }
// An inner literal with its type left out, as in "{1, 2}", begins at its brace.
Pos CompositeLit::Start() const { return Type ? S(Type) : Lbrace; }
Pos CompositeLit::End() const { return After(Rbrace); }
Pos ParenExpr::Start() const { return Lparen; }
Pos ParenExpr::End() const { return After(Rparen); }
Pos SelectorExpr::Start() const { return S(X); }
Pos SelectorExpr::End() const { return E(Sel); }
Pos IndexExpr::Start() const { return S(X); }
Pos IndexExpr::End() const { return After(Rbrack); }
Pos IndexListExpr::Start() const { return S(X); }
Pos IndexListExpr::End() const { return After(Rbrack); }
Pos SliceExpr::Start() const { return S(X); }
Pos SliceExpr::End() const { return After(Rbrack); }
Pos TypeAssertExpr::Start() const { return S(X); }
Pos TypeAssertExpr::End() const { return After(Rparen); }
Pos CallExpr::Start() const { return S(Fun); }
Pos CallExpr::End() const { return After(Rparen); }
Pos StarExpr::Start() const { return Star; }
Pos StarExpr::End() const { return E(X); }
Pos UnaryExpr::Start() const { return OpPos; }
Pos UnaryExpr::End() const { return E(X); }
Pos BinaryExpr::Start() const { return S(X); }
Pos BinaryExpr::End() const { return E(Y); }
Pos KeyValueExpr::Start() const { return S(Key); }
Pos KeyValueExpr::End() const { return E(Value); }
Pos ArrayType::Start() const { return Lbrack; }
Pos ArrayType::End() const { return E(Elt); }
Pos StructType::Start() const { return Struct; }
Pos StructType::End() const { return E(Fields); }
Pos FuncType::Start() const {
  // A signature without "func", as for an interface method, begins at its parameters; lacking
  // those too, it has no position.
  if (IsValid(Func) || Params == nullptr) return Func;
  return S(Params);
}
Pos FuncType::End() const { return Results ? E(Results) : E(Params); }
Pos InterfaceType::Start() const { return Interface; }
Pos InterfaceType::End() const { return E(Methods); }
Pos MapType::Start() const { return Map; }
Pos MapType::End() const { return E(Value); }
Pos ChanType::Start() const { return Begin; }
Pos ChanType::End() const { return E(Value); }

Pos BadStmt::Start() const { return From; }
Pos BadStmt::End() const { return To; }
Pos DeclStmt::Start() const { return S(Decl); }
Pos DeclStmt::End() const { return E(Decl); }
Pos EmptyStmt::Start() const { return Semicolon; }
// An implied semicolon occupies no bytes, so its start and end coincide.
Pos EmptyStmt::End() const { return Implicit ? Semicolon : After(Semicolon); }
Pos LabeledStmt::Start() const { return S(Label); }
Pos LabeledStmt::End() const { return E(Stmt); }
Pos ExprStmt::Start() const { return S(X); }
Pos ExprStmt::End() const { return E(X); }
Pos SendStmt::Start() const { return S(Chan); }
Pos SendStmt::End() const { return E(Value); }
Pos IncDecStmt::Start() const { return S(X); }
Pos IncDecStmt::End() const { return Len(TokPos, 2); }
Pos AssignStmt::Start() const { return Lhs.empty() ? kNoPos : S(Lhs.front()); }
Pos AssignStmt::End() const { return Rhs.empty() ? kNoPos : E(Rhs.back()); }
Pos GoStmt::Start() const { return Go; }
Pos GoStmt::End() const { return E(Call); }
Pos DeferStmt::Start() const { return Defer; }
Pos DeferStmt::End() const { return E(Call); }
Pos ReturnStmt::Start() const { return Return; }
// A bare "return" is 6 bytes long: at position 20 it ends at 26.
Pos ReturnStmt::End() const { return Results.empty() ? Len(Return, 6) : E(Results.back()); }
Pos BranchStmt::Start() const { return TokPos; }
Pos BranchStmt::End() const {
  return Label ? E(Label) : Len(TokPos, std::string_view(TokenString(Tok)).size());
}
Pos BlockStmt::Start() const { return Lbrace; }
// With the closing brace missing, the block ends after its last statement, or just after "{" when
// it is empty.
Pos BlockStmt::End() const {
  if (IsValid(Rbrace)) return Rbrace + 1;
  if (!List.empty()) return E(List.back());
  return After(Lbrace);
}
Pos IfStmt::Start() const { return If; }
// An "else if" is an IfStmt in Else, so the call follows the chain to its final branch.
Pos IfStmt::End() const { return Else ? E(Else) : E(Body); }
Pos CaseClause::Start() const { return Case; }
Pos CaseClause::End() const { return Body.empty() ? After(Colon) : E(Body.back()); }
Pos SwitchStmt::Start() const { return Switch; }
Pos SwitchStmt::End() const { return E(Body); }
Pos TypeSwitchStmt::Start() const { return Switch; }
Pos TypeSwitchStmt::End() const { return E(Body); }
Pos CommClause::Start() const { return Case; }
Pos CommClause::End() const { return Body.empty() ? After(Colon) : E(Body.back()); }
Pos SelectStmt::Start() const { return Select; }
Pos SelectStmt::End() const { return E(Body); }
Pos ForStmt::Start() const { return For; }
Pos ForStmt::End() const { return E(Body); }
Pos RangeStmt::Start() const { return For; }
Pos RangeStmt::End() const { return E(Body); }

Pos ImportSpec::Start() const { return Name ? S(Name) : S(Path); }
Pos ImportSpec::End() const { return IsValid(EndPos) ? EndPos : E(Path); }
Pos ValueSpec::Start() const { return Names.empty() ? kNoPos : S(Names.front()); }
// Takes the last part present: "x, y int = 1, 2" ends after the 2, "x int" after the type.
Pos ValueSpec::End() const {
  if (!Values.empty()) return E(Values.back());
  if (Type) return E(Type);
  return Names.empty() ? kNoPos : E(Names.back());
}
Pos TypeSpec::Start() const { return S(Name); }
Pos TypeSpec::End() const { return E(Type); }

Pos BadDecl::Start() const { return From; }
Pos BadDecl::End() const { return To; }
Pos GenDecl::Start() const { return TokPos; }
// Without parentheses a declaration holds one spec, so the front one gives the end.
Pos GenDecl::End() const {
  if (IsValid(Rparen)) return Rparen + 1;
  return Specs.empty() ? kNoPos : E(Specs.front());
}
Pos FuncDecl::Start() const { return S(Type); }
Pos FuncDecl::End() const { return Body ? E(Body) : E(Type); }

// Ends with the last declaration, not the source; comments after it lie beyond this position, and
// FileEnd marks the end of the text.
Pos File::End() const { return Decls.empty() ? E(Name) : E(Decls.back()); }

// Nodes are built by placement new in raw byte blocks, so freeing the blocks would not run their
// destructors, and the strings and vectors inside them would leak. The blocks are members,
// released after this body has run.
Arena::~Arena() {
  for (auto it = nodes_.rbegin(); it != nodes_.rend(); ++it) (*it)->~Node();
}

void Arena::Reserve(std::size_t source_bytes) {
  // Go source makes about one node per 6 bytes, of about 64 bytes each.
  nodes_.reserve(source_bytes / 6);
  // A source of 6000 bytes gets a first block of 60000; the clamp holds the size between 8 KiB and
  // 8 MiB. It has effect only before the first allocation.
  first_block_ = std::clamp<std::size_t>(source_bytes * 10, 8 * 1024, 8 << 20);
}

// Returns uninitialised memory, in which New constructs the node and records it for destruction.
void* Arena::Allocate(std::size_t size, std::size_t align) {
  // Nodes need at most pointer alignment; blocks and sizes keep to it.
  constexpr std::size_t kAlign = alignof(std::max_align_t);
  (void)align;
  // Rounds up to a multiple of kAlign so that the next node starts aligned too: with 16, a size of
  // 40 becomes 48.
  size = (size + kAlign - 1) & ~(kAlign - 1);
  if (size > left_) {
    // Blocks grow with the tree: small files stay small, big ones need few blocks.
    std::size_t n =
        blocks_.empty() ? first_block_ : std::min<std::size_t>(left_total_ * 2, 1 << 22);
    // Ensures that a request larger than the planned block still fits. From a first block of 8 KiB
    // the next ones are 16 and 48 KiB, twice the total so far, up to 4 MiB. What was left of the
    // previous block is not used again.
    n = std::max(n, size);
    blocks_.push_back(std::unique_ptr<std::byte[]>(new std::byte[n]));  // no zeroing
    next_ = blocks_.back().get();
    left_ = n;
    left_total_ += n;
  }
  std::byte* p = next_;
  next_ += size;
  left_ -= size;
  return p;
}

// x must not be null. An identifier or selector may name a type or a value, so it gives false.
bool IsTypeElem(const Expr* x) {
  switch (x->Which()) {
    case NodeKind::kArrayType:
    case NodeKind::kStructType:
    case NodeKind::kFuncType:
    case NodeKind::kInterfaceType:
    case NodeKind::kMapType:
    case NodeKind::kChanType:
      return true;
    case NodeKind::kUnaryExpr:
      return static_cast<const UnaryExpr*>(x)->Op == Token::kTilde;
    case NodeKind::kBinaryExpr: {
      auto* b = static_cast<const BinaryExpr*>(x);
      // One operand that can only be a type settles it: "~int | string" is true through its left
      // side, "a | b" is false.
      return IsTypeElem(b->X) || IsTypeElem(b->Y);
    }
    case NodeKind::kParenExpr:
      return IsTypeElem(static_cast<const ParenExpr*>(x)->X);
    default:
      return false;
  }
}

}  // namespace vexlin::syntax
