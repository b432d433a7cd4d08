#pragma once
// Which names C output may declare: identifiers that C99 and C++17 both
// take, with letters beyond ASCII written as UTF-8.
#include <string>
#include <string_view>

namespace vexlin::c_gen {

// IsIdentifier reports whether s is valid UTF-8 and an identifier in C99
// (its universal character ranges) and in C++17 (its allowed ranges and,
// as gcc and clang read C++ names, Unicode's XID classes), with no
// character first that either language keeps from the first place.
bool IsIdentifier(std::string_view s);

// NFC is s in Unicode normalisation form C, the form in which gcc takes
// names without a warning; text that is not UTF-8 comes back unchanged.
std::string NFC(std::string_view s);

}  // namespace vexlin::c_gen
