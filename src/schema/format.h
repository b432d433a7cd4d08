#pragma once
#include <string>
#include <string_view>

#include "syntax/format.h"

namespace vexlin {

// Format rewrites file in canonical layout and reports whether it
// changed. An unchanged file is not touched; a changed one is replaced
// safely, so a failure never loses its content: through a new file and a
// rename, or, for a file with other hard links or of another owner, in
// place behind a backup (BackupPath) that goes only when the new text is
// on disk. A run stopped at any moment leaves the old text or the new,
// or the old text whole in the backup, which the next run names.
bool Format(const std::string& file);

}  // namespace vexlin
