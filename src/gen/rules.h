#pragma once
// Rules that every target applies in the same way, with the same words.
// A target supplies only its word lists and its language's name.
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vexlin/error.h"
#include "vexlin/model.h"

namespace vexlin::gen {

// Reserved appends "_" to a name that the target reserves, until it is
// free; reserved tells which names are taken.
template <typename Pred>
std::string Reserved(std::string name, Pred reserved) {
  while (reserved(std::string_view(name))) name += '_';
  return name;
}

// UnhandledKind (in the model's layer, which the record tool shares) is the
// refusal of a field whose kind the target has no code for; it follows
// every exhaustive switch on Kind.
using vexlin::UnhandledKind;

// Arith is how a language computes integer constant expressions.
enum class Arith {
  // Exact: arbitrary precision, as Go's constants; only the result must fit.
  Exact,
  // C: literals are int, long or their unsigned forms by value and suffix,
  // with the usual arithmetic conversions (LP64).
  C,
  // Java: literals are int, or long with an L suffix.
  Java,
  // ECMAScript: numbers exact up to 2^53, bitwise operators on 32 bits.
  ECMA,
};

// LimitSyntax says what a target's limit expressions may hold beyond
// numbers, names and parentheses: the operators of its language, its
// calls and its casts.
struct LimitSyntax {
  // language names the target in the refusal ("Go").
  std::string_view language;
  // binary and unary are the operators the language has in expressions.
  std::initializer_list<std::string_view> binary;
  std::initializer_list<std::string_view> unary;
  // ternary tells whether "a ? b : c" is an expression of the language.
  bool ternary = false;
  // calls are the names that may be applied to a parenthesised operand
  // (C's sizeof); any other call is refused.
  std::initializer_list<std::string_view> calls = {};
  // casts are the type names that may stand in parentheses before an
  // operand, as in C and Java; a parenthesised name of any other kind
  // before a parenthesis would be a call.
  std::initializer_list<std::string_view> casts = {};
  // arith is how the language computes an expression of integer literals;
  // limitType is the type of the variable that holds the limit.
  Arith arith = Arith::Exact;
  std::string_view limitType = {};
};

// The limit syntax of each target language.
extern const LimitSyntax kGoLimits;
extern const LimitSyntax kCLimits;
extern const LimitSyntax kCppLimits;
extern const LimitSyntax kJavaLimits;
extern const LimitSyntax kECMALimits;

// CheckLimitValue refuses a limit text made of integer literals, operators
// and parentheses alone whose value, computed as the target computes it,
// overflows a type on the way, divides by zero, or is negative or beyond
// the limit variable's type. Any other text is left to the target's
// compiler.
void CheckLimitValue(std::string_view expr, std::string_view what, const LimitSyntax& syntax);

// CheckLimits refuses a package whose size or list limit is not one
// constant-style expression of the target: one line of numbers, dotted
// names, the language's unary and binary operators, "?:" where it has
// them and balanced parentheses, with no literals, calls, assignments,
// statements or comments, so that the text pasted into the generated code
// cannot add code of its own.
void CheckLimits(const Package& p, const LimitSyntax& syntax);

// CheckLimitExpr is CheckLimits for one expression, its syntax and its
// value; what is "size limit" or "list limit".
void CheckLimitExpr(std::string_view expr, std::string_view what, const LimitSyntax& syntax);

// HexByte is the low byte of v as the targets write header bytes: "0x0A".
std::string HexByte(int64_t v);

// IsBidiControl tells the bidirectional embedding, override and isolate
// controls, which would let source text show other code than it holds.
bool IsBidiControl(char32_t r);

// RuneClass sorts the runes that a comment cannot hold as they are.
enum class RuneClass {
  Plain,
  // LineBreak: LF, CR, VT, FF, NEL, LINE SEPARATOR, PARAGRAPH SEPARATOR.
  LineBreak,
  // Bidi: the bidirectional controls of IsBidiControl.
  Bidi,
  // Control: every other C0 and C1 control, DEL, and the byte order mark.
  Control,
};
RuneClass ClassifyRune(char32_t r);

// CommentStyle is how one target's comments write what may not stand in
// them as it is.
struct CommentStyle {
  // escape is the text for a rune of a class other than Plain.
  std::string (*escape)(char32_t r, RuneClass c);
  // closers are the sequences that would end the comment or start an
  // escape inside it ("*/"), each with its replacement.
  std::initializer_list<std::pair<std::string_view, std::string_view>> closers = {};
};

// CommentSafe renders text for one comment line in a target's style.
// Bytes that are not UTF-8 become U+FFFD.
std::string CommentSafe(std::string_view text, const CommentStyle& style);

// DocLines gives the text of each doc line as DocText renders it, without
// the "// " of the schema ("" for a line that DocText leaves empty); it is
// empty when DocText would render nothing at all.
std::vector<std::string> DocLines(const std::vector<std::string>& docs);

// NameScope holds the target names given in one scope (the fields of a
// struct, the types of a package) and refuses a second element that ends
// up with a name already taken, after renaming.
class NameScope {
 public:
  // language names the target in the refusal ("C").
  explicit NameScope(std::string_view language) : language_(language) {}

  // Claim takes name for the element, described as it is in messages
  // ("field demo.s.fooBar"); it throws when another element holds it.
  void Claim(const std::string& name, const std::string& element);

 private:
  std::string_view language_;
  std::map<std::string, std::string, std::less<>> taken_;
};

}  // namespace vexlin::gen
