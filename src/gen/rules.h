#pragma once
// Rules that every target applies in the same way, with the same words.
// A target supplies only its word lists and its language's name.
#include <initializer_list>
#include <string>
#include <string_view>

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

// LimitSyntax says what a target's limit expressions may hold beyond
// numbers, names, operators and parentheses.
struct LimitSyntax {
  // language names the target in the refusal ("Go").
  std::string_view language;
  // calls are the names that may be applied to a parenthesised operand
  // (C's sizeof); any other call is refused.
  std::initializer_list<std::string_view> calls = {};
  // casts tells whether a parenthesised type name may stand before an
  // operand, as in C and Java.
  bool casts = false;
};

// CheckLimits refuses a package whose size or list limit is not one
// constant-style expression of the target: one line of numbers, dotted
// names, unary and binary operators, "?:" and balanced parentheses, with
// no literals, calls, assignments, statements or comments, so that the
// text pasted into the generated code cannot add code of its own.
void CheckLimits(const Package& p, const LimitSyntax& syntax);

// CheckLimitExpr is CheckLimits for one expression; what is "size limit"
// or "list limit".
void CheckLimitExpr(std::string_view expr, std::string_view what, const LimitSyntax& syntax);

}  // namespace vexlin::gen
