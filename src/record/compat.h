#pragma once
// The compatibility check: what a change of schemas does to the records
// already written, struct by struct and field index by field index.
#include <string>
#include <vector>

#include "vexlin/model.h"

namespace vexlin::tool {

struct Change {
  enum Severity {
    // Nothing changes for the bytes (a name, say).
    kNote,
    // Old readers cannot take new records.
    kWarning,
    // New readers cannot read old records, or misread them.
    kError,
  };
  Severity severity = kNote;
  // "file:line:col" of the old and of the new declaration, "-" for none.
  std::string oldPos;
  std::string newPos;
  std::string message;

  // Line is "OLD: NEW: severity: message".
  std::string Line() const;
  // Json is the change as one JSON object: {"old": "file:line:col" or
  // null, "new": the same, "severity": "error", "message": "..."}.
  std::string Json() const;
};

// Compare lists the changes from the old schemas to the new ones, in the
// order of the old packages, structs and fields, then what is new.
std::vector<Change> Compare(const Packages& oldPkgs, const Packages& newPkgs);

}  // namespace vexlin::tool
