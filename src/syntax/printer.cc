/*
 * Turns a Go syntax tree back into source text in the canonical layout, with its comments woven
 * in. The node methods walk the tree, load the source position of what comes next with setPos,
 * queue white space with ws and write text through tok, ident, lit or text, which all end in item.
 * Queued white space is held in wsbuf_ until the next item, because only then is it known which
 * comments fall in between and where the line breaks around them belong. The raw text marks
 * columns with control characters and brackets literals and comments with escape bytes; Finish
 * flushes what is left and gathers the build constraint lines, and TabFormat then turns the cells
 * into aligned text. To choose between one line and several, nodeSize prints a node with a second
 * Printer, and both keep their measurements in one Shared.
 */
#include "syntax/printer.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "syntax/buildline.h"
#include "syntax/doccomment.h"
#include "syntax/tabwriter.h"

namespace vexlin::syntax {

namespace {

// Serves both as the offset of a comment that does not exist and as a width that fits nowhere. It
// stays well below the limit of int, so funcBody can add a body size to it without overflow.
constexpr int kInfinity = 1 << 30;
// Two line breaks in a row make one blank line, so longer gaps in the source shrink to a single
// blank line.
constexpr int kMaxNewlines = 2;

// Pending white space, kept apart from the text until the next token
// shows where comments go.
enum : char {
  // Cancels an entry of wsbuf_ in place, so loops over the buffer keep their indices. Passed to ws
  // it queues nothing, which lets linebreak callers say "no indentation change".
  kIgnore = 0,
  kBlank = ' ',
  kVtab = '\v',
  kNewline = '\n',
  kFormfeed = '\f',
  // The two indentation marks are not copied to the output: writeWhitespace turns them into
  // changes of indent_. Queued in order with the line breaks, they decide whether a comment lands
  // before or after the change.
  kIndent = '>',
  kUnindent = '<',
};

// Mode bits that the printer toggles around composite literals.
enum : unsigned { kNoExtraBlank = 1, kNoExtraLinebreak = 2 };

// Expression list modes.
enum : unsigned { kCommaTerm = 1, kNoIndent = 2 };

// Picks the brackets in parameters: round ones for kFunc, square ones for the other two. The last
// value stands apart because a type declaration's list may need a trailing comma to be read as
// parameters, which a function's does not.
enum class ParamMode { kFunc, kFuncTypeParam, kTypeParam };

struct SrcPos {
  int offset = 0;
  int line = 0;
  int column = 0;
  bool valid() const { return line > 0; }
  bool operator==(const SrcPos&) const = default;
};

int NLimit(int n) { return std::min(n, kMaxNewlines); }

// Tells whether prev followed directly by a token starting with next would be scanned as something
// else: "-" and "-" would give "--", "/" and "*" would open a comment, "<" and "-" would give an
// arrow, and "1" and "." would make a float.
bool MayCombine(Token prev, char next) {
  switch (prev) {
    case Token::kInt:
      return next == '.';
    case Token::kAdd:
      return next == '+';
    case Token::kSub:
      return next == '-';
    case Token::kQuo:
      return next == '*';
    case Token::kLss:
      return next == '-' || next == '<';
    case Token::kAnd:
      return next == '&' || next == '^';
    default:
      return false;
  }
}

// The canonical spelling of a number: lower-case prefixes and exponents.
std::string NormalizeNumber(const BasicLit& lit) {
  const std::string& x = lit.Value;
  // Strings and characters pass through untouched, since an "0X" or "E" in them is content. A
  // number of one character has neither prefix nor exponent, and the length test also makes the
  // two-character prefix below meaningful.
  if ((lit.LitKind != Token::kInt && lit.LitKind != Token::kFloat &&
       lit.LitKind != Token::kImag) ||
      x.size() < 2) {
    return x;
  }
  std::string s = x;
  std::string prefix = s.substr(0, 2);
  // Works on the last occurrence and does nothing when there is none. Hexadecimal digits keep
  // their case: "0XABCP1" becomes "0xABCp1".
  auto lower_last = [&](char upper, char lower) {
    size_t i = s.rfind(upper);
    if (i != std::string::npos) s[i] = lower;
  };
  if (prefix == "0X") {
    s[1] = 'x';
    lower_last('P', 'p');
  } else if (prefix == "0x") {
    lower_last('P', 'p');
  } else if (prefix == "0O") {
    s[1] = 'o';
  } else if (prefix == "0B") {
    s[1] = 'b';
  } else if (prefix != "0o" && prefix != "0b") {
    // Decimal numbers only reach this branch. In a hexadecimal number an "E" is a digit, which is
    // why the prefixes are sorted out first.
    size_t e = s.rfind('E');
    if (e != std::string::npos) {
      s[e] = 'e';
    } else if (s.back() == 'i' && s.find_first_of(".e") == std::string::npos) {
      // Leading zeros of an imaginary number go: "0123i" becomes "123i". The search cannot fail,
      // because the final "i" is neither "0" nor "_"; for "00i" only "i" remains, and the zero is
      // put back.
      size_t k = s.find_first_not_of("0_");
      s = s.substr(k);
      if (s == "i") s = "0i";
    }
  }
  return s;
}

bool IsBinary(const Expr* x) { return As<BinaryExpr>(x) != nullptr; }

// For types in results and parameters, where outer parentheses carry no meaning. Conditions use
// stripParens instead, which has to leave some of them in place.
const Expr* StripParensAlways(const Expr* x) {
  while (auto* p = As<ParenExpr>(x)) x = p->X;
  return x;
}

// What a binary expression holds, for its spacing: operators of
// precedence 4 and 5, and operator pairs that must stay apart.
struct BinaryShape {
  // Go puts + - | ^ at precedence 4 and * / % << >> & &^ at 5. When both levels occur together,
  // cutoff can leave the blanks out around the tighter one to show the grouping.
  bool has4 = false;
  bool has5 = false;
  // The highest precedence at which leaving out blanks would fuse two operators, or 0. cutoff goes
  // one above it, so operators up to that level keep their blanks.
  int max_problem = 0;
};

// Results that the printer and the printers it starts to measure nodes
// share, so that no node is measured or walked twice.
struct Shared {
  // Keyed by node address, so the tree must stay alive and unchanged while a Shared is in use. A
  // node keeps the size from its first measurement.
  std::unordered_map<const Node*, int> sizes;
  std::unordered_map<const BinaryExpr*, BinaryShape> shapes;
};

// Good for one run: print nodes, then call Finish once, which moves the text out. Shared and the
// line table are borrowed and must outlive the printer.
class Printer {
 public:
  Printer(const TokenFile* lines, const std::vector<CommentGroup*>* comments, Shared* shared)
      : lines_(lines), shared_(shared), sizes_(&shared->sizes) {
    // Null means that comments are left out, which is how nodeSize measures bare code. The list
    // has to be in place before nextComment runs, as that call loads the first group and its
    // offset.
    if (comments != nullptr) {
      comments_ = *comments;
    }
    nextComment();
  }

  void File(const syntax::File& f);
  void Node(const syntax::Node* n);
  // Finish writes out what is pending and returns the raw cell text.
  std::string Finish();

 private:
  // Positions.
  SrcPos posFor(Pos p) const {
    if (!IsValid(p) || lines_ == nullptr) return {};
    int off = lines_->Offset(p);
    if (off < 0 || off > lines_->Size()) return {};
    // Lookups mostly move forward a little: try the last line first.
    const std::vector<int>& starts = lines_->Lines();
    size_t k = line_cache_;
    bool hit = k < starts.size() && starts[k] <= off &&
               (k + 1 == starts.size() || off < starts[k + 1]);
    if (!hit) {
      auto it = std::upper_bound(starts.begin(), starts.end(), off);
      k = static_cast<size_t>(it - starts.begin()) - 1;
      line_cache_ = k;
    }
    return {off, static_cast<int>(k) + 1, off - starts[k] + 1};
  }
  int lineFor(Pos p) const { return posFor(p).line; }
  // Call this before the item it belongs to, and after any linebreak: linebreak compares the
  // coming line with pos_, which must still be where the last item ended. With an unknown position
  // pos_ stays there, and the item counts as following directly.
  void setPos(Pos p) {
    if (IsValid(p)) {
      SrcPos s = posFor(p);
      if (s.valid()) pos_ = s;
    }
  }

  // Output.
  void writeIndent();
  void writeByte(char ch, int n);
  void writeString(SrcPos pos, const std::string& s, bool is_lit);
  void writeWhitespace(size_t n);

  // Printing of items.
  void prologue();
  void ws(char w);
  // The bits are toggled, so a second call with the same m restores the earlier state. Calls must
  // therefore come in pairs.
  void mode(unsigned m) {
    prologue();
    mode_ ^= m;
  }
  void tok(Token t);
  void ident(const Ident* x);
  void lit(const BasicLit* x);
  void text(const std::string& s);
  void item(const std::string& data, bool is_lit, bool implied_semi);

  // Comments.
  void nextComment();
  // A comment that holds a line break has to wait after an item such as a name or ")", because Go
  // would insert a semicolon at that break. It comes out once a queued line break has cleared
  // implied_semi_ or an item that implies no semicolon has been written.
  bool commentBefore(SrcPos next) const {
    return comment_offset_ < next.offset && (!implied_semi_ || !comment_newline_);
  }
  bool commentsHaveNewline(const std::vector<Comment*>& list) const;
  std::pair<bool, bool> flush(SrcPos next, Token t);
  std::pair<bool, bool> intersperseComments(SrcPos next, Token t);
  void writeCommentPrefix(SrcPos pos, SrcPos next, const Comment* prev, Token t);
  void writeComment(const Comment* c);
  std::pair<bool, bool> writeCommentSuffix(bool needs_linebreak);
  bool containsLinebreak() const {
    for (char c : wsbuf_) {
      if (c == kNewline || c == kFormfeed) return true;
    }
    return false;
  }

  // Layout helpers.
  int linebreak(int line, int min, char w, bool new_section);
  // Leaves the address for the next item, which stores the output line it starts on. The line is
  // not known sooner, because pending white space and comments may still move it; the variable
  // must live until then.
  void recordLine(int* line) { line_ptr_ = line; }
  // More than 0 when the entry that began at the recorded line has run over several lines. Pending
  // breaks are not in out_pos_ yet, so they do not disturb the count.
  int linesFrom(int line) const { return out_pos_.line - line; }
  int nodeSize(const syntax::Node* n, int max_size);
  // The width of a function header so far. If the header has left the line it began on, the result
  // is too large for any one-line body.
  int distanceFrom(Pos start, int start_col) const {
    if (IsValid(start) && pos_.valid() && posFor(start).line == pos_.line) {
      return out_pos_.column - start_col;
    }
    return kInfinity;
  }

  // Nodes.
  void declList(const std::vector<Decl*>& list);
  void decl(const Decl* d);
  void genDecl(const GenDecl* d);
  void funcDecl(const FuncDecl* d);
  void spec(const Spec* s, size_t n, bool do_indent);
  void valueSpec(const ValueSpec* s, bool keep_type);
  void fieldList(const FieldList* fields, bool is_struct, bool incomplete);
  bool isOneLineFieldList(const std::vector<Field*>& list);
  void signature(const FuncType* sig);
  void parameters(const FieldList* fields, ParamMode mode);
  void identList(const std::vector<Ident*>& list, bool indent);
  void exprList(Pos prev0, const std::vector<Expr*>& list, int depth, unsigned mode, Pos next0);
  // Starts afresh at depth 1, the loosest spacing. expr0 carries the caller's depth along, so that
  // nested operators can print tighter.
  void expr(const Expr* x) { expr1(x, kLowestPrec, 1); }
  void expr0(const Expr* x, int depth) { expr1(x, kLowestPrec, depth); }
  void expr1(const Expr* x, int prec1, int depth);
  void binaryExpr(const BinaryExpr* x, int prec1, int cut, int depth);
  BinaryShape walkBinary(const BinaryExpr* e);
  int cutoff(const BinaryExpr* e, int depth);
  bool selectorExpr(const SelectorExpr* x, int depth, bool is_method);
  bool possibleSelectorExpr(const Expr* x, int prec1, int depth);
  void funcBody(int header_size, char sep, const BlockStmt* b);
  int bodySize(const BlockStmt* b, int max_size);
  void block(const BlockStmt* b, int nindent);
  void stmtList(const std::vector<Stmt*>& list, int nindent, bool next_is_rbrace);
  void stmt(const Stmt* s, bool next_is_rbrace);
  void controlClause(bool is_for, const Stmt* init, const Expr* cond, const Stmt* post);
  bool indentList(const std::vector<Expr*>& list) const;
  const Expr* stripParens(const Expr* x) const;

