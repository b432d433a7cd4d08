#pragma once
// File-system access for the reader and the command, with error texts in
// the form "op path: reason" that users of the tool know.
#include <cstddef>
#include <string>
#include <string_view>

namespace vexlin {

// ErrnoText is the system's reason for err, starting in lower case as in
// "no such file or directory".
std::string ErrnoText(int err);

// ShowPath returns path as it is when every rune of it is printable, and
// quoted otherwise, so that a file name can never break a message line or
// send control sequences to a terminal.
std::string ShowPath(std::string_view path);

// OneLine writes the control characters of a message as escapes ("\n",
// "\t", "\x1b", "\u009b") and each byte of invalid UTF-8 as "\xNN", so
// that it prints as one line of text and cannot steer a terminal.
std::string OneLine(std::string_view msg);

// kMaxFileSize bounds what ReadFileText reads: no schema comes near it,
// and a file that grows while it is read must not take all memory.
inline constexpr size_t kMaxFileSize = 64 << 20;

// BackupPath names the backup that Format keeps of target while it
// rewrites the file in place: "NAME.vexl.vexl-backup" beside it. Once the
// backup exists it holds the whole old text; it goes when the new text is
// on disk, so a backup that is still there means the rewrite was cut off.
std::string BackupPath(const std::string& target);

// ReadFileText reads the whole of a regular file; it never blocks on a
// FIFO and does not open what is a device when it looks. It throws Error with "open PATH: reason" or
// "read PATH: reason" ("read PATH: not a regular file" for any other kind).
// A file with a backup beside it (see BackupPath) is refused with a line
// that names the backup: its text may be torn.
std::string ReadFileText(const std::string& path);

}  // namespace vexlin
