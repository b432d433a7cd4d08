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

std::string OneLine(std::string_view msg) {
  static const char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(msg.size());
  for (const char ch : msg) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c != 0x7F) {
      out += ch;
      continue;
    }
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\x";
        out += hex[c >> 4];
        out += hex[c & 15];
    }
  }
  return out;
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
    if (text.size() > kMaxFileSize) {
      ::close(fd);
      throw Error("read " + ShowPath(path) + ": " + ErrnoText(EFBIG));
    }
  }
  ::close(fd);
  return text;
}

}  // namespace vexlin