  void fixGoBuildLines();

  const TokenFile* lines_;
  // Only a hint: posFor checks it before use and searches when it does not fit, so its value
  // affects speed and not results.
  mutable size_t line_cache_ = 0;
  // Where the build constraint comments start in out_.
  std::vector<size_t> go_build_;
  std::vector<size_t> plus_build_;
  Shared* shared_;
  std::unordered_map<const syntax::Node*, int>* sizes_;
  std::vector<CommentGroup*> comments_;

  std::string out_;
  SrcPos pos_{0, 1, 1};      // position in the source of the next item
  SrcPos out_pos_{0, 1, 1};  // position in the output
  // Set by writeString only, so white space does not move it. writeCommentPrefix compares a
  // comment's line with it to tell a trailing comment from one on its own line.
  SrcPos last_;              // position after the last item written
  int indent_ = 0;
  int level_ = 0;  // composite literal nesting
  unsigned mode_ = 0;
  Token last_tok_ = Token::kIllegal;
  // The "(" or "[" written directly before the current token, with white space in between ignored.
  // It lets a comment alone inside brackets be spaced differently from one after an argument.
  Token prev_open_ = Token::kIllegal;
  // True when the last item would make Go insert a semicolon at a line break. While it holds,
  // neither extra line breaks nor comments with a line break may be written.
  bool implied_semi_ = false;
  // Set by a text that spans lines and cleared at the next line break, so that the rest of that
  // line takes no part in column alignment.
  bool end_alignment_ = false;
  std::vector<char> wsbuf_;
  int* line_ptr_ = nullptr;

  size_t cindex_ = 0;
  const CommentGroup* comment_ = nullptr;
  // Position and kind of the group in comment_, worked out once when it is loaded, since
  // commentBefore runs for each item. At the end of the list the offset is kInfinity, and comment_
  // must not be read.
  int comment_offset_ = kInfinity;
  bool comment_newline_ = false;
};

// ---------------------------------------------------------------------------
// Output

void Printer::writeIndent() {
  // Callers check that the output is in column 1, so indentation is written late, with the level
  // that holds when the first byte of the line comes.
  int n = indent_;
  out_.append(static_cast<size_t>(n), '\t');
  pos_.offset += n;
  pos_.column += n;
  out_pos_.column += n;
}

void Printer::writeByte(char ch, int n) {
  if (end_alignment_) {
    // After a multi-line raw string, columns end at the next line break.
    if (ch == '\t' || ch == '\v') {
      ch = ' ';
    } else if (ch == '\n' || ch == '\f') {
      ch = '\f';
      end_alignment_ = false;
    }
  }
  // A line break in column 1 is indented too, so blank lines inside a block carry tabs in the raw
  // text.
  if (out_pos_.column == 1) writeIndent();
  out_.append(static_cast<size_t>(n), ch);
  pos_.offset += n;
  if (ch == '\n' || ch == '\f') {
    pos_.line += n;
    out_pos_.line += n;
    pos_.column = 1;
    out_pos_.column = 1;
    return;
  }
  pos_.column += n;
  out_pos_.column += n;
}

void Printer::writeString(SrcPos pos, const std::string& s, bool is_lit) {
  if (out_pos_.column == 1) writeIndent();
  // Realigns pos_ with the source, from which it may have drifted because the output is laid out
  // differently. Positions of later items that have none of their own are then counted from here.
  if (pos.valid()) pos_ = pos;
  // The escape bytes mark text whose tabs and line breaks are content and not layout. They are not
  // counted in the columns.
  if (is_lit) out_.push_back(kEscape);
  out_ += s;
  int nlines = 0;
  size_t li = 0;
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] == '\n' || s[i] == '\f') {
      nlines++;
      li = i;
      end_alignment_ = true;
    }
  }
  int len = static_cast<int>(s.size());
  pos_.offset += len;
  if (nlines > 0) {
    pos_.line += nlines;
    out_pos_.line += nlines;
    // The column after the last line break, counted from 1. For "ab\ncd" the length is 5 and the
    // break is at 2, which gives 3: the column after "cd".
    int c = len - static_cast<int>(li);
    pos_.column = c;
    out_pos_.column = c;
  } else {
    pos_.column += len;
    out_pos_.column += len;
  }
  if (is_lit) out_.push_back(kEscape);
  last_ = pos_;
}

void Printer::writeWhitespace(size_t n) {
  for (size_t i = 0; i < n; i++) {
    // Handles the first n entries and removes them; the rest stays queued. Comment handling uses
    // this to write the white space that belongs before a comment and keep what belongs after it.
    char ch = wsbuf_[i];
    switch (ch) {
      case kIgnore:
        break;
      case kIndent:
        indent_++;
        break;
      case kUnindent:
        indent_ = std::max(0, indent_ - 1);
        break;
      case kNewline:
      case kFormfeed:
        // A line break right before a correcting unindent (a label) is
        // swapped with it, so the label lands one level out.
        if (i + 1 < n && wsbuf_[i + 1] == kUnindent) {
          wsbuf_[i] = kUnindent;
          wsbuf_[i + 1] = kFormfeed;
          // Takes the same index again, now holding the unindent. At index 0 the unsigned value
          // wraps and the loop's increment brings it back to 0. With several unindents after a
          // break, the swaps repeat until the break comes last.
          i--;
          continue;
        }
        writeByte(ch, 1);
        break;
      default:
        writeByte(ch, 1);
    }
  }
  wsbuf_.erase(wsbuf_.begin(), wsbuf_.begin() + static_cast<long>(n));
}

// ---------------------------------------------------------------------------
// Items

void Printer::prologue() {
  // Must run before last_tok_ changes. White space sets last_tok_ to kIllegal, and that case
  // leaves prev_open_ alone, so "(" followed by blanks and then ")" is still seen as just opened.
  switch (last_tok_) {
    case Token::kIllegal:
      break;
    case Token::kLparen:
    case Token::kLbrack:
      prev_open_ = last_tok_;
      break;
    default:
      prev_open_ = Token::kIllegal;
  }
}

void Printer::ws(char w) {
  prologue();
  if (w == kIgnore) return;
  wsbuf_.push_back(w);
  // A queued break ends the line at this point anyway, so a comment with a line break can no
  // longer add an unwanted semicolon.
  if (w == kNewline || w == kFormfeed) implied_semi_ = false;
  // White space now separates the tokens, so MayCombine must not add a blank for the earlier one.
  last_tok_ = Token::kIllegal;
}

void Printer::tok(Token t) {
  prologue();
  std::string s = TokenString(t);
  // Nothing is lost from wsbuf_ here. Queuing white space resets last_tok_, so a match means that
  // the buffer is empty.
  if (MayCombine(last_tok_, s[0])) {
    // Keep the two tokens from running together into another one.
    wsbuf_.assign(1, kBlank);
  }
  bool semi = false;
  // The tokens after which Go inserts a semicolon at a line break. Names and literals belong to
  // the same group and pass true in ident and lit.
  switch (t) {
    case Token::kBreak:
    case Token::kContinue:
    case Token::kFallthrough:
    case Token::kReturn:
    case Token::kInc:
    case Token::kDec:
    case Token::kRparen:
    case Token::kRbrack:
    case Token::kRbrace:
      semi = true;
      break;
    default:
      break;
  }
  last_tok_ = t;
  item(s, false, semi);
}

void Printer::ident(const Ident* x) {
  prologue();
  last_tok_ = Token::kIdent;
  item(x->Name, false, true);
}

void Printer::lit(const BasicLit* x) {
  prologue();
  last_tok_ = x->LitKind;
  item(NormalizeNumber(*x), true, true);
}

void Printer::text(const std::string& s) {
  prologue();
  last_tok_ = Token::kString;
  item(s, true, true);
}

void Printer::item(const std::string& data, bool is_lit, bool implied_semi) {
  // Saved first, because flush moves pos_: white space advances it and comments set it to where
  // they ended in the source. The difference afterwards is the number of source lines between the
  // last comment and this item.
  SrcPos next = pos_;
  auto [wrote_newline, dropped_ff] = flush(next, last_tok_);
  // Keep extra line breaks of the source where they cannot add a
  // semicolon.
  if (!implied_semi_) {
    int n = NLimit(next.line - pos_.line);
    if (wrote_newline && n == kMaxNewlines) n = kMaxNewlines - 1;
    if (n > 0) {
      // A form feed that writeCommentSuffix took out comes back here, so the columns on the two
      // sides of the comment stay separate.
      writeByte(dropped_ff ? '\f' : '\n', n);
      implied_semi = false;
    }
  }
  // Done after the breaks and before the text, so the stored line is the one on which the item
  // begins.
  if (line_ptr_ != nullptr) {
    *line_ptr_ = out_pos_.line;
    line_ptr_ = nullptr;
  }
  writeString(next, data, is_lit);
  implied_semi_ = implied_semi;
}

// ---------------------------------------------------------------------------
// Comments

void Printer::nextComment() {
  // Empty groups are skipped, so that code using comment_ can take the first entry of its list
  // without a check.
  while (cindex_ < comments_.size()) {
    const CommentGroup* c = comments_[cindex_++];
    if (!c->List.empty()) {
      comment_ = c;
      comment_offset_ = posFor(c->List[0]->Slash).offset;
      comment_newline_ = commentsHaveNewline(c->List);
      return;
    }
  }
  comment_offset_ = kInfinity;
}

bool Printer::commentsHaveNewline(const std::vector<Comment*>& list) const {
  int line = lineFor(list[0]->Slash);
  for (size_t i = 0; i < list.size(); i++) {
    if (i > 0 && lineFor(list[i]->Slash) != line) return true;
    const std::string& t = list[i]->Text;
    // A // comment counts as having a line break even when it stands alone, because it runs to the
    // end of its line.
    if (t.size() >= 2 && (t[1] == '/' || t.find('\n') != std::string::npos)) return true;
  }
  return false;
}

std::pair<bool, bool> Printer::flush(SrcPos next, Token t) {
  // The common path has no comment due and writes the queue as it is. Otherwise the queue is split
  // around the comments.
  if (commentBefore(next)) return intersperseComments(next, t);
  writeWhitespace(wsbuf_.size());
  return {false, false};
}

