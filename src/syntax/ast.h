#pragma once
// The Go syntax tree. Node types and field names follow Go's go/ast package
// (Go's `Pos()` method is `Start()` here, since `Pos` is the position type;
// BasicLit's token kind is `LitKind`, since `Kind()` names the node kind).
//
// Ownership: every node is allocated in the Arena of the File that holds
// it and lives exactly as long as that File; the pointers between nodes never
// own anything. A nullptr stands where go/ast has nil.
//
// Positions: every token position that go/ast keeps is kept, as a Pos of the
// File's FileSet (kNoPos where Go has token.NoPos). Start() is the position
// of the node's first byte and End() the position just after its last,
// computed exactly as go/ast computes them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "syntax/token.h"

namespace vexlin::syntax {

// One enumerator per concrete node type, for switches; Kind() gives the name.
enum class NodeKind : std::uint8_t {
  kComment,
  kCommentGroup,
  kField,
  kFieldList,
  // Expressions and types.
  kBadExpr,
  kIdent,
  kEllipsis,
  kBasicLit,
  kFuncLit,
  kCompositeLit,
  kParenExpr,
  kSelectorExpr,
  kIndexExpr,
  kIndexListExpr,
  kSliceExpr,
  kTypeAssertExpr,
  kCallExpr,
  kStarExpr,
  kUnaryExpr,
  kBinaryExpr,
  kKeyValueExpr,
  kArrayType,
  kStructType,
  kFuncType,
  kInterfaceType,
  kMapType,
  kChanType,
  // Statements.
  kBadStmt,
  kDeclStmt,
  kEmptyStmt,
  kLabeledStmt,
  kExprStmt,
  kSendStmt,
  kIncDecStmt,
  kAssignStmt,
  kGoStmt,
  kDeferStmt,
  kReturnStmt,
  kBranchStmt,
  kBlockStmt,
  kIfStmt,
  kCaseClause,
  kSwitchStmt,
  kTypeSwitchStmt,
  kCommClause,
  kSelectStmt,
  kForStmt,
  kRangeStmt,
  // Specifications.
  kImportSpec,
  kValueSpec,
  kTypeSpec,
  // Declarations.
  kBadDecl,
  kGenDecl,
  kFuncDecl,
  // The file.
  kFile,
};

class Node {
 public:
  virtual ~Node() = default;
  // The node's kind as Go's %T prints it, such as "*ast.FuncDecl".
  virtual const char* Kind() const = 0;
  virtual NodeKind Which() const = 0;
  virtual Pos Start() const = 0;
  virtual Pos End() const = 0;
};

class Expr : public Node {};
class Stmt : public Node {};
class Decl : public Node {};
class Spec : public Node {};

// Checked down-cast: the node as a T, or nullptr when it is another kind.
template <class T>
T* As(Node* n) {
  return n != nullptr && n->Which() == T::kWhich ? static_cast<T*>(n) : nullptr;
}
template <class T>
const T* As(const Node* n) {
  return n != nullptr && n->Which() == T::kWhich ? static_cast<const T*>(n) : nullptr;
}

#define VEXL_AST_NODE(name)                                               \
  static constexpr NodeKind kWhich = NodeKind::k##name;                   \
  const char* Kind() const override { return "*ast." #name; }             \
  NodeKind Which() const override { return kWhich; }                      \
  Pos Start() const override;                                             \
  Pos End() const override

// ---------------------------------------------------------------------------
// Comments

// A "//" or "/*" comment. Text holds the whole comment, markers included,
// without carriage returns and, for "//", without the line break.
class Comment : public Node {
 public:
  VEXL_AST_NODE(Comment);
  Pos Slash = kNoPos;
  std::string Text;
};

// A run of comments with no blank line and no token between them.
class CommentGroup : public Node {
 public:
  VEXL_AST_NODE(CommentGroup);
  std::vector<Comment*> List;  // never empty
  // The text of the comments without markers, as go/ast's CommentGroup.Text.
  std::string Text() const;
};

// ---------------------------------------------------------------------------
// Fields

class Ident;
class BasicLit;

// A struct field, interface method or embedded element, parameter, result
// or type parameter.
class Field : public Node {
 public:
  VEXL_AST_NODE(Field);
  CommentGroup* Doc = nullptr;
  std::vector<Ident*> Names;  // empty for embedded fields and unnamed parameters
  Expr* Type = nullptr;       // nullptr only in broken trees
  BasicLit* Tag = nullptr;
  CommentGroup* Comment = nullptr;
};

// A list of Fields in parentheses, brackets or braces.
class FieldList : public Node {
 public:
  VEXL_AST_NODE(FieldList);
  Pos Opening = kNoPos;  // kNoPos when there are no delimiters (a single result type)
  std::vector<Field*> List;
  Pos Closing = kNoPos;
  // The number of parameters or struct fields: names, or 1 for a nameless field.
  int NumFields() const;
};

// ---------------------------------------------------------------------------
// Expressions and types

// A place holder for an expression with syntax errors.
class BadExpr : public Expr {
 public:
  VEXL_AST_NODE(BadExpr);
  Pos From = kNoPos;
  Pos To = kNoPos;
};

class Ident : public Expr {
 public:
  VEXL_AST_NODE(Ident);
  Pos NamePos = kNoPos;
  std::string Name;
  bool IsExported() const;
};

// "..." in a parameter list ("...T") or an array length ("[...]T").
class Ellipsis : public Expr {
 public:
  VEXL_AST_NODE(Ellipsis);
  Pos Ellipsis = kNoPos;
  Expr* Elt = nullptr;  // nullptr in "[...]T"
};

class BasicLit : public Expr {
 public:
  VEXL_AST_NODE(BasicLit);
  Pos ValuePos = kNoPos;
  Pos ValueEnd = kNoPos;            // end in the source; Value may be shorter (carriage returns)
  Token LitKind = Token::kIllegal;  // kInt, kFloat, kImag, kChar or kString
  std::string Value;                // the literal as written, raw strings without carriage returns
};

class FuncType;
class BlockStmt;

class FuncLit : public Expr {
 public:
  VEXL_AST_NODE(FuncLit);
  FuncType* Type = nullptr;
  BlockStmt* Body = nullptr;
};

class CompositeLit : public Expr {
 public:
  VEXL_AST_NODE(CompositeLit);
  Expr* Type = nullptr;  // nullptr for elided element types
  Pos Lbrace = kNoPos;
  std::vector<Expr*> Elts;
  Pos Rbrace = kNoPos;
  bool Incomplete = false;
};

class ParenExpr : public Expr {
 public:
  VEXL_AST_NODE(ParenExpr);
  Pos Lparen = kNoPos;
  Expr* X = nullptr;
  Pos Rparen = kNoPos;
};

class SelectorExpr : public Expr {
 public:
  VEXL_AST_NODE(SelectorExpr);
  Expr* X = nullptr;
  Ident* Sel = nullptr;
};

class IndexExpr : public Expr {
 public:
  VEXL_AST_NODE(IndexExpr);
  Expr* X = nullptr;
  Pos Lbrack = kNoPos;
  Expr* Index = nullptr;
  Pos Rbrack = kNoPos;
};

// An instantiation with several type arguments, "X[A, B]".
class IndexListExpr : public Expr {
 public:
  VEXL_AST_NODE(IndexListExpr);
  Expr* X = nullptr;
  Pos Lbrack = kNoPos;
  std::vector<Expr*> Indices;
  Pos Rbrack = kNoPos;
};

class SliceExpr : public Expr {
 public:
  VEXL_AST_NODE(SliceExpr);
  Expr* X = nullptr;
  Pos Lbrack = kNoPos;
  Expr* Low = nullptr;
  Expr* High = nullptr;
  Expr* Max = nullptr;
  bool Slice3 = false;
  Pos Rbrack = kNoPos;
};

class TypeAssertExpr : public Expr {
 public:
  VEXL_AST_NODE(TypeAssertExpr);
  Expr* X = nullptr;
  Pos Lparen = kNoPos;
  Expr* Type = nullptr;  // nullptr in a type switch's "X.(type)"
  Pos Rparen = kNoPos;
};

class CallExpr : public Expr {
 public:
  VEXL_AST_NODE(CallExpr);
  Expr* Fun = nullptr;
  Pos Lparen = kNoPos;
  std::vector<Expr*> Args;
  Pos Ellipsis = kNoPos;  // position of a trailing "...", if any
  Pos Rparen = kNoPos;
};

// "*X": a pointer type or an indirection.
class StarExpr : public Expr {
 public:
  VEXL_AST_NODE(StarExpr);
  Pos Star = kNoPos;
  Expr* X = nullptr;
};

class UnaryExpr : public Expr {
 public:
  VEXL_AST_NODE(UnaryExpr);
  Pos OpPos = kNoPos;
  Token Op = Token::kIllegal;
  Expr* X = nullptr;
};

class BinaryExpr : public Expr {
 public:
  VEXL_AST_NODE(BinaryExpr);
  Expr* X = nullptr;
  Pos OpPos = kNoPos;
  Token Op = Token::kIllegal;
  Expr* Y = nullptr;
};

class KeyValueExpr : public Expr {
 public:
  VEXL_AST_NODE(KeyValueExpr);
  Expr* Key = nullptr;
  Pos Colon = kNoPos;
  Expr* Value = nullptr;
};

// "[Len]Elt", or "[]Elt" for a slice (Len nullptr).
class ArrayType : public Expr {
 public:
  VEXL_AST_NODE(ArrayType);
  Pos Lbrack = kNoPos;
  Expr* Len = nullptr;  // an Ellipsis for "[...]T"
  Expr* Elt = nullptr;
};

class StructType : public Expr {
 public:
  VEXL_AST_NODE(StructType);
  Pos Struct = kNoPos;
  FieldList* Fields = nullptr;
  bool Incomplete = false;
};

class FuncType : public Expr {
 public:
  VEXL_AST_NODE(FuncType);
  Pos Func = kNoPos;  // kNoPos in method signatures of interfaces and in FuncDecl without "func"
  FieldList* TypeParams = nullptr;
  FieldList* Params = nullptr;
  FieldList* Results = nullptr;
};

class InterfaceType : public Expr {
 public:
  VEXL_AST_NODE(InterfaceType);
  Pos Interface = kNoPos;
  FieldList* Methods = nullptr;  // methods and embedded elements
  bool Incomplete = false;
};

class MapType : public Expr {
 public:
  VEXL_AST_NODE(MapType);
  Pos Map = kNoPos;
  Expr* Key = nullptr;
  Expr* Value = nullptr;
};

// Channel directions: a bit set, as in go/ast.
enum ChanDir : int { kSend = 1, kRecv = 2 };

class ChanType : public Expr {
 public:
  VEXL_AST_NODE(ChanType);
  Pos Begin = kNoPos;  // "chan" or "<-", whichever comes first
  Pos Arrow = kNoPos;  // kNoPos for "chan T"
  int Dir = kSend | kRecv;
  Expr* Value = nullptr;
};

// ---------------------------------------------------------------------------
// Statements

class BadStmt : public Stmt {
 public:
  VEXL_AST_NODE(BadStmt);
  Pos From = kNoPos;
  Pos To = kNoPos;
};

class DeclStmt : public Stmt {
 public:
  VEXL_AST_NODE(DeclStmt);
  syntax::Decl* Decl = nullptr;  // a GenDecl of const, type or var
};

// An explicit ";" or one implied by a line break or a closing brace.
class EmptyStmt : public Stmt {
 public:
  VEXL_AST_NODE(EmptyStmt);
  Pos Semicolon = kNoPos;
  bool Implicit = false;
};

class LabeledStmt : public Stmt {
 public:
  VEXL_AST_NODE(LabeledStmt);
  Ident* Label = nullptr;
  Pos Colon = kNoPos;
  syntax::Stmt* Stmt = nullptr;
};

class ExprStmt : public Stmt {
 public:
  VEXL_AST_NODE(ExprStmt);
  Expr* X = nullptr;
};

class SendStmt : public Stmt {
 public:
  VEXL_AST_NODE(SendStmt);
  Expr* Chan = nullptr;
  Pos Arrow = kNoPos;
  Expr* Value = nullptr;
};

class IncDecStmt : public Stmt {
 public:
  VEXL_AST_NODE(IncDecStmt);
  Expr* X = nullptr;
  Pos TokPos = kNoPos;
  Token Tok = Token::kInc;  // kInc or kDec
};

class AssignStmt : public Stmt {
 public:
  VEXL_AST_NODE(AssignStmt);
  std::vector<Expr*> Lhs;
  Pos TokPos = kNoPos;
  Token Tok = Token::kAssign;  // kAssign, kDefine or an op-assign token
  std::vector<Expr*> Rhs;
};

class CallExpr;

class GoStmt : public Stmt {
 public:
  VEXL_AST_NODE(GoStmt);
  Pos Go = kNoPos;
  CallExpr* Call = nullptr;
};

class DeferStmt : public Stmt {
 public:
  VEXL_AST_NODE(DeferStmt);
  Pos Defer = kNoPos;
  CallExpr* Call = nullptr;
};

class ReturnStmt : public Stmt {
 public:
  VEXL_AST_NODE(ReturnStmt);
  Pos Return = kNoPos;
  std::vector<Expr*> Results;
};

// break, continue, goto or fallthrough.
class BranchStmt : public Stmt {
 public:
  VEXL_AST_NODE(BranchStmt);
  Pos TokPos = kNoPos;
  Token Tok = Token::kBreak;
  Ident* Label = nullptr;
};

class BlockStmt : public Stmt {
 public:
  VEXL_AST_NODE(BlockStmt);
  Pos Lbrace = kNoPos;
  std::vector<syntax::Stmt*> List;
  Pos Rbrace = kNoPos;  // kNoPos when the closing brace is missing
};

class IfStmt : public Stmt {
 public:
  VEXL_AST_NODE(IfStmt);
  Pos If = kNoPos;
  syntax::Stmt* Init = nullptr;
  Expr* Cond = nullptr;
  BlockStmt* Body = nullptr;
  syntax::Stmt* Else = nullptr;  // an IfStmt or a BlockStmt
};

// A case of an expression or type switch; List empty for "default".
class CaseClause : public Stmt {
 public:
  VEXL_AST_NODE(CaseClause);
  Pos Case = kNoPos;
  std::vector<Expr*> List;
  Pos Colon = kNoPos;
  std::vector<syntax::Stmt*> Body;
};

class SwitchStmt : public Stmt {
 public:
  VEXL_AST_NODE(SwitchStmt);
  Pos Switch = kNoPos;
  syntax::Stmt* Init = nullptr;
  Expr* Tag = nullptr;
  BlockStmt* Body = nullptr;  // CaseClauses only
};

class TypeSwitchStmt : public Stmt {
 public:
  VEXL_AST_NODE(TypeSwitchStmt);
  Pos Switch = kNoPos;
  syntax::Stmt* Init = nullptr;
  syntax::Stmt* Assign = nullptr;  // "x := y.(type)" or "y.(type)"
  BlockStmt* Body = nullptr;
};

// A case of a select; Comm nullptr for "default".
class CommClause : public Stmt {
 public:
  VEXL_AST_NODE(CommClause);
  Pos Case = kNoPos;
  syntax::Stmt* Comm = nullptr;  // a SendStmt or a receive
  Pos Colon = kNoPos;
  std::vector<syntax::Stmt*> Body;
};

class SelectStmt : public Stmt {
 public:
  VEXL_AST_NODE(SelectStmt);
  Pos Select = kNoPos;
  BlockStmt* Body = nullptr;  // CommClauses only
};

class ForStmt : public Stmt {
 public:
  VEXL_AST_NODE(ForStmt);
  Pos For = kNoPos;
  syntax::Stmt* Init = nullptr;
  Expr* Cond = nullptr;
  syntax::Stmt* Post = nullptr;
  BlockStmt* Body = nullptr;
};

class RangeStmt : public Stmt {
 public:
  VEXL_AST_NODE(RangeStmt);
  Pos For = kNoPos;
  Expr* Key = nullptr;
  Expr* Value = nullptr;
  Pos TokPos = kNoPos;  // kNoPos when Key is nullptr
  Token Tok = Token::kIllegal;  // kIllegal when Key is nullptr, else kAssign or kDefine
  Pos Range = kNoPos;
  Expr* X = nullptr;
  BlockStmt* Body = nullptr;
};

// ---------------------------------------------------------------------------
// Specifications

class ImportSpec : public Spec {
 public:
  VEXL_AST_NODE(ImportSpec);
  CommentGroup* Doc = nullptr;
  Ident* Name = nullptr;  // local name, "." or "_"; nullptr when absent
  BasicLit* Path = nullptr;
  CommentGroup* Comment = nullptr;
  Pos EndPos = kNoPos;  // overrides Path's end when set
};

// A constant or variable specification.
class ValueSpec : public Spec {
 public:
  VEXL_AST_NODE(ValueSpec);
  CommentGroup* Doc = nullptr;
  std::vector<Ident*> Names;
  Expr* Type = nullptr;
  std::vector<Expr*> Values;
  CommentGroup* Comment = nullptr;
};

class TypeSpec : public Spec {
 public:
  VEXL_AST_NODE(TypeSpec);
  CommentGroup* Doc = nullptr;
  Ident* Name = nullptr;
  FieldList* TypeParams = nullptr;
  Pos Assign = kNoPos;  // "=" of an alias declaration
  Expr* Type = nullptr;
  CommentGroup* Comment = nullptr;
};

// ---------------------------------------------------------------------------
// Declarations

class BadDecl : public Decl {
 public:
  VEXL_AST_NODE(BadDecl);
  Pos From = kNoPos;
  Pos To = kNoPos;
};

// An import, const, type or var declaration, grouped or not.
class GenDecl : public Decl {
 public:
  VEXL_AST_NODE(GenDecl);
  CommentGroup* Doc = nullptr;
  Pos TokPos = kNoPos;
  Token Tok = Token::kIllegal;  // kImport, kConst, kType or kVar
  Pos Lparen = kNoPos;          // kNoPos when not grouped
  std::vector<Spec*> Specs;
  Pos Rparen = kNoPos;
};

class FuncDecl : public Decl {
 public:
  VEXL_AST_NODE(FuncDecl);
  CommentGroup* Doc = nullptr;
  FieldList* Recv = nullptr;  // nullptr for functions
  Ident* Name = nullptr;
  FuncType* Type = nullptr;  // holds the position of "func"
  BlockStmt* Body = nullptr;  // nullptr for external functions
};

#undef VEXL_AST_NODE

// ---------------------------------------------------------------------------
// Storage

// Bump allocator for nodes: one allocation per many nodes, all freed with it.
class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena();

  // Prepares for the tree of a source of this many bytes, to allocate in few steps.
  void Reserve(std::size_t source_bytes);

  template <class T>
  T* New() {
    static_assert(std::is_base_of_v<Node, T>);
    static_assert(alignof(T) <= alignof(std::max_align_t));
    void* mem = Allocate(sizeof(T), alignof(T));
    T* n = new (mem) T();
    nodes_.push_back(n);
    return n;
  }

 private:
  void* Allocate(std::size_t size, std::size_t align);

  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  std::byte* next_ = nullptr;
  std::size_t left_ = 0;
  std::size_t left_total_ = 0;  // bytes of all blocks
  std::size_t first_block_ = 8 * 1024;
  std::vector<Node*> nodes_;  // destroyed in reverse order
};

// One parsed source file; it owns all nodes of its tree.
class File : public Node {
 public:
  static constexpr NodeKind kWhich = NodeKind::kFile;
  const char* Kind() const override { return "*ast.File"; }
  NodeKind Which() const override { return kWhich; }
  Pos Start() const override { return Package; }
  Pos End() const override;

