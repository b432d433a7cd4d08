#pragma once
// The contract that every target keeps. A target's generator (1) settles
// its names in the model and runs every check, refusing with one Error
// that names the schema element, (2) renders all its files into memory,
// and (3) returns them; the driver writes them only after the generator
// returned, so a refused run leaves no file behind.
#include <string>
#include <string_view>
#include <vector>

#include "vexlin/model.h"

namespace vexlin::gen {

// File is one rendered output file: its path below the base directory
// (joined with it already) and its whole content.
struct File {
  std::string path;
  std::string content;
};
using Files = std::vector<File>;

using Generator = Files (*)(const std::string& basedir, Packages& pkgs);

// Target is one entry of the registry.
struct Target {
  // name is how the set-up line and the messages name the target.
  std::string_view name;
  // operands are the lower-case language operands that pick it.
  std::vector<std::string_view> operands;
  Generator generate;
  // superClass tells whether the target takes a super class (-x).
  bool superClass;
};

// Targets lists every target in the order of the usage text.
const std::vector<Target>& Targets();

// FindTarget picks the target for a language operand, in any case; it
// returns nullptr when no target matches.
const Target* FindTarget(std::string_view operand);

// WriteFiles writes the files in order, creating their folders; the first
// failed write or close ends it with an Error naming the file.
void WriteFiles(const Files& files);

}  // namespace vexlin::gen