std::pair<bool, bool> Printer::intersperseComments(SrcPos next, Token t) {
  const Comment* last = nullptr;
  while (commentBefore(next)) {
    const auto& orig = comment_->List;
    std::vector<Comment> rewritten;
    bool changed = false;
    SrcPos first = posFor(orig[0]->Slash);
    // last_tok_ already names the token about to be written. Comments above an import are left
    // alone because they may hold C code for cgo. The second test wants the next token one byte
    // past the comment's end, that is, at the start of the very next line.
    if (last_tok_ != Token::kImport && first.column == 1 &&
        posFor(comment_->End() + 1) == next) {
      // An unindented comment right above the next token: doc text.
      std::vector<std::string> texts;
      for (const Comment* c : orig) texts.push_back(c->Text);
      std::vector<std::string> formatted = FormatDocComment(texts);
      if (formatted.empty()) {
        // The doc comment was all blank lines and goes; the white space
        // before it stays, and printing goes on at the next token.
        writeCommentPrefix(first, next, last, t);
        pos_ = next;
        last_ = next;
        nextComment();
        return writeCommentSuffix(false);
      }
      if (formatted != texts) {
        changed = true;
        for (auto& s : formatted) {
          Comment c;
          c.Slash = orig[0]->Slash;
          c.Text = std::move(s);
          rewritten.push_back(std::move(c));
        }
      }
    }
    if (changed) {
      for (const Comment& c : rewritten) {
        writeCommentPrefix(posFor(c.Slash), next, last, t);
        writeComment(&c);
        last = &c;
      }
      // Continue as if the original comments had been written.
      last = orig.back();
      // The rewritten comments die at the end of this pass, so last has to point into the tree
      // again. The number of lines may have changed, and taking the end from the source keeps the
      // distance to the next item right.
      pos_ = posFor(orig.back()->End());
      last_ = pos_;
    } else {
      for (const Comment* c : orig) {
        writeCommentPrefix(posFor(c->Slash), next, last, t);
        writeComment(c);
        last = c;
      }
    }
    nextComment();
  }
  if (last == nullptr) return {false, false};
  bool needs_linebreak = false;
  if ((mode_ & kNoExtraBlank) == 0 && last->Text[1] == '*' && lineFor(last->Slash) == next.line &&
      t != Token::kComma && (t != Token::kRparen || prev_open_ == Token::kLparen) &&
      (t != Token::kRbrack || prev_open_ == Token::kLbrack)) {
    // Outside composite literals, a break that was pending here is kept as a break. Inside them it
    // could fall after an element without a trailing comma and bring in a semicolon.
    if (containsLinebreak() && (mode_ & kNoExtraLinebreak) == 0 && level_ == 0) {
      needs_linebreak = true;
    } else {
      writeByte(' ', 1);
    }
  }
  // A // comment would swallow what follows on its line, so the break is required. The end of the
  // file and a closing brace get one as well, except where kNoExtraLinebreak asks for the brace to
  // stay on the line.
  if (last->Text[1] == '/' || t == Token::kEOF ||
      (t == Token::kRbrace && (mode_ & kNoExtraLinebreak) == 0)) {
    needs_linebreak = true;
  }
  return writeCommentSuffix(needs_linebreak);
}

// Writes the part of the queue that belongs before the comment and leaves the rest for
// writeCommentSuffix. A comment on the line of the last item gets a separator, any other gets line
// breaks taken from the distance in the source.
void Printer::writeCommentPrefix(SrcPos pos, SrcPos next, const Comment* prev, Token t) {
  if (out_.empty()) return;
  if (pos.line == last_.line && (prev == nullptr || prev->Text[1] != '/')) {
    // On the line of the last item: at least one separator.
    bool has_sep = false;
    if (prev == nullptr) {
      size_t j = 0;
      for (size_t i = 0; i < wsbuf_.size(); i++) {
        char ch = wsbuf_[i];
        if (ch == kBlank) {
          wsbuf_[i] = kIgnore;
          continue;
        }
        if (ch == kVtab) {
          // A queued column mark already separates, and it puts the comment in its own column. For
          // "\v\v\n" from a value without a type, both marks are written, the comment follows, and
          // the break stays queued.
          has_sep = true;
          continue;
        }
        if (ch == kIndent) continue;
        j = i;
        break;
      }
      writeWhitespace(j);
    }
    // A comment between two items of a line gets a blank. One that ends its line gets a tab, so
    // that trailing comments of neighbouring lines can align.
    if (!has_sep) writeByte(pos.line == next.line ? ' ' : '\t', 1);
    return;
  }
  // On a line of its own: at least one line break.
  bool dropped_linebreak = false;
  size_t j = 0;
  for (size_t i = 0; i < wsbuf_.size(); i++) {
    char ch = wsbuf_[i];
    if (ch == kBlank || ch == kVtab) {
      wsbuf_[i] = kIgnore;
      continue;
    }
    if (ch == kIndent) continue;
    if (ch == kUnindent) {
      if (i + 1 < wsbuf_.size() && wsbuf_[i + 1] == kUnindent) continue;
      // Decides the level of a comment before an unindent. If it starts in the column of the next
      // token, as a comment above a case does, the unindent is written first and both line up.
      // Before a closing brace, or in another column, it stays at the inner level. Of several
      // unindents in a row, all but the last apply first.
      if (t != Token::kRbrace && pos.column == next.column) continue;
    } else if (ch == kNewline || ch == kFormfeed) {
      // The queued break is cancelled because the breaks before the comment are counted from the
      // source below. Keeping both would give a line too many.
      wsbuf_[i] = kIgnore;
      dropped_linebreak = prev == nullptr;
    }
    j = i;
    break;
  }
  writeWhitespace(j);
  int n = 0;
  if (pos.valid() && last_.valid()) n = std::max(0, pos.line - last_.line);
  // At the top level a blank line before a doc comment stays.
  if (indent_ == 0 && dropped_linebreak) n++;
  // Comments rewritten by the doc formatter all carry the position of the first one, so their
  // distance is 0. The break still has to come, or the second // comment would become part of the
  // first.
  if (n == 0 && prev != nullptr && prev->Text[1] == '/') n = 1;
  if (n > 0) writeByte('\f', NLimit(n));
}

bool IsBlankLine(const std::string& s) {
  for (char c : s) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\f' && c != '\r' && c != '\v') return false;
  }
  return true;
}

// The white space (and stars) that a and b begin with in common.
std::string CommonPrefix(const std::string& a, const std::string& b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i] &&
         (static_cast<unsigned char>(a[i]) <= ' ' || a[i] == '*')) {
    i++;
  }
  return a.substr(0, i);
}

// StripCommonPrefix re-indents the lines of a /*-comment after the first:
// the indentation they share goes, so that the printer can indent them
// anew. It knows the usual shapes: text aligned under the text of the
// first line, a column of stars, a closing line of its own.
void StripCommonPrefix(std::vector<std::string>& lines) {
  if (lines.size() <= 1) return;
  std::string prefix;
  bool prefix_set = false;
  if (lines.size() > 2) {
    // Leaves out the first line, which begins with the opening, and the last, which often holds
    // the closing alone at another indentation. Blank lines are emptied and skipped, as they would
    // cut the shared prefix short.
    for (size_t i = 1; i + 1 < lines.size(); i++) {
      if (IsBlankLine(lines[i])) {
        lines[i].clear();
      } else {
        if (!prefix_set) {
          prefix = lines[i];
          prefix_set = true;
        }
        prefix = CommonPrefix(prefix, lines[i]);
      }
    }
  }
  // With no text in between, the last line supplies the prefix. Comparing it with itself yields
  // its leading white space and stars.
  if (!prefix_set) prefix = CommonPrefix(lines.back(), lines.back());

  bool stars = false;
  size_t star = prefix.find('*');
  if (star != std::string::npos) {
    prefix.resize(star);
    if (!prefix.empty() && prefix.back() == ' ') prefix.pop_back();
    stars = true;
  } else {
    const std::string& first = lines[0];
    if (IsBlankLine(first.substr(2))) {
      // No text after the opening: keep text indented relative to it.
      size_t i = prefix.size();
      // Gives back up to three blanks, or one tab if there were no blanks. With text at two tabs
      // the prefix shrinks to one tab, so the text stays indented by one under the opening.
      for (int n = 0; n < 3 && i > 0 && prefix[i - 1] == ' '; n++) i--;
      if (i == prefix.size() && i > 0 && prefix[i - 1] == '\t') i--;
      prefix.resize(i);
    } else {
      // Text on the first line: the white space after the opening stands
      // for two blanks in place of it, or for a tab.
      size_t n = 2;
      while (n < first.size() && static_cast<unsigned char>(first[n]) <= ' ') n++;
      std::string suffix;
      if (n > 2 && first[2] == '\t') {
        suffix = first.substr(2, n - 2);
      } else {
        suffix = "  " + first.substr(2, n - 2);
      }
      if (prefix.size() >= suffix.size() &&
          prefix.compare(prefix.size() - suffix.size(), suffix.size(), suffix) == 0) {
        prefix.resize(prefix.size() - suffix.size());
      }
    }
  }

  std::string& last = lines.back();
  size_t close = last.find("*/");
  // A closing line of its own is rebuilt from the prefix, so that the loop below strips it like
  // the others. If text stands before the closing, the line has to share the prefix, which shrinks
  // as needed.
  if (close != std::string::npos && IsBlankLine(last.substr(0, close))) {
    last = prefix + (stars ? " */" : "*/");
  } else {
    prefix = CommonPrefix(prefix, last);
  }
  for (size_t i = 1; i < lines.size(); i++) {
    // The cut is limited to the length of the line, since a last line can be shorter than the
    // prefix.
    if (!lines[i].empty()) lines[i].erase(0, std::min(prefix.size(), lines[i].size()));
  }
}

void Printer::writeComment(const Comment* c) {
  const std::string& t = c->Text;
  SrcPos pos = posFor(c->Slash);
  int saved_indent = indent_;
  // A //line directive counts for the Go tools only in column 1. One that stood there is written
  // without indentation, and the saved level comes back before the method returns.
  if (t.rfind("//line ", 0) == 0 && (!pos.valid() || pos.column == 1)) indent_ = 0;
  // Any white space at the end of a line goes, Unicode's too.
  auto trim_right = [](const std::string& s) { return std::string(TrimRightSpace(s)); };
  if (t[1] == '/') {
    if (IsGoBuild(t)) {
      // Taken before the text is written, so at indentation 0 this is the offset of the opening
      // escape byte. fixGoBuildLines looks up the comments by these offsets, so out_ must only
      // grow until then.
      go_build_.push_back(out_.size());
    } else if (IsPlusBuild(t)) {
      plus_build_.push_back(out_.size());
    }
    writeString(pos, trim_right(t), true);
    indent_ = saved_indent;
    return;
  }
  std::vector<std::string> lines;
  size_t i = 0;
  while (true) {
    size_t nl = t.find('\n', i);
    if (nl == std::string::npos) {
      lines.push_back(t.substr(i));
      break;
    }
    lines.push_back(t.substr(i, nl - i));
    i = nl + 1;
  }
  if (pos.valid() && pos.column == 1 && indent_ > 0) {
    for (size_t k = 1; k < lines.size(); k++) lines[k] = "   " + lines[k];
  }
  StripCommonPrefix(lines);
  for (size_t k = 0; k < lines.size(); k++) {
    if (k > 0) {
      writeByte('\f', 1);
      // Later lines go on from the tracked position. With the old value each line would set pos_
      // back to the start of the comment, and the line distances after it would be wrong.
      pos = pos_;
    }
    if (!lines[k].empty()) writeString(pos, trim_right(lines[k]), true);
  }
  indent_ = saved_indent;
}

// Settles the white space left after the last comment. Blanks and column marks go, since the
// comment brought its own separator; indentation changes still apply; at most one pending break is
// used, and item adds further ones from the source distance. The first result reports a written
// break, the second a dropped form feed.
std::pair<bool, bool> Printer::writeCommentSuffix(bool needs_linebreak) {
  bool wrote_newline = false;
  bool dropped_ff = false;
  for (char& ch : wsbuf_) {
    switch (ch) {
      case kBlank:
      case kVtab:
        ch = kIgnore;
        break;
      case kNewline:
      case kFormfeed:
        if (needs_linebreak) {
          needs_linebreak = false;
          wrote_newline = true;
        } else {
          if (ch == kFormfeed) dropped_ff = true;
          ch = kIgnore;
        }
        break;
      default:
        break;
    }
  }
  writeWhitespace(wsbuf_.size());
  if (needs_linebreak) {
    writeByte('\n', 1);
    wrote_newline = true;
  }
  return {wrote_newline, dropped_ff};
}

