#pragma once
// The parts of the command that decide something: its options and usage
// text, the choice of the target, the collection of schema files and the
// stamping of the packages. main prints and exits; nothing here does.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/files.h"
#include "cli/flags.h"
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

// Stamp applies the command-line settings to every package.
void Stamp(Packages& pkgs, const Options& o);

using vexlin::OneLine;

}  // namespace vexlin::cli
