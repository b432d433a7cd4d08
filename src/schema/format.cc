#include "schema/format.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>
#include <vector>

#include "schema/sysfile.h"
#include "syntax/format.h"
#include "vexlin/error.h"
#include "vexlin/quote.h"

namespace vexlin {

namespace {

Error fileError(const char* op, const std::string& path, int err) {
  return Error(std::string(op) + " " + ShowPath(path) + ": " + ErrnoText(err));
}

std::string dirOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// writeAll writes data to fd whole; it returns 0 or the errno of the failure.
int writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

// tempName is a fresh hidden name beside target: ".NAME.vexl.vexl-XXXXXX".
std::string tempName(const std::string& target) {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static std::mt19937 random(std::random_device{}());
  std::string dir = dirOf(target);
  std::string name = (dir == "." && target.find('/') == std::string::npos ? "" : dir + "/") + "." +
                     baseOf(target) + ".vexl-";
  for (int i = 0; i < 6; i++) name += letters[random() % (sizeof letters - 1)];
  return name;
}

// removeStaleTemps removes what a run killed between naming its temporary
// file and the rename left beside target: the names of tempName, which hold
// a whole formatted copy and nothing else, while target kept its text.
void removeStaleTemps(const std::string& target) {
  const std::string dir = dirOf(target);
  const std::string prefix = "." + baseOf(target) + ".vexl-";
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> stale;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view n = e->d_name;
    if (n.size() != prefix.size() + 6 || n.substr(0, prefix.size()) != prefix) continue;
    const std::string_view tail = n.substr(prefix.size());
    if (std::all_of(tail.begin(), tail.end(), [](char c) {
          return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        })) {
      stale.emplace_back(n);
    }
  }
  ::closedir(d);
  for (const std::string& n : stale) ::unlink((dir + "/" + n).c_str());
}

// syncDir flushes a folder, so that a name made or changed in it lasts.
int syncDir(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int err = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return err;
}

// fill writes content to fd with st's mode and, where we may, its owner,
// and flushes it to disk. It returns 0 or the errno of the failure.
int fill(int fd, const struct stat& st, std::string_view content) {
  int err = writeAll(fd, content);
  if (err == 0 && ::fchmod(fd, st.st_mode & 07777) != 0) err = errno;
  if (err == 0) {
    // Keep the owner where we may; a plain user cannot, and need not.
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
      (void)0;
    }
  }
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  return err;
}

// newFile writes content into a new file beside target, with target's
// mode and owner, flushed to disk, and returns its name: name when one is
// given, a fresh temporary name otherwise. The file is written without a
// name (O_TMPFILE) and named only once it is whole, so that a run killed
// meanwhile leaves nothing behind; where the system cannot do that, it
// is written under a temporary name. On failure no file is left.
std::string newFile(const std::string& path, const std::string& target, const struct stat& st,
                    std::string_view content, const std::string& name) {
  int fd = ::open(dirOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0) {
    if (int err = fill(fd, st, content); err != 0) {
      ::close(fd);
      throw fileError("write", path, err);
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; attempt++) {
      const std::string chosen = name.empty() ? tempName(target) : name;
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, chosen.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        ::close(fd);
        return chosen;
      }
      if (errno != EEXIST || !name.empty()) break;
    }
    const int err = errno;
    ::close(fd);
    if (err == EEXIST) throw fileError("write", path, err);
    // No /proc to name the file by: write it again the plain way.
  }
  std::string tmp;
  for (int attempt = 0; attempt < 100; attempt++) {
    tmp = tempName(target);
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) break;
  }
  if (fd < 0) throw fileError("write", path, errno);
  int err = fill(fd, st, content);
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && !name.empty() && ::rename(tmp.c_str(), name.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(tmp.c_str());
    throw fileError("write", path, err);
  }
  return name.empty() ? tmp : name;
}

