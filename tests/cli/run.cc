/*
 * Runs the built binary as a child process, collects its exit status and both output streams, and
 * provides scratch folders and text files for the tests. Both public runners share run, which
 * makes the channels, forks, and reads until both streams end before it waits for the child.
 * Failures to set up in the parent throw, while a child that cannot enter its folder or start the
 * binary exits with 126 or 127.
 */
#include "run.h"

#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vexltest {

namespace {

// run gives the child a pipe, or a terminal in raw mode (so that line feeds reach the
// parent unchanged), as its standard error.
Result run(const std::vector<std::string>& args, const std::string& cwd,
           const std::string& argv0, bool errTerminal) {
  // [0] is the parent's end, [1] the child's, for the pipe and the terminal alike.
  int errPipe[2], outPipe[2];
  if (errTerminal) {
    termios raw{};
    ::cfmakeraw(&raw);
    if (::openpty(&errPipe[0], &errPipe[1], nullptr, &raw, nullptr) != 0) {
      throw std::runtime_error("openpty");
    }
  } else if (::pipe(errPipe) != 0) {
    throw std::runtime_error("pipe");
  }
  if (::pipe(outPipe) != 0) throw std::runtime_error("pipe");
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    const int devnull = ::open("/dev/null", O_RDONLY);
    ::dup2(devnull, 0);
    ::dup2(outPipe[1], 1);
    ::dup2(errPipe[1], 2);
    ::close(errPipe[0]);
    ::close(errPipe[1]);
    ::close(outPipe[0]);
    ::close(outPipe[1]);
    // _exit skips atexit handlers, so a failing child does not delete the scratch folders the
    // parent registered.
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(argv0.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(VEXL_BIN, argv.data());
    ::_exit(127);
  }
  ::close(errPipe[1]);
  ::close(outPipe[1]);
  // The parent's copies of the child's ends are closed by now; left open, they would keep the
  // reads below from ever seeing the end.
  Result r;
  // Read both pipes in turn so that neither can fill up and block the child.
  pollfd fds[2] = {{errPipe[0], POLLIN, 0}, {outPipe[0], POLLIN, 0}};
  int open = 2;
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; i++) {
      // POLLHUP counts as readable because a closed end with no data left may report nothing else.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[4096];
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      // On Linux a terminal whose other side has closed gives the error EIO instead of 0, so any
      // error but EINTR also ends the stream.
      if (n > 0) {
        (i == 0 ? r.err : r.out).append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        // poll ignores negative descriptors.
        fds[i].fd = -1;
        open--;
      }
    }
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed by signal 9 gives 137, as in a shell.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

}  // namespace

Result Run(const std::vector<std::string>& args, const std::string& cwd,
           const std::string& argv0) {
  return run(args, cwd, argv0, false);
}

Result RunOnTerminal(const std::vector<std::string>& args, const std::string& cwd) {
  return run(args, cwd, "vexl", true);
}

namespace {

std::vector<std::string>& madeDirs() {
  static std::vector<std::string> dirs;
  return dirs;
}

int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

void removeMadeDirs() {
  for (const std::string& d : madeDirs()) {
    ::nftw(d.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
  }
}

}  // namespace

std::string TempDir() {
  const char* base = ::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/vexl-cli-XXXXXX";
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
  // Calling madeDirs first constructs the list before the handler is registered, so at exit the
  // handler runs before the list is destroyed.
  if (madeDirs().empty()) std::atexit(removeMadeDirs);
  madeDirs().push_back(tmpl);
  return tmpl;
}

void WriteText(const std::string& path, const std::string& text) {
  // Starting at 1 skips a leading slash: "/a/b/c.txt" makes "/a", then "/a/b". Results are ignored
  // since folders may already exist.
  for (size_t i = path.find('/', 1); i != std::string::npos; i = path.find('/', i + 1)) {
    ::mkdir(path.substr(0, i).c_str(), 0777);
  }
  std::ofstream f(path, std::ios::binary);
  f << text;
  // A failed open leaves the stream failed, so a missing folder is caught here too.
  if (!f) throw std::runtime_error("write " + path);
}

// A file that cannot be opened reads as empty text, with no exception.
std::string ReadText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

}  // namespace vexltest
