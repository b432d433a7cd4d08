/*
 * Defines command options, parses an argument list against them and prints their help listing.
 * Each definition writes the default to its target at once and stores a setter that holds a
 * pointer to that target, so the target must outlive every Parse. Parse itself changes no option
 * definition: it finds the option, works out its value and hands that to the setter. It stops at
 * the first complaint, and values stored before that stay stored.
 */
#include "cli/flags.h"

#include <algorithm>

#include "schema/sysfile.h"
#include "vexlin/quote.h"

namespace vexlin::cli {

void FlagSet::String(std::string* dst, const std::string& name, const std::string& def,
                     const std::string& usage) {
  *dst = def;
  Var(Flag{name, usage, def, false, [dst](const std::string& v) -> std::optional<std::string> {
             *dst = v;
             return std::nullopt;
           }});
}

void FlagSet::Bool(bool* dst, const std::string& name, bool def, const std::string& usage) {
  *dst = def;
  Var(Flag{name, usage, def ? "true" : "false", true,
           [dst](const std::string& v) -> std::optional<std::string> {
             const auto b = ParseBool(v);
             // Returns before the assignment, so a bad value leaves the target as it was.
             if (!b) return "parse error";
             *dst = *b;
             return std::nullopt;
           }});
}

const Flag* FlagSet::find(const std::string& name) const {
  for (const Flag& f : flags_) {
    // With two options of the same name, the one defined first wins.
    if (f.name == name) return &f;
  }
  return nullptr;
}

std::optional<bool> ParseBool(const std::string& s) {
  static const char* const yes[] = {"1", "t", "T", "TRUE", "true", "True"};
  static const char* const no[] = {"0", "f", "F", "FALSE", "false", "False"};
  for (const char* w : yes) {
    if (s == w) return true;
  }
  for (const char* w : no) {
    if (s == w) return false;
  }
  return std::nullopt;
}

ParseResult FlagSet::Parse(const std::vector<std::string>& args) const {
  ParseResult res;
  auto fail = [&res](std::string complaint) {
    res.outcome = ParseResult::kError;
    res.complaint = std::move(complaint);
    return res;
  };
  size_t i = 0;
  while (i < args.size()) {
    const std::string& arg = args[i];
    // An argument without a dash, or a lone "-", ends the options and stays among the remaining
    // arguments.
    if (arg.size() < 2 || arg[0] != '-') break;
    size_t dashes = 1;
    if (arg[1] == '-') {
      dashes = 2;
      if (arg.size() == 2) {
        // Steps over "--", so that it does not show up in the remaining arguments.
        i++;
        break;
      }
    }
    std::string name = arg.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return fail("bad flag syntax: " + ShowPath(arg));
    }
    // Advanced before the value is looked up, so that args[i] is now the next argument.
    i++;
    bool hasValue = false;
    std::string value;
    // The name is at least one character, so "=" at the start is no split.
    if (const size_t eq = name.find('=', 1); eq != std::string::npos) {
      hasValue = true;
      // Only the first "=" splits: "-o=a=b" stores "a=b". "-o=" stores an empty text and does not
      // take the next argument.
      value = name.substr(eq + 1);
      name.resize(eq);
    }
    const Flag* flag = find(name);
    if (!flag) {
      // Tested only after the lookup fails, so a program may define its own h or help.
      if (name == "h" || name == "help") {
        res.outcome = ParseResult::kHelp;
        return res;
      }
      return fail("flag provided but not defined: -" + ShowPath(name));
    }
    if (flag->isBool) {
      // A switch never takes the next argument: "-v false" sets v to true, and "false" ends the
      // options. Turning it off takes "-v=false".
      if (!hasValue) value = "true";
      if (const auto err = flag->set(value)) {
        return fail("invalid boolean value " + Quote(value) + " for -" + name + ": " + *err);
      }
      continue;
    }
    if (!hasValue) {
      if (i >= args.size()) return fail("flag needs an argument: -" + name);
      // Taken whatever it looks like: "-o -x" stores "-x".
      value = args[i++];
    }
    if (const auto err = flag->set(value)) {
      return fail("invalid value " + Quote(value) + " for flag -" + name + ": " + *err);
    }
  }
  res.args.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return res;
}

std::string FlagSet::Defaults() const {
  std::vector<const Flag*> sorted;
  // Sorts pointers, which leaves flags_ in its order of definition.
  for (const Flag& f : flags_) sorted.push_back(&f);
  std::sort(sorted.begin(), sorted.end(),
            [](const Flag* a, const Flag* b) { return a->name < b->name; });
  std::string out;
  for (const Flag* f : sorted) {
    std::string entry = "  -" + f->name;
    std::string usage = f->usage;
    const size_t open = usage.find('`');
    if (open != std::string::npos) {
      const size_t close = usage.find('`', open + 1);
      if (close != std::string::npos) {
        const std::string word = usage.substr(open + 1, close - open - 1);
        entry += " " + word;
        // Only the first pair of back quotes counts: "write to `file`" puts "file" after the
        // option's name and reads "write to file". An unpaired quote stays in the text.
        usage = usage.substr(0, open) + word + usage.substr(close + 1);
      }
    }
    // Four characters are the indent, the dash and a one-letter name, as in "  -v"; such an entry
    // keeps its usage on the same line.
    entry += entry.size() <= 4 ? "\t" : "\n    \t";
    for (char c : usage) {
      entry += c;
      if (c == '\n') entry += "    \t";
    }
    if (!f->defValue.empty() && f->defValue != "false" && f->defValue != "0") {
      entry += " (default " + Quote(f->defValue) + ")";
    }
    out += entry + "\n";
  }
  return out;
}

}  // namespace vexlin::cli
