/*
 * Rewrites a file's build constraints into canonical text by way of an expression tree. BuildLines
 * picks its source, the single //go:build line or else the // +build lines joined with "and", and
 * parse sends a line to the parser for its syntax. Both parsers build nodes in one shared Exprs,
 * which must outlive the pointers they return. String then prints the tree as //go:build, while
 * plusBuildLines reshapes it with pushNot and split before printing the older form. Malformed
 * input travels as a thrown SyntaxError that BuildLines turns into false.
 */
#include "syntax/buildline.h"

#include <unicode/uchar.h>

#include <deque>
#include <optional>

#include "syntax/doccomment.h"
#include "vexlin/quote.h"

namespace vexlin::syntax {

namespace {

// The kind decides which fields count: kTag uses tag, kNot uses x alone, kAnd and kOr use both x
// and y. Nodes are handed out as const, so a rewrite builds new nodes and may share old subtrees.
struct Expr {
  enum Kind { kTag, kNot, kAnd, kOr } kind;
  std::string tag;
  const Expr* x = nullptr;
  const Expr* y = nullptr;
};

// Exprs owns the nodes of the expressions of one file.
class Exprs {
 public:
  const Expr* Tag(std::string t) { return &nodes_.emplace_back(Expr{Expr::kTag, std::move(t)}); }
  const Expr* Not(const Expr* x) { return &nodes_.emplace_back(Expr{Expr::kNot, {}, x}); }
  const Expr* And(const Expr* x, const Expr* y) {
    return &nodes_.emplace_back(Expr{Expr::kAnd, {}, x, y});
  }
  const Expr* Or(const Expr* x, const Expr* y) {
    return &nodes_.emplace_back(Expr{Expr::kOr, {}, x, y});
  }

 private:
  // A deque because emplace_back leaves existing elements where they are. A vector would move them
  // as it grew and leave the x and y pointers dangling.
  std::deque<Expr> nodes_;
};

// appendString writes e in //go:build syntax, with parentheses only
// where an operand is of the other operator (or a negated operator).
// Appending keeps clear of GCC 12's false -Wrestrict on "(" + s.
void appendString(std::string& out, const Expr* e) {
  switch (e->kind) {
    case Expr::kTag:
      out += e->tag;
      return;
    case Expr::kNot: {
      const bool group = e->x->kind == Expr::kAnd || e->x->kind == Expr::kOr;
      out += group ? "!(" : "!";
      appendString(out, e->x);
      if (group) out += ')';
      return;
    }
    case Expr::kAnd:
    case Expr::kOr: {
      // An operand with the same operator gets no parentheses, so a && (b && c) prints as "a && b
      // && c", while (a || b) && c keeps its pair.
      const Expr::Kind other = e->kind == Expr::kAnd ? Expr::kOr : Expr::kAnd;
      auto side = [&](const Expr* s) {
        if (s->kind == other) out += '(';
        appendString(out, s);
        if (s->kind == other) out += ')';
      };
      side(e->x);
      out += e->kind == Expr::kAnd ? " && " : " || ";
      side(e->y);
      return;
    }
  }
}

std::string String(const Expr* e) {
  std::string out;
  appendString(out, e);
  return out;
}

// TagLength is the length of the build tag at the start of s: letters,
// digits, '_' and '.'.
size_t TagLength(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    size_t w;
    const char32_t r = DecodeRune(s, i, &w);
    const bool letter = (U_GET_GC_MASK(static_cast<UChar32>(r)) & (U_GC_L_MASK | U_GC_ND_MASK)) != 0;
    if ((r == 0xFFFD && w == 1) || !(letter || r == '_' || r == '.')) break;
    i += w;
  }
  return i;
}

// splitLine is the text after prefix of a one-line comment, for a
// prefix that is followed by white space or nothing.
std::optional<std::string_view> afterPrefix(std::string_view line, std::string_view prefix) {
  if (!line.starts_with(prefix)) return std::nullopt;
  line.remove_prefix(prefix.size());
  std::string_view trim = TrimSpaceRunes(line);
  // Equal sizes mean that nothing was trimmed, so the prefix runs straight into other text:
  // "//go:buildx" leaves "x" and is refused. Callers trim the line first, so trailing blanks can't
  // pass for a separator. A bare prefix gives an empty text, not nullopt.
  if (line.size() == trim.size() && !line.empty()) return std::nullopt;
  return trim;
}

std::optional<std::string_view> splitGoBuild(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (line.find('\n') != std::string_view::npos || !line.starts_with("//go:build")) {
    return std::nullopt;
  }
  return afterPrefix(TrimSpaceRunes(line), "//go:build");
}

std::optional<std::string_view> splitPlusBuild(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (line.find('\n') != std::string_view::npos || !line.starts_with("//")) return std::nullopt;
  // Blanks are trimmed after the slashes, so "//+build" and "//  +build" both match, whereas
  // //go:build must follow the slashes directly.
  return afterPrefix(TrimSpaceRunes(line.substr(2)), "+build");
}

struct SyntaxError {};

// ExprParser reads a //go:build expression: || over && over ! over
// tags and parentheses.
class ExprParser {
 public:
  ExprParser(std::string_view s, Exprs* exprs) : s_(s), exprs_(exprs) {}

