#include "schema/sysfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "vexlin/error.h"
#include "vexlin/quote.h"

namespace vexlin {

std::string ErrnoText(int err) {
  std::string text = std::strerror(err);
  // The C library capitalises its reasons; only the first letter of a
  // reason such as "No such file or directory" differs.
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' &&
      (text.size() < 2 || !(text[1] >= 'A' && text[1] <= 'Z'))) {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

std::string ShowPath(std::string_view path) {
  for (size_t i = 0; i < path.size();) {
    size_t w;
    const char32_t r = DecodeRune(path, i, &w);
    if ((r == 0xFFFD && w == 1) || !IsPrint(r)) return Quote(path);
    i += w;
  }
  return std::string(path);
}

std::string OneLine(std::string_view msg) {
  static const char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(msg.size());
  for (size_t i = 0; i < msg.size();) {
    const unsigned char c = static_cast<unsigned char>(msg[i]);
    if (c >= 0x20 && c < 0x7F) {
      out += msg[i++];
      continue;
    }
    size_t w = 1;
    const char32_t r = c < 0x80 ? c : DecodeRune(msg, i, &w);
    const bool invalid = r == 0xFFFD && w == 1;
    const bool c1 = r >= 0x80 && r < 0xA0;  // control characters some terminals obey
    if (r >= 0x80 && !invalid && !c1) {
      out.append(msg, i, w);
      i += w;
      continue;
    }
    switch (r) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c1) {
          out += "\\u00";
          out += hex[r >> 4];
          out += hex[r & 15];
        } else {
          out += "\\x";
          out += hex[c >> 4];
          out += hex[c & 15];
        }
    }
    i += w;
  }
  return out;
}

namespace {

// notRegular is the refusal of a file that is not a regular one; a folder
// gets the system's own reason, as a read of it would.
Error notRegular(const std::string& path, const struct stat& st) {
  return Error("read " + ShowPath(path) + ": " +
               (S_ISDIR(st.st_mode) ? ErrnoText(EISDIR) : std::string("not a regular file")));
}

// checkNoBackup refuses path when a cut-off rewrite left its backup.
void checkNoBackup(const std::string& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return;  // the open says why
  const std::string backup = BackupPath(resolved);
  struct stat st;
  if (::lstat(backup.c_str(), &st) != 0) return;
  // Name the backup as the user named the file, unless a link led elsewhere.
  const bool link = ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  throw Error("read " + ShowPath(path) + ": a rewrite was cut off; the original text is in " +
              ShowPath(link ? backup : BackupPath(path)));
}

}  // namespace

std::string BackupPath(const std::string& target) { return target + ".vexl-backup"; }

std::string ReadFileText(const std::string& path) {
  // A FIFO would block open until a writer comes, and opening a device can
  // act on it (a tape rewinds): such a file is refused before it is
  // opened. The non-blocking open and the check of what was opened close
  // the gap in which the name could be swapped for one.
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) throw notRegular(path, st);
  checkNoBackup(path);
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw Error("open " + ShowPath(path) + ": " + ErrnoText(errno));
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    throw Error("read " + ShowPath(path) + ": " + ErrnoText(err));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    throw notRegular(path, st);
  }
  std::string text;
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      throw Error("read " + ShowPath(path) + ": " + ErrnoText(err));
    }
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
    if (text.size() > kMaxFileSize) {
      ::close(fd);
      throw Error("read " + ShowPath(path) + ": " + ErrnoText(EFBIG));
    }
  }
  ::close(fd);
  return text;
}

}  // namespace vexlin
