/*
 * Checks what a schema hands to generated code: limit expressions, comment text and names.
 * CheckLimits sends a limit through tokens, then Parser, which accepts one whole expression of the
 * target language, then Evaluator, which computes it in that language's arithmetic. Parser has to
 * come first, because Evaluator gives up on what it cannot compute and CheckLimitValue then lets
 * the text pass. The LimitSyntax constants carry the differences between the languages for both
 * classes. CommentSafe, DocLines and NameScope work apart from this.
 */
#include "gen/rules.h"

#include <cctype>
#include <cstdio>
#include <vector>

#include "vexlin/quote.h"

namespace vexlin::gen {

namespace {

enum class Tok { Number, Name, Op, Open, Close, End, Bad };

// text views into the expression given to tokens, which has to outlive the list.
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

// Ends the list with End, or with Bad at the first text that no expression may hold. One of the
// two is there even for an empty s, and Parser and Evaluator rely on it to stop.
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
        // In hexadecimal e is a digit and p marks the exponent: 1e+5 is one token, while 0x1e+5
        // gives 0x1e, + and 5.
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
        // A dot joins names only when another name follows, so Integer.MAX_VALUE is one token; a
        // trailing dot is left over and becomes Bad.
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
      // The list's order decides: a<=b matches "<=" before "<" is tried, while a<<=2 matches "<<"
      // first and ends in Bad because "=" follows.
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

  // Without the test for End, a text such as "1) + (2" would pass on its first operand alone.
  bool Whole() { return expr(0) && peek().kind == Tok::End; }

 private:
  const Token& peek() const { return toks_[pos_]; }
  const Token& next() { return toks_[pos_ < toks_.size() - 1 ? pos_++ : pos_]; }