  const Expr* Parse() {
    const Expr* x = Or();
    // A token left over means the input went on after a complete expression, as "b" does in "a b".
    if (!tok_.empty()) throw SyntaxError{};
    return x;
  }

 private:
  // Or, And and Not are entered with tok_ still on the token before their operand, since Not calls
  // Lex itself. They return with tok_ on the first token after it, which is what the loops here
  // and in And test. Chains group to the left.
  const Expr* Or() {
    const Expr* x = And();
    while (tok_ == "||") x = exprs_->Or(x, And());
    return x;
  }
  const Expr* And() {
    const Expr* x = Not();
    while (tok_ == "&&") x = exprs_->And(x, Not());
    return x;
  }
  const Expr* Not() {
    // Each operand and each nested parenthesis passes through here, so the count also bounds the
    // depth of the recursion.
    if (++size_ > 1000) throw SyntaxError{};  // too large
    Lex();
    if (tok_ == "!") {
      Lex();
      if (tok_ == "!") throw SyntaxError{};  // double negation
      return exprs_->Not(Atom());
    }
    return Atom();
  }
  const Expr* Atom() {
    if (tok_ == "(") {
      const Expr* x = Or();
      if (tok_ != ")") throw SyntaxError{};
      Lex();
      return x;
    }
    if (!is_tag_) throw SyntaxError{};
    // Copied before Lex replaces tok_ with the next token.
    std::string tag(tok_);
    Lex();
    return exprs_->Tag(std::move(tag));
  }
  // At the end of the input tok_ becomes empty and is_tag_ stays false, so Parse sees a clean
  // finish but Atom, if it still needs an operand, throws. A lone '&' or '|' is an error.
  void Lex() {
    is_tag_ = false;
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t')) i_++;
    if (i_ >= s_.size()) {
      tok_ = {};
      return;
    }
    const char c = s_[i_];
    if (c == '(' || c == ')' || c == '!') {
      tok_ = s_.substr(i_++, 1);
      return;
    }
    if (c == '&' || c == '|') {
      if (i_ + 1 >= s_.size() || s_[i_ + 1] != c) throw SyntaxError{};
      tok_ = s_.substr(i_, 2);
      i_ += 2;
      return;
    }
    const size_t n = TagLength(s_.substr(i_));
    if (n == 0) throw SyntaxError{};
    tok_ = s_.substr(i_, n);
    i_ += n;
    is_tag_ = true;
  }

  std::string_view s_;
  Exprs* exprs_;
  size_t i_ = 0;
  std::string_view tok_;
  bool is_tag_ = false;
  int size_ = 0;
};

// fields splits s at runs of white space.
std::vector<std::string_view> fields(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    size_t start = i;
    size_t w = 1;
    while (i < s.size()) {
      const char32_t r = DecodeRune(s, i, &w);
      if (IsSpaceRune(r) && !(r == 0xFFFD && w == 1)) break;
      i += w;
    }
    // The field is empty only when s starts with white space. The two inner loops stop on opposite
    // conditions, so one of them always advances i.
    if (i > start) out.push_back(s.substr(start, i - start));
    while (i < s.size()) {
      const char32_t r = DecodeRune(s, i, &w);
      if (!IsSpaceRune(r) || (r == 0xFFFD && w == 1)) break;
      i += w;
    }
  }
  return out;
}

// parsePlusBuild reads the text of a // +build line: clauses apart by
// blanks are or-ed, the comma-separated tags of a clause and-ed, and
// what is no tag reads as "ignore".
const Expr* parsePlusBuild(std::string_view text, Exprs* exprs) {
  int size = 0;
  const Expr* x = nullptr;
  for (std::string_view clause : fields(text)) {
    const Expr* y = nullptr;
    size_t from = 0;
    while (true) {
      const size_t comma = clause.find(',', from);
      std::string_view lit = clause.substr(from, comma == std::string_view::npos ? comma : comma - from);
      const Expr* z;
      if (lit.starts_with("!!") || lit == "!") {
        z = exprs->Tag("ignore");
      } else {
        const bool neg = lit.starts_with("!");
        if (neg) lit.remove_prefix(1);
        // The whole literal must be a tag. In "!a-b" TagLength stops at 1 of 3 bytes, so the
        // result is !ignore; the empty literal in "a,,b" becomes ignore.
        z = !lit.empty() && TagLength(lit) == lit.size() ? exprs->Tag(std::string(lit))
                                                         : exprs->Tag("ignore");
        if (neg) z = exprs->Not(z);
      }
      if (y == nullptr) {
        y = z;
      } else {
        // size counts the operators of the whole line, within clauses and between them; the 101st
        // throws.
        if (++size > 100) throw SyntaxError{};  // too complex
        y = exprs->And(y, z);
      }
      if (comma == std::string_view::npos) break;
      from = comma + 1;
    }
    if (x == nullptr) {
      x = y;
    } else {
      if (++size > 100) throw SyntaxError{};
      x = exprs->Or(x, y);
    }
  }
  return x != nullptr ? x : exprs->Tag("ignore");
}

