#include "gen/rules.h"

#include <cctype>
#include <cstdio>
#include <vector>

#include "vexlin/quote.h"

namespace vexlin::gen {

Error UnhandledKind(const Field& f, std::string_view language) {
  return Error("vexlin: the " + std::string(language) + " target has no code for the type " +
               Quote(f.Type) + " of field " + f.String());
}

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

bool among(std::string_view op, std::initializer_list<std::string_view> ops) {
  for (std::string_view o : ops) {
    if (o == op) return true;
  }
  return false;
}

// Parser checks the grammar: expr = binary ["?" expr ":" expr];
// binary = unary {op unary}; unary = {prefix} primary;
// primary = number | name ["(" expr ")" where a call is allowed]
//         | "(" expr ")" | "(" type ")" unary for the language's casts.
// Operators are those of the language alone.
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
    if (syntax_.ternary && peek().kind == Tok::Op && peek().text == "?") {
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
    while (peek().kind == Tok::Op && among(peek().text, syntax_.binary)) {
      next();
      if (!unary(depth)) return false;
    }
    return true;
  }

  bool unary(int depth) {
    while (peek().kind == Tok::Op && among(peek().text, syntax_.unary)) next();
    return primary(depth);
  }

  bool primary(int depth) {
    const Token t = next();
    switch (t.kind) {
      case Tok::Number:
        return true;
      case Tok::Name:
        if (peek().kind != Tok::Open) return true;
        return among(t.text, syntax_.calls) && group(depth);
      case Tok::Open: {
        const size_t at = pos_;
        if (peek().kind == Tok::Name && among(peek().text, syntax_.casts) &&
            toks_[at + 1].kind == Tok::Close && startsOperand(toks_[at + 2])) {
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

  // startsOperand tells what may follow a cast: an operand, or a unary
  // operator that is not also binary (after "(int)", "-1" would be read as
  // a subtraction if int were a variable).
  bool startsOperand(const Token& t) const {
    return t.kind == Tok::Number || t.kind == Tok::Name || t.kind == Tok::Open ||
           (t.kind == Tok::Op && among(t.text, syntax_.unary) && !among(t.text, syntax_.binary));
  }

  std::vector<Token> toks_;
  const LimitSyntax& syntax_;
  size_t pos_ = 0;
};

}  // namespace

const LimitSyntax kGoLimits{
    "Go",
    {"||", "&&", "==", "!=", "<", "<=", ">", ">=", "+", "-", "|", "^", "*", "/", "%", "<<", ">>",
     "&", "&^"},
    {"+", "-", "!", "^"},
    false};
const LimitSyntax kCLimits{
    "C",
    {"||", "&&", "==", "!=", "<", "<=", ">", ">=", "+", "-", "|", "^", "*", "/", "%", "<<", ">>",
     "&"},
    {"+", "-", "!", "~"},
    true,
    {"sizeof"},
    {"size_t", "int", "long", "unsigned", "short", "char", "signed", "int32_t", "uint32_t",
     "int64_t", "uint64_t", "intmax_t", "uintmax_t", "ptrdiff_t"}};
const LimitSyntax kCppLimits{
    "C++",
    {"||", "&&", "==", "!=", "<", "<=", ">", ">=", "+", "-", "|", "^", "*", "/", "%", "<<", ">>",
     "&"},
    {"+", "-", "!", "~"},
    true,
    {"sizeof"},
    {"size_t", "int", "long", "unsigned", "short", "char", "signed", "int32_t", "uint32_t",
     "int64_t", "uint64_t", "intmax_t", "uintmax_t", "ptrdiff_t"}};
const LimitSyntax kJavaLimits{
    "Java",
    {"||", "&&", "==", "!=", "<", "<=", ">", ">=", "+", "-", "|", "^", "*", "/", "%", "<<", ">>",
     ">>>", "&"},
    {"+", "-", "!", "~"},
    true,
    {},
    {"int", "long", "short", "byte", "char"}};
const LimitSyntax kECMALimits{
    "ECMAScript",
    {"||", "&&", "==", "!=", "<", "<=", ">", ">=", "+", "-", "|", "^", "*", "/", "%", "<<", ">>",
     ">>>", "&"},
    {"+", "-", "!", "~"},
    true};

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

std::string HexByte(int64_t v) {
  char b[8];
  std::snprintf(b, sizeof b, "0x%02X", static_cast<unsigned>(v & 0xFF));
  return b;
}

bool IsBidiControl(char32_t r) {
  return (r >= 0x202A && r <= 0x202E) || (r >= 0x2066 && r <= 0x2069);
}

RuneClass ClassifyRune(char32_t r) {
  if (r == '\n' || r == '\r' || r == '\v' || r == '\f' || r == 0x85 || r == 0x2028 ||
      r == 0x2029) {
    return RuneClass::LineBreak;
  }
  if (IsBidiControl(r)) return RuneClass::Bidi;
  if ((r < 0x20 && r != '\t') || (r >= 0x7F && r < 0xA0) || r == 0xFEFF) return RuneClass::Control;
  return RuneClass::Plain;
}

std::string CommentSafe(std::string_view text, const CommentStyle& style) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    bool closed = false;
    for (const auto& [closer, replacement] : style.closers) {
      if (text.substr(i, closer.size()) == closer) {
        out += replacement;
        i += closer.size();
        closed = true;
        break;
      }
    }
    if (closed) continue;
    size_t w;
    const char32_t r = DecodeRune(text, i, &w);
    i += w;
    const RuneClass c = ClassifyRune(r);
    if (c == RuneClass::Plain) {
      AppendRune(out, r);
    } else {
      out += style.escape(r, c);
    }
  }
  return out;
}

std::vector<std::string> DocLines(const std::vector<std::string>& docs) {
  std::vector<std::string> out;
  if (DocText(docs, "").empty()) return out;
  for (const std::string& line : docs) {
    const bool kept = line.size() >= 3 && line.compare(0, 3, "// ") == 0;
    out.push_back(kept ? line.substr(3) : std::string());
  }
  return out;
}

void NameScope::Claim(const std::string& name, const std::string& element) {
  const auto [it, fresh] = taken_.emplace(name, element);
  if (!fresh) {
    throw Error("vexlin: " + it->second + " and " + element + " both have the " +
                std::string(language_) + " name " + name);
  }
}

}  // namespace vexlin::gen
