#pragma once
// The parts of the command that decide something: its options and usage
// text, the choice of the target, the collection of schema files and the
// stamping of the packages. main prints and exits; nothing here does.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "flags.h"
#include "gen/target.h"
#include "schema/sysfile.h"
#include "vexlin/model.h"

namespace vexlin::cli {

struct Options {
  std::string basedir;
  std::string prefix;
  bool format = false;
  bool verbose = false;
  std::string sizeMax;
  std::string listMax;
  std::string superClass;
};

// DefineOptions declares the seven options, storing into *o.
void DefineOptions(FlagSet* fs, Options* o);

// Usage is the whole usage text for the program name cmd; styled adds the bold and
// underline escape codes, which only a terminal should get.
std::string Usage(const std::string& cmd, const FlagSet& fs, bool styled);

// The targets come from the generators' registry.
using Language = gen::Target;

// FindLanguage picks the target for a language operand, in any case; it
// returns nullptr when no target matches.
const Language* FindLanguage(std::string_view operand);

// SuperClassRefusal is the message for -x with a target that takes no
// super class; empty where it is allowed.
std::string SuperClassRefusal(const Language& lang);

// ErrBadPattern is the text of a malformed file pattern.
inline constexpr std::string_view kErrBadPattern = "syntax error in pattern";

// Match reports whether name matches the shell pattern: "*" is any run of
// characters but "/", "?" any one character but "/", "[...]" a class
// (with "^" for its complement and "a-z" for ranges) and "\" quotes the
// next character. It throws Error with kErrBadPattern when the pattern is
// malformed anywhere.
bool Match(std::string_view pattern, std::string_view name);

// Glob returns the paths that match pattern, each folder's matches in
// ascending byte order.
std::vector<std::string> Glob(const std::string& pattern);

// CollectFiles turns the file operands into the list of schema files:
// named files in order, directories expanded to their "*.vexl" files at
// the end of the list, paths cleaned and repeats dropped with a notice
// through report.
std::vector<std::string> CollectFiles(std::vector<std::string> operands,
                                      const std::function<void(const std::string&)>& report);

// Stamp applies the command-line settings to every package.
void Stamp(Packages& pkgs, const Options& o);

using vexlin::OneLine;

}  // namespace vexlin::cli
