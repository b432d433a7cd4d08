/*
 * Turns Go source text into a syntax tree by recursive descent, looking one token ahead.
 * ParseFileWithErrors runs one Parser over the File's own copy of the text and returns the tree
 * with its sorted errors; ParseFile throws when that list is not empty. Next steps to the
 * following token and sorts the comments in between, while the Parse methods call each other along
 * the grammar and share the current token, the pending comment groups and a few mode counters.
 * Errors go to a sink and Bad nodes fill the gaps, but a broken package clause or a Bailout ends
 * the work early.
 */
#include "syntax/parser.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>

#include "syntax/scanner.h"
#include "vexlin/error.h"

namespace vexlin::syntax {

namespace {

// Nesting deeper than kMaxNestLev levels is refused with an error: it
// bounds the depth of every tree, for the parser and for every walk over the
// tree. A long operator chain counts one level per operand, as it makes a
// tree that deep; generated tables in the Go sources reach about a thousand.
constexpr int kMaxNestLev = 10000;
// And whatever the nesting, the parser stops before it uses this much stack
// (sanitizer builds have much larger frames).
constexpr std::uintptr_t kMaxStack = 4 << 20;

// The frame address stands in for the stack pointer. IncNest takes the distance between its own
// frame and the one stored when the parse began as the stack used so far.
std::uintptr_t FrameAddress() {
  return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
}

// Thrown to abandon a file that cannot be parsed further; never leaves the parser.
struct Bailout {};

// A token's number is its index in the array, so a membership test is one load however large the
// set is. The array ends at kKeywordEnd, so no token with a greater number may be put in or asked
// about.
class TokenSet {
 public:
  constexpr TokenSet(std::initializer_list<Token> toks) {
    for (Token t : toks) bits_[static_cast<int>(t)] = true;
  }
  bool Has(Token t) const { return bits_[static_cast<int>(t)]; }

 private:
  std::array<bool, static_cast<int>(Token::kKeywordEnd) + 1> bits_{};
};

// Where Advance may stop after a broken statement or operand. Each of these keywords can only
// begin a statement, so parsing resumes there with little risk of a second, misleading error.
const TokenSet kStmtStart = {Token::kBreak, Token::kConst,  Token::kContinue, Token::kDefer,
                             Token::kFallthrough, Token::kFor, Token::kGo,   Token::kGoto,
                             Token::kIf,    Token::kReturn, Token::kSelect,   Token::kSwitch,
                             Token::kType,  Token::kVar};
// The same for broken top-level declarations. It has no func, so after a stray token at the top
// level the parser skips ahead to the next import, const, type or var.
const TokenSet kDeclStart = {Token::kImport, Token::kConst, Token::kType, Token::kVar};
// Tokens that can follow a complete type or expression. Stopping at one leaves it for the caller,
// which is usually waiting for just that comma or bracket.
const TokenSet kExprEnd = {Token::kComma,  Token::kColon,  Token::kSemicolon,
                           Token::kRparen, Token::kRbrack, Token::kRbrace};

// What ParseSimpleStmt may accept besides a plain statement: ParseStmt passes kLabelOk for "L:
// stmt", ParseForStmt passes kRangeOk for the first clause of a loop, and the other callers pass
// kBasic.
enum SimpleMode { kBasic, kLabelOk, kRangeOk };

// One parameter while a parameter list is read: a name, a type, or both.
struct Param {
  Ident* name = nullptr;
  Expr* typ = nullptr;
};

// Gives back x itself when there are no parentheses, so callers detect parentheses by comparing
// the result with what they passed in.
Expr* Unparen(Expr* x) {
  while (auto* p = As<ParenExpr>(x)) x = p->X;
  return x;
}

// ParseTypeAssertion leaves Type null for "x.(type)" alone, since ParseType yields a BadExpr
// rather than null on failure. A null Type is therefore a sure sign of a type switch guard.
bool IsTypeSwitchAssert(Expr* x) {
  auto* a = As<TypeAssertExpr>(x);
  return a != nullptr && a->Type == nullptr;
}

// The least Go version that a "//go:build" expression requires, as Go's
// build constraints define it: "go1.21 && linux" needs go1.21, "go1.21 ||
// linux" needs none. Returns the minor version, 0 for plain go1, -1 for none.
class BuildVersion {
 public:
  // Keeps only a view of expr, so the text must outlive the object. The parser uses it as a
  // temporary on the comment's literal.
  explicit BuildVersion(std::string_view expr) : s_(expr) {}

  // The version text ("go1.21"), or "" when the expression needs none or is malformed.
  std::string Text() {
    // "go1.21 && go1.18" gives max(21, 18) = 21 and so "go1.21"; "go1.21 || linux" gives min(21,
    // -1) = -1 and so "". Text left over after a complete expression makes the whole constraint
    // malformed.
    int v = Or(1);
    Space();
    if (bad_ || i_ != s_.size() || v < 0) return "";
    return v == 0 ? "go1" : "go1." + std::to_string(v);
  }

 private:
  // With both sides required the larger version counts, with either side enough the smaller. As -1
  // is below every version, the maximum ignores a side without a requirement and the minimum lets
  // such a side cancel the other.
  static int AndV(int x, int y) { return x > y ? x : y; }
  static int OrV(int x, int y) { return x < y ? x : y; }

  void Space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t')) ++i_;
  }
  // Skips blanks even when op is not found, which is harmless as no caller gives them a meaning.
  // substr needs i_ <= s_.size(), and that holds because i_ moves only over characters that were
  // matched.
  bool Take(std::string_view op) {
    Space();
    if (s_.substr(i_, op.size()) != op) return false;
    i_ += op.size();
    return true;
  }
  // sign is -1 under an odd number of "!": there "&&" and "||" swap roles.
  int Or(int sign) {
    // Or calls And and And calls Not, so "&&" binds tighter than "||". With sign -1 the operators
    // swap by De Morgan's law: "!(!go1.21 || !go1.18)" means both versions are needed, and
    // AndV(21, 18) gives 21.
    int v = And(sign);
    while (!bad_ && Take("||")) v = sign > 0 ? OrV(v, And(sign)) : AndV(v, And(sign));
    return v;
  }
  int And(int sign) {
    int v = Not(sign);
    while (!bad_ && Take("&&")) v = sign > 0 ? AndV(v, Not(sign)) : OrV(v, Not(sign));
    return v;
  }
  int Not(int sign) {
    // Each "!" and "(" adds a level of recursion, so a long run of them in a comment could
    // otherwise use up the stack. The early return leaves depth_ raised, which no longer matters:
    // bad_ stops the loops and makes Text return "".
    if (++depth_ > 100) {
      bad_ = true;
      return -1;
    }
    int v;
    if (Take("!")) {
      v = Not(-sign);
    } else if (Take("(")) {
      v = Or(sign);
      if (!Take(")")) bad_ = true;
    } else {
      v = Tag(sign);
    }
    --depth_;
    return v;
  }
  int Tag(int sign) {
    Space();
    std::size_t start = i_;
    while (i_ < s_.size()) {
      auto c = static_cast<unsigned char>(s_[i_]);
      // Bytes from 0x80 up are taken as they come, so a UTF-8 tag is read whole without being
      // decoded. Setting bit 0x20 folds upper case letters onto lower case, which lets one range
      // test cover both.
      if (!(c >= 0x80 || c == '_' || c == '.' || (c >= '0' && c <= '9') ||
            ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'))) {
        break;
      }
      ++i_;
    }
    std::string_view tag = s_.substr(start, i_ - start);
    // No tag characters here means an operand is missing, as in "linux &&" or "()".
    if (tag.empty()) {
      bad_ = true;
      return -1;
    }
    if (sign < 0) return -1;  // "!go1.21" requires nothing
    if (tag == "go1") return 0;
    // Size 4 is a bare "go1." without a number. At most 12 characters leave 8 digits, so n stays
    // at or below 99999999 and cannot overflow an int.
    if (!tag.starts_with("go1.") || tag.size() == 4 || tag.size() > 12) return -1;
    int n = 0;
    for (char c : tag.substr(4)) {
      // A tag such as "go1.21rc1" or "go1.21.3" is no plain minor version and counts as an
      // ordinary tag without a requirement.
      if (c < '0' || c > '9') return -1;
      n = n * 10 + (c - '0');
    }
    return n;
  }

  std::string_view s_;
  std::size_t i_ = 0;
  int depth_ = 0;
  bool bad_ = false;
};

class Parser {
 public:
  // Reads no token yet: tok_ is kIllegal until ParseFile makes the first call to Next, so that
  // call must come before any other Parse method.
  Parser(File* file, std::string_view src, TokenFile* lines, ErrorSink* errors)
      : f_(file), lines_(lines), errors_(errors), scanner_(src, lines, errors, true) {}

  void ParseFile();
  void Fail(Pos pos, std::string msg) { Error(pos, std::move(msg)); }

 private:
  template <class T>
  T* New() {
    return f_->New<T>();
  }

  // Tokens and comments.
  void Next0();
  // Leaves the next token that is not a comment in pos_, end_, tok_ and lit_, and replaces both
  // pending comment groups. Code that wants lead_comment_ or line_comment_ must copy it before it
  // consumes another token.
  void Next();
  Comment* ConsumeComment(int* endline);
  CommentGroup* ConsumeCommentGroup(int n, int* endline);
  int Line(Pos p) const { return lines_->Line(p); }

  // Errors.
  void Error(Pos pos, std::string msg);
  void ErrorExpected(Pos pos, std::string msg);
  // Expect consumes the current token even when it is the wrong one, so every failed Expect still
  // makes progress. The position returned is where the token was or should have been.
  Pos Expect(Token tok);
  // Expect2 differs from Expect in its result: kNoPos when the token is missing, so the tree shows
  // that a closing brace was not there.
  Pos Expect2(Token tok);
  Pos ExpectClosing(Token tok, const char* context);
  CommentGroup* ExpectSemi();
  bool AtComma(const char* context, Token follow);
  void Advance(const TokenSet& to);
  Pos SafePos(Pos p) const;
  void IncNest();
  // Counts one nesting level for as long as a recursive Parse method runs. If IncNest throws, the
  // destructor does not run and the level stays counted, which has no effect as the Bailout
  // abandons the whole parse.
  struct NestGuard {
    explicit NestGuard(Parser* p) : p(p) { p->IncNest(); }
    ~NestGuard() { --p->nest_lev_; }
    Parser* p;
  };

  // Identifiers and lists.
  Ident* NewIdent(Pos pos, std::string_view name);
  Ident* ParseIdent();
  std::vector<Ident*> ParseIdentList();
  std::vector<Expr*> ParseExprList();
  std::vector<Expr*> ParseList(bool in_rhs);

  // Types.
  Expr* ParseType();
  Expr* ParseQualifiedIdent(Ident* ident);
  Expr* ParseTypeName(Ident* ident);
  ArrayType* ParseArrayType(Pos lbrack, Expr* len);
  Expr* ParseArrayFieldOrTypeInstance(Ident* x, Ident** name_out);
  Field* ParseFieldDecl();
  StructType* ParseStructType();
  StarExpr* ParsePointerType();
  syntax::Ellipsis* ParseDotsType();
  Param ParseParamDecl(Ident* name, bool type_sets_ok);
  std::vector<Field*> ParseParameterList(Ident* name0, Expr* typ0, Token closing,
                                         bool dddok);
  void ParseParameters(bool accept_tparams, FieldList** tparams, FieldList** params,
                       bool result = false);
  FieldList* ParseResult();
  FuncType* ParseFuncType();
  Field* ParseMethodSpec();
  Expr* EmbeddedElem(Expr* x);
  Expr* EmbeddedTerm();
  InterfaceType* ParseInterfaceType();
  MapType* ParseMapType();
  ChanType* ParseChanType();
  Expr* ParseTypeInstance(Expr* typ);
  Expr* TryIdentOrType();
  Expr* PackIndexExpr(Expr* x, Pos lbrack, std::vector<Expr*> exprs, Pos rbrack);

  // Blocks and expressions.
  std::vector<Stmt*> ParseStmtList();
  BlockStmt* ParseBody();
  BlockStmt* ParseBlockStmt();
  Expr* ParseFuncTypeOrLit();
  Expr* ParseOperand();
  Expr* ParseSelector(Expr* x);
  Expr* ParseTypeAssertion(Expr* x);
  Expr* ParseIndexOrSliceOrInstance(Expr* x);
  CallExpr* ParseCallOrConversion(Expr* fun);
  Expr* ParseValue();
  Expr* ParseElement();
  std::vector<Expr*> ParseElementList();
  Expr* ParseLiteralValue(Expr* type);
  Expr* ParsePrimaryExpr(Expr* x);
  Expr* ParseUnaryExpr();
  Expr* ParseBinaryExpr(Expr* x, int prec1);
  Expr* ParseExpr();
  Expr* ParseRhs();