  CommentGroup* Doc = nullptr;  // the package clause's doc comment
  Pos Package = kNoPos;         // position of "package"
  Ident* Name = nullptr;
  std::vector<syntax::Decl*> Decls;
  Pos FileStart = kNoPos;  // start and end of the whole source
  Pos FileEnd = kNoPos;
  std::vector<ImportSpec*> Imports;       // every import of the file, in order
  std::vector<CommentGroup*> Comments;    // every comment group of the file, in order
  std::string GoVersion;  // least Go version a "//go:build" line above the package clause needs

  // The line table of this file, and the set it belongs to.
  const TokenFile* Lines = nullptr;
  FileSet* Fset = nullptr;
  // The source text the tree was parsed from.
  std::string Source;

  Position PositionOf(Pos p) const { return Lines ? Lines->PositionOf(p) : Position{}; }
  int Line(Pos p) const { return Lines ? Lines->Line(p) : 0; }

  template <class T>
  T* New() {
    return arena_.New<T>();
  }
  void Reserve(std::size_t source_bytes) { arena_.Reserve(source_bytes); }

  // Holds a FileSet made for this file alone (parsing without a caller's set).
  std::unique_ptr<FileSet> own_fset;

 private:
  Arena arena_;
};

// IsTypeElem reports whether x can only be a type element (a type
// literal, a ~T term or a union of them), never an ordinary expression.
bool IsTypeElem(const Expr* x);

}  // namespace vexlin::syntax
