#pragma once
// The one error type of the compiler: it carries the message that the
// command prints as one line. Only main prints and exits.
#include <stdexcept>
#include <string>

namespace vexlin {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace vexlin