// replaceByRename puts content in place of target through a temporary
// file and a rename, so that target holds either all of the old or all of
// the new text at every moment. The text is on disk before the rename and
// the folder is flushed after it, so that a crash of the system cannot
// leave the new name on text that was never written.
void replaceByRename(const std::string& path, const std::string& target, const struct stat& st,
                     std::string_view content) {
  std::string tmp = newFile(path, target, st, content, "");
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    throw fileError("write", path, err);
  }
  if (int err = syncDir(dirOf(target)); err != 0) throw fileError("write", path, err);
}

// replaceInPlace keeps the file's identity, for a file with several hard
// links or of another owner. The old text first goes into the backup
// BackupPath(target), which is named only once it is whole and on disk,
// and the folder is flushed, so that the backup, once there, is complete
// and lasts. Only then is the file rewritten and flushed, and only then
// does the backup go. A run stopped in between leaves the backup, and
// ReadFileText refuses the file while it is there.
void replaceInPlace(const std::string& path, const std::string& target, const struct stat& st,
                    std::string_view old_content, std::string_view content) {
  const std::string dir = dirOf(target);
  const std::string backup = BackupPath(target);
  newFile(path, target, st, old_content, backup);
  int err = syncDir(dir);
  if (err != 0) {
    ::unlink(backup.c_str());
    throw fileError("write", path, err);
  }
  // The file is written over and then cut to size: a file cut first
  // would be empty until the write comes.
  int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
  err = fd < 0 ? errno : writeAll(fd, content);
  if (err == 0 && ::ftruncate(fd, static_cast<off_t>(content.size())) != 0) err = errno;
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (fd >= 0 && ::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    // Put the old text back; if even that fails the backup stays and the
    // message says where it is.
    int rfd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    bool restored = rfd >= 0 && writeAll(rfd, old_content) == 0 && ::fsync(rfd) == 0;
    if (rfd >= 0 && ::close(rfd) != 0) restored = false;
    if (restored) {
      ::unlink(backup.c_str());
      throw fileError("write", path, err);
    }
    throw Error("write " + ShowPath(path) + ": " + ErrnoText(err) + " (the original text is in " +
                ShowPath(backup) + ")");
  }
  ::unlink(backup.c_str());
}

}  // namespace

bool Format(const std::string& file) {
  std::string src = ReadFileText(file);
  std::string out;
  try {
    out = FormatSource(src, file);
  } catch (const Error& e) {
    throw Error("vexlin: format " + Quote(file) + ": " + e.what());
  }
  if (out == src) {
    if (char resolved[PATH_MAX]; ::realpath(file.c_str(), resolved)) removeStaleTemps(resolved);
    return false;
  }

  // Write through a symbolic link to the file it names, so the link stays.
  char resolved[PATH_MAX];
  if (::realpath(file.c_str(), resolved) == nullptr) throw fileError("open", file, errno);
  std::string target = resolved;
  struct stat st;
  if (::stat(target.c_str(), &st) != 0) throw fileError("open", file, errno);
  // Only a regular file is replaced; a device or a pipe is never renamed over.
  if (!S_ISREG(st.st_mode)) throw Error("write " + ShowPath(file) + ": not a regular file");
  // A file or folder without write permission is left alone, even for a
  // user whom the system would let write it.
  if ((st.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0) {
    throw fileError("open", file, EACCES);
  }
  removeStaleTemps(target);
  struct stat dst;
  std::string dir = dirOf(target);
  if (::stat(dir.c_str(), &dst) == 0 &&
      ((dst.st_mode & 0222) == 0 || ::access(dir.c_str(), W_OK) != 0)) {
    throw fileError("write", file, EACCES);
  }
  // A file with other names, or owned by someone else, keeps its identity:
  // a rename would cut the other links or hand the file to us.
  if (st.st_nlink > 1 || st.st_uid != ::geteuid()) {
    replaceInPlace(file, target, st, src, out);
  } else {
    replaceByRename(file, target, st, out);
  }
  return true;
}

}  // namespace vexlin
