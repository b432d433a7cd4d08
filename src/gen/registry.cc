/*
 * Keeps one table of the output languages and looks a target up in it by operand.
 */
#include "gen/c/c.h"
#include "gen/cpp/cpp.h"
#include "gen/ecma/ecma.h"
#include "gen/go/go.h"
#include "gen/java/java.h"
#include "gen/target.h"

namespace vexlin::gen {

const std::vector<Target>& Targets() {
  static const std::vector<Target> targets = {
      {"C", {"c"}, GenerateC, false},
      {"Go", {"go"}, GenerateGo, false},
      {"Java", {"java"}, GenerateJava, true},
      {"ECMAScript", {"js", "ecmascript", "javascript"}, GenerateECMA, false},
      {"C++", {"cpp", "c++"}, GenerateCpp, false},
  };
  return targets;
}

// The operand goes through Lower before the comparison, so the table's spellings have to be lower
// case. An unknown one gives null.
const Target* FindTarget(std::string_view operand) {
  const std::string lower = Lower(operand);
  for (const Target& t : Targets()) {
    for (std::string_view op : t.operands) {
      if (op == lower) return &t;
    }
  }
  return nullptr;
}

}  // namespace vexlin::gen
