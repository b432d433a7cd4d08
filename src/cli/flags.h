#pragma once
// Option parsing in the manner of Go's flag package, which the users of
// the command know: one or two dashes, "=value" or the next argument,
// "--" ends the options, and a fixed set of complaint texts.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vexlin::cli {

struct Flag {
  std::string name;
  // The usage text; a word in back quotes names the option's argument.
  std::string usage;
  // The default in printed form; empty, "false" and "0" print no suffix.
  std::string defValue;
  bool isBool = false;
  // set stores a value and returns the parse error's text, if any.
  std::function<std::optional<std::string>(const std::string&)> set;
};

struct ParseResult {
  enum Outcome { kOk, kHelp, kError };
  Outcome outcome = kOk;
  // The complaint line for kError, without a line feed.
  std::string complaint;
  // The arguments left after the options.
  std::vector<std::string> args;
};

class FlagSet {
 public:
  // String defines a text option that stores into *dst, which takes def.
  void String(std::string* dst, const std::string& name, const std::string& def,
              const std::string& usage);
  // Bool defines a switch that stores into *dst, which takes def.
  void Bool(bool* dst, const std::string& name, bool def, const std::string& usage);
  // Var defines an option of any kind.
  void Var(Flag flag) { flags_.push_back(std::move(flag)); }

  ParseResult Parse(const std::vector<std::string>& args) const;

  // Defaults is the option listing, in ascending order of the names.
  std::string Defaults() const;

 private:
  const Flag* find(const std::string& name) const;
  std::vector<Flag> flags_;
};

// ParseBool reads a truth value the way Go's strconv.ParseBool does.
std::optional<bool> ParseBool(const std::string& s);

}  // namespace vexlin::cli