  bool expr(int depth) {
    // Parentheses, calls and ternary arms each go one deeper, and past 100 the text is refused, so
    // that their nesting cannot exhaust the stack.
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

  // Takes the operators in one flat loop, since precedence does not change whether a text is an
  // expression; Evaluator applies it later.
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
        // A name before a parenthesis has to be in the language's calls: in C sizeof(int) passes
        // and f(1) is refused.
        if (peek().kind != Tok::Open) return true;
        return among(t.text, syntax_.calls) && group(depth);
      case Tok::Open: {
        const size_t at = pos_;
        // The order of the tests keeps the indexes in range: a Name or Close is not the last
        // token, so at + 1 and then at + 2 exist.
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


// ---- limit values ----

__extension__ typedef __int128 Wide;

// IntType is the type of an intermediate value: bits 0 is exact (Go's
// untyped constants).
struct IntType {
  int bits;
  bool isSigned;
  std::string_view name;
};

struct Value {
  Wide v;
  IntType t;
};

// NotEvaluated ends the evaluation of a text that is more than integer
// literals, operators and parentheses; Refused carries why a value fails.
struct NotEvaluated {};
struct Refused {
  // Continues the error message after the quoted limit, as "divides by zero" does.
  std::string why;
};

constexpr Wide pow2(int n) { return Wide{1} << n; }

// An exact value has a bound of its own, 2^100, so that the sum of two stays well inside Wide.
bool fits(Wide v, const IntType& t) {
  if (t.bits == 0) return v < pow2(100) && v > -pow2(100);
  if (t.isSigned) return v >= -pow2(t.bits - 1) && v < pow2(t.bits - 1);
  return v >= 0 && v < pow2(t.bits);
}

// Evaluator climbs precedence levels: expr reads an operand through unary and folds in operators
// that bind at least as tightly as min. It leaves by exception, Refused for a value the language
// would not keep and NotEvaluated for a text it cannot compute.
class Evaluator {
 public:
  Evaluator(const std::vector<Token>& toks, const LimitSyntax& syntax)
      : toks_(toks), syntax_(syntax), arith_(syntax.arith) {}

  Value Whole() {
    Value v = expr(0);
    if (toks_[pos_].kind != Tok::End) throw NotEvaluated{};
    return v;
  }

 private:
  static constexpr IntType kExact{0, true, "int"};
  static constexpr IntType kInt{32, true, "int"};
  static constexpr IntType kUint{32, false, "unsigned int"};
  static constexpr IntType kLong{64, true, "long"};
  static constexpr IntType kUlong{64, false, "unsigned long"};
  // 54 signed bits reach from -2^53 to 2^53 - 1; check lets 2^53 through as well.
  static constexpr IntType kNumber{54, true, "number"};
  static constexpr IntType kInt32{32, true, "int32"};
  static constexpr IntType kUint32{32, false, "uint32"};

  [[noreturn]] void overflow(const IntType& t) const {
    throw Refused{"overflows the " + std::string(syntax_.language) + " type " + std::string(t.name)};
  }

  // Applied to intermediate results too, not just the last: in Java 2147483647 + 1 - 1 is refused
  // at the addition, although the exact result would fit an int.
  Value check(Wide v, const IntType& t) const {
    // An ECMAScript number holds whole numbers exactly up to 2^53.
    if (t.name == kNumber.name ? (v > pow2(53) || v < -pow2(53)) : !fits(v, t)) overflow(t);
    return {v, t};
  }

  // Go puts shifts and & on the level of *, so 1 << 2 + 3 is 4 + 3 = 7 there and 1 << 5 = 32 in
  // the others. An operator that gets -1, such as a comparison, ends the evaluation.
  int precedence(std::string_view op) const {
    if (arith_ == Arith::Exact) {
      if (op == "*" || op == "/" || op == "%" || op == "<<" || op == ">>" || op == "&" || op == "&^") {
        return 5;
      }
      if (op == "+" || op == "-" || op == "|" || op == "^") return 4;
      return -1;
    }
    if (op == "*" || op == "/" || op == "%") return 10;
    if (op == "+" || op == "-") return 9;
    if (op == "<<" || op == ">>" || op == ">>>") return 8;
    if (op == "&") return 5;
    if (op == "^") return 4;
    if (op == "|") return 3;
    return -1;
  }

  Value expr(int min) {
    Value lhs = unary();
    for (;;) {
      const Token& t = toks_[pos_];
      if (t.kind != Tok::Op) return lhs;
      const int prec = precedence(t.text);
      if (prec < 0) throw NotEvaluated{};
      if (prec < min) return lhs;
      pos_++;
      // prec + 1 leaves an equal operator to the loop, which groups from the left: 10 - 4 - 3 is 6
      // - 3 = 3, not 10 - 1.
      const Value rhs = expr(prec + 1);
      lhs = binary(t.text, lhs, rhs);
    }
  }

  Value unary() {
    const Token& t = toks_[pos_];
    if (t.kind == Tok::Op) {
      pos_++;
      const Value x = unary();
      if (t.text == "+") return x;
      if (t.text == "-") {
        // Negating an unsigned value other than zero would wrap, so -1u is refused.
        if (!x.t.isSigned && x.v != 0) overflow(x.t);
        return check(-x.v, x.t);
      }
      if (t.text == "~" || t.text == "^") {
        if (arith_ == Arith::ECMA) return {~int32(x), kInt32};
        // An unsigned complement stays in its type: ~0u is 2^32 - 1 - 0 = 4294967295, not -1.
        if (x.t.bits != 0 && !x.t.isSigned) return {pow2(x.t.bits) - 1 - x.v, x.t};
        return {~x.v, x.t};
      }
      throw NotEvaluated{};
    }
    pos_++;
    if (t.kind == Tok::Number) return literal(t.text);
    if (t.kind == Tok::Open) {
      const Value v = expr(0);
      if (toks_[pos_].kind != Tok::Close) throw NotEvaluated{};
      pos_++;
      return v;
    }
    throw NotEvaluated{};
  }

  // int32 is ECMAScript's ToInt32 where it keeps the value.
  Wide int32(const Value& x) const {
    // A value that the conversion would wrap is refused: 4294967295 | 0 is -1 in ECMAScript and
    // stops here.
    if (!fits(x.v, kInt32)) overflow(kInt32);
    return x.v;
  }

  // common is the type in which C and Java compute a binary operation.
  IntType common(const IntType& a, const IntType& b) const {
    if (arith_ == Arith::Java) return a.bits == 64 || b.bits == 64 ? kLong : kInt;
    // With equal signs the wider type wins. With mixed signs the unsigned one wins unless the
    // signed one is wider: 1u + 1 is unsigned int, 1u + 1L is long, which holds every unsigned
    // int.
    if (a.isSigned == b.isSigned) return a.bits >= b.bits ? a : b;
    const IntType& u = a.isSigned ? b : a;
    const IntType& sgn = a.isSigned ? a : b;
    return u.bits >= sgn.bits ? u : sgn;
  }

  Value binary(std::string_view op, const Value& a, const Value& b) {
    if ((op == "/" || op == "%") && b.v == 0) throw Refused{"divides by zero"};
    const bool shift = op == "<<" || op == ">>" || op == ">>>";
    if (arith_ == Arith::ECMA) return ecma(op, a, b, shift);
    IntType t = kExact;
    Wide x = a.v, y = b.v;
    if (arith_ != Arith::Exact) {
      // A shift takes the type of its left operand alone: 1 << 40L stays int and is refused for
      // its count, while 1L << 40 gives 2^40.
      t = shift ? a.t : common(a.t, b.t);
      // A conversion that changes a value (a negative one to unsigned) is
      // as silent as an overflow.
      if (!fits(x, t)) overflow(t);
      if (!shift && !fits(y, t)) overflow(t);
    }
    if (shift) {
      const int width = t.bits == 0 ? 100 : t.bits;
      // C leaves a count outside the width undefined and Java reduces it modulo the width, so
      // neither is let through.
      if (y < 0 || y >= width) overflow(t);
      const int n = static_cast<int>(y);
      if (op == "<<") {
        if (x < 0 && arith_ == Arith::C) overflow(t);
        return check(x * pow2(n), t);
      }
      if (op == ">>>") {
        // Reads the bits of a negative value as unsigned before shifting: -1 >>> 28 becomes
        // 4294967295 >> 28 = 15.
        if (x < 0) x += pow2(t.bits);
        return check(x >> n, t);
      }
      return check(x >> n, t);
    }
    if (op == "+") return check(x + y, t);
    if (op == "-") return check(x - y, t);
    if (op == "*") {
      // Compares by division before multiplying, since the product of two large factors could
      // overflow Wide itself, and check would come too late.
      if (x != 0 && (y > pow2(100) / (x < 0 ? -x : x) || y < -pow2(100) / (x < 0 ? -x : x))) {
        overflow(t.bits == 0 ? IntType{0, true, syntax_.limitType} : t);
      }
      return check(x * y, t);
    }
    // The smallest value divided by -1 is the one quotient that can outgrow the type: in Java
    // 0x80000000 / -1 gives 2^31, which check refuses.
    if (op == "/") return check(x / y, t);
    if (op == "%") return check(x % y, t);
    if (op == "&") return check(x & y, t);
    if (op == "|") return check(x | y, t);
    if (op == "^") return check(x ^ y, t);
    if (op == "&^") return check(x & ~y, t);
    throw NotEvaluated{};
  }

  Value ecma(std::string_view op, const Value& a, const Value& b, bool shift) {
    const Wide x = a.v, y = b.v;
    if (op == "+") return check(x + y, kNumber);
    if (op == "-") return check(x - y, kNumber);
    if (op == "*") {
      if (x != 0 && (y > pow2(60) || y < -pow2(60) || x > pow2(60) || x < -pow2(60))) overflow(kNumber);
      return check(x * y, kNumber);
    }
    // A fraction is a number too, but no longer a whole one to check.
    if (op == "/") {
      if (x % y != 0) throw NotEvaluated{};
      return check(x / y, kNumber);
    }
    if (op == "%") return check(x % y, kNumber);
    if (shift) {
      // The count is taken modulo 32; a count that it changes is refused.
      if (y < 0 || y > 31) overflow(kUint32);
      const int n = static_cast<int>(y);
      if (op == ">>>") {
        // This operator reads its left side as unsigned, so the range reaches 2^32 - 1, beyond
        // int32: 4294967295 >>> 28 is 15.
        if (x < 0 || x >= pow2(32)) overflow(kUint32);
        return {x >> n, kNumber};
      }
      const Wide v = int32(a);
      if (op == ">>") return {v >> n, kNumber};
      // The language wraps the result to 32 bits, so 1 << 31 would turn negative; check refuses it
      // instead.
      return check(v * pow2(n), kInt32);
    }
    const Wide v = int32(a), w = int32(b);
    if (op == "&") return {v & w, kNumber};
    if (op == "|") return {v | w, kNumber};
    if (op == "^") return {v ^ w, kNumber};
    throw NotEvaluated{};
  }

  // Turns a Number token into a value and its type. A text that is not an integer in this language
  // ends the evaluation, while an integer too large is refused.
  Value literal(std::string_view text) {
    std::string digits;
    bool underscore = false;
    for (char c : text) {
      if (c == '_') {
        underscore = true;
      } else {
        digits += c;
      }
    }
    if (underscore && arith_ == Arith::C) throw NotEvaluated{};
    bool isUnsigned = false, isLong = false;
    // Suffixes come off the back in whichever order they stand, so 10ul and 10LU both leave 10. No
    // hexadecimal digit is a u or an l, so 0xFFu loses just its suffix.
    while (!digits.empty()) {
      const char c = digits.back();
      if (arith_ == Arith::C && (c == 'u' || c == 'U')) {
        isUnsigned = true;
      } else if ((arith_ == Arith::C || arith_ == Arith::Java) && (c == 'l' || c == 'L')) {
        isLong = true;
      } else {
        break;
      }
      digits.pop_back();
    }
    int base = 10;
    size_t at = 0;
    if (digits.size() > 1 && digits[0] == '0') {
      // Setting bit 0x20 lowers a letter and leaves a digit as it is, because '0' to '9' have that
      // bit already.
      const char b = static_cast<char>(digits[1] | 0x20);
      if (b == 'x') {
        base = 16, at = 2;
      } else if (b == 'b') {
        base = 2, at = 2;
      } else if (b == 'o' && arith_ != Arith::C && arith_ != Arith::Java) {
        base = 8, at = 2;
      } else if (arith_ == Arith::ECMA) {
        throw NotEvaluated{};  // a legacy octal, or a decimal with a leading zero
      } else {
        base = 8, at = 1;
      }
    }
    if (at >= digits.size()) throw NotEvaluated{};
    Wide v = 0;
    for (size_t i = at; i < digits.size(); i++) {
      const char c = static_cast<char>(digits[i] | 0x20);
      int d;
      if (c >= '0' && c <= '9') {
        d = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        d = c - 'a' + 10;
      } else {
        throw NotEvaluated{};  // a float, or a suffix of another kind
      }
      if (d >= base) throw NotEvaluated{};
      v = v * base + d;
      // Tested after each digit, so that v is at most 2^100 before the next multiplication and
      // cannot overflow Wide.
      if (v > pow2(100)) overflow({0, true, syntax_.limitType});
    }
    switch (arith_) {
      case Arith::Exact:
        return {v, kExact};
      case Arith::ECMA:
        return check(v, kNumber);
      case Arith::Java: {
        // For example, 0xFFFFFFFF is 4294967295 - 2^32 = -1 as an int, which CheckLimitValue then
        // refuses as negative.
        const IntType& t = isLong ? kLong : kInt;
        // Java writes the bits of a negative number as a hexadecimal, octal
        // or binary literal; in decimal the literal must fit.
        if (base != 10 && !fits(v, t) && v < pow2(t.bits)) v -= pow2(t.bits);
        return check(v, t);
      }
      case Arith::C: {
        // The first type of the literal's list that holds it (C's rule,
        // on a platform with 64-bit long).
        std::vector<IntType> list;
        // Only a literal that is not decimal may turn unsigned without a suffix: 4294967295 tries
        // int and takes long, while 0xFFFFFFFF tries int and takes unsigned int.
        if (!isLong && !isUnsigned) list = {kInt};
        if (!isLong && (isUnsigned || base != 10)) list.push_back(kUint);
        if (!isUnsigned) list.push_back(kLong);
        if (isUnsigned || base != 10) list.push_back(kUlong);
        for (const IntType& t : list) {
          if (fits(v, t)) return {v, t};
        }
        // The list holds long or unsigned long in each case, so back() exists and names the widest
        // type tried.
        overflow(list.back());
      }
    }
    throw NotEvaluated{};
  }

  const std::vector<Token>& toks_;
  const LimitSyntax& syntax_;
  Arith arith_;
  size_t pos_ = 0;
};

}  // namespace

// Go has no ternary, and its limits may hold no call or cast. As a prefix ^ is the complement,
// which other languages write as ~.
const LimitSyntax kGoLimits{
    "Go",
    {"||", "&&", "==", "!=", "<", "<=", ">", ">=", "+", "-", "|", "^", "*", "/", "%", "<<", ">>",
     "&", "&^"},
    {"+", "-", "!", "^"},
    false,
    {},
    {},
    Arith::Exact,
    "int"};
// A cast is matched as one name in parentheses, so (uint64_t)1 passes Parser and (unsigned long)1
// does not.
const LimitSyntax kCLimits{
    "C",
    {"||", "&&", "==", "!=", "<", "<=", ">", ">=", "+", "-", "|", "^", "*", "/", "%", "<<", ">>",
     "&"},
    {"+", "-", "!", "~"},
    true,
    {"sizeof"},
    {"size_t", "int", "long", "unsigned", "short", "char", "signed", "int32_t", "uint32_t",
     "int64_t", "uint64_t", "intmax_t", "uintmax_t", "ptrdiff_t"},
    Arith::C,
    "size_t"};
// C++ takes C's expressions; only the names differ.
const LimitSyntax kCppLimits = [] {
  // Copies kCLimits, which therefore has to be defined above: the globals of one source file are
  // initialized in the order of their definitions.
  LimitSyntax cpp = kCLimits;
  cpp.language = "C++";
  cpp.limitType = "std::size_t";
  return cpp;
}();
const LimitSyntax kJavaLimits{
    "Java",
    {"||", "&&", "==", "!=", "<", "<=", ">", ">=", "+", "-", "|", "^", "*", "/", "%", "<<", ">>",
     ">>>", "&"},
    {"+", "-", "!", "~"},
    true,
    {},
    {"int", "long", "short", "byte", "char"},
    Arith::Java,
    "int"};
const LimitSyntax kECMALimits{
    "ECMAScript",
    {"||", "&&", "==", "!=", "<", "<=", ">", ">=", "+", "-", "|", "^", "*", "/", "%", "<<", ">>",
     ">>>", "&"},
    {"+", "-", "!", "~"},
    true,
    {},
    {},
    Arith::ECMA,
    "number"};

// Throws only for a value that is known and cannot be a limit. A named constant, a cast, a
// comparison or a float ends the evaluation, and the limit passes with its value unchecked.
void CheckLimitValue(std::string_view expr, std::string_view what, const LimitSyntax& syntax) {
  const std::vector<Token> toks = tokens(expr);
  std::string why;
  try {
    const Value v = Evaluator(toks, syntax).Whole();
    const std::string type = std::string(syntax.language) + " type " + std::string(syntax.limitType);
    if (v.v < 0) {
      // 2147483647 is thus the largest limit for Go and Java. For the others the evaluation has
      // already held the value to its type.
      why = "is negative for the " + type;
    } else if ((syntax.arith == Arith::Exact || syntax.arith == Arith::Java) && v.v >= pow2(31)) {
      // Go's int has 32 bits on 32-bit platforms, Java's int everywhere.
      why = syntax.arith == Arith::Exact ? "overflows the " + type + " of 32-bit platforms"
                                         : "overflows the " + type;
    }
  } catch (const NotEvaluated&) {
    return;
  } catch (const Refused& r) {
    why = r.why;
  }
  if (!why.empty()) throw Error("vexlin: the " + std::string(what) + " " + Quote(expr) + " " + why);
}

void CheckLimitExpr(std::string_view expr, std::string_view what, const LimitSyntax& syntax) {
  if (!Parser(tokens(expr), syntax).Whole()) {
    throw Error("vexlin: the " + std::string(what) + " " + Quote(expr) + " is not one " +
                std::string(syntax.language) + " expression");
  }
  CheckLimitValue(expr, what, syntax);
}

void CheckLimits(const Package& p, const LimitSyntax& syntax) {
  CheckLimitExpr(p.SizeMax, "size limit", syntax);
  if (p.HasList()) CheckLimitExpr(p.ListMax, "list limit", syntax);
}

// Uses the low eight bits alone and keeps the leading zero: 10 gives 0x0A and -1 gives 0xFF.
std::string HexByte(int64_t v) {
  static constexpr char digits[] = "0123456789ABCDEF";
  return {'0', 'x', digits[(v >> 4) & 0xF], digits[v & 0xF]};
}

// Covers the embeddings and overrides (U+202A to U+202E) and the isolates (U+2066 to U+2069),
// which can make text show in another order than it is stored.
bool IsBidiControl(char32_t r) {
  return (r >= 0x202A && r <= 0x202E) || (r >= 0x2066 && r <= 0x2069);
}

RuneClass ClassifyRune(char32_t r) {
  // Has to come before the Control test, whose ranges also hold the line feed and U+0085. Tab is
  // left out of both and stays Plain.
  if (r == '\n' || r == '\r' || r == '\v' || r == '\f' || r == 0x85 || r == 0x2028 ||
      r == 0x2029) {
    return RuneClass::LineBreak;
  }
  if (IsBidiControl(r)) return RuneClass::Bidi;
  if ((r < 0x20 && r != '\t') || (r >= 0x7F && r < 0xA0) || r == 0xFEFF) return RuneClass::Control;
  return RuneClass::Plain;
}

// Copies text in one pass, swapping closers for the style's replacements and sending characters
// that are not Plain to style.escape. A replacement is not scanned again, so it must not contain a
// closer itself.
std::string CommentSafe(std::string_view text, const CommentStyle& style) {
  // A run of printable ASCII that starts no closer goes over whole.
  bool opens[128] = {};
  for (const auto& closer : style.closers) {
    if (!closer.first.empty()) opens[static_cast<unsigned char>(closer.first.front()) & 0x7F] = true;
  }
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t run = i;
    while (run < text.size()) {
      const auto c = static_cast<unsigned char>(text[run]);
      // The range tests come first, so that opens[c] is read only within its 128 entries.
      if (c < 0x20 || c >= 0x7F || opens[c]) break;
      run++;
    }
    out.append(text, i, run - i);
    i = run;
    if (i == text.size()) break;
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
    // A line without the "// " prefix, such as a bare "//", becomes an empty string instead of
    // being dropped, so paragraphs stay apart.
    const bool kept = line.size() >= 3 && line.compare(0, 3, "// ") == 0;
    out.push_back(kept ? line.substr(3) : std::string());
  }
  return out;
}

void NameScope::Claim(const std::string& name, const std::string& element) {
  // emplace leaves an existing entry alone, so on a clash it->second is still the first element
  // and the message can name both.
  const auto [it, fresh] = taken_.emplace(name, element);
  if (!fresh) {
    throw Error("vexlin: " + it->second + " and " + element + " both have the " +
                std::string(language_) + " name " + name);
  }
}

}  // namespace vexlin::gen