// ---------------------------------------------------------------------------
// Layout helpers

int Printer::linebreak(int line, int min, char w, bool new_section) {
  // Takes the distance in the source, limited to one blank line and raised to min. pos_ must still
  // be at the end of the last item.
  int n = std::max(NLimit(line - pos_.line), min);
  int nbreaks = 0;
  if (n > 0) {
    ws(w);
    if (new_section) {
      ws(kFormfeed);
      n--;
      // A section counts as two breaks, so exprList can tell from a result above 1 that alignment
      // starts over. One break with new_section returns 2 and queues a form feed; without it, it
      // returns 1 and queues a newline.
      nbreaks = 2;
    }
    nbreaks += n;
    for (; n > 0; n--) ws(kNewline);
  }
  return nbreaks;
}

// Prints the node by itself and counts the bytes one line would take. A node that needs a line
// break or is too long gives max_size + 1. A cached size is returned whatever max_size the present
// call has.
int Printer::nodeSize(const syntax::Node* n, int max_size) {
  auto it = sizes_->find(n);
  if (it != sizes_->end()) return it->second;
  int size = max_size + 1;
  (*sizes_)[n] = size;
  // The second printer gets no comments, since bodySize counts those itself. It shares the caches,
  // so inner nodes measured on the way need no second measurement.
  Printer sub(lines_, nullptr, shared_);
  sub.Node(n);
  std::string raw = sub.Finish();
  // The size of the text as one line would show it.
  bool newline = false;
  int count = 0;
  int trailing = 0;  // blanks at the end, which do not count
  bool escaped = false;
  for (char c : raw) {
    if (c == kEscape) {
      escaped = !escaped;
      trailing = 0;
      continue;
    }
    if (c == '\n' || c == '\f') newline = true;
    count++;
    // Blanks at the end do not count, but blanks inside a literal do, because there they are
    // content. The escape bytes are skipped, as they do not show.
    trailing = !escaped && (c == ' ' || c == '\t' || c == '\v') ? trailing + 1 : 0;
  }
  count -= trailing;
  if (count <= max_size && !newline) {
    size = count;
    (*sizes_)[n] = size;
  }
  return size;
}

// ---------------------------------------------------------------------------
// Declarations

Token DeclToken(const Decl* d) {
  if (auto* g = As<GenDecl>(d)) return g->Tok;
  if (As<FuncDecl>(d)) return Token::kFunc;
  return Token::kIllegal;
}

const CommentGroup* DocOf(const Decl* d) {
  if (auto* g = As<GenDecl>(d)) return g->Doc;
  if (auto* f = As<FuncDecl>(d)) return f->Doc;
  return nullptr;
}

void Printer::File(const syntax::File& f) {
  setPos(f.Package);
  tok(Token::kPackage);
  ws(kBlank);
  setPos(f.Name->Start());
  ident(f.Name);
  declList(f.Decls);
  // Besides ending the last line, the break clears implied_semi_. Without that, // comments after
  // the last declaration would be held back when Finish flushes.
  ws(kNewline);
}

void Printer::declList(const std::vector<Decl*>& list) {
  Token t = Token::kIllegal;
  for (const Decl* d : list) {
    Token prev = t;
    t = DeclToken(d);
    if (!out_.empty()) {
      // A blank line is forced between declarations of different kinds and before a documented
      // one. Others, such as two var lines, keep the distance they had in the source.
      int min = (prev != t || DocOf(d) != nullptr) ? 2 : 1;
      bool multi_line_func = false;
      if (t == Token::kFunc) {
        // A function over several lines starts a new section, so that the aligned bodies of
        // one-line functions before it are not affected.
        multi_line_func = lineFor(d->End()) > lineFor(d->Start());
      }
      linebreak(lineFor(d->Start()), min, kIgnore, multi_line_func);
    }
    decl(d);
  }
}

void Printer::decl(const Decl* d) {
  if (auto* g = As<GenDecl>(d)) {
    genDecl(g);
  } else if (auto* f = As<FuncDecl>(d)) {
    funcDecl(f);
  } else {
    text("BadDecl");
  }
}

// For a group of constants or variables: which specs keep an (empty)
// type column, so that the values of a run line up.
std::vector<bool> KeepTypeColumn(const std::vector<Spec*>& specs) {
  // A run is a stretch of specs with values, and it keeps the column if one of its specs has a
  // type. For "a = 1", "b int = 2" and "c", the third spec ends the run with keep true, so the
  // result is true, true, false. Without the empty column the value of "a" would land under the
  // type of "b".
  std::vector<bool> m(specs.size());
  auto populate = [&](size_t i, size_t j, bool keep) {
    if (keep) {
      for (; i < j; i++) m[i] = true;
    }
  };
  long i0 = -1;
  bool keep = false;
  for (size_t i = 0; i < specs.size(); i++) {
    auto* t = As<ValueSpec>(specs[i]);
    if (t == nullptr) continue;
    if (!t->Values.empty()) {
      if (i0 < 0) {
        i0 = static_cast<long>(i);
        keep = false;
      }
    } else if (i0 >= 0) {
      populate(static_cast<size_t>(i0), i, keep);
      i0 = -1;
    }
    if (t->Type != nullptr) keep = true;
  }
  if (i0 >= 0) populate(static_cast<size_t>(i0), specs.size(), keep);
  return m;
}

void Printer::genDecl(const GenDecl* d) {
  setPos(d->TokPos);
  tok(d->Tok);
  ws(kBlank);
  // Parentheses are printed if the source had them, and also for any number of specs other than
  // one, which could not be written without them.
  if (IsValid(d->Lparen) || d->Specs.size() != 1) {
    setPos(d->Lparen);
    tok(Token::kLparen);
    size_t n = d->Specs.size();
    if (n > 0) {
      ws(kIndent);
      ws(kFormfeed);
      int line = 0;
      if (n > 1 && (d->Tok == Token::kConst || d->Tok == Token::kVar)) {
        std::vector<bool> keep = KeepTypeColumn(d->Specs);
        for (size_t i = 0; i < n; i++) {
          const Spec* s = d->Specs[i];
          // If the last spec took several lines, the break starts a new section and its columns do
          // not carry over. recordLine comes after this test, since the test needs the line of the
          // previous spec.
          if (i > 0) linebreak(lineFor(s->Start()), 1, kIgnore, linesFrom(line) > 0);
          recordLine(&line);
          if (auto* v = As<ValueSpec>(s)) {
            valueSpec(v, keep[i]);
          } else {
            spec(s, n, false);
          }
        }
      } else {
        for (size_t i = 0; i < n; i++) {
          const Spec* s = d->Specs[i];
          if (i > 0) linebreak(lineFor(s->Start()), 1, kIgnore, linesFrom(line) > 0);
          recordLine(&line);
          spec(s, n, false);
        }
      }
      ws(kUnindent);
      ws(kFormfeed);
    }
    setPos(d->Rparen);
    tok(Token::kRparen);
  } else if (!d->Specs.empty()) {
    spec(d->Specs[0], 1, true);
  }
}

void Printer::spec(const Spec* s, size_t n, bool do_indent) {
  if (auto* is = As<ImportSpec>(s)) {
    if (is->Name != nullptr) {
      expr(is->Name);
      ws(kBlank);
    }
    expr(is->Path);
    setPos(is->EndPos);
  } else if (auto* vs = As<ValueSpec>(s)) {
    identList(vs->Names, do_indent);
    if (vs->Type != nullptr) {
      ws(kBlank);
      expr(vs->Type);
    }
    if (!vs->Values.empty()) {
      ws(kBlank);
      tok(Token::kAssign);
      ws(kBlank);
      exprList(kNoPos, vs->Values, 1, 0, kNoPos);
    }
  } else if (auto* ts = As<TypeSpec>(s)) {
    expr(ts->Name);
    if (ts->TypeParams != nullptr) parameters(ts->TypeParams, ParamMode::kTypeParam);
    // A single type has nothing to align with. In a group the column mark puts the types under
    // each other.
    ws(n == 1 ? kBlank : kVtab);
    if (IsValid(ts->Assign)) {
      tok(Token::kAssign);
      ws(kBlank);
    }
    expr(ts->Type);
  }
}

void Printer::valueSpec(const ValueSpec* s, bool keep_type) {
  identList(s->Names, false);
  // The cells between names and comment. Each cell that is used takes one off, and the rest are
  // written empty before a comment so that comments share a column: a name alone needs three
  // marks, one with type and value needs one.
  int extra_tabs = 3;
  if (s->Type != nullptr || keep_type) {
    ws(kVtab);
    extra_tabs--;
  }
  if (s->Type != nullptr) expr(s->Type);
  if (!s->Values.empty()) {
    ws(kVtab);
    tok(Token::kAssign);
    ws(kBlank);
    exprList(kNoPos, s->Values, 1, 0, kNoPos);
    extra_tabs--;
  }
  if (s->Comment != nullptr) {
    for (; extra_tabs > 0; extra_tabs--) ws(kVtab);
  }
}

void Printer::funcDecl(const FuncDecl* d) {
  setPos(d->Start());
  tok(Token::kFunc);
  ws(kBlank);
  // Read only after the keyword is out. The white space before it was pending until then, so an
  // earlier column could belong to the previous line.
  int start_col = out_pos_.column - static_cast<int>(std::string("func ").size());
  if (d->Recv != nullptr) {
    parameters(d->Recv, ParamMode::kFunc);
    ws(kBlank);
  }
  expr(d->Name);
  signature(d->Type);
  // The column mark before the body lets the braces of adjacent one-line functions line up. A
  // function literal passes a blank instead.
  funcBody(distanceFrom(d->Start(), start_col), kVtab, d->Body);
}

// ---------------------------------------------------------------------------
// Fields and parameters

int IdentListSize(const std::vector<Ident*>& list, int max_size) {
  int size = 0;
  for (size_t i = 0; i < list.size(); i++) {
    // Two for the comma and blank between names. The loop stops at max_size, so a large result is
    // a lower bound and not the full width.
    if (i > 0) size += 2;
    size += static_cast<int>(list[i]->Name.size());
    if (size >= max_size) break;
  }
  return size;
}

bool Printer::isOneLineFieldList(const std::vector<Field*>& list) {
  if (list.size() != 1) return false;
  const Field* f = list[0];
  if (f->Tag != nullptr || f->Comment != nullptr) return false;
  constexpr int kMaxSize = 30;
  int names = IdentListSize(f->Names, kMaxSize);
  // Whatever their length, names count as 1, the blank before the type. A type of 29 bytes
  // therefore fits with names, and one of 30 only without.
  if (names > 0) names = 1;
  int type = nodeSize(f->Type, kMaxSize);
  return names + type <= kMaxSize;
}