  // Statements.
  Stmt* ParseSimpleStmt(SimpleMode mode, bool* is_range);
  CallExpr* ParseCallExpr(const char* call_type);
  Stmt* ParseGoStmt();
  Stmt* ParseDeferStmt();
  ReturnStmt* ParseReturnStmt();
  BranchStmt* ParseBranchStmt(Token tok);
  Expr* MakeExpr(Stmt* s, const char* want);
  void ParseIfHeader(Stmt** init, Expr** cond);
  IfStmt* ParseIfStmt();
  CaseClause* ParseCaseClause(bool type_switch);
  bool IsTypeSwitchGuard(Stmt* s);
  Stmt* ParseSwitchStmt();
  CommClause* ParseCommClause();
  SelectStmt* ParseSelectStmt();
  Stmt* ParseForStmt();
  Stmt* ParseStmt();

  // Declarations.
  Spec* ParseImportSpec(CommentGroup* doc);
  Spec* ParseValueSpec(CommentGroup* doc, Token keyword);
  void ParseGenericType(TypeSpec* spec, Pos open, Ident* name0, Expr* typ0);
  Spec* ParseTypeSpec(CommentGroup* doc);
  std::pair<Ident*, Expr*> ExtractName(Expr* x, bool force);
  GenDecl* ParseGenDecl(Token keyword);
  FuncDecl* ParseFuncDecl();
  Decl* ParseDecl(const TokenSet& sync);

  File* f_;
  TokenFile* lines_;
  ErrorSink* errors_;
  Scanner scanner_;

  Pos pos_ = kNoPos;
  Pos end_ = kNoPos;  // just after the current token
  Token tok_ = Token::kIllegal;
  std::string_view lit_;

  // Both groups belong to the step that Next made last. Declarations and fields copy lead_comment_
  // before their first token; ExpectSemi hands out line_comment_.
  CommentGroup* lead_comment_ = nullptr;
  CommentGroup* line_comment_ = nullptr;

