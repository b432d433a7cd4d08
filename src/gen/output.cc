/*
 * Puts generated text on disk through POSIX calls and throws an Error with the operation and path
 * when one fails. WriteFiles goes through the list in order, and WriteFile makes the folder before
 * it opens the file. The first failure stops the run, with the files before it already written.
 */
#include "gen/output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "gen/target.h"
#include "vexlin/error.h"

namespace vexlin::gen {

namespace {

// sysError words a failed call as Go does: "open out/x.go: permission denied".
Error sysError(const char* op, const std::string& path, int err) {
  std::string reason = std::strerror(err);
  // Only a lone capital is lowered: "Permission denied" becomes "permission denied", while a
  // reason that starts with two capitals stays.
  if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z' &&
      (reason.size() < 2 || !(reason[1] >= 'A' && reason[1] <= 'Z'))) {
    reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
  }
  return Error(std::string(op) + " " + path + ": " + reason);
}

}  // namespace

void MkdirAll(const std::string& dir) {
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return;
    throw Error("mkdir " + dir + ": not a directory");
  }
  size_t slash = dir.find_last_of('/');
  if (slash != std::string::npos && slash > 0) MkdirAll(dir.substr(0, slash));
  // EEXIST passes because another process may have made dir since the stat.
  if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) throw sysError("mkdir", dir, errno);
}

void WriteFile(const std::string& path, std::string_view content) {
  size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) MkdirAll(path.substr(0, slash));
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw sysError("open", path, errno);
  const char* p = content.data();
  size_t left = content.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      // close may overwrite errno, so the write's error is saved first.
      int err = errno;
      ::close(fd);
      throw sysError("write", path, err);
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (::close(fd) != 0) throw sysError("close", path, errno);
}

void WriteFiles(const Files& files) {
  for (const File& f : files) WriteFile(f.path, f.content);
}

}  // namespace vexlin::gen