void Printer::fieldList(const FieldList* fields, bool is_struct, bool incomplete) {
  Pos lbrace = fields->Opening;
  const auto& list = fields->List;
  Pos rbrace = fields->Closing;
  // A comment inside the braces needs lines of its own, so it rules out the one-line forms. The
  // one-line forms also need both braces on one line in the source.
  bool has_comments = incomplete || commentBefore(posFor(rbrace));
  bool one_line = IsValid(lbrace) && IsValid(rbrace) && lineFor(lbrace) == lineFor(rbrace);
  if (!has_comments && one_line) {
    if (list.empty()) {
      setPos(lbrace);
      tok(Token::kLbrace);
      setPos(rbrace);
      tok(Token::kRbrace);
      return;
    }
    if (isOneLineFieldList(list)) {
      setPos(lbrace);
      tok(Token::kLbrace);
      ws(kBlank);
      const Field* f = list[0];
      if (is_struct) {
        for (size_t i = 0; i < f->Names.size(); i++) {
          if (i > 0) {
            tok(Token::kComma);
            ws(kBlank);
          }
          expr(f->Names[i]);
        }
        if (!f->Names.empty()) ws(kBlank);
        expr(f->Type);
      } else if (!f->Names.empty()) {
        expr(f->Names[0]);
        // A method is printed without the func keyword, so the signature is called directly. This
        // relies on a named interface entry having a function type.
        signature(As<FuncType>(f->Type));
      } else {
        expr(f->Type);
      }
      ws(kBlank);
      setPos(rbrace);
      tok(Token::kRbrace);
      return;
    }
  }
  ws(kBlank);
  setPos(lbrace);
  tok(Token::kLbrace);
  ws(kIndent);
  if (has_comments || !list.empty()) ws(kFormfeed);
  if (is_struct) {
    // A lone field has no neighbours to align with, so blanks replace the column marks.
    char sep = list.size() == 1 ? kBlank : kVtab;
    int line = 0;
    for (size_t i = 0; i < list.size(); i++) {
      const Field* f = list[i];
      if (i > 0) linebreak(lineFor(f->Start()), 1, kIgnore, linesFrom(line) > 0);
      // The empty cells that bring a comment into the common column: one when the tag is missing,
      // two for an embedded field, which has no name cell either, and none after a tag.
      int extra_tabs = 0;
      recordLine(&line);
      if (!f->Names.empty()) {
        identList(f->Names, false);
        ws(sep);
        expr(f->Type);
        extra_tabs = 1;
      } else {
        expr(f->Type);
        extra_tabs = 2;
      }
      if (f->Tag != nullptr) {
        if (!f->Names.empty() && sep == kVtab) ws(sep);
        ws(sep);
        expr(f->Tag);
        extra_tabs = 0;
      }
      if (f->Comment != nullptr) {
        for (; extra_tabs > 0; extra_tabs--) ws(sep);
      }
    }
  } else {
    int line = 0;
    for (size_t i = 0; i < list.size(); i++) {
      const Field* f = list[i];
      if (i > 0) linebreak(lineFor(f->Start()), 1, kIgnore, linesFrom(line) > 0);
      recordLine(&line);
      if (!f->Names.empty()) {
        expr(f->Names[0]);
        signature(As<FuncType>(f->Type));
      } else {
        expr(f->Type);
      }
    }
  }
  ws(kUnindent);
  ws(kFormfeed);
  setPos(rbrace);
  tok(Token::kRbrace);
}

void Printer::signature(const FuncType* sig) {
  if (sig->TypeParams != nullptr) parameters(sig->TypeParams, ParamMode::kFuncTypeParam);
  if (sig->Params != nullptr) {
    parameters(sig->Params, ParamMode::kFunc);
  } else {
    tok(Token::kLparen);
    tok(Token::kRparen);
  }
  const FieldList* res = sig->Results;
  int n = res != nullptr ? res->NumFields() : 0;
  if (n > 0) {
    ws(kBlank);
    // A single unnamed result goes without parentheses, even if the source had them. Named or
    // multiple results need them.
    if (n == 1 && res->List[0]->Names.empty()) {
      expr(StripParensAlways(res->List[0]->Type));
      return;
    }
    parameters(res, ParamMode::kFunc);
  }
}

// Whether "name x" could be read as one expression, "name*x".
bool CombinesWithName(const Expr* x) {
  if (auto* s = As<StarExpr>(x)) return !IsTypeElem(s->X);
  if (auto* b = As<BinaryExpr>(x)) return CombinesWithName(b->X) && !IsTypeElem(b->Y);
  return false;
}

void Printer::parameters(const FieldList* fields, ParamMode mode) {
  Token open = mode == ParamMode::kFunc ? Token::kLparen : Token::kLbrack;
  Token close = mode == ParamMode::kFunc ? Token::kRparen : Token::kRbrack;
  setPos(fields->Opening);
  tok(open);
  if (!fields->List.empty()) {
    int prev_line = lineFor(fields->Opening);
    // Serves as a flag as well. The first break queues the indent and sets w to kIgnore; later
    // breaks then add no further level, and the end of the list undoes the one that was opened.
    char w = kIndent;
    for (size_t i = 0; i < fields->List.size(); i++) {
      const Field* par = fields->List[i];
      int beg = lineFor(par->Start());
      int end = lineFor(par->Type->End());
      bool needs_linebreak = 0 < prev_line && prev_line < beg;
      if (i > 0) {
        // Moves to the parameter only if it stays on the line. With a break coming, pos_ has to
        // remain at the end of the last one, or linebreak would measure a distance of 0.
        if (!needs_linebreak) setPos(par->Start());
        tok(Token::kComma);
      }
      if (needs_linebreak && linebreak(beg, 0, w, true) > 0) {
        w = kIgnore;
      } else if (i > 0) {
        ws(kBlank);
      }
      if (!par->Names.empty()) {
        identList(par->Names, w == kIndent);
        ws(kBlank);
      }
      expr(StripParensAlways(par->Type));
      prev_line = end;
    }
    int closing = lineFor(fields->Closing);
    if (0 < prev_line && prev_line < closing) {
      // With the closing bracket on a later line the comma is required, as Go would otherwise
      // insert a semicolon after the last parameter.
      tok(Token::kComma);
      linebreak(closing, 0, kIgnore, true);
    } else if (mode == ParamMode::kTypeParam && fields->NumFields() == 1 &&
               CombinesWithName(StripParensAlways(fields->List[0]->Type))) {
      // "type T[P *C]" would read as an array type: keep it a parameter list.
      tok(Token::kComma);
    }
    if (w == kIgnore) ws(kUnindent);
  }
  setPos(fields->Closing);
  tok(close);
}

void Printer::identList(const std::vector<Ident*>& list, bool indent) {
  // Copied because a vector of Ident pointers does not convert to one of Expr pointers. Without
  // positions for the ends, exprList still follows the line breaks between the names.
  std::vector<Expr*> xs(list.begin(), list.end());
  exprList(kNoPos, xs, 1, indent ? 0u : static_cast<unsigned>(kNoIndent), kNoPos);
}

// ---------------------------------------------------------------------------
// Expressions

void Printer::exprList(Pos prev0, const std::vector<Expr*>& list, int depth, unsigned mode,
                       Pos next0) {
  if (list.empty()) return;
  SrcPos prev = posFor(prev0);
  SrcPos next = posFor(next0);
  int line = lineFor(list[0]->Start());
  int end_line = lineFor(list.back()->End());
  // The whole list and the token before it share a source line, so it stays on one line without
  // any measuring.
  if (prev.valid() && prev.line == line && line == end_line) {
    for (size_t i = 0; i < list.size(); i++) {
      if (i > 0) {
        setPos(list[i]->Start());
        tok(Token::kComma);
        ws(kBlank);
      }
      expr0(list[i], depth);
    }
    return;
  }
  char w = (mode & kNoIndent) == 0 ? static_cast<char>(kIndent) : static_cast<char>(kIgnore);
  long prev_break = -1;
  // A break before the first element opens the indentation; setting w to kIgnore records that it
  // is open and has to be closed at the end.
  if (prev.valid() && prev.line < line && linebreak(line, 0, w, true) > 0) {
    w = kIgnore;
    prev_break = 0;
  }
  int size = 0;
  double lnsum = 0;
  int count = 0;
  int prev_line = prev.line;
  for (size_t i = 0; i < list.size(); i++) {
    const Expr* x = list[i];
    line = lineFor(x->Start());
    bool use_ff = true;
    int prev_size = size;
    constexpr int kLineMax = 1000000;
    size = nodeSize(x, kLineMax);
    auto* pair = As<KeyValueExpr>(x);
    if (size <= kLineMax && prev.valid() && next.valid()) {
      // For a pair only the key is measured, because the keys set the width of the column before
      // the values. A size of 0 means "not known" and leaves the pair out of the statistics.
      if (pair != nullptr) size = nodeSize(pair->Key, kLineMax);
    } else {
      size = 0;
    }
    if (prev_size > 0 && size > 0) {
      constexpr int kSmallSize = 40;
      // Small neighbours are aligned whatever their ratio, since the gaps stay short. Otherwise an
      // element is compared with the geometric mean of its section: after two keys of size 10, a
      // key of 60 has ratio 6, above 2.5, and starts a new section so that it does not push all
      // values far right.
      if (count == 0 || (prev_size <= kSmallSize && size <= kSmallSize)) {
        use_ff = false;
      } else {
        constexpr double kRatio = 2.5;
        double geomean = std::exp(lnsum / count);
        double ratio = size / geomean;
        use_ff = kRatio * ratio <= 1 || kRatio <= ratio;
      }
    }
    bool needs_linebreak = 0 < prev_line && prev_line < line;
    if (i > 0) {
      if (!needs_linebreak) setPos(x->Start());
      tok(Token::kComma);
      bool needs_blank = true;
      if (needs_linebreak) {
        // The second condition holds if the line before held more than one element, as such lines
        // do not form clean columns. With one element per line prev_break is i - 1 and the
        // condition is false; with elements 0 and 1 on a line and 2 on the next, 0 + 1 < 2 breaks
        // the section.
        int nbreaks = linebreak(line, 0, w, use_ff || prev_break + 1 < static_cast<long>(i));
        if (nbreaks > 0) {
          w = kIgnore;
          prev_break = static_cast<long>(i);
          needs_blank = false;
        }
        // After a new section or a blank line the sizes before it no longer influence the columns,
        // so the mean starts over.
        if (nbreaks > 1) {
          lnsum = 0;
          count = 0;
        }
      }
      if (needs_blank) ws(kBlank);
    }
    // Pairs that start a line put their values in a column of their own. A pair further along the
    // line is printed with a plain blank by expr1.
    if (list.size() > 1 && pair != nullptr && size > 0 && needs_linebreak) {
      expr(pair->Key);
      setPos(pair->Colon);
      tok(Token::kColon);
      ws(kVtab);
      expr(pair->Value);
    } else {
      expr0(x, depth);
    }
    if (size > 0) {
      lnsum += std::log(static_cast<double>(size));
      count++;
    }
    prev_line = lineFor(x->End());
  }
  // The closing bracket stands on a later line, so the last element needs a comma, or the break
  // would become a semicolon. The unindent is queued before the break so that the bracket lands at
  // the outer level.
  if ((mode & kCommaTerm) != 0 && next.valid() && pos_.line < next.line) {
    tok(Token::kComma);
    if (w == kIgnore && (mode & kNoIndent) == 0) ws(kUnindent);
    ws(kFormfeed);
    return;
  }
  // Under kNoIndent w is kIgnore from the start although nothing was indented here, so the mode
  // has to be tested too.
  if (w == kIgnore && (mode & kNoIndent) == 0) ws(kUnindent);
}

BinaryShape Printer::walkBinary(const BinaryExpr* e) {
  auto it = shared_->shapes.find(e);
  if (it != shared_->shapes.end()) return it->second;
  BinaryShape r;
  int prec = Precedence(e->Op);
  if (prec == 4) r.has4 = true;
  if (prec == 5) r.has5 = true;
  auto merge = [&](const BinaryShape& sub) {
    r.has4 = r.has4 || sub.has4;
    r.has5 = r.has5 || sub.has5;
    r.max_problem = std::max(r.max_problem, sub.max_problem);
  };
  // Operands that print in parentheses do not count.
  if (auto* l = As<BinaryExpr>(e->X)) {
    if (Precedence(l->Op) >= prec) merge(walkBinary(l));
  }
  if (auto* y = As<BinaryExpr>(e->Y)) {
    if (Precedence(y->Op) > prec) merge(walkBinary(y));
  } else if (As<StarExpr>(e->Y) != nullptr) {
    // "x / *p" without blanks would open a comment. A problem of 5 raises the cutoff to 6, which
    // keeps blanks around binary operators of each precedence.
    if (e->Op == Token::kQuo) r.max_problem = 5;  // "/*"
  } else if (auto* u = As<UnaryExpr>(e->Y)) {
    std::string pair = std::string(TokenString(e->Op)) + TokenString(u->Op);
    if (pair == "/*" || pair == "&&" || pair == "&^") {
      r.max_problem = 5;
    } else if (pair == "++" || pair == "--") {
      // For "a + +b" and "a - -b" level 4 is enough: the cutoff of 5 keeps blanks around the sum
      // and still allows "a*b + +c".
      r.max_problem = std::max(r.max_problem, 4);
    }
  }
  shared_->shapes[e] = r;
  return r;
}