  bool top_ = true;  // before the first token that is not a comment
  // The place where Advance stopped last and how many more times it has stopped there, which
  // together keep error handling from looping.
  Pos sync_pos_ = kNoPos;
  int sync_cnt_ = 0;
  // Set only while the package clause is read.
  bool one_error_per_line_ = false;
  // Tells whether "{" after a name may open a composite literal. Headers of if, switch and for set
  // it to -1; brackets, parentheses and literal braces raise it by one. In "if f(T{1}) {" the
  // argument is read at level 0, so T{1} is a literal, while the last "{" is met at -1 and opens
  // the block.
  int expr_lev_ = 0;
  // While set, ParseBinaryExpr takes "=" for a mistyped "==". It must be off on the left side of
  // an assignment, where "=" ends the expression.
  bool in_rhs_ = false;
  // Live levels of the tree being built, raised by NestGuard and by the loops over suffixes and
  // operators. Each place that raises it must lower it by the same amount on return.
  int nest_lev_ = 0;
  std::uintptr_t stack_base_ = 0;
  // Counts comments too. Error compares it with the number of reports to notice a parser that no
  // longer moves.
  std::size_t tokens_ = 0;
};

// ---------------------------------------------------------------------------
// Tokens and comments

void Parser::Next0() {
  // The one place that reads from the scanner. It hands out comments as tokens too, and Next and
  // the two comment methods build on that.
  tok_ = scanner_.Scan(&pos_, &lit_);
  end_ = lines_->PosOf(scanner_.TokenEnd());
  ++tokens_;
}

// Takes the comment at the current token and stores in *endline the line it ends on. It moves on
// with Next0 because Next would itself start to gather comments and reset the pending groups.
Comment* Parser::ConsumeComment(int* endline) {
  // A general comment may end on a later line than it starts.
  *endline = Line(pos_);
  if (lit_.size() > 1 && lit_[1] == '*') {
    *endline += static_cast<int>(std::count(lit_.begin(), lit_.end(), '\n'));
  }
  auto* c = New<Comment>();
  c->Slash = pos_;
  c->Text = std::string(lit_);
  // A build constraint above the package clause tells the Go version the file needs.
  if (top_ && lit_.starts_with("//go:build") &&
      (lit_.size() == 10 || lit_[10] == ' ' || lit_[10] == '\t')) {
    // The constraint counts only when a blank or the end follows "//go:build", so "//go:buildx" is
    // ignored. If several such lines name a version, the last one stays; a line that needs none
    // leaves an earlier value alone.
    std::string v = BuildVersion(lit_.substr(10)).Text();
    if (!v.empty()) f_->GoVersion = v;
  }
  Next0();
  return c;
}

CommentGroup* Parser::ConsumeCommentGroup(int n, int* endline) {
  auto* g = New<CommentGroup>();
  *endline = Line(pos_);
  while (tok_ == Token::kComment && Line(pos_) <= *endline + n) {
    g->List.push_back(ConsumeComment(endline));
  }
  // Every group is recorded here in source order, so comments that are attached to no node are
  // still found through the File.
  f_->Comments.push_back(g);
  return g;
}

// Advances to the next token, gathering the comments before it: a group on
// the line of the previous token is that token's line comment, and the last
// group ending on the line above the next token is its lead comment.
void Parser::Next() {
  lead_comment_ = nullptr;
  line_comment_ = nullptr;
  // pos_ must be saved before Next0 overwrites it, as the line of the previous token decides whose
  // comment comes next. At the start of the file it is kNoPos and there is no such token.
  Pos prev = pos_;
  Next0();
  if (tok_ != Token::kComment) {
    top_ = false;
    return;
  }
  CommentGroup* comment = nullptr;
  int endline = 0;
  if (prev != kNoPos && Line(pos_) == Line(prev)) {
    comment = ConsumeCommentGroup(0, &endline);
    if (Line(pos_) != endline || tok_ == Token::kSemicolon || tok_ == Token::kEOF) {
      line_comment_ = comment;
    }
  }
  // If no further comment follows, endline stays -1 and the test below compares 0 with a line
  // number, which cannot match. So a group taken as a line comment does not also become the lead
  // comment of the next line.
  endline = -1;
  while (tok_ == Token::kComment) comment = ConsumeCommentGroup(1, &endline);
  if (endline + 1 == Line(pos_)) lead_comment_ = comment;
  top_ = false;
}

// ---------------------------------------------------------------------------
// Errors

void Parser::Error(Pos pos, std::string msg) {
  // Positions made up for incomplete nodes can lie outside the text; clamping keeps the offset
  // usable for looking up a line.
  int offset = std::clamp(lines_->Offset(pos), 0, lines_->Size());
  // Compares lines as line directives give them, and only with the error added last. That is
  // enough, as the package clause is read from front to back.
  if (one_error_per_line_ && !errors_->list.empty() &&
      lines_->PositionFor(lines_->PosOf(errors_->list.back().first), true).line ==
          lines_->PositionFor(lines_->PosOf(offset), true).line) {
    return;
  }
  // The error goes in before the check below, so it is kept even when it is the one that ends the
  // parse. With 10 tokens read, the 1041st error throws.
  errors_->Add(offset, std::move(msg));
  // A parser that reports errors without consuming input is stuck; no
  // input can make more errors than this without being stuck.
  if (errors_->list.size() > 4 * tokens_ + 1000) throw Bailout{};
}

void Parser::ErrorExpected(Pos pos, std::string msg) {
  msg = "expected " + msg;
  // What was found is added only when the error is at the current token, since tok_ and lit_ say
  // nothing about other places. A semicolon with the literal "\n" was put in by the scanner at a
  // line end, hence "expected ')', found newline".
  if (pos == pos_) {
    if (tok_ == Token::kSemicolon && lit_ == "\n") {
      msg += ", found newline";
    } else if (IsLiteral(tok_)) {
      msg += ", found ";
      // The scanner has reported invalid UTF-8 in the literal already.
      msg += ShowText(lit_);
    } else {
      msg += ", found '";
      msg += TokenString(tok_);
      msg += "'";
    }
  }
  Error(pos, std::move(msg));
}

Pos Parser::Expect(Token tok) {
  Pos pos = pos_;
  if (tok_ != tok) ErrorExpected(pos, std::string("'") + TokenString(tok) + "'");
  Next();
  return pos;
}

Pos Parser::Expect2(Token tok) {
  Pos pos = kNoPos;
  if (tok_ == tok) {
    pos = pos_;
  } else {
    ErrorExpected(pos_, std::string("'") + TokenString(tok) + "'");
  }
  Next();
  return pos;
}

Pos Parser::ExpectClosing(Token tok, const char* context) {
  // A list broken over lines without a final comma ends in an automatic semicolon. Skipping it
  // lets Expect find the closing token and saves a second error about the same mistake.
  if (tok_ != tok && tok_ == Token::kSemicolon && lit_ == "\n") {
    Error(pos_, std::string("missing ',' before newline in ") + context);
    Next();
  }
  return Expect(tok);
}

// Ends a statement, field or spec and returns the comment that goes with it, or null. A closing
// ")" or "}" is left in place for the caller that opened it, and then a comment is not returned.
CommentGroup* Parser::ExpectSemi() {
  // A semicolon may be left out before a closing ")" or "}".
  if (tok_ == Token::kRparen || tok_ == Token::kRbrace) return nullptr;
  switch (tok_) {
    case Token::kComma:
      // A ',' instead of a ';' is taken, with an error.
      ErrorExpected(pos_, "';'");
      [[fallthrough]];
    case Token::kSemicolon: {
      CommentGroup* comment = nullptr;
      // The order of copy and Next differs because Next clears line_comment_. For "x int // c" at
      // a line end, c was gathered on the way to the automatic semicolon and must be copied first;
      // for "x int; // c" it is gathered only by stepping over the ";".
      if (lit_ == ";") {
        Next();
        comment = line_comment_;  // the comment after the written ';'
      } else {
        comment = line_comment_;  // the comment before the line break
        Next();
      }
      return comment;
    }
    default:
      ErrorExpected(pos_, "';'");
      Advance(kStmtStart);
      return nullptr;
  }
}

// Answers whether the list goes on. On true the caller consumes the current token, be it the comma
// or a wrong token standing in its place, so a list with a missing comma still moves forward. On
// false the closing token follow is current.
bool Parser::AtComma(const char* context, Token follow) {
  if (tok_ == Token::kComma) return true;
  if (tok_ != follow) {
    std::string msg = "missing ','";
    if (tok_ == Token::kSemicolon && lit_ == "\n") msg += " before newline";
    Error(pos_, msg + " in " + context);
    return true;  // go on as if the comma were there
  }
  return false;
}

void Parser::Advance(const TokenSet& to) {
  // Skips tokens until one in the set to, or the end of the file. The found token is not consumed.
  for (; tok_ != Token::kEOF; Next()) {
    if (!to.Has(tok_)) continue;
    // Stop only after progress since the last stop, or at most 10 times at
    // the same token: two callers may both stop here correctly, but an
    // endless loop must not be possible.
    if (pos_ == sync_pos_ && sync_cnt_ < 10) {
      ++sync_cnt_;
      return;
    }
    // Reached when the position is new, or when the 10 stops at one place are used up. In the
    // second case the test fails and the loop steps over the token, which breaks a cycle of
    // callers that keep coming back to it.
    if (pos_ > sync_pos_) {
      sync_pos_ = pos_;
      sync_cnt_ = 0;
      return;
    }
  }
}

// End positions of incomplete nodes may be unset or lie past the text; both become the end of the
// file.
Pos Parser::SafePos(Pos p) const {
  Pos end = lines_->Base() + lines_->Size();
  if (p == kNoPos || p > end) return end;
  return p;
}

void Parser::IncNest() {
  // The subtraction is done from the larger address, so the measure works whichever way the stack
  // grows.
  std::uintptr_t here = FrameAddress();
  std::uintptr_t used = here > stack_base_ ? here - stack_base_ : stack_base_ - here;
  // The level is raised before the test, so callers that count their own calls, as
  // ParsePrimaryExpr does, subtract the right number even when this throws.
  if (++nest_lev_ > kMaxNestLev || used > kMaxStack) {
    Error(pos_, "exceeded max nesting depth");
    throw Bailout{};
  }
}

// ---------------------------------------------------------------------------
// Identifiers and lists

Ident* Parser::NewIdent(Pos pos, std::string_view name) {
  auto* id = New<Ident>();
  id->NamePos = pos;
  id->Name = std::string(name);
  return id;
}

// Without an identifier, reports it, drops the current token and returns "_" at that place.
// Callers get a node in any case and need no null check.
Ident* Parser::ParseIdent() {
  Pos pos = pos_;
  if (tok_ == Token::kIdent) {
    Ident* id = NewIdent(pos, lit_);
    Next();
    return id;
  }
  Expect(Token::kIdent);
  return NewIdent(pos, "_");
}

std::vector<Ident*> Parser::ParseIdentList() {
  std::vector<Ident*> list{ParseIdent()};
  while (tok_ == Token::kComma) {
    Next();
    list.push_back(ParseIdent());
  }
  return list;
}

std::vector<Expr*> Parser::ParseExprList() {
  std::vector<Expr*> list{ParseExpr()};
  while (tok_ == Token::kComma) {
    Next();
    list.push_back(ParseExpr());
  }
  return list;
}

// Reads a list with in_rhs_ set as given and then restores it, since lists nest: an argument of a
// call on the left side switches the flag on for itself only.
std::vector<Expr*> Parser::ParseList(bool in_rhs) {
  bool old = in_rhs_;
  in_rhs_ = in_rhs;
  auto list = ParseExprList();
  in_rhs_ = old;
  return list;
}

// ---------------------------------------------------------------------------
// Types

Expr* Parser::ParseType() {
  // TryIdentOrType returns null without consuming anything when no type starts here. This method
  // turns that into an error and a BadExpr over the skipped text, so its result is never null.
  Expr* typ = TryIdentOrType();
  if (typ == nullptr) {
    Pos pos = pos_;
    ErrorExpected(pos, "type");
    Advance(kExprEnd);
    auto* bad = New<BadExpr>();
    bad->From = pos;
    bad->To = pos_;
    return bad;
  }
  return typ;
}

Expr* Parser::ParseQualifiedIdent(Ident* ident) {
  Expr* typ = ParseTypeName(ident);
  if (tok_ == Token::kLbrack) typ = ParseTypeInstance(typ);
  return typ;
}

// ident is a name the caller has consumed already, or null to read one now. Only one "." is taken,
// as a Go type name has at most a package in front.
Expr* Parser::ParseTypeName(Ident* ident) {
  if (ident == nullptr) ident = ParseIdent();
  if (tok_ == Token::kPeriod) {
    Next();
    auto* sel = New<SelectorExpr>();
    sel->X = ident;
    sel->Sel = ParseIdent();
    return sel;
  }
  return ident;
}

// The "[" is consumed; len is an array length read already, if any.
ArrayType* Parser::ParseArrayType(Pos lbrack, Expr* len) {
  // An array length stands in brackets, so expr_lev_ goes up and composite literals are allowed
  // again inside a header. With "[]" nothing is read and Len stays null, which marks a slice.
  if (len == nullptr) {
    ++expr_lev_;
    if (tok_ == Token::kEllipsis) {
      auto* e = New<syntax::Ellipsis>();
      e->Ellipsis = pos_;
      len = e;
      Next();
    } else if (tok_ != Token::kRbrack) {
      len = ParseRhs();
    }
    --expr_lev_;
  }
  if (tok_ == Token::kComma) {
    // Happens when a type argument list was tried and turned out to be an array length, as in
    // "[N,]E". The comma is dropped so that "]" is still found.
    Error(pos_, "unexpected comma; expecting ]");
    Next();
  }
  Expect(Token::kRbrack);
  auto* t = New<ArrayType>();
  t->Lbrack = lbrack;
  t->Len = len;
  t->Elt = ParseType();
  return t;
}

// After a field or parameter name x and "[": either an array type ("x [N]E",
// "x []E") or x is itself an instantiated type ("x[P]"). *name_out is x in
// the first case and nullptr in the second.
Expr* Parser::ParseArrayFieldOrTypeInstance(Ident* x, Ident** name_out) {
  Pos lbrack = Expect(Token::kLbrack);
  Pos trailing_comma = kNoPos;
  std::vector<Expr*> args;
  if (tok_ != Token::kRbrack) {
    ++expr_lev_;
    // Read as an expression, because an array length and a type argument cannot be told apart yet.
    // Types are accepted too, through ParseOperand.
    args.push_back(ParseRhs());
    while (tok_ == Token::kComma) {
      Pos comma = pos_;
      Next();
      // A comma right before "]" is fine for type arguments but not for an array length. Its place
      // is kept until the code after "]" shows which one this is.
      if (tok_ == Token::kRbrack) {
        trailing_comma = comma;
        break;
      }
      args.push_back(ParseRhs());
    }
    --expr_lev_;
  }
  Pos rbrack = Expect(Token::kRbrack);
  if (args.empty()) {
    auto* t = New<ArrayType>();
    t->Lbrack = lbrack;
    t->Elt = ParseType();
    *name_out = x;
    return t;
  }
  if (args.size() == 1) {
    // The token after "]" decides: in "a [N]E" a type follows and a is a name, while in "T[P]" at
    // the end of a field none does and T[P] is the type. Two or more arguments, as in "T[K, V]",
    // cannot be a length, so this test is skipped.
    if (Expr* elt = TryIdentOrType()) {
      if (IsValid(trailing_comma)) Error(trailing_comma, "unexpected comma; expecting ]");
      auto* t = New<ArrayType>();
      t->Lbrack = lbrack;
      t->Len = args[0];
      t->Elt = elt;
      *name_out = x;
      return t;
    }
  }
  *name_out = nullptr;
  return PackIndexExpr(x, lbrack, std::move(args), rbrack);
}

Field* Parser::ParseFieldDecl() {
  // Copied first, since reading the field's name already replaces lead_comment_.
  CommentGroup* doc = lead_comment_;
  std::vector<Ident*> names;
  Expr* typ = nullptr;
  switch (tok_) {
    case Token::kIdent: {
      Ident* name = ParseIdent();
      // A name followed by ".", a tag, the end of the field or "}" has no type after it, so the
      // name itself is the embedded type. Otherwise it is the first of the field's names.
      if (tok_ == Token::kPeriod || tok_ == Token::kString || tok_ == Token::kSemicolon ||
          tok_ == Token::kRbrace) {
        // An embedded type.
        typ = name;
        if (tok_ == Token::kPeriod) typ = ParseQualifiedIdent(name);
      } else {
        names.push_back(name);
        while (tok_ == Token::kComma) {
          Next();
          names.push_back(ParseIdent());
        }
        // "T[P]" embeds an instantiated type; "a []E" and "a [N]E" are arrays.
        if (names.size() == 1 && tok_ == Token::kLbrack) {
          Ident* n = nullptr;
          typ = ParseArrayFieldOrTypeInstance(name, &n);
          // A null n says that the name was part of an instantiated type, so the field is embedded
          // and must have no names.
          if (n == nullptr) names.clear();
        } else {
          typ = ParseType();
        }
      }
      break;
    }
    case Token::kMul: {
      Pos star = pos_;
      Next();
      if (tok_ == Token::kLparen) {
        Error(pos_, "cannot parenthesize embedded type");
        Next();
        typ = ParseQualifiedIdent(nullptr);
        if (tok_ == Token::kRparen) Next();
      } else {
        typ = ParseQualifiedIdent(nullptr);
      }
      auto* s = New<StarExpr>();
      s->Star = star;
      s->X = typ;
      typ = s;
      break;
    }
    case Token::kLparen: {
      Error(pos_, "cannot parenthesize embedded type");
      Next();
      if (tok_ == Token::kMul) {
        auto* s = New<StarExpr>();
        s->Star = pos_;
        Next();
        s->X = ParseQualifiedIdent(nullptr);
        typ = s;
      } else {
        typ = ParseQualifiedIdent(nullptr);
      }
      if (tok_ == Token::kRparen) Next();
      break;
    }
    default: {
      Pos pos = pos_;
      ErrorExpected(pos, "field name or embedded type");
      Advance(kExprEnd);
      auto* bad = New<BadExpr>();
      bad->From = pos;
      bad->To = pos_;
      typ = bad;
    }
  }
  BasicLit* tag = nullptr;
  if (tok_ == Token::kString) {
    tag = New<BasicLit>();
    tag->ValuePos = pos_;
    // end_ describes the current token only, so it is copied before Next moves on.
    tag->ValueEnd = end_;
    tag->LitKind = tok_;
    tag->Value = std::string(lit_);
    Next();
  }
  CommentGroup* comment = ExpectSemi();
  auto* field = New<Field>();
  field->Doc = doc;
  field->Names = std::move(names);
  field->Type = typ;
  field->Tag = tag;
  field->Comment = comment;
  return field;
}

StructType* Parser::ParseStructType() {
  auto* t = New<StructType>();
  t->Struct = Expect(Token::kStruct);
  auto* fields = New<FieldList>();
  fields->Opening = Expect(Token::kLbrace);
  // A field cannot start with "(", but parseFieldDecl explains why.
  while (tok_ == Token::kIdent || tok_ == Token::kMul || tok_ == Token::kLparen) {
    fields->List.push_back(ParseFieldDecl());
  }
  fields->Closing = Expect(Token::kRbrace);
  t->Fields = fields;
  return t;
}

StarExpr* Parser::ParsePointerType() {
  auto* s = New<StarExpr>();
  s->Star = Expect(Token::kMul);
  s->X = ParseType();
  return s;
}

syntax::Ellipsis* Parser::ParseDotsType() {
  auto* e = New<syntax::Ellipsis>();
  e->Ellipsis = Expect(Token::kEllipsis);
  e->Elt = ParseType();
  return e;
}

// Reads one entry of a parameter list without deciding what a lone name means: "int" and "a" both
// come back as a name with no type, and ParseParameterList settles it once the whole list is
// known. An entry that cannot be read comes back empty.
Param Parser::ParseParamDecl(Ident* name, bool type_sets_ok) {
  Param f;
  Token ptok = tok_;
  if (name != nullptr) {
    // name was consumed by the caller, so the current token is the one after it. Pretending that
    // it is an identifier leads into the name case, where the real token in ptok is put back
    // before it is looked at.
    tok_ = Token::kIdent;  // take the name case below
  } else if (type_sets_ok && tok_ == Token::kTilde) {
    f.typ = EmbeddedElem(nullptr);
    return f;
  }
  switch (tok_) {
    case Token::kIdent:
      if (name != nullptr) {
        f.name = name;
        tok_ = ptok;
      } else {
        f.name = ParseIdent();
      }
      switch (tok_) {
        case Token::kIdent:
        case Token::kMul:
        case Token::kArrow:
        case Token::kFunc:
        case Token::kChan:
        case Token::kMap:
        case Token::kStruct:
        case Token::kInterface:
        case Token::kLparen:
          // Two things in a row, as in "a int" or "f func()", can only be a name and its type.
          f.typ = ParseType();
          break;
        case Token::kLbrack: {
          Ident* n = nullptr;
          f.typ = ParseArrayFieldOrTypeInstance(f.name, &n);
          // n is null for "T[P]", where the name belongs to the type. The entry then has a type
          // only.
          f.name = n;
          break;
        }
        case Token::kEllipsis:
          f.typ = ParseDotsType();
          return f;  // no "...T | U"
        case Token::kPeriod:
          f.typ = ParseQualifiedIdent(f.name);
          f.name = nullptr;
          break;
        case Token::kTilde:
          if (type_sets_ok) {
            f.typ = EmbeddedElem(nullptr);
            return f;
          }
          break;
        case Token::kOr:
          if (type_sets_ok) {
            // In "A | B" the name read first was a type after all, so it becomes the first term of
            // the union and the entry has no name.
            f.typ = EmbeddedElem(f.name);
            f.name = nullptr;
            return f;
          }
          break;
        default:
          break;
      }
      break;
    case Token::kMul:
    case Token::kArrow:
    case Token::kFunc:
    case Token::kLbrack:
    case Token::kChan:
    case Token::kMap:
    case Token::kStruct:
    case Token::kInterface:
    case Token::kLparen:
      f.typ = ParseType();
      break;
    case Token::kEllipsis:
      f.typ = ParseDotsType();
      return f;
    default:
      ErrorExpected(pos_, "')'");
      Advance(kExprEnd);
  }
  // Covers a union after a full type, as in "P *A | *B", where ParseType stopped at the "|".
  // Without type sets the "|" stays and AtComma reports it.
  if (type_sets_ok && tok_ == Token::kOr && f.typ != nullptr) f.typ = EmbeddedElem(f.typ);
  return f;
}

std::vector<Field*> Parser::ParseParameterList(Ident* name0, Expr* typ0, Token closing,
                                               bool dddok) {
  // Only type parameter lists are closed by ']'.
  bool tparams = closing == Token::kRbrack;
  // Start of the list for error messages. When the caller has read the first name or type already,
  // the list began there and not at the current token.
  Pos pos0 = pos_;
  if (name0 != nullptr) {
    pos0 = name0->Start();
  } else if (typ0 != nullptr) {
    pos0 = typ0->Start();
  }
  std::vector<Param> list;
  int named = 0;  // parameters with a name and a type
  int typed = 0;  // parameters with a type
  // The loop also runs when name0 is given and the list ends right after it, as that first
  // parameter still has to be recorded.
  while (name0 != nullptr || (tok_ != closing && tok_ != Token::kEOF)) {
    Param par;
    // ParseGenericType passes a type only together with its name, both cut out of an expression. A
    // "|" may still follow, which EmbeddedElem picks up for type parameters.
    if (typ0 != nullptr) {
      if (tparams) typ0 = EmbeddedElem(typ0);
      par = {name0, typ0};
    } else {
      par = ParseParamDecl(name0, tparams);
    }
    name0 = nullptr;
    typ0 = nullptr;
    // An empty entry was reported by ParseParamDecl and is left out, so the counts below speak
    // only of entries that were read.
    if (par.name != nullptr || par.typ != nullptr) {
      list.push_back(par);
      if (par.name != nullptr && par.typ != nullptr) ++named;
      if (par.typ != nullptr) ++typed;
    }
    if (!AtComma("parameter list", closing)) break;
    Next();
  }
  std::vector<Field*> params;
  if (list.empty()) return params;

  if (named == 0) {
    // No parameter has both: the names found are type names.
    for (Param& par : list) {
      if (par.name != nullptr) {
        par.typ = par.name;
        par.name = nullptr;
      }
    }
    if (tparams) {
      // typed still counts the list as it was written. Zero means only names, as in "[P, Q]", so
      // the constraints are missing; otherwise there are types without names.
      if (named == typed) {
        Error(pos_, "missing type constraint");
      } else {
        Error(pos0, list.size() == 1 ? "missing type parameter name or invalid array length"
                                     : "missing type parameter name");
      }
    }
  } else if (named != static_cast<int>(list.size())) {
    // Some are named: all must be. Types distribute from right to left.
    Pos err_pos = kNoPos;
    Expr* typ = nullptr;
    // For "a, b int, c string", c has string, b has int and a takes int from its right neighbour.
    // Walking backwards makes the type at hand the one that a bare name shares.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      Param& par = *it;
      if (par.typ != nullptr) {
        typ = par.typ;
        if (par.name == nullptr) {
          err_pos = typ->Start();
          // A type without a name among named parameters, as in "(a int, []string)", gets the name
          // "_", so every entry ends up with a name.
          par.name = NewIdent(err_pos, "_");
        }
      } else if (typ != nullptr) {
        par.typ = typ;
      } else {
        err_pos = par.name->Start();
        auto* bad = New<BadExpr>();
        bad->From = err_pos;
        bad->To = pos_;
        par.typ = bad;
      }
    }
    if (IsValid(err_pos)) {
      std::string msg;
      // Equal counts mean that every type had a name, so what is missing is a type at the end, as
      // in "(a int, b)". The error then goes to the current token, where that type should have
      // been.
      if (named == typed) {
        err_pos = pos_;
        msg = tparams ? "missing type constraint" : "missing parameter type";
      } else {
        msg = tparams ? (list.size() == 1 ? "missing type parameter name or invalid array length"
                                          : "missing type parameter name")
                      : "missing parameter name";
      }
      Error(err_pos, msg);
    }
  }

