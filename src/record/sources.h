#pragma once
// The schema operands of the record tool: files and folders as vexl reads
// them, and for compat also "REV:PATH", schemas of a git revision.
#include <string>
#include <vector>

namespace vexlin::tool {

struct Sources {
  // names[i] names the text texts[i] in messages: the path, or REV:PATH.
  std::vector<std::string> names;
  std::vector<std::string> texts;
};

// ReadSchemas reads the schema texts of the operands (none: the working
// directory). It throws Error when no schema file is found, and when a
// file is no schema text (NUL bytes or bytes that are not UTF-8): such a
// file is most likely records, which come on standard input. With
// revisions, an operand REV:PATH that names no file is read from git: a
// file, or the *.vexl files of a folder.
Sources ReadSchemas(std::vector<std::string> operands, bool revisions);

// IsRevisionOperand tells whether an operand is REV:PATH rather than a
// path: it holds a colon and names no file.
bool IsRevisionOperand(const std::string& operand);

}  // namespace vexlin::tool