// The precedence from which operators print without blanks around them.
int Printer::cutoff(const BinaryExpr* e, int depth) {
  BinaryShape s = walkBinary(e);
  if (s.max_problem > 0) return s.max_problem + 1;
  // Operators below the result get blanks. At depth 1 a mixed expression prints as "a*b + c" and
  // an unmixed one as "a * b"; deeper, the result 4 gives "a+b" and leaves blanks around
  // comparisons and logical operators.
  if (s.has4 && s.has5) return depth == 1 ? 5 : 4;
  return depth == 1 ? 6 : 4;
}

int DiffPrec(const Expr* x, int prec) {
  auto* b = As<BinaryExpr>(x);
  // An operand of the same precedence continues the chain and keeps its depth, so "a + b + c" is
  // spaced evenly. Anything else lies one level deeper.
  if (b == nullptr || prec != Precedence(b->Op)) return 1;
  return 0;
}

// Parentheses show the grouping already, so what they hold may be spaced one level looser, but not
// below depth 1.
int ReduceDepth(int depth) { return std::max(1, depth - 1); }

void Printer::binaryExpr(const BinaryExpr* x, int prec1, int cut, int depth) {
  int prec = Precedence(x->Op);
  if (prec < prec1) {
    tok(Token::kLparen);
    // expr0 starts again from the lowest precedence, so the same node takes the other path inside
    // the parentheses and the recursion ends.
    expr0(x, ReduceDepth(depth));
    tok(Token::kRparen);
    return;
  }
  bool print_blank = prec < cut;
  char w = kIndent;
  // The left side may have the same precedence, the right side must bind tighter. This follows
  // Go's left-to-right grouping: a right operand of equal precedence gets parentheses.
  expr1(x->X, prec, depth + DiffPrec(x->X, prec));
  if (print_blank) ws(kBlank);
  int xline = pos_.line;
  int yline = lineFor(x->Y->Start());
  setPos(x->OpPos);
  tok(x->Op);
  if (xline != yline && xline > 0 && yline > 0) {
    // The break comes after the operator, since one before it would end the statement. It takes
    // the place of the blank, and the indentation lasts until the right side is done.
    if (linebreak(yline, 1, w, true) > 0) {
      w = kIgnore;
      print_blank = false;
    }
  }
  if (print_blank) ws(kBlank);
  expr1(x->Y, prec + 1, depth + 1);
  if (w == kIgnore) ws(kUnindent);
}

// Returns true if the selector went to a new line. With is_method set the indentation is then left
// open, so that the call's arguments are indented too, and the caller has to queue the unindent.
bool Printer::selectorExpr(const SelectorExpr* x, int depth, bool is_method) {
  expr1(x->X, kHighestPrec, depth);
  tok(Token::kPeriod);
  int line = lineFor(x->Sel->Start());
  // The break follows the period, as a break before it would bring in a semicolon.
  if (pos_.valid() && pos_.line < line) {
    ws(kIndent);
    ws(kNewline);
    setPos(x->Sel->Start());
    ident(x->Sel);
    if (!is_method) ws(kUnindent);
    return true;
  }
  setPos(x->Sel->Start());
  ident(x->Sel);
  return false;
}

bool Printer::possibleSelectorExpr(const Expr* x, int prec1, int depth) {
  if (auto* s = As<SelectorExpr>(x)) return selectorExpr(s, depth, true);
  expr1(x, prec1, depth);
  return false;
}

void Printer::expr1(const Expr* e, int prec1, int depth) {
  // Done for each node before its first token, so comments in front of the expression are placed
  // by its own position.
  setPos(e->Start());
  switch (e->Which()) {
    case NodeKind::kBadExpr:
      text("BadExpr");
      break;
    case NodeKind::kIdent:
      ident(static_cast<const Ident*>(e));
      break;
    case NodeKind::kBinaryExpr: {
      auto* x = static_cast<const BinaryExpr*>(e);
      depth = std::max(depth, 1);
      binaryExpr(x, prec1, cutoff(x, depth), depth);
      break;
    }
    case NodeKind::kKeyValueExpr: {
      auto* x = static_cast<const KeyValueExpr*>(e);
      expr(x->Key);
      setPos(x->Colon);
      tok(Token::kColon);
      ws(kBlank);
      expr(x->Value);
      break;
    }
    case NodeKind::kStarExpr: {
      auto* x = static_cast<const StarExpr*>(e);
      // Under a selector, index or call the star needs parentheses: "(*p).x" is not "*p.x".
      if (kUnaryPrec < prec1) {
        tok(Token::kLparen);
        tok(Token::kMul);
        expr(x->X);
        tok(Token::kRparen);
      } else {
        tok(Token::kMul);
        expr(x->X);
      }
      break;
    }
    case NodeKind::kUnaryExpr: {
      auto* x = static_cast<const UnaryExpr*>(e);
      if (kUnaryPrec < prec1) {
        tok(Token::kLparen);
        expr(x);
        tok(Token::kRparen);
      } else {
        tok(x->Op);
        if (x->Op == Token::kRange) ws(kBlank);
        expr1(x->X, kUnaryPrec, depth);
      }
      break;
    }
    case NodeKind::kBasicLit:
      lit(static_cast<const BasicLit*>(e));
      break;
    case NodeKind::kFuncLit: {
      auto* x = static_cast<const FuncLit*>(e);
      setPos(x->Type->Start());
      tok(Token::kFunc);
      int start_col = out_pos_.column - 4;
      signature(x->Type);
      funcBody(distanceFrom(x->Type->Start(), start_col), kBlank, x->Body);
      break;
    }
    case NodeKind::kParenExpr: {
      auto* x = static_cast<const ParenExpr*>(e);
      // Doubled parentheses collapse from the outside until one pair is left: "((x))" prints as
      // "(x)".
      if (As<ParenExpr>(x->X) != nullptr) {
        expr0(x->X, depth);
      } else {
        tok(Token::kLparen);
        expr0(x->X, ReduceDepth(depth));
        setPos(x->Rparen);
        tok(Token::kRparen);
      }
      break;
    }
    case NodeKind::kSelectorExpr:
      selectorExpr(static_cast<const SelectorExpr*>(e), depth, false);
      break;
    case NodeKind::kTypeAssertExpr: {
      auto* x = static_cast<const TypeAssertExpr*>(e);
      expr1(x->X, kHighestPrec, depth);
      tok(Token::kPeriod);
      setPos(x->Lparen);
      tok(Token::kLparen);
      if (x->Type != nullptr) {
        expr(x->Type);
      } else {
        tok(Token::kType);
      }
      setPos(x->Rparen);
      tok(Token::kRparen);
      break;
    }
    case NodeKind::kIndexExpr: {
      auto* x = static_cast<const IndexExpr*>(e);
      expr1(x->X, kHighestPrec, 1);
      setPos(x->Lbrack);
      tok(Token::kLbrack);
      // One level deeper, so operators in an index print tight, as in "a[i+1]".
      expr0(x->Index, depth + 1);
      setPos(x->Rbrack);
      tok(Token::kRbrack);
      break;
    }
    case NodeKind::kIndexListExpr: {
      auto* x = static_cast<const IndexListExpr*>(e);
      expr1(x->X, kHighestPrec, 1);
      setPos(x->Lbrack);
      tok(Token::kLbrack);
      exprList(x->Lbrack, x->Indices, depth + 1, kCommaTerm, x->Rbrack);
      setPos(x->Rbrack);
      tok(Token::kRbrack);
      break;
    }
    case NodeKind::kSliceExpr: {
      auto* x = static_cast<const SliceExpr*>(e);
      expr1(x->X, kHighestPrec, 1);
      setPos(x->Lbrack);
      tok(Token::kLbrack);
      std::vector<const Expr*> idx = {x->Low, x->High};
      if (x->Max != nullptr) idx.push_back(x->Max);
      bool needs_blanks = false;
      if (depth <= 1) {
        int n = 0;
        bool binaries = false;
        for (const Expr* i : idx) {
          if (i != nullptr) {
            n++;
            if (IsBinary(i)) binaries = true;
          }
        }
        // With two or more bounds and an operator in one of them, blanks around the colon show
        // where a bound ends: "s[a+1 : b]", but "s[a+1:]" and "s[a:b]".
        needs_blanks = n > 1 && binaries;
      }
      for (size_t i = 0; i < idx.size(); i++) {
        if (i > 0) {
          if (idx[i - 1] != nullptr && needs_blanks) ws(kBlank);
          tok(Token::kColon);
          if (idx[i] != nullptr && needs_blanks) ws(kBlank);
        }
        if (idx[i] != nullptr) expr0(idx[i], depth + 1);
      }
      setPos(x->Rbrack);
      tok(Token::kRbrack);
      break;
    }
    case NodeKind::kCallExpr: {
      auto* x = static_cast<const CallExpr*>(e);
      // With several arguments operators print tight, so the commas stand out: "f(a + b)", but
      // "f(a+b, c)".
      if (x->Args.size() > 1) depth++;
      // A conversion to a function type or to a receive-only channel needs parentheses. Without
      // them "<-chan int(c)" would attach the argument to the element type.
      bool paren = As<FuncType>(x->Fun) != nullptr;
      if (auto* ch = As<ChanType>(x->Fun)) paren = ch->Dir == kRecv;
      if (paren) tok(Token::kLparen);
      bool indented = possibleSelectorExpr(x->Fun, kHighestPrec, depth);
      if (paren) tok(Token::kRparen);
      setPos(x->Lparen);
      tok(Token::kLparen);
      if (IsValid(x->Ellipsis)) {
        exprList(x->Lparen, x->Args, depth, 0, x->Ellipsis);
        setPos(x->Ellipsis);
        tok(Token::kEllipsis);
        if (IsValid(x->Rparen) && lineFor(x->Ellipsis) < lineFor(x->Rparen)) {
          tok(Token::kComma);
          ws(kFormfeed);
        }
      } else {
        exprList(x->Lparen, x->Args, depth, kCommaTerm, x->Rparen);
      }
      setPos(x->Rparen);
      tok(Token::kRparen);
      // Closes the level that selectorExpr left open, only after the arguments, so that these are
      // indented along with the method name.
      if (indented) ws(kUnindent);
      break;
    }
    case NodeKind::kCompositeLit: {
      auto* x = static_cast<const CompositeLit*>(e);
      if (x->Type != nullptr) expr1(x->Type, kHighestPrec, depth);
      level_++;
      setPos(x->Lbrace);
      tok(Token::kLbrace);
      exprList(x->Lbrace, x->Elts, 1, kCommaTerm, x->Rbrace);
      // A line break put in after a comment before the brace could follow an element that has no
      // comma, which would not parse.
      unsigned m = kNoExtraLinebreak;
      if (!x->Elts.empty()) m |= kNoExtraBlank;
      // The pair cancels out, but a comment alone between the braces is written after the indent
      // and before the unindent, and so gets the inner level.
      ws(kIndent);
      ws(kUnindent);
      mode(m);
      setPos(x->Rbrace);
      tok(Token::kRbrace);
      mode(m);
      level_--;
      break;
    }
    case NodeKind::kEllipsis: {
      auto* x = static_cast<const Ellipsis*>(e);
      tok(Token::kEllipsis);
      if (x->Elt != nullptr) expr(x->Elt);
      break;
    }
    case NodeKind::kArrayType: {
      auto* x = static_cast<const ArrayType*>(e);
      tok(Token::kLbrack);
      if (x->Len != nullptr) expr(x->Len);
      tok(Token::kRbrack);
      expr(x->Elt);
      break;
    }
    case NodeKind::kStructType: {
      auto* x = static_cast<const StructType*>(e);
      tok(Token::kStruct);
      fieldList(x->Fields, true, x->Incomplete);
      break;
    }
    case NodeKind::kFuncType:
      tok(Token::kFunc);
      signature(static_cast<const FuncType*>(e));
      break;
    case NodeKind::kInterfaceType: {
      auto* x = static_cast<const InterfaceType*>(e);
      tok(Token::kInterface);
      fieldList(x->Methods, false, x->Incomplete);
      break;
    }
    case NodeKind::kMapType: {
      auto* x = static_cast<const MapType*>(e);
      tok(Token::kMap);
      tok(Token::kLbrack);
      expr(x->Key);
      tok(Token::kRbrack);
      expr(x->Value);
      break;
    }
    case NodeKind::kChanType: {
      auto* x = static_cast<const ChanType*>(e);
      if (x->Dir == (kSend | kRecv)) {
        tok(Token::kChan);
      } else if (x->Dir == kRecv) {
        tok(Token::kArrow);
        tok(Token::kChan);
      } else {
        tok(Token::kChan);
        setPos(x->Arrow);
        tok(Token::kArrow);
      }
      ws(kBlank);
      expr(x->Value);
      break;
    }
    default:
      text("BadExpr");
  }
}