const Expr* parse(std::string_view line, Exprs* exprs) {
  if (auto text = splitGoBuild(line)) return ExprParser(*text, exprs).Parse();
  if (auto text = splitPlusBuild(line)) return parsePlusBuild(*text, exprs);
  throw SyntaxError{};
}

// pushNot moves every negation down to the tags (De Morgan).
const Expr* pushNot(const Expr* x, bool negate, Exprs* exprs) {
  switch (x->kind) {
    case Expr::kNot:
      if (x->x->kind == Expr::kTag && !negate) return x;
      // The negation is dropped here and carried down as a flipped flag. For !(a && b), the kAnd
      // case gets negate = true, turns its operands into !a and !b, and joins them with "or": !a
      // || !b.
      return pushNot(x->x, !negate, exprs);
    case Expr::kTag:
      return negate ? exprs->Not(x) : x;
    case Expr::kAnd:
    case Expr::kOr: {
      const Expr* a = pushNot(x->x, negate, exprs);
      const Expr* b = pushNot(x->y, negate, exprs);
      const bool is_and = (x->kind == Expr::kAnd) != negate;
      return is_and ? exprs->And(a, b) : exprs->Or(a, b);
    }
  }
  return x;
}

// Flattens a nested chain of one operator into its operands, left to right. A node of another kind
// is pushed whole, so out gains at least one entry.
void split(const Expr* x, Expr::Kind kind, std::vector<const Expr*>* out) {
  if (x->kind == kind) {
    split(x->x, kind, out);
    split(x->y, kind, out);
    return;
  }
  out->push_back(x);
}

// plusBuildLines writes x as // +build lines: one line per and-ed part,
// each an or of and-ed tags. It returns false for an expression that
// such lines cannot say.
bool plusBuildLines(const Expr* x, Exprs* exprs, std::vector<std::string>* lines) {
  x = pushNot(x, false, exprs);
  std::vector<std::vector<std::vector<const Expr*>>> parts;
  std::vector<const Expr*> ors;
  split(x, Expr::kAnd, &ors);
  for (const Expr* o : ors) {
    std::vector<std::vector<const Expr*>> ands;
    std::vector<const Expr*> terms;
    split(o, Expr::kOr, &terms);
    for (const Expr* a : terms) {
      std::vector<const Expr*> lits;
      split(a, Expr::kAnd, &lits);
      for (const Expr* l : lits) {
        // An "or" still inside an "and" has no +build form: a || (b && (c || d)) stops here.
        // Nothing has been added to lines yet.
        if (l->kind != Expr::kTag && l->kind != Expr::kNot) return false;
      }
      ands.push_back(std::move(lits));
    }
    parts.push_back(std::move(ands));
  }
  size_t max_or = 0;
  for (const auto& p : parts) max_or = std::max(max_or, p.size());
  // No part holds an "or", so a && b becomes the one line "// +build a,b" instead of two. By
  // contrast, (a || b) && c gives "// +build a b" and "// +build c".
  if (max_or == 1) {
    // All and: one line of one clause.
    std::vector<const Expr*> lits;
    for (const auto& p : parts) lits.insert(lits.end(), p[0].begin(), p[0].end());
    parts = {{lits}};
  }
  for (const auto& p : parts) {
    std::string line = "// +build";
    for (const auto& a : p) {
      line += ' ';
      for (size_t i = 0; i < a.size(); i++) {
        if (i > 0) line += ',';
        line += String(a[i]);
      }
    }
    lines->push_back(std::move(line));
  }
  return true;
}

}  // namespace

// Only the shape of the line is tested; its expression may still fail to parse in BuildLines.
bool IsGoBuild(std::string_view comment) { return splitGoBuild(comment).has_value(); }

bool IsPlusBuild(std::string_view comment) { return splitPlusBuild(comment).has_value(); }

bool BuildLines(const std::vector<std::string>& go_build,
                const std::vector<std::string>& plus_build, std::vector<std::string>* lines) {
  Exprs exprs;
  const Expr* x = nullptr;
  try {
    // With one //go:build line the texts in plus_build are not parsed; they only decide whether
    // +build lines are written. With several, x stays null and the result is false.
    if (go_build.size() == 1) {
      x = parse(go_build[0], &exprs);
    } else if (go_build.empty()) {
      for (const std::string& p : plus_build) {
        const Expr* y = parse(p, &exprs);
        x = x == nullptr ? y : exprs.And(x, y);
      }
    }
  } catch (const SyntaxError&) {
    return false;
  }
  if (x == nullptr) return false;
  lines->push_back("//go:build " + String(x));
  // An expression that +build can't say still counts as success: the //go:build line stands,
  // followed by this error line.
  if (!plus_build.empty() && !plusBuildLines(x, &exprs, lines)) {
    lines->push_back("// +build error: expression too complex for // +build lines");
  }
  return true;
}

}  // namespace vexlin::syntax