  // "...T" is only for the last parameter of a parameter list; elsewhere it
  // is reported once and left out of the tree.
  bool first = true;
  for (std::size_t i = 0; i < list.size(); ++i) {
    auto* t = As<syntax::Ellipsis>(list[i].typ);
    // In "a, b ...int" the type was passed on to a, so a is not last and is reported, while b
    // keeps the "...T".
    if (t == nullptr || (dddok && i + 1 == list.size())) continue;
    if (first) {
      first = false;
      Error(t->Ellipsis, dddok ? "can only use ... with final parameter" : "invalid use of ...");
    }
    auto* bad = New<BadExpr>();
    bad->From = t->Start();
    bad->To = t->End();
    list[i].typ = bad;
  }

  if (named == 0) {
    // Without names each type is a field of its own.
    for (const Param& par : list) {
      auto* field = New<Field>();
      field->Type = par.typ;
      params.push_back(field);
    }
    return params;
  }
  // Consecutive names that share one type make one field.
  std::vector<Ident*> names;
  Expr* typ = nullptr;
  auto add = [&]() {
    auto* field = New<Field>();
    // The names are moved out, and a moved-from vector has no guaranteed contents, hence the clear
    // before it is filled again.
    field->Names = std::move(names);
    field->Type = typ;
    params.push_back(field);
    names.clear();
  };
  for (const Param& par : list) {
    // Compares node addresses, not types. "a, b int" shares one node and makes one field with two
    // names, while "a int, b int" has two nodes and makes two fields, so the grouping of the
    // source is kept.
    if (par.typ != typ) {
      if (!names.empty()) add();
      typ = par.typ;
    }
    names.push_back(par.name);
  }
  if (!names.empty()) add();
  return params;
}

void Parser::ParseParameters(bool accept_tparams, FieldList** tparams, FieldList** params,
                             bool result) {
  *tparams = nullptr;
  // "[" is looked at only when type parameters are accepted. An empty "[]" is reported and leaves
  // *tparams null, so a non-null list has at least one field.
  if (accept_tparams && tok_ == Token::kLbrack) {
    auto* tp = New<FieldList>();
    tp->Opening = pos_;
    Next();
    tp->List = ParseParameterList(nullptr, nullptr, Token::kRbrack, false);
    tp->Closing = Expect(Token::kRbrack);
    if (tp->NumFields() == 0) {
      Error(tp->Closing, "empty type parameter list");
    } else {
      *tparams = tp;
    }
  }
  auto* ps = New<FieldList>();
  ps->Opening = Expect(Token::kLparen);
  if (tok_ != Token::kRparen) {
    // "..." is allowed in parameters but not in results, so result is passed on inverted.
    ps->List = ParseParameterList(nullptr, nullptr, Token::kRparen, !result);
  }
  ps->Closing = Expect(Token::kRparen);
  *params = ps;
}

// Returns null for a function without results. A single type without parentheses is wrapped in a
// list of one field whose Opening stays unset, which tells it from a written "(T)".
FieldList* Parser::ParseResult() {
  if (tok_ == Token::kLparen) {
    FieldList* tp = nullptr;
    FieldList* results = nullptr;
    ParseParameters(false, &tp, &results, true);
    return results;
  }
  if (Expr* typ = TryIdentOrType()) {
    auto* field = New<Field>();
    field->Type = typ;
    auto* list = New<FieldList>();
    list->List.push_back(field);
    return list;
  }
  return nullptr;
}

FuncType* Parser::ParseFuncType() {
  auto* t = New<FuncType>();
  t->Func = Expect(Token::kFunc);
  FieldList* tparams = nullptr;
  ParseParameters(true, &tparams, &t->Params);
  // Type parameters are read even here, so that "func[T any](x T)" gives this one error and the
  // rest still parses.
  if (tparams != nullptr) Error(tparams->Start(), "function type must have no type parameters");
  t->Results = ParseResult();
  return t;
}

Field* Parser::ParseMethodSpec() {
  CommentGroup* doc = lead_comment_;
  std::vector<Ident*> idents;
  Expr* typ = nullptr;
  Expr* x = ParseTypeName(nullptr);
  if (auto* ident = As<Ident>(x)) {
    if (tok_ == Token::kLbrack) {
      // A generic method (refused) or an embedded instantiated type.
      Pos lbrack = pos_;
      Next();
      ++expr_lev_;
      // In "m[P any]" the name P is followed by another token than "," or "]", which shows a type
      // parameter. "T[P]" and "T[P, Q]" are type arguments. The expression read so far serves both
      // cases.
      Expr* x0 = ParseExpr();
      --expr_lev_;
      auto* name0 = As<Ident>(x0);
      if (name0 != nullptr && tok_ != Token::kComma && tok_ != Token::kRbrack) {
        // Interface methods have no type parameters; read them for recovery.
        ParseParameterList(name0, nullptr, Token::kRbrack, false);
        Expect(Token::kRbrack);
        Error(lbrack, "interface method must have no type parameters");
        FieldList* tp = nullptr;
        auto* ft = New<FuncType>();
        ParseParameters(false, &tp, &ft->Params);
        ft->Results = ParseResult();
        idents.push_back(ident);
        typ = ft;
      } else {
        std::vector<Expr*> list{x0};
        // True at a comma, after which more arguments are read. At "]" it is false and x0 stays
        // the only argument.
        if (AtComma("type argument list", Token::kRbrack)) {
          ++expr_lev_;
          Next();
          while (tok_ != Token::kRbrack && tok_ != Token::kEOF) {
            list.push_back(ParseType());
            if (!AtComma("type argument list", Token::kRbrack)) break;
            Next();
          }
          --expr_lev_;
        }
        Pos rbrack = ExpectClosing(Token::kRbrack, "type argument list");
        typ = PackIndexExpr(ident, lbrack, std::move(list), rbrack);
      }
    } else if (tok_ == Token::kLparen) {
      FieldList* tp = nullptr;
      auto* ft = New<FuncType>();
      ParseParameters(false, &tp, &ft->Params);
      ft->Results = ParseResult();
      idents.push_back(ident);
      typ = ft;
    } else {
      typ = x;  // an embedded type
    }
  } else {
    typ = x;
    if (tok_ == Token::kLbrack) typ = ParseTypeInstance(typ);
  }
  auto* field = New<Field>();
  field->Doc = doc;
  field->Names = std::move(idents);
  field->Type = typ;
  return field;
}

Expr* Parser::EmbeddedElem(Expr* x) {
  // Builds the union from the left: "A | B | C" becomes (A | B) | C. A non-null x is a first term
  // that the caller has read.
  if (x == nullptr) x = EmbeddedTerm();
  while (tok_ == Token::kOr) {
    auto* t = New<BinaryExpr>();
    t->OpPos = pos_;
    t->Op = Token::kOr;
    Next();
    t->X = x;
    t->Y = EmbeddedTerm();
    x = t;
  }
  return x;
}

Expr* Parser::EmbeddedTerm() {
  if (tok_ == Token::kTilde) {
    auto* t = New<UnaryExpr>();
    t->OpPos = pos_;
    t->Op = Token::kTilde;
    Next();
    t->X = ParseType();
    return t;
  }
  Expr* t = TryIdentOrType();
  if (t == nullptr) {
    Pos pos = pos_;
    ErrorExpected(pos, "~ term or type");
    Advance(kExprEnd);
    auto* bad = New<BadExpr>();
    bad->From = pos;
    bad->To = pos_;
    return bad;
  }
  return t;
}

InterfaceType* Parser::ParseInterfaceType() {
  auto* t = New<InterfaceType>();
  t->Interface = Expect(Token::kInterface);
  auto* methods = New<FieldList>();
  methods->Opening = Expect(Token::kLbrace);
  while (true) {
    if (tok_ == Token::kIdent) {
      Field* f = ParseMethodSpec();
      // No names means an embedded type, which a "|" may extend to a union. After a method no such
      // extension is tried.
      if (f->Names.empty()) f->Type = EmbeddedElem(f->Type);
      f->Comment = ExpectSemi();
      methods->List.push_back(f);
    } else if (tok_ == Token::kTilde) {
      auto* f = New<Field>();
      f->Doc = lead_comment_;
      f->Type = EmbeddedElem(nullptr);
      f->Comment = ExpectSemi();
      methods->List.push_back(f);
    } else {
      CommentGroup* doc = lead_comment_;
      Expr* x = TryIdentOrType();
      // Nothing was consumed, so the loop can end here and leave "}" or a wrong token to the
      // Expect below.
      if (x == nullptr) break;
      auto* f = New<Field>();
      f->Doc = doc;
      f->Type = EmbeddedElem(x);
      f->Comment = ExpectSemi();
      methods->List.push_back(f);
    }
  }
  methods->Closing = Expect(Token::kRbrace);
  t->Methods = methods;
  return t;
}

MapType* Parser::ParseMapType() {
  auto* t = New<MapType>();
  t->Map = Expect(Token::kMap);
  Expect(Token::kLbrack);
  t->Key = ParseType();
  Expect(Token::kRbrack);
  t->Value = ParseType();
  return t;
}

// Handles "chan T", "chan<- T" and "<-chan T". Dir is set only for the two one-way forms and keeps
// its initial value for "chan T".
ChanType* Parser::ParseChanType() {
  auto* t = New<ChanType>();
  t->Begin = pos_;
  if (tok_ == Token::kChan) {
    Next();
    if (tok_ == Token::kArrow) {
      t->Arrow = pos_;
      Next();
      t->Dir = kSend;
    }
  } else {
    t->Arrow = Expect(Token::kArrow);
    Expect(Token::kChan);
    t->Dir = kRecv;
  }
  t->Value = ParseType();
  return t;
}

Expr* Parser::ParseTypeInstance(Expr* typ) {
  Pos opening = Expect(Token::kLbrack);
  ++expr_lev_;
  std::vector<Expr*> list;
  while (tok_ != Token::kRbrack && tok_ != Token::kEOF) {
    // Unlike the brackets after a field name, these are known to hold type arguments, so they are
    // read as types and a trailing comma is fine.
    list.push_back(ParseType());
    if (!AtComma("type argument list", Token::kRbrack)) break;
    Next();
  }
  --expr_lev_;
  Pos closing = ExpectClosing(Token::kRbrack, "type argument list");
  if (list.empty()) {
    ErrorExpected(closing, "type argument list");
    auto* ix = New<IndexExpr>();
    ix->X = typ;
    ix->Lbrack = opening;
    auto* bad = New<BadExpr>();
    bad->From = opening + 1;
    bad->To = closing;
    ix->Index = bad;
    ix->Rbrack = closing;
    return ix;
  }
  return PackIndexExpr(typ, opening, std::move(list), closing);
}

Expr* Parser::TryIdentOrType() {
  // Types nest through this method, as in "[][][]int" or "***T", so the guard here limits the
  // recursion for all of them.
  NestGuard guard(this);
  switch (tok_) {
    case Token::kIdent: {
      Expr* typ = ParseTypeName(nullptr);
      if (tok_ == Token::kLbrack) typ = ParseTypeInstance(typ);
      return typ;
    }
    case Token::kLbrack: {
      Pos lbrack = Expect(Token::kLbrack);
      return ParseArrayType(lbrack, nullptr);
    }
    case Token::kStruct:
      return ParseStructType();
    case Token::kMul:
      return ParsePointerType();
    case Token::kFunc:
      return ParseFuncType();
    case Token::kInterface:
      return ParseInterfaceType();
    case Token::kMap:
      return ParseMapType();
    case Token::kChan:
    case Token::kArrow:
      return ParseChanType();
    case Token::kLparen: {
      auto* p = New<ParenExpr>();
      p->Lparen = pos_;
      Next();
      p->X = ParseType();
      p->Rparen = Expect(Token::kRparen);
      return p;
    }
    default:
      // Null is a normal answer, not an error, and no token has been consumed. Callers use it to
      // test for an optional type.
      return nullptr;
  }
}

Expr* Parser::PackIndexExpr(Expr* x, Pos lbrack, std::vector<Expr*> exprs, Pos rbrack) {
  // One index gives an IndexExpr and several give an IndexListExpr, so a tree walker can rely on
  // an IndexListExpr from here not holding exactly one. exprs must not be empty.
  if (exprs.size() == 1) {
    auto* ix = New<IndexExpr>();
    ix->X = x;
    ix->Lbrack = lbrack;
    ix->Index = exprs[0];
    ix->Rbrack = rbrack;
    return ix;
  }
  auto* ix = New<IndexListExpr>();
  ix->X = x;
  ix->Lbrack = lbrack;
  ix->Indices = std::move(exprs);
  ix->Rbrack = rbrack;
  return ix;
}

// ---------------------------------------------------------------------------
// Blocks and expressions

std::vector<Stmt*> Parser::ParseStmtList() {
  std::vector<Stmt*> list;
  // The stop tokens are left for the caller: "}" for ParseBody, and "case" or "default" for the
  // loop over the clauses of a switch or select.
  while (tok_ != Token::kCase && tok_ != Token::kDefault && tok_ != Token::kRbrace &&
         tok_ != Token::kEOF) {
    list.push_back(ParseStmt());
  }
  return list;
}

BlockStmt* Parser::ParseBody() {
  auto* b = New<BlockStmt>();
  b->Lbrace = Expect(Token::kLbrace);
  b->List = ParseStmtList();
  b->Rbrace = Expect2(Token::kRbrace);
  return b;
}

BlockStmt* Parser::ParseBlockStmt() { return ParseBody(); }

Expr* Parser::ParseFuncTypeOrLit() {
  FuncType* typ = ParseFuncType();
  // A body makes it a literal, otherwise it is the type alone, as in a conversion. The body raises
  // expr_lev_, so a literal inside a header can hold composite literals again.
  if (tok_ != Token::kLbrace) return typ;
  ++expr_lev_;
  auto* lit = New<FuncLit>();
  lit->Type = typ;
  lit->Body = ParseBody();
  --expr_lev_;
  return lit;
}

Expr* Parser::ParseOperand() {
  switch (tok_) {
    case Token::kIdent:
      return ParseIdent();
    case Token::kInt:
    case Token::kFloat:
    case Token::kImag:
    case Token::kChar:
    case Token::kString: {
      auto* x = New<BasicLit>();
      x->ValuePos = pos_;
      x->ValueEnd = end_;
      x->LitKind = tok_;
      x->Value = std::string(lit_);
      Next();
      return x;
    }
    case Token::kLparen: {
      auto* p = New<ParenExpr>();
      p->Lparen = pos_;
      Next();
      ++expr_lev_;
      p->X = ParseRhs();  // a type may stand in parentheses
      --expr_lev_;
      p->Rparen = Expect(Token::kRparen);
      return p;
    }
    case Token::kFunc:
      // Must come before TryIdentOrType below, which would read "func()" as a type and leave the
      // body behind.
      return ParseFuncTypeOrLit();
    default:
      break;
  }
  if (Expr* typ = TryIdentOrType()) return typ;  // a conversion or composite literal type
  Pos pos = pos_;
  ErrorExpected(pos, "operand");
  Advance(kStmtStart);
  auto* bad = New<BadExpr>();
  bad->From = pos;
  bad->To = pos_;
  return bad;
}

Expr* Parser::ParseSelector(Expr* x) {
  auto* s = New<SelectorExpr>();
  s->X = x;
  s->Sel = ParseIdent();
  return s;
}

Expr* Parser::ParseTypeAssertion(Expr* x) {
  auto* a = New<TypeAssertExpr>();
  a->X = x;
  a->Lparen = Expect(Token::kLparen);
  if (tok_ == Token::kType) {
    Next();  // a type switch guard: Type stays nullptr
  } else {
    a->Type = ParseType();
  }
  a->Rparen = Expect(Token::kRparen);
  return a;
}

Expr* Parser::ParseIndexOrSliceOrInstance(Expr* x) {
  Pos lbrack = Expect(Token::kLbrack);
  if (tok_ == Token::kRbrack) {
    // An empty index is accepted for recovery, with an error.
    ErrorExpected(pos_, "operand");
    Pos rbrack = pos_;
    Next();
    auto* ix = New<IndexExpr>();
    ix->X = x;
    ix->Lbrack = lbrack;
    auto* bad = New<BadExpr>();
    bad->From = rbrack;
    bad->To = rbrack;
    ix->Index = bad;
    ix->Rbrack = rbrack;
    return ix;
  }
  ++expr_lev_;
  std::vector<Expr*> args;
  Expr* index[3] = {nullptr, nullptr, nullptr};
  Pos colons[2] = {kNoPos, kNoPos};
  // An index and a type argument look alike; any expression is taken.
  if (tok_ != Token::kColon) index[0] = ParseRhs();
  int ncolons = 0;
  if (tok_ == Token::kColon) {
    // For "a[1:2:3]" the first colon fills index[1] with 2 and the second fills index[2] with 3.
    // In "a[::3]" index[1] stays null and is reported below. The limit of 2 protects both arrays;
    // a third colon is left for Expect to report.
    while (tok_ == Token::kColon && ncolons < 2) {
      colons[ncolons] = pos_;
      ++ncolons;
      Next();
      if (tok_ != Token::kColon && tok_ != Token::kRbrack && tok_ != Token::kEOF) {
        index[ncolons] = ParseRhs();
      }
    }
  } else if (tok_ == Token::kComma) {
    // More than one index can only be a list of type arguments, so the rest is read as types. A
    // trailing comma, as in "f[int,]", leaves a single argument.
    args.push_back(index[0]);
    while (tok_ == Token::kComma) {
      Next();
      if (tok_ != Token::kRbrack && tok_ != Token::kEOF) args.push_back(ParseType());
    }
  }
  --expr_lev_;
  Pos rbrack = Expect(Token::kRbrack);
  if (ncolons > 0) {
    auto* s = New<SliceExpr>();
    if (ncolons == 2) {
      s->Slice3 = true;
      // Both later indices are required in a 3-index slice.
      if (index[1] == nullptr) {
        Error(colons[0], "middle index required in 3-index slice");
        auto* bad = New<BadExpr>();
        bad->From = colons[0] + 1;
        bad->To = colons[1];
        index[1] = bad;
      }
      if (index[2] == nullptr) {
        Error(colons[1], "final index required in 3-index slice");
        auto* bad = New<BadExpr>();
        bad->From = colons[1] + 1;
        bad->To = rbrack;
        index[2] = bad;
      }
    }
    s->X = x;
    s->Lbrack = lbrack;
    s->Low = index[0];
    s->High = index[1];
    s->Max = index[2];
    s->Rbrack = rbrack;
    return s;
  }
  if (args.empty()) {
    auto* ix = New<IndexExpr>();
    ix->X = x;
    ix->Lbrack = lbrack;
    ix->Index = index[0];
    ix->Rbrack = rbrack;
    return ix;
  }
  return PackIndexExpr(x, lbrack, std::move(args), rbrack);
}

CallExpr* Parser::ParseCallOrConversion(Expr* fun) {
  auto* c = New<CallExpr>();
  c->Fun = fun;
  c->Lparen = Expect(Token::kLparen);
  ++expr_lev_;
  // Once "..." has been seen the loop ends, as no argument may follow it. A comma after it is
  // still taken, so "f(a, b...," may close on the next line.
  while (tok_ != Token::kRparen && tok_ != Token::kEOF && !IsValid(c->Ellipsis)) {
    c->Args.push_back(ParseRhs());  // make and new take a type
    if (tok_ == Token::kEllipsis) {
      c->Ellipsis = pos_;
      Next();
    }
    if (!AtComma("argument list", Token::kRparen)) break;
    Next();
  }
  --expr_lev_;
  c->Rparen = ExpectClosing(Token::kRparen, "argument list");
  return c;
}

Expr* Parser::ParseValue() {
  if (tok_ == Token::kLbrace) return ParseLiteralValue(nullptr);
  return ParseExpr();
}

Expr* Parser::ParseElement() {
  Expr* x = ParseValue();
  if (tok_ == Token::kColon) {
    auto* kv = New<KeyValueExpr>();
    kv->Key = x;
    kv->Colon = pos_;
    Next();
    kv->Value = ParseValue();
    x = kv;
  }
  return x;
}

std::vector<Expr*> Parser::ParseElementList() {
  std::vector<Expr*> list;
  while (tok_ != Token::kRbrace && tok_ != Token::kEOF) {
    list.push_back(ParseElement());
    if (!AtComma("composite literal", Token::kRbrace)) break;
    Next();
  }
  return list;
}

Expr* Parser::ParseLiteralValue(Expr* type) {
  // Elements with the type left out, as in "{{{1}}}", come back here through ParseValue without
  // passing ParseUnaryExpr, so this method needs a guard of its own.
  NestGuard guard(this);
  auto* lit = New<CompositeLit>();
  lit->Type = type;
  lit->Lbrace = Expect(Token::kLbrace);
  ++expr_lev_;
  if (tok_ != Token::kRbrace) lit->Elts = ParseElementList();
  --expr_lev_;
  lit->Rbrace = ExpectClosing(Token::kRbrace, "composite literal");
  return lit;
}

Expr* Parser::ParsePrimaryExpr(Expr* x) {
  if (x == nullptr) x = ParseOperand();
  // Each suffix deepens the tree, so each counts as one level of nesting.
  int n = 0;
  // Gives back the levels of all suffixes on every way out, including a thrown Bailout. In
  // "a.b.c()" the levels stay counted while the arguments are read, because the call will hold the
  // whole chain below it.
  struct Restore {
    Parser* p;
    int* n;
    ~Restore() { p->nest_lev_ -= *n; }
  } restore{this, &n};
  while (true) {
    ++n;
    IncNest();
    switch (tok_) {
      case Token::kPeriod: {
        Next();
        if (tok_ == Token::kIdent) {
          x = ParseSelector(x);
        } else if (tok_ == Token::kLparen) {
          x = ParseTypeAssertion(x);
        } else {
          Pos pos = pos_;
          ErrorExpected(pos, "selector or type assertion");
          // A "}" is kept, since it closes a block or literal around this expression and dropping
          // it would upset the nesting of everything after it.
          if (tok_ != Token::kRbrace) Next();  // make progress
          auto* s = New<SelectorExpr>();
          s->X = x;
          s->Sel = NewIdent(pos, "_");
          x = s;
        }
        break;
      }
      case Token::kLbrack:
        x = ParseIndexOrSliceOrInstance(x);
        break;
      case Token::kLparen:
        x = ParseCallOrConversion(x);
        break;
      case Token::kLbrace: {
        // Whether "{" opens a composite literal or a block.
        Expr* t = Unparen(x);
        switch (t->Which()) {
          case NodeKind::kBadExpr:
          case NodeKind::kIdent:
          case NodeKind::kSelectorExpr:
          case NodeKind::kIndexExpr:
          case NodeKind::kIndexListExpr:
            // In "if x == T {" a name stands before "{" at level -1, so the brace opens the block
            // and the expression ends at T.
            if (expr_lev_ < 0) return x;
            break;
          case NodeKind::kArrayType:
          case NodeKind::kStructType:
          case NodeKind::kMapType:
            // An array, struct or map type cannot stand as a value by itself, so the brace opens a
            // literal even in a header: "for range []int{1, 2} {".
            break;
          default:
            return x;
        }
        // Reported, yet parsed as a literal, so that "(T){1}" yields one error and not a trail of
        // them. x with its parentheses becomes the type in the tree.
        if (t != x) Error(t->Start(), "cannot parenthesize type in composite literal");
        x = ParseLiteralValue(x);
        break;
      }
      default:
        return x;
    }
  }
}

Expr* Parser::ParseUnaryExpr() {
  NestGuard guard(this);
  switch (tok_) {
    case Token::kAdd:
    case Token::kSub:
    case Token::kNot:
    case Token::kXor:
    case Token::kAnd:
    case Token::kTilde: {
      auto* u = New<UnaryExpr>();
      u->OpPos = pos_;
      u->Op = tok_;
      Next();
      u->X = ParseUnaryExpr();
      return u;
    }
    case Token::kArrow: {
      // A receive, or a channel type "<-chan T": only the operand tells.
      Pos arrow = pos_;
      Next();
      Expr* x = ParseUnaryExpr();
      if (auto* typ = As<ChanType>(x)) {
        // "<-" belongs to the channel type: re-associate it, through
        // nested channel types: <-chan chan<- T is <-chan (chan<- T).
        int dir = kSend;
        // Each round gives the arrow at hand to the channel type and takes away the one it had.
        // "<-chan<- chan T" was read as "<-" before "chan<- (chan T)": the outer type takes the
        // first arrow, its own arrow passes to the inner type, and the result is "<-chan (<-chan
        // T)".
        while (typ != nullptr && dir == kSend) {
          if (typ->Dir == kRecv) ErrorExpected(typ->Arrow, "'chan'");
          Pos a = typ->Arrow;
          typ->Begin = arrow;
          typ->Arrow = arrow;
          arrow = a;
          int d = typ->Dir;
          typ->Dir = kRecv;
          dir = d;
          typ = As<ChanType>(typ->Value);
        }
        // The last arrow taken from a "chan<-" found no channel type to go to, as in "<-chan<-
        // int".
        if (dir == kSend) ErrorExpected(arrow, "channel type");
        return x;
      }
      auto* u = New<UnaryExpr>();
      u->OpPos = arrow;
      u->Op = Token::kArrow;
      u->X = x;
      return u;
    }
    case Token::kMul: {
      auto* s = New<StarExpr>();
      s->Star = pos_;
      Next();
      s->X = ParseUnaryExpr();
      return s;
    }
    default:
      return ParsePrimaryExpr(nullptr);
  }
}

// Precedence climbing: reads operators of at least prec1 and leaves weaker ones to the caller. In
// "a + b*c" the right side of "+" is read one level higher, which still admits "*". In "a - b - c"
// it does not admit the second "-", so the loop makes (a - b) - c.
Expr* Parser::ParseBinaryExpr(Expr* x, int prec1) {
  if (x == nullptr) x = ParseUnaryExpr();
  int n = 0;
  struct Restore {
    Parser* p;
    int* n;
    ~Restore() { p->nest_lev_ -= *n; }
  } restore{this, &n};
  while (true) {
    ++n;
    IncNest();
    Token op = tok_;
    // In a condition, "=" is read as "==" so that "if x = y" gets a good error.
    if (in_rhs_ && op == Token::kAssign) op = Token::kEql;
    int oprec = Precedence(op);
    if (oprec < prec1) return x;
    auto* b = New<BinaryExpr>();
    // When "=" was taken for "==", this reports "expected '==', found '='" and still consumes the
    // token, so the comparison is built as if it had been written correctly.
    b->OpPos = Expect(op);
    b->Op = op;
    b->X = x;
    b->Y = ParseBinaryExpr(nullptr, oprec + 1);
    x = b;
  }
}

Expr* Parser::ParseExpr() { return ParseBinaryExpr(nullptr, kLowestPrec + 1); }

Expr* Parser::ParseRhs() {
  bool old = in_rhs_;
  in_rhs_ = true;
  Expr* x = ParseExpr();
  in_rhs_ = old;
  return x;
}

// ---------------------------------------------------------------------------
// Statements

Stmt* Parser::ParseSimpleStmt(SimpleMode mode, bool* is_range) {
  if (is_range != nullptr) *is_range = false;
  // Everything starts as a list of expressions, and the token after it tells which statement this
  // is. The list is read with in_rhs_ off, so "=" stops it and reaches the switch below.
  std::vector<Expr*> x = ParseList(false);
  switch (tok_) {
    case Token::kDefine:
    case Token::kAssign:
    case Token::kAddAssign:
    case Token::kSubAssign:
    case Token::kMulAssign:
    case Token::kQuoAssign:
    case Token::kRemAssign:
    case Token::kAndAssign:
    case Token::kOrAssign:
    case Token::kXorAssign:
    case Token::kShlAssign:
    case Token::kShrAssign:
    case Token::kAndNotAssign: {
      auto* as = New<AssignStmt>();
      as->Lhs = std::move(x);
      as->TokPos = pos_;
      as->Tok = tok_;
      Next();
      // "for k, v := range m" becomes an assignment whose single right side is a unary "range"
      // node. ParseForStmt depends on this shape when *is_range is true. Operators such as "+=" do
      // not qualify.
      if (mode == kRangeOk && tok_ == Token::kRange &&
          (as->Tok == Token::kDefine || as->Tok == Token::kAssign)) {
        auto* u = New<UnaryExpr>();
        u->OpPos = pos_;
        u->Op = Token::kRange;
        Next();
        u->X = ParseRhs();
        as->Rhs.push_back(u);
        if (is_range != nullptr) *is_range = true;
      } else {
        as->Rhs = ParseList(true);
      }
      return as;
    }
    default:
      break;
  }
  // Only an assignment takes several expressions on the left. From here on just x[0] is used and
  // the others are dropped from the tree.
  if (x.size() > 1) ErrorExpected(x[0]->Start(), "1 expression");
  switch (tok_) {
    case Token::kColon: {
      Pos colon = pos_;
      Next();
      if (auto* label = As<Ident>(x[0]); label != nullptr && mode == kLabelOk) {
        auto* s = New<LabeledStmt>();
        s->Label = label;
        s->Colon = colon;
        s->Stmt = ParseStmt();
        return s;
      }
      // Reported at the colon: the label may be bad because of a token before it.
      Error(colon, "illegal label declaration");
      auto* bad = New<BadStmt>();
      bad->From = x[0]->Start();
      bad->To = colon + 1;
      return bad;
    }
    case Token::kArrow: {
      auto* s = New<SendStmt>();
      s->Chan = x[0];
      s->Arrow = pos_;
      Next();
      s->Value = ParseRhs();
      return s;
    }
    case Token::kInc:
    case Token::kDec: {
      auto* s = New<IncDecStmt>();
      s->X = x[0];
      s->TokPos = pos_;
      s->Tok = tok_;
      Next();
      return s;
    }
    default: {
      auto* s = New<ExprStmt>();
      s->X = x[0];
      return s;
    }
  }
}

CallExpr* Parser::ParseCallExpr(const char* call_type) {
  Expr* x = ParseRhs();  // may be a conversion: (T)(x)
  if (Expr* t = Unparen(x); t != x) {
    Error(x->Start(), std::string("expression in ") + call_type + " must not be parenthesized");
    x = t;
  }
  if (auto* call = As<CallExpr>(x)) return call;
  // A BadExpr has been reported already, so only other expressions get this error. Either way null
  // tells the caller to build a BadStmt.
  if (As<BadExpr>(x) == nullptr) {
    Error(SafePos(x->End()), std::string("expression in ") + call_type + " must be function call");
  }
  return nullptr;
}

Stmt* Parser::ParseGoStmt() {
  Pos pos = Expect(Token::kGo);
  CallExpr* call = ParseCallExpr("go");
  ExpectSemi();
  if (call == nullptr) {
    auto* bad = New<BadStmt>();
    bad->From = pos;
    // Covers just the word "go", whose length is 2; the defer statement adds 5 in the same way.
    bad->To = pos + 2;
    return bad;
  }
  auto* s = New<GoStmt>();
  s->Go = pos;
  s->Call = call;
  return s;
}

Stmt* Parser::ParseDeferStmt() {
  Pos pos = Expect(Token::kDefer);
  CallExpr* call = ParseCallExpr("defer");
  ExpectSemi();
  if (call == nullptr) {
    auto* bad = New<BadStmt>();
    bad->From = pos;
    bad->To = pos + 5;
    return bad;
  }
  auto* s = New<DeferStmt>();
  s->Defer = pos;
  s->Call = call;
  return s;
}

ReturnStmt* Parser::ParseReturnStmt() {
  auto* s = New<ReturnStmt>();
  s->Return = pos_;
  Expect(Token::kReturn);
  if (tok_ != Token::kSemicolon && tok_ != Token::kRbrace) s->Results = ParseList(true);
  ExpectSemi();
  return s;
}

BranchStmt* Parser::ParseBranchStmt(Token tok) {
  auto* s = New<BranchStmt>();
  s->TokPos = Expect(tok);
  s->Tok = tok;
  // goto needs its label; break and continue may have one.
  if (tok == Token::kGoto || (tok != Token::kFallthrough && tok_ == Token::kIdent)) {
    s->Label = ParseIdent();
  }
  ExpectSemi();
  return s;
}

Expr* Parser::MakeExpr(Stmt* s, const char* want) {
  // Null passes through, so an optional clause such as the tag in "switch {" needs no test by the
  // caller.
  if (s == nullptr) return nullptr;
  if (auto* es = As<ExprStmt>(s)) return es->X;
  const char* found = As<AssignStmt>(s) != nullptr ? "assignment" : "simple statement";
  Error(s->Start(), std::string("expected ") + want + ", found " + found +
                        " (missing parentheses around composite literal?)");
  auto* bad = New<BadExpr>();
  bad->From = s->Start();
  bad->To = SafePos(s->End());
  return bad;
}

void Parser::ParseIfHeader(Stmt** init, Expr** cond) {
  *init = nullptr;
  *cond = nullptr;
  // Returns before expr_lev_ is changed, so nothing has to be restored on this path.
  if (tok_ == Token::kLbrace) {
    Error(pos_, "missing condition in if statement");
    auto* bad = New<BadExpr>();
    bad->From = pos_;
    bad->To = pos_;
    *cond = bad;
    return;
  }
  int prev_lev = expr_lev_;
  // Set to -1 rather than lowered by one: a header within a function literal may start from any
  // level, and "{" after a name must open the block there as well.
  expr_lev_ = -1;
  if (tok_ != Token::kSemicolon) {
    if (tok_ == Token::kVar) {
      Next();
      Error(pos_, "var declaration not allowed in if initializer");
    }
    *init = ParseSimpleStmt(kBasic, nullptr);
  }
  Stmt* cond_stmt = nullptr;
  Pos semi_pos = kNoPos;
  bool semi_newline = false;
  // For "if x := f(); x > 0 {" the first statement is the initializer and the condition is read
  // now. For "if x > 0 {" the brace comes at once, so what was read as the initializer is in fact
  // the condition and is moved over.
  if (tok_ != Token::kLbrace) {
    if (tok_ == Token::kSemicolon) {
      semi_pos = pos_;
      semi_newline = lit_ == "\n";
      Next();
    } else {
      Expect(Token::kSemicolon);
    }
    if (tok_ != Token::kLbrace) cond_stmt = ParseSimpleStmt(kBasic, nullptr);
  } else {
    cond_stmt = *init;
    *init = nullptr;
  }
  if (cond_stmt != nullptr) {
    *cond = MakeExpr(cond_stmt, "boolean expression");
  } else if (IsValid(semi_pos)) {
    Error(semi_pos, semi_newline ? "unexpected newline, expecting { after if clause"
                                 : "missing condition in if statement");
  }
  // Whatever went wrong, *cond leaves this method non-null, so a walker can visit the condition
  // without a check.
  if (*cond == nullptr) {
    auto* bad = New<BadExpr>();
    bad->From = pos_;
    bad->To = pos_;
    *cond = bad;
  }
  expr_lev_ = prev_lev;
}

IfStmt* Parser::ParseIfStmt() {
  NestGuard guard(this);
  auto* s = New<IfStmt>();
  s->If = Expect(Token::kIf);
  ParseIfHeader(&s->Init, &s->Cond);
  s->Body = ParseBlockStmt();
  if (tok_ == Token::kElse) {
    Next();
    if (tok_ == Token::kIf) {
      // The inner if reads the semicolon that ends the whole chain, so none is expected here. Each
      // "else if" is one recursion and one more level for the guard.
      s->Else = ParseIfStmt();
    } else if (tok_ == Token::kLbrace) {
      s->Else = ParseBlockStmt();
      ExpectSemi();
    } else {
      ErrorExpected(pos_, "if statement or block");
      auto* bad = New<BadStmt>();
      bad->From = pos_;
      bad->To = pos_;
      s->Else = bad;
    }
  } else {
    ExpectSemi();
  }
  return s;
}

CaseClause* Parser::ParseCaseClause(bool type_switch) {
  auto* c = New<CaseClause>();
  c->Case = pos_;
  if (tok_ == Token::kCase) {
    Next();
    (void)type_switch;  // types and values look alike here: both are expressions
    c->List = ParseList(true);
  } else {
    Expect(Token::kDefault);
  }
  c->Colon = Expect(Token::kColon);
  c->Body = ParseStmtList();
  return c;
}

// May report an error as a side effect, so it is called once per switch. With "x = y.(type)" it
// still answers true, as the clauses then hold types and the statement is best read as a type
// switch.
bool Parser::IsTypeSwitchGuard(Stmt* s) {
  if (s == nullptr) return false;
  if (auto* es = As<ExprStmt>(s)) return IsTypeSwitchAssert(es->X);
  if (auto* as = As<AssignStmt>(s)) {
    if (as->Lhs.size() == 1 && as->Rhs.size() == 1 && IsTypeSwitchAssert(as->Rhs[0])) {
      if (as->Tok == Token::kAssign) {
        Error(as->TokPos, "expected ':=', found '='");
        return true;
      }
      return as->Tok == Token::kDefine;
    }
  }
  return false;
}

Stmt* Parser::ParseSwitchStmt() {
  NestGuard guard(this);
  Pos pos = Expect(Token::kSwitch);
  Stmt* s1 = nullptr;
  Stmt* s2 = nullptr;
  if (tok_ != Token::kLbrace) {
    int prev_lev = expr_lev_;
    expr_lev_ = -1;
    // s2 holds the last clause read. A semicolon shows that it was the initializer, so it moves to
    // s1 and s2 is read anew or stays null, as in "switch x := f(); {".
    if (tok_ != Token::kSemicolon) s2 = ParseSimpleStmt(kBasic, nullptr);
    if (tok_ == Token::kSemicolon) {
      Next();
      s1 = s2;
      s2 = nullptr;
      if (tok_ != Token::kLbrace) s2 = ParseSimpleStmt(kBasic, nullptr);
    }
    expr_lev_ = prev_lev;
  }
  bool type_switch = IsTypeSwitchGuard(s2);
  auto* body = New<BlockStmt>();
  body->Lbrace = Expect(Token::kLbrace);
  while (tok_ == Token::kCase || tok_ == Token::kDefault) {
    body->List.push_back(ParseCaseClause(type_switch));
  }
  body->Rbrace = Expect(Token::kRbrace);
  ExpectSemi();
  if (type_switch) {
    auto* s = New<TypeSwitchStmt>();
    s->Switch = pos;
    s->Init = s1;
    s->Assign = s2;
    s->Body = body;
    return s;
  }
  auto* s = New<SwitchStmt>();
  s->Switch = pos;
  s->Init = s1;
  s->Tag = MakeExpr(s2, "switch expression");
  s->Body = body;
  return s;
}

CommClause* Parser::ParseCommClause() {
  auto* c = New<CommClause>();
  c->Case = pos_;
  if (tok_ == Token::kCase) {
    Next();
    // The left side is read with in_rhs_ off, so that "case v = <-c" stops at "=". A plain receive
    // such as "case <-c" is a single expression and ends up in the last branch.
    std::vector<Expr*> lhs = ParseList(false);
    if (tok_ == Token::kArrow) {
      if (lhs.size() > 1) ErrorExpected(lhs[0]->Start(), "1 expression");
      auto* s = New<SendStmt>();
      s->Chan = lhs[0];
      s->Arrow = pos_;
      Next();
      s->Value = ParseRhs();
      c->Comm = s;
    } else if (tok_ == Token::kAssign || tok_ == Token::kDefine) {
      if (lhs.size() > 2) {
        ErrorExpected(lhs[0]->Start(), "1 or 2 expressions");
        // Keeps the tree within the two forms a receive may have, "v" and "v, ok".
        lhs.resize(2);
      }
      auto* as = New<AssignStmt>();
      as->Tok = tok_;
      as->TokPos = pos_;
      Next();
      as->Lhs = std::move(lhs);
      as->Rhs.push_back(ParseRhs());
      c->Comm = as;
    } else {
      if (lhs.size() > 1) ErrorExpected(lhs[0]->Start(), "1 expression");
      auto* es = New<ExprStmt>();
      es->X = lhs[0];
      c->Comm = es;
    }
  } else {
    Expect(Token::kDefault);
  }
  c->Colon = Expect(Token::kColon);
  c->Body = ParseStmtList();
  return c;
}

SelectStmt* Parser::ParseSelectStmt() {
  NestGuard guard(this);
  auto* s = New<SelectStmt>();
  s->Select = Expect(Token::kSelect);
  auto* body = New<BlockStmt>();
  body->Lbrace = Expect(Token::kLbrace);
  while (tok_ == Token::kCase || tok_ == Token::kDefault) body->List.push_back(ParseCommClause());
  body->Rbrace = Expect(Token::kRbrace);
  ExpectSemi();
  s->Body = body;
  return s;
}

Stmt* Parser::ParseForStmt() {
  NestGuard guard(this);
  Pos pos = Expect(Token::kFor);
  Stmt* s1 = nullptr;
  Stmt* s2 = nullptr;
  Stmt* s3 = nullptr;
  bool is_range = false;
  if (tok_ != Token::kLbrace) {
    int prev_lev = expr_lev_;
    expr_lev_ = -1;
    if (tok_ != Token::kSemicolon) {
      if (tok_ == Token::kRange) {
        // "for range x": an assignment without left side.
        auto* u = New<UnaryExpr>();
        u->OpPos = pos_;
        u->Op = Token::kRange;
        Next();
        u->X = ParseRhs();
        auto* as = New<AssignStmt>();
        // kIllegal marks that there is no ":=" or "=" at all. The RangeStmt takes it over, which
        // sets "for range x" apart from "for k = range x".
        as->Tok = Token::kIllegal;
        as->Rhs.push_back(u);
        s2 = as;
        is_range = true;
      } else {
        s2 = ParseSimpleStmt(kRangeOk, &is_range);
      }
    }
    if (!is_range && tok_ == Token::kSemicolon) {
      Next();
      // For "for i := 0; i < n; i++ {" the first clause moves to s1, the condition goes to s2 and
      // the last clause to s3. Without a semicolon, as in "for x < n {", s2 already is the
      // condition.
      s1 = s2;
      s2 = nullptr;
      if (tok_ != Token::kSemicolon) s2 = ParseSimpleStmt(kBasic, nullptr);
      ExpectSemi();
      if (tok_ != Token::kLbrace) s3 = ParseSimpleStmt(kBasic, nullptr);
    }
    expr_lev_ = prev_lev;
  }
  BlockStmt* body = ParseBlockStmt();
  ExpectSemi();
  if (is_range) {
    // The cast is sound because is_range is set in two places only, and both leave an AssignStmt
    // in s2 with one unary "range" node on its right side.
    auto* as = static_cast<AssignStmt*>(s2);
    Expr* key = nullptr;
    Expr* value = nullptr;
    switch (as->Lhs.size()) {
      case 0:
        break;
      case 1:
        key = as->Lhs[0];
        break;
      case 2:
        key = as->Lhs[0];
        value = as->Lhs[1];
        break;
      default: {
        ErrorExpected(as->Lhs.back()->Start(), "at most 2 expressions");
        auto* bad = New<BadStmt>();
        bad->From = pos;
        bad->To = SafePos(body->End());
        return bad;
      }
    }
    auto* r = New<RangeStmt>();
    r->For = pos;
    r->Key = key;
    r->Value = value;
    r->TokPos = as->TokPos;
    r->Tok = as->Tok;
    r->Range = as->Rhs[0]->Start();
    r->X = static_cast<UnaryExpr*>(as->Rhs[0])->X;
    r->Body = body;
    return r;
  }
  auto* s = New<ForStmt>();
  s->For = pos;
  s->Init = s1;
  s->Cond = MakeExpr(s2, "boolean or range expression");
  s->Post = s3;
  s->Body = body;
  return s;
}

Stmt* Parser::ParseStmt() {
  NestGuard guard(this);
  switch (tok_) {
    case Token::kConst:
    case Token::kType:
    case Token::kVar: {
      auto* s = New<DeclStmt>();
      // A declaration inside a function resumes after an error at the next statement keyword, not
      // at the next top-level one.
      s->Decl = ParseDecl(kStmtStart);
      return s;
    }
    case Token::kIdent:
    case Token::kInt:
    case Token::kFloat:
    case Token::kImag:
    case Token::kChar:
    case Token::kString:
    case Token::kFunc:
    case Token::kLparen:
    case Token::kLbrack:
    case Token::kStruct:
    case Token::kMap:
    case Token::kChan:
    case Token::kInterface:
    case Token::kAdd:
    case Token::kSub:
    case Token::kMul:
    case Token::kAnd:
    case Token::kXor:
    case Token::kArrow:
    case Token::kNot: {
      Stmt* s = ParseSimpleStmt(kLabelOk, nullptr);
      // A labeled statement has read its own semicolon.
      if (As<LabeledStmt>(s) == nullptr) ExpectSemi();
      return s;
    }
    case Token::kGo:
      return ParseGoStmt();
    case Token::kDefer:
      return ParseDeferStmt();
    case Token::kReturn:
      return ParseReturnStmt();
    case Token::kBreak:
    case Token::kContinue:
    case Token::kGoto:
    case Token::kFallthrough:
      return ParseBranchStmt(tok_);
    case Token::kLbrace: {
      BlockStmt* s = ParseBlockStmt();
      ExpectSemi();
      return s;
    }
    case Token::kIf:
      return ParseIfStmt();
    case Token::kSwitch:
      return ParseSwitchStmt();
    case Token::kSelect:
      return ParseSelectStmt();
    case Token::kFor:
      return ParseForStmt();
    case Token::kSemicolon: {
      auto* s = New<EmptyStmt>();
      s->Semicolon = pos_;
      s->Implicit = lit_ == "\n";
      Next();
      return s;
    }
    case Token::kRbrace: {
      // A semicolon may be left out before a closing "}".
      auto* s = New<EmptyStmt>();
      s->Semicolon = pos_;
      s->Implicit = true;
      return s;
    }
    default: {
      Pos pos = pos_;
      ErrorExpected(pos, "statement");
      Advance(kStmtStart);
      auto* bad = New<BadStmt>();
      bad->From = pos;
      bad->To = pos_;
      return bad;
    }
  }
}

// ---------------------------------------------------------------------------
// Declarations

Spec* Parser::ParseImportSpec(CommentGroup* doc) {
  Ident* ident = nullptr;
  if (tok_ == Token::kIdent) {
    ident = ParseIdent();
  } else if (tok_ == Token::kPeriod) {
    ident = NewIdent(pos_, ".");
    Next();
  }
  Pos pos = pos_;
  Pos end = pos_;
  std::string path;
  if (tok_ == Token::kString) {
    // The literal is stored as written, with its quotes. When the path is missing or no string,
    // the spec is still added with an empty Value, so Imports has an entry for each spec read.
    path = std::string(lit_);
    end = end_;
    Next();
  } else if (IsLiteral(tok_)) {
    Error(pos, "import path must be a string");
    Next();
  } else {
    Error(pos, "missing import path");
    Advance(kExprEnd);
  }
  CommentGroup* comment = ExpectSemi();
  auto* spec = New<ImportSpec>();
  spec->Doc = doc;
  spec->Name = ident;
  auto* lit = New<BasicLit>();
  lit->ValuePos = pos;
  lit->ValueEnd = end;
  lit->LitKind = Token::kString;
  lit->Value = std::move(path);
  spec->Path = lit;
  spec->Comment = comment;
  f_->Imports.push_back(spec);
  return spec;
}

Spec* Parser::ParseValueSpec(CommentGroup* doc, Token keyword) {
  auto* spec = New<ValueSpec>();
  spec->Doc = doc;
  spec->Names = ParseIdentList();
  if (keyword == Token::kConst) {
    // Type and values are optional here for a more tolerant parse.
    if (tok_ != Token::kEOF && tok_ != Token::kSemicolon && tok_ != Token::kRparen) {
      // In a group such as "const (A = iota; B)" B has neither type nor value, so the end of the
      // spec is tested first and both fields stay empty. A var, in contrast, must have a type or a
      // value.
      spec->Type = TryIdentOrType();
      if (tok_ == Token::kAssign) {
        Next();
        spec->Values = ParseList(true);
      }
    }
  } else {
    if (tok_ != Token::kAssign) spec->Type = ParseType();
    if (tok_ == Token::kAssign) {
      Next();
      spec->Values = ParseList(true);
    }
  }
  spec->Comment = ExpectSemi();
  return spec;
}

// Goes on after the first parameter, of which ParseTypeSpec has already read the name and perhaps
// the constraint. The constraint may be null, and ParseParameterList then reads it.
void Parser::ParseGenericType(TypeSpec* spec, Pos open, Ident* name0, Expr* typ0) {
  auto* tp = New<FieldList>();
  tp->Opening = open;
  tp->List = ParseParameterList(name0, typ0, Token::kRbrack, false);
  tp->Closing = Expect(Token::kRbrack);
  spec->TypeParams = tp;
  // An "=" after the list makes this a generic alias, "type A[P any] = T". The test must come
  // before ParseType, which would not accept the "=".
  if (tok_ == Token::kAssign) {
    spec->Assign = pos_;
    Next();
  }
  spec->Type = ParseType();
}

// Splits x into a name and a type element when "name expr" can be read out
// of it: "P *C" was parsed as the product P*C, "P (C)" as a call. The split
// is made when expr can only be a type, or when force is set.
std::pair<Ident*, Expr*> Parser::ExtractName(Expr* x, bool force) {
  // The result is {name, null} for a lone name, {name, type} for a successful split and {null, x}
  // when x stays an expression, which the caller then uses as an array length.
  switch (x->Which()) {
    case NodeKind::kIdent:
      return {static_cast<Ident*>(x), nullptr};
    case NodeKind::kBinaryExpr: {
      auto* b = static_cast<BinaryExpr*>(x);
      if (b->Op == Token::kMul) {
        if (auto* name = As<Ident>(b->X); name != nullptr && (force || IsTypeElem(b->Y))) {
          auto* s = New<StarExpr>();
          s->Star = b->OpPos;
          s->X = b->Y;
          return {name, s};
        }
      } else if (b->Op == Token::kOr) {
        // Looks for the name at the far left of the union. In "P *A | ~B" the term "~B" can only
        // be a type, so it forces the split of "P*A" into P and *A.
        auto [name, lhs] = ExtractName(b->X, force || IsTypeElem(b->Y));
        if (name != nullptr && lhs != nullptr) {
          auto* op = New<BinaryExpr>();
          op->X = lhs;
          op->OpPos = b->OpPos;
          op->Op = b->Op;
          op->Y = b->Y;
          return {name, op};
        }
      }
      break;
    }
    case NodeKind::kCallExpr: {
      auto* c = static_cast<CallExpr*>(x);
      if (auto* name = As<Ident>(c->Fun)) {
        // "P(a, b)" and "P(a...)" cannot be a name with a type in parentheses, so only a call with
        // one plain argument is split.
        if (c->Args.size() == 1 && !IsValid(c->Ellipsis) && (force || IsTypeElem(c->Args[0]))) {
          auto* p = New<ParenExpr>();
          p->Lparen = c->Lparen;
          p->X = c->Args[0];
          p->Rparen = c->Rparen;
          return {name, p};
        }
      }
      break;
    }
    default:
      break;
  }
  return {nullptr, x};
}

Spec* Parser::ParseTypeSpec(CommentGroup* doc) {
  auto* spec = New<TypeSpec>();
  spec->Doc = doc;
  spec->Name = ParseIdent();
  if (tok_ == Token::kLbrack) {
    // "T[" opens an array type or a type parameter list.
    Pos lbrack = pos_;
    Next();
    if (tok_ == Token::kIdent) {
      // A name followed by "[" starts a constraint such as "P []E" (an
      // index is never a constant length); otherwise read an expression
      // and see whether it splits into a name and a constraint.
      Expr* x = ParseIdent();
      if (tok_ != Token::kLbrack) {
        ++expr_lev_;
        Expr* lhs = ParsePrimaryExpr(x);
        x = ParseBinaryExpr(lhs, kLowestPrec + 1);
        --expr_lev_;
      }
      // A comma cannot follow an array length, so it forces the split: "[P *C, Q any]" starts a
      // parameter list even where "P*C" alone would be read as a product.
      auto [pname, ptype] = ExtractName(x, tok_ == Token::kComma);
      // "type T[P any]" gives P without a type, but "any" follows instead of "]", so this is a
      // parameter list. "type T[N]int" gives N with "]" next and is an array of length N.
      if (pname != nullptr && (ptype != nullptr || tok_ != Token::kRbrack)) {
        ParseGenericType(spec, lbrack, pname, ptype);
      } else {
        spec->Type = ParseArrayType(lbrack, x);
      }
    } else {
      spec->Type = ParseArrayType(lbrack, nullptr);
    }
  } else {
    if (tok_ == Token::kAssign) {
      spec->Assign = pos_;
      Next();
    }
    spec->Type = ParseType();
  }
  spec->Comment = ExpectSemi();
  return spec;
}

GenDecl* Parser::ParseGenDecl(Token keyword) {
  auto* d = New<GenDecl>();
  // Copied before the keyword is consumed, since Expect replaces lead_comment_.
  d->Doc = lead_comment_;
  d->TokPos = Expect(keyword);
  d->Tok = keyword;
  auto spec = [&](CommentGroup* doc) -> Spec* {
    switch (keyword) {
      case Token::kImport:
        return ParseImportSpec(doc);
      case Token::kType:
        return ParseTypeSpec(doc);
      default:
        return ParseValueSpec(doc, keyword);
    }
  };
  if (tok_ == Token::kLparen) {
    d->Lparen = pos_;
    Next();
    while (tok_ != Token::kRparen && tok_ != Token::kEOF) d->Specs.push_back(spec(lead_comment_));
    d->Rparen = Expect(Token::kRparen);
    ExpectSemi();
  } else {
    // Without parentheses the comment above the keyword is the declaration's Doc, so the spec gets
    // none and the text is not attached twice.
    d->Specs.push_back(spec(nullptr));
  }
  return d;
}

FuncDecl* Parser::ParseFuncDecl() {
  auto* d = New<FuncDecl>();
  d->Doc = lead_comment_;
  auto* typ = New<FuncType>();
  typ->Func = Expect(Token::kFunc);
  if (tok_ == Token::kLparen) {
    FieldList* tp = nullptr;
    ParseParameters(false, &tp, &d->Recv);
  }
  d->Name = ParseIdent();
  ParseParameters(true, &typ->TypeParams, &typ->Params);
  if (d->Recv != nullptr && typ->TypeParams != nullptr) {
    // Methods have no type parameters; they were read for recovery.
    Error(typ->TypeParams->Opening, "method must have no type parameters");
    // Dropped after the error, so that a method in the tree has no type parameters.
    typ->TypeParams = nullptr;
  }
  typ->Results = ParseResult();
  d->Type = typ;
  switch (tok_) {
    case Token::kLbrace:
      d->Body = ParseBody();
      ExpectSemi();
      break;
    // No brace follows, so Body stays null: the function is declared here and defined elsewhere. A
    // "{" on the next line is a common slip, and the body is read all the same to keep its
    // statements from being taken for declarations.
    case Token::kSemicolon:
      Next();
      if (tok_ == Token::kLbrace) {
        Error(pos_, "unexpected semicolon or newline before {");
        d->Body = ParseBody();
        ExpectSemi();
      }
      break;
    default:
      ExpectSemi();
  }
  return d;
}

// sync tells where to resume after a token that starts no declaration: kDeclStart at the top
// level, kStmtStart inside a function.
Decl* Parser::ParseDecl(const TokenSet& sync) {
  switch (tok_) {
    case Token::kImport:
    case Token::kConst:
    case Token::kVar:
    case Token::kType:
      return ParseGenDecl(tok_);
    case Token::kFunc:
      return ParseFuncDecl();
    default: {
      Pos pos = pos_;
      ErrorExpected(pos, "declaration");
      Advance(sync);
      auto* bad = New<BadDecl>();
      bad->From = pos;
      bad->To = pos_;
      return bad;
    }
  }
}

void Parser::ParseFile() {
  // Must be set before any guard runs, as IncNest measures from here. Taken at the start of the
  // parse, it leaves the caller's own stack use out of the limit.
  stack_base_ = FrameAddress();
  f_->FileStart = lines_->Base();
  f_->FileEnd = lines_->Base() + lines_->Size();
  Next();
  // Bad bytes in the very first token: most likely not Go source at all.
  if (!errors_->list.empty()) return;
  // The lead comment of the first token is the package comment. It has to be copied before Expect
  // steps over "package".
  f_->Doc = lead_comment_;
  // Go's parser keeps only the first error of a line (unless it is asked
  // for all of them), and a broken package clause is all it reports: in
  // that case its first error, which gofmt prints, is the one to give.
  one_error_per_line_ = true;
  f_->Package = Expect(Token::kPackage);
  f_->Name = ParseIdent();
  ExpectSemi();
  one_error_per_line_ = false;
  // A file whose package clause is broken is most likely not Go at all.
  if (!errors_->list.empty()) return;
  while (tok_ == Token::kImport) f_->Decls.push_back(ParseGenDecl(Token::kImport));
  Token prev = Token::kImport;
  while (tok_ != Token::kEOF) {
    // Late imports are reported but still parsed below. Because prev is compared, a run of them in
    // a row gives one error, not one for each.
    if (tok_ == Token::kImport && prev != Token::kImport) {
      Error(pos_, "imports must appear before other declarations");
    }
    prev = tok_;
    f_->Decls.push_back(ParseDecl(kDeclStart));
  }
}

}  // namespace