// ---------------------------------------------------------------------------
// Statements

void Printer::funcBody(int header_size, char sep, const BlockStmt* b) {
  if (b == nullptr) return;
  int saved_level = level_;
  // A function inside a composite literal has an ordinary body, so the comment rules for literals
  // are switched off for it and restored on both ways out.
  level_ = 0;
  constexpr int kMaxSize = 100;
  // Header and body together have to fit in 100 bytes. A header over several lines arrives as
  // kInfinity and a body that cannot be on one line as 101, so either of them rules the short form
  // out.
  if (header_size + bodySize(b, kMaxSize) <= kMaxSize) {
    ws(sep);
    setPos(b->Lbrace);
    tok(Token::kLbrace);
    if (!b->List.empty()) {
      ws(kBlank);
      for (size_t i = 0; i < b->List.size(); i++) {
        if (i > 0) {
          tok(Token::kSemicolon);
          ws(kBlank);
        }
        stmt(b->List[i], i == b->List.size() - 1);
      }
      ws(kBlank);
    }
    mode(kNoExtraLinebreak);
    setPos(b->Rbrace);
    tok(Token::kRbrace);
    mode(kNoExtraLinebreak);
    level_ = saved_level;
    return;
  }
  if (sep != kIgnore) ws(kBlank);
  block(b, 1);
  level_ = saved_level;
}

int Printer::bodySize(const BlockStmt* b, int max_size) {
  Pos p1 = b->Start();
  Pos p2 = b->Rbrace;
  // A body that was spread over lines in the source stays that way, even if it would fit.
  if (IsValid(p1) && IsValid(p2) && lineFor(p1) != lineFor(p2)) return max_size + 1;
  if (b->List.size() > 5) return max_size + 1;
  // Comments inside the braces count too.
  int size = 0;
  {
    // Walks ahead through the comments of the body to add up their lengths, then puts the four
    // cursor fields back. Without that the comments would be skipped when the body is printed.
    size_t cindex = cindex_;
    const CommentGroup* comment = comment_;
    int offset = comment_offset_;
    bool newline = comment_newline_;
    SrcPos end = posFor(p2);
    while (commentBefore(end)) {
      for (const Comment* c : comment_->List) size += static_cast<int>(c->Text.size());
      nextComment();
    }
    cindex_ = cindex;
    comment_ = comment;
    comment_offset_ = offset;
    comment_newline_ = newline;
  }
  for (size_t i = 0; i < b->List.size(); i++) {
    if (size > max_size) break;
    if (i > 0) size += 2;
    // A statement that does not fit counts as max_size + 1, which ends the loop at its next check
    // and fails the caller's test.
    size += nodeSize(b->List[i], max_size);
  }
  return size;
}

void Printer::block(const BlockStmt* b, int nindent) {
  setPos(b->Lbrace);
  tok(Token::kLbrace);
  // The case and select clauses are passed with nindent 0, so they stand at the level of their
  // switch; other blocks pass 1.
  stmtList(b->List, nindent, true);
  linebreak(lineFor(b->Rbrace), 1, kIgnore, true);
  setPos(b->Rbrace);
  tok(Token::kRbrace);
}

void Printer::stmtList(const std::vector<Stmt*>& list, int nindent, bool next_is_rbrace) {
  if (nindent > 0) ws(kIndent);
  int line = 0;
  size_t i = 0;
  // Counted against the whole list, empty statements included, as the
  // canonical layout has always done.
  size_t n = list.size();
  for (const Stmt* s : list) {
    if (As<EmptyStmt>(s) != nullptr) continue;
    if (!out_.empty()) {
      // A new section starts with the first statement, between clauses, and after a statement over
      // several lines. Other neighbours share columns, so their trailing comments can align.
      linebreak(lineFor(s->Start()), 1, kIgnore, i == 0 || nindent == 0 || linesFrom(line) > 0);
    }
    recordLine(&line);
    stmt(s, next_is_rbrace && i == n - 1);
    for (const Stmt* t = s;;) {
      auto* lt = As<LabeledStmt>(t);
      if (lt == nullptr) break;
      // Each label is on a line of its own before its statement. Moving the start down by one per
      // label keeps a labelled one-line statement from counting as several lines.
      line++;
      t = lt->Stmt;
    }
    i++;
  }
  if (nindent > 0) ws(kUnindent);
}

bool Printer::indentList(const std::vector<Expr*>& list) const {
  if (list.size() < 2) return false;
  int b = lineFor(list[0]->Start());
  int e = lineFor(list.back()->End());
  if (!(0 < b && b < e)) return false;
  int n = 0;
  int line = b;
  for (const Expr* x : list) {
    int xb = lineFor(x->Start());
    int xe = lineFor(x->End());
    if (line < xb) return true;
    if (xb < xe) n++;
    line = xe;
  }
  // Decides whether the results of a return are indented as a whole. An element that starts on a
  // new line is enough; otherwise two or more must span lines. One call with arguments over
  // several lines, followed by a short result, gives false.
  return n > 1;
}

bool IsTypeName(const Expr* x) {
  if (As<Ident>(x) != nullptr) return true;
  if (auto* s = As<SelectorExpr>(x)) return IsTypeName(s->X);
  return false;
}

// A composite literal whose type is a name needs its parentheses in a
// control clause, where its brace would open the block. Parentheses
// further in protect what they enclose.
bool NeedsParens(const Expr* x) {
  if (x == nullptr) return false;
  switch (x->Which()) {
    case NodeKind::kParenExpr:
      return false;
    case NodeKind::kCompositeLit:
      return IsTypeName(static_cast<const CompositeLit*>(x)->Type);
    case NodeKind::kBinaryExpr: {
      auto* b = static_cast<const BinaryExpr*>(x);
      return NeedsParens(b->X) || NeedsParens(b->Y);
    }
    case NodeKind::kUnaryExpr:
      return NeedsParens(static_cast<const UnaryExpr*>(x)->X);
    case NodeKind::kStarExpr:
      return NeedsParens(static_cast<const StarExpr*>(x)->X);
    case NodeKind::kSelectorExpr:
      return NeedsParens(static_cast<const SelectorExpr*>(x)->X);
    case NodeKind::kIndexExpr: {
      auto* i = static_cast<const IndexExpr*>(x);
      return NeedsParens(i->X) || NeedsParens(i->Index);
    }
    case NodeKind::kIndexListExpr: {
      auto* i = static_cast<const IndexListExpr*>(x);
      if (NeedsParens(i->X)) return true;
      for (const Expr* e : i->Indices) {
        if (NeedsParens(e)) return true;
      }
      return false;
    }
    case NodeKind::kSliceExpr: {
      auto* s = static_cast<const SliceExpr*>(x);
      return NeedsParens(s->X) || NeedsParens(s->Low) || NeedsParens(s->High) ||
             NeedsParens(s->Max);
    }
    case NodeKind::kTypeAssertExpr: {
      auto* t = static_cast<const TypeAssertExpr*>(x);
      return NeedsParens(t->X) || NeedsParens(t->Type);
    }
    case NodeKind::kCallExpr: {
      // Arguments are searched as well, although they are in parentheses of their own, so
      // "(f(T{}))" keeps its outer pair.
      auto* c = static_cast<const CallExpr*>(x);
      if (NeedsParens(c->Fun)) return true;
      for (const Expr* e : c->Args) {
        if (NeedsParens(e)) return true;
      }
      return false;
    }
    case NodeKind::kKeyValueExpr: {
      auto* kv = static_cast<const KeyValueExpr*>(x);
      return NeedsParens(kv->Key) || NeedsParens(kv->Value);
    }
    default:
      return false;
  }
}

const Expr* Printer::stripParens(const Expr* x) const {
  if (auto* p = As<ParenExpr>(x)) {
    // Takes the layers off one at a time and stops at the first that is needed: "if ((x))" becomes
    // "if x", while parentheses around "T{} == y" stay.
    if (!NeedsParens(p->X)) return stripParens(p->X);
  }
  return x;
}

void Printer::controlClause(bool is_for, const Stmt* init, const Expr* cond, const Stmt* post) {
  ws(kBlank);
  bool needs_blank = false;
  // A for with a condition alone is printed without semicolons. With an init or post statement, a
  // for gets both semicolons even if parts are empty, and the other statements get one.
  if (init == nullptr && post == nullptr) {
    if (cond != nullptr) {
      expr(stripParens(cond));
      needs_blank = true;
    }
  } else {
    if (init != nullptr) stmt(init, false);
    tok(Token::kSemicolon);
    ws(kBlank);
    if (cond != nullptr) {
      expr(stripParens(cond));
      needs_blank = true;
    }
    if (is_for) {
      tok(Token::kSemicolon);
      ws(kBlank);
      // The blank after the second semicolon is still queued. If there is no post statement, it
      // already separates the brace, and another would double it.
      needs_blank = false;
      if (post != nullptr) {
        stmt(post, false);
        needs_blank = true;
      }
    }
  }
  if (needs_blank) ws(kBlank);
}

