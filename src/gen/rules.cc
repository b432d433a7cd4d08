#include "gen/rules.h"

#include <cctype>
#include <vector>

#include "vexlin/quote.h"

namespace vexlin::gen {

namespace {

enum class Tok { Number, Name, Op, Open, Close, End, Bad };

struct Token {
  Tok kind;
  std::string_view text;
};

bool nameStart(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '$';
}
bool nameChar(char c) { return nameStart(c) || std::isdigit(static_cast<unsigned char>(c)); }

// The operators of the four languages' expressions, longest first.
constexpr std::string_view kOps[] = {">>>", "<<", ">>", "<=", ">=", "==", "!=", "&&", "||", "&^",
                                     "+",   "-",  "*",  "/",  "%",  "&",  "|",  "^",  "~",  "!",
                                     "<",   ">",  "?",  ":"};

std::vector<Token> tokens(std::string_view s) {
  std::vector<Token> out;
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == ' ' || c == '\t') {
      i++;
      continue;
    }
    const size_t start = i;
    if (std::isdigit(static_cast<unsigned char>(c)) ||
        (c == '.' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
      const bool hex = c == '0' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X');
      while (i < s.size()) {
        const char d = s[i];
        const bool exponent = hex ? (d == 'p' || d == 'P') : (d == 'e' || d == 'E');
        if (exponent && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-')) {
          i += 2;
        } else if (nameChar(d) || d == '.') {
          i++;
        } else {
          break;
        }
      }
      out.push_back({Tok::Number, s.substr(start, i - start)});
      continue;
    }
    if (nameStart(c)) {
      while (i < s.size()) {
        while (i < s.size() && nameChar(s[i])) i++;
        if (i + 1 < s.size() && s[i] == '.' && nameStart(s[i + 1])) {
          i++;
          continue;
        }
        break;
      }
      out.push_back({Tok::Name, s.substr(start, i - start)});
      continue;
    }
    if (c == '(' || c == ')') {
      out.push_back({c == '(' ? Tok::Open : Tok::Close, s.substr(i, 1)});
      i++;
      continue;
    }
    if (c == '/' && i + 1 < s.size() && (s[i + 1] == '/' || s[i + 1] == '*')) {
      out.push_back({Tok::Bad, s.substr(i, 2)});
      return out;
    }
    bool matched = false;
    for (std::string_view op : kOps) {
      if (s.substr(i, op.size()) == op) {
        // The comparisons matched above as the longer operators; an operator
        // followed by "=" assigns ("+=", "<<="), and so does a lone "=".
        if (i + op.size() < s.size() && s[i + op.size()] == '=') break;
        out.push_back({Tok::Op, op});
        i += op.size();
        matched = true;
        break;
      }
    }
    if (!matched) {
      out.push_back({Tok::Bad, s.substr(i, 1)});
      return out;
    }
  }
  out.push_back({Tok::End, {}});
  return out;
}

bool isUnary(std::string_view op) {
  return op == "-" || op == "+" || op == "!" || op == "~" || op == "^";
}

// Parser checks the grammar: expr = binary ["?" expr ":" expr];
// binary = unary {op unary}; unary = {prefix} primary;
// primary = number | name ["(" expr ")" where a call is allowed]
//         | "(" expr ")" | "(" name ")" unary where casts are allowed.
class Parser {
 public:
  Parser(std::vector<Token> toks, const LimitSyntax& syntax)
      : toks_(std::move(toks)), syntax_(syntax) {}

  bool Whole() { return expr(0) && peek().kind == Tok::End; }

 private:
  const Token& peek() const { return toks_[pos_]; }
  const Token& next() { return toks_[pos_ < toks_.size() - 1 ? pos_++ : pos_]; }

  bool expr(int depth) {
    if (depth > 100 || !binary(depth)) return false;
    if (peek().kind == Tok::Op && peek().text == "?") {
      next();
      if (!expr(depth + 1)) return false;
      if (peek().kind != Tok::Op || peek().text != ":") return false;
      next();
      return expr(depth + 1);
    }
    return true;
  }

  bool binary(int depth) {
    if (!unary(depth)) return false;
    while (peek().kind == Tok::Op && peek().text != "?" && peek().text != ":" &&
           peek().text != "~" && peek().text != "!") {
      next();
      if (!unary(depth)) return false;
    }
    return true;
  }

  bool unary(int depth) {
    while (peek().kind == Tok::Op && isUnary(peek().text)) next();
    return primary(depth);
  }

  bool primary(int depth) {
    const Token t = next();
    switch (t.kind) {
      case Tok::Number:
        return true;
      case Tok::Name:
        if (peek().kind != Tok::Open) return true;
        for (std::string_view call : syntax_.calls) {
          if (call == t.text) return group(depth);
        }
        return false;
      case Tok::Open: {
        const size_t at = pos_;
        if (syntax_.casts && peek().kind == Tok::Name && toks_[at + 1].kind == Tok::Close &&
            startsOperand(toks_[at + 2])) {
          pos_ = at + 2;
          return unary(depth + 1);
        }
        if (!expr(depth + 1) || peek().kind != Tok::Close) return false;
        next();
        return true;
      }
      case Tok::Op:
      case Tok::Close:
      case Tok::End:
      case Tok::Bad:
        return false;
    }
    return false;
  }

  bool group(int depth) {
    next();  // "("
    if (!expr(depth + 1) || peek().kind != Tok::Close) return false;
    next();
    return true;
  }

  static bool startsOperand(const Token& t) {
    return t.kind == Tok::Number || t.kind == Tok::Name || t.kind == Tok::Open ||
           (t.kind == Tok::Op && (t.text == "~" || t.text == "!"));
  }

  std::vector<Token> toks_;
  const LimitSyntax& syntax_;
  size_t pos_ = 0;
};

}  // namespace

void CheckLimitExpr(std::string_view expr, std::string_view what, const LimitSyntax& syntax) {
  if (!Parser(tokens(expr), syntax).Whole()) {
    throw Error("vexlin: the " + std::string(what) + " " + Quote(expr) + " is not one " +
                std::string(syntax.language) + " expression");
  }
}

void CheckLimits(const Package& p, const LimitSyntax& syntax) {
  CheckLimitExpr(p.SizeMax, "size limit", syntax);
  if (p.HasList()) CheckLimitExpr(p.ListMax, "list limit", syntax);
}

}  // namespace vexlin::gen