std::string SyntaxError::String() const {
  std::string s = pos.String();
  // A position that prints as "-" or nothing names no place, so the message then stands alone.
  if (!s.empty() && s != "-") s += ": ";
  return s + msg;
}

std::string ErrorList::Text() const {
  // The text shows the first error in full and counts the rest: three errors end in " (and 2 more
  // errors)".
  if (errors.empty()) return "no errors";
  std::string s = errors.front().String();
  if (errors.size() > 1) s += " (and " + std::to_string(errors.size() - 1) + " more errors)";
  return s;
}

ParseResult ParseFileWithErrors(std::string_view src, const std::string& filename,
                                FileSet* fset) {
  ParseResult r;
  r.file = std::make_unique<File>();
  File* f = r.file.get();
  if (fset == nullptr) {
    f->own_fset = std::make_unique<FileSet>();
    // The File owns this set, so the positions in the tree stay usable for as long as the File
    // lives. A set passed in belongs to the caller and must outlive the File.
    fset = f->own_fset.get();
  }
  f->Fset = fset;
  f->Source = std::string(src);
  ErrorSink sink;
  // 1 << 30 is 1073741824 bytes. The file is entered with size 0, which leaves it one valid
  // position for the error.
  if (src.size() > static_cast<std::size_t>(1 << 30)) {
    // Positions are ints; a source this large is not a Go file anyway.
    TokenFile* lines = fset->AddFile(filename, 0);
    f->Lines = lines;
    r.errors.errors.push_back({lines->PositionOf(lines->Base()), "file too large"});
    return r;
  }
  TokenFile* lines = fset->AddFile(filename, static_cast<int>(src.size()));
  f->Lines = lines;
  f->Reserve(src.size());
  {
    // Parses f->Source, not src, so that views into the text do not depend on the caller's buffer
    // once this function has returned.
    Parser p(f, f->Source, lines, &sink);
    try {
      p.ParseFile();
    } catch (const Bailout&) {
      // The error that caused it is in the sink.
    }
  }
  // Errors are reported at the positions that line directives give, in
  // the order of Go's error lists: by file, line, column and message.
  std::stable_sort(sink.list.begin(), sink.list.end());
  r.errors.errors.reserve(sink.list.size());
  for (auto& [offset, msg] : sink.list) {
    r.errors.errors.push_back({lines->PositionFor(lines->PosOf(offset), true), std::move(msg)});
  }
  // Line directives can map a later offset to an earlier line or another file, so the order by
  // offset is not yet the final one. Equal positions are ordered by message.
  std::stable_sort(r.errors.errors.begin(), r.errors.errors.end(), [](const auto& a, const auto& b) {
    return std::tie(a.pos.filename, a.pos.line, a.pos.column, a.msg) <
           std::tie(b.pos.filename, b.pos.line, b.pos.column, b.msg);
  });
  if (f->Name == nullptr) {
    // Keep the tree walkable for callers that look at a broken file.
    f->Name = f->New<Ident>();
    f->Name->Name = "";
  }
  return r;
}

std::unique_ptr<File> ParseFile(std::string_view src, const std::string& filename,
                                FileSet* fset) {
  ParseResult r = ParseFileWithErrors(src, filename, fset);
  // The partial tree is destroyed with r when this throws. Callers that want it along with the
  // errors use ParseFileWithErrors.
  if (!r.errors.empty()) throw Error(r.errors.Text());
  // r.file is a member and not a local variable, so it is not moved implicitly, and a unique_ptr
  // cannot be copied.
  return std::move(r.file);
}

}  // namespace vexlin::syntax