void Printer::stmt(const Stmt* st, bool next_is_rbrace) {
  setPos(st->Start());
  switch (st->Which()) {
    case NodeKind::kBadStmt:
      text("BadStmt");
      break;
    case NodeKind::kDeclStmt:
      decl(static_cast<const DeclStmt*>(st)->Decl);
      break;
    case NodeKind::kEmptyStmt:
      break;
    case NodeKind::kLabeledStmt: {
      auto* s = static_cast<const LabeledStmt*>(st);
      // The label stands one level out from its block. The break before it is already queued, and
      // writeWhitespace moves it behind this unindent.
      ws(kUnindent);
      expr(s->Label);
      setPos(s->Colon);
      tok(Token::kColon);
      ws(kIndent);
      if (auto* e = As<EmptyStmt>(s->Stmt)) {
        // A label with nothing after it is valid right before a closing brace. Elsewhere the empty
        // statement is written as a semicolon on its own line, so that the label does not attach
        // to the next statement.
        if (!next_is_rbrace) {
          ws(kNewline);
          setPos(e->Start());
          tok(Token::kSemicolon);
          break;
        }
      } else {
        linebreak(lineFor(s->Stmt->Start()), 1, kIgnore, true);
      }
      stmt(s->Stmt, next_is_rbrace);
      break;
    }
    case NodeKind::kExprStmt:
      expr0(static_cast<const ExprStmt*>(st)->X, 1);
      break;
    case NodeKind::kSendStmt: {
      auto* s = static_cast<const SendStmt*>(st);
      expr0(s->Chan, 1);
      ws(kBlank);
      setPos(s->Arrow);
      tok(Token::kArrow);
      ws(kBlank);
      expr0(s->Value, 1);
      break;
    }
    case NodeKind::kIncDecStmt: {
      auto* s = static_cast<const IncDecStmt*>(st);
      expr0(s->X, 2);
      setPos(s->TokPos);
      tok(s->Tok);
      break;
    }
    case NodeKind::kAssignStmt: {
      auto* s = static_cast<const AssignStmt*>(st);
      int depth = 1;
      // With several values on both sides operators print tight: "a, b = x+1, y", but "a = x + 1".
      if (s->Lhs.size() > 1 && s->Rhs.size() > 1) depth++;
      exprList(s->Start(), s->Lhs, depth, 0, s->TokPos);
      ws(kBlank);
      setPos(s->TokPos);
      tok(s->Tok);
      ws(kBlank);
      exprList(s->TokPos, s->Rhs, depth, 0, kNoPos);
      break;
    }
    case NodeKind::kGoStmt:
      tok(Token::kGo);
      ws(kBlank);
      expr(static_cast<const GoStmt*>(st)->Call);
      break;
    case NodeKind::kDeferStmt:
      tok(Token::kDefer);
      ws(kBlank);
      expr(static_cast<const DeferStmt*>(st)->Call);
      break;
    case NodeKind::kReturnStmt: {
      auto* s = static_cast<const ReturnStmt*>(st);
      tok(Token::kReturn);
      if (!s->Results.empty()) {
        ws(kBlank);
        // The indentation is put around the whole list here, and kNoIndent keeps exprList from
        // adding its own at the first break.
        if (indentList(s->Results)) {
          ws(kIndent);
          exprList(kNoPos, s->Results, 1, kNoIndent, kNoPos);
          ws(kUnindent);
        } else {
          exprList(kNoPos, s->Results, 1, 0, kNoPos);
        }
      }
      break;
    }
    case NodeKind::kBranchStmt: {
      auto* s = static_cast<const BranchStmt*>(st);
      tok(s->Tok);
      if (s->Label != nullptr) {
        ws(kBlank);
        expr(s->Label);
      }
      break;
    }
    case NodeKind::kBlockStmt:
      block(static_cast<const BlockStmt*>(st), 1);
      break;
    case NodeKind::kIfStmt: {
      auto* s = static_cast<const IfStmt*>(st);
      tok(Token::kIf);
      controlClause(false, s->Init, s->Cond, nullptr);
      block(s->Body, 1);
      if (s->Else != nullptr) {
        ws(kBlank);
        tok(Token::kElse);
        ws(kBlank);
        // Go allows only a block or another if after else. Any other statement in the tree is put
        // in braces, so that the output still parses.
        if (As<BlockStmt>(s->Else) != nullptr || As<IfStmt>(s->Else) != nullptr) {
          stmt(s->Else, next_is_rbrace);
        } else {
          tok(Token::kLbrace);
          ws(kIndent);
          ws(kFormfeed);
          stmt(s->Else, true);
          ws(kUnindent);
          ws(kFormfeed);
          tok(Token::kRbrace);
        }
      }
      break;
    }
    case NodeKind::kCaseClause: {
      auto* s = static_cast<const CaseClause*>(st);
      if (!s->List.empty()) {
        tok(Token::kCase);
        ws(kBlank);
        exprList(s->Start(), s->List, 1, 0, s->Colon);
      } else {
        tok(Token::kDefault);
      }
      setPos(s->Colon);
      tok(Token::kColon);
      stmtList(s->Body, 1, next_is_rbrace);
      break;
    }
    case NodeKind::kSwitchStmt: {
      auto* s = static_cast<const SwitchStmt*>(st);
      tok(Token::kSwitch);
      controlClause(false, s->Init, s->Tag, nullptr);
      block(s->Body, 0);
      break;
    }
    case NodeKind::kTypeSwitchStmt: {
      auto* s = static_cast<const TypeSwitchStmt*>(st);
      tok(Token::kSwitch);
      if (s->Init != nullptr) {
        ws(kBlank);
        stmt(s->Init, false);
        tok(Token::kSemicolon);
      }
      ws(kBlank);
      stmt(s->Assign, false);
      ws(kBlank);
      block(s->Body, 0);
      break;
    }
    case NodeKind::kCommClause: {
      auto* s = static_cast<const CommClause*>(st);
      if (s->Comm != nullptr) {
        tok(Token::kCase);
        ws(kBlank);
        stmt(s->Comm, false);
      } else {
        tok(Token::kDefault);
      }
      setPos(s->Colon);
      tok(Token::kColon);
      stmtList(s->Body, 1, next_is_rbrace);
      break;
    }
    case NodeKind::kSelectStmt: {
      auto* s = static_cast<const SelectStmt*>(st);
      tok(Token::kSelect);
      ws(kBlank);
      const BlockStmt* body = s->Body;
      // An empty select stays on one line, unless a comment has to go between its braces.
      if (body->List.empty() && !commentBefore(posFor(body->Rbrace))) {
        setPos(body->Lbrace);
        tok(Token::kLbrace);
        setPos(body->Rbrace);
        tok(Token::kRbrace);
      } else {
        block(body, 0);
      }
      break;
    }
    case NodeKind::kForStmt: {
      auto* s = static_cast<const ForStmt*>(st);
      tok(Token::kFor);
      controlClause(true, s->Init, s->Cond, s->Post);
      block(s->Body, 1);
      break;
    }
    case NodeKind::kRangeStmt: {
      auto* s = static_cast<const RangeStmt*>(st);
      tok(Token::kFor);
      ws(kBlank);
      if (s->Key != nullptr) {
        expr(s->Key);
        if (s->Value != nullptr) {
          setPos(s->Value->Start());
          tok(Token::kComma);
          ws(kBlank);
          expr(s->Value);
        }
        ws(kBlank);
        setPos(s->TokPos);
        tok(s->Tok);
        ws(kBlank);
      }
      tok(Token::kRange);
      ws(kBlank);
      expr(stripParens(s->X));
      ws(kBlank);
      block(s->Body, 1);
      break;
    }
    default:
      text("BadStmt");
  }
}

// ---------------------------------------------------------------------------
// Entry points

void Printer::Node(const syntax::Node* n) {
  // Lets nodeSize print a node of any of the four kinds. A spec is treated as standing alone,
  // which gives it blanks and not column marks.
  if (auto* e = dynamic_cast<const Expr*>(n)) {
    expr(e);
  } else if (auto* s = dynamic_cast<const Stmt*>(n)) {
    stmt(s, false);
  } else if (auto* d = dynamic_cast<const Decl*>(n)) {
    decl(d);
  } else if (auto* sp = dynamic_cast<const Spec*>(n)) {
    spec(sp, 1, true);
  }
}

std::string Printer::Finish() {
  // A position beyond all real ones, so that each remaining comment counts as due. The end of the
  // list has the same offset, and since the comparison is strict the loop stops there.
  SrcPos end{kInfinity, kInfinity, 0};
  flush(end, Token::kEOF);
  // Runs after the flush, because the last comments may be build constraints too, and their
  // offsets must be recorded first.
  fixGoBuildLines();
  return std::move(out_);
}

namespace {

bool isNL(char c) { return c == '\n' || c == '\f'; }

// lineAt is the line of out that starts at start, with its line break.
std::string_view lineAt(std::string_view out, size_t start) {
  size_t pos = start;
  while (pos < out.size() && !isNL(out[pos])) pos++;
  if (pos < out.size()) pos++;
  return out.substr(start, pos - start);
}

// commentTextAt is the comment that starts at start, without the escapes
// around it.
std::string commentTextAt(std::string_view out, size_t start) {
  if (start < out.size() && out[start] == kEscape) start++;
  size_t pos = start;
  while (pos < out.size() && out[pos] != kEscape && !isNL(out[pos])) pos++;
  return std::string(out.substr(start, pos - start));
}

// appendLines appends whole lines, never making two blank lines of one.
void appendLines(std::string& x, std::string_view y) {
  const size_t n = x.size();
  if (!y.empty() && isNL(y[0]) && (n == 0 || (n >= 2 && isNL(x[n - 1]) && isNL(x[n - 2])))) {
    y.remove_prefix(1);
  }
  x += y;
}

}  // namespace

// fixGoBuildLines gathers the build constraint comments of the file into
// one block, as gofmt does: a //go:build line in canonical form (made from
// the // +build lines when there is none), the // +build lines of the
// same expression when the file has any, and a blank line. The block
// goes after the last blank line among the comments that open the file,
// or earlier where a //go:build line (or else a // +build line) stood.
void Printer::fixGoBuildLines() {
  if (go_build_.empty() && plus_build_.empty()) return;
  // A view into out_, so out_ must stay unchanged until the new text has been put together in a
  // separate string.
  const std::string_view out = out_;
  size_t insert = 0;
  // Walks over the blank lines and // comments at the top and stops at the first other line.
  // insert ends up behind the last blank line on the way, or at 0 if there is none.
  for (size_t pos = 0;;) {
    bool blank = true;
    while (pos < out.size() && (out[pos] == ' ' || out[pos] == '\t')) pos++;
    if (pos + 3 < out.size() && out[pos] == kEscape && out[pos + 1] == '/' && out[pos + 2] == '/') {
      blank = false;
      while (pos < out.size() && !isNL(out[pos])) pos++;
    }
    if (pos >= out.size() || !isNL(out[pos])) break;
    pos++;
    if (blank) insert = pos;
  }
  if (!go_build_.empty() && go_build_[0] < insert) {
    insert = go_build_[0];
  } else if (!plus_build_.empty() && plus_build_[0] < insert) {
    insert = plus_build_[0];
  }

  std::vector<std::string> go_texts;
  std::vector<std::string> plus_texts;
  for (size_t pos : go_build_) go_texts.push_back(commentTextAt(out, pos));
  for (size_t pos : plus_build_) plus_texts.push_back(commentTextAt(out, pos));
  std::vector<std::string> lines;
  std::string block;
  if (BuildLines(go_texts, plus_texts, &lines)) {
    for (const std::string& l : lines) {
      // The lines are wrapped in escape bytes like the comments that writeComment wrote, so the
      // tab formatting treats them alike.
      block += kEscape;
      block += l;
      block += kEscape;
      block += '\n';
    }
  } else {
    // No expression to hold as the truth: the lines come together as they are.
    for (size_t pos : go_build_) block += lineAt(out, pos);
    for (size_t pos : plus_build_) block += lineAt(out, pos);
  }
  // The blank line keeps the constraints apart from the package clause; directly above it they
  // would be read as its doc comment.
  block += '\n';

  std::vector<size_t> to_delete = go_build_;
  to_delete.insert(to_delete.end(), plus_build_.begin(), plus_build_.end());
  // The two lists are in order one by one but not when joined, and the loop below copies the text
  // between the deletions in a single pass.
  std::sort(to_delete.begin(), to_delete.end());
  std::string after;
  size_t start = insert;
  for (size_t end : to_delete) {
    if (end < start) continue;
    appendLines(after, out.substr(start, end - start));
    // Skips the whole line with its break, so no empty line is left where the comment stood.
    start = end + lineAt(out, end).size();
  }
  appendLines(after, out.substr(start));
  if (after.size() >= 2 && isNL(after[after.size() - 1]) && isNL(after[after.size() - 2])) {
    after.pop_back();
  }
  std::string result(out.substr(0, insert));
  result += block;
  result += after;
  out_ = std::move(result);
}

}  // namespace

std::string PrintFile(const File& file) {
  // Declared before the printer, which keeps a pointer to it. One per call means that no size or
  // shape survives into the printing of another tree.
  Shared shared;
  Printer p(file.Lines, &file.Comments, &shared);
  p.File(file);
  std::string cells = p.Finish();
  return TabFormat(cells);
}

}  // namespace vexlin::syntax
