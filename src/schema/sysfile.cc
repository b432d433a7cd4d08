#include "schema/sysfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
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

std::string ReadFileText(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Error("open " + ShowPath(path) + ": " + ErrnoText(errno));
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
  }
  ::close(fd);
  return text;
}

}  // namespace vexlin
