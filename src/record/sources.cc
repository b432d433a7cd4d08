/*
 * Gathers schema texts from disk and from git revisions into two parallel lists, where a name and
 * its text share an index. Operands are sorted first: revision operands are read at once by
 * running git as a child process, and the other paths are expanded together afterwards. Both
 * routes pass each text through the same check before adding it, so whatever reaches the lists is
 * valid UTF-8 without NUL bytes. Failures surface as Error, and so does a run that finds no schema
 * at all.
 */
#include "record/sources.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "cli/files.h"
#include "record/jsontext.h"
#include "schema/sysfile.h"
#include "vexlin/error.h"
#include "vexlin/path.h"
#include "vexlin/quote.h"

extern char** environ;

namespace vexlin::tool {

namespace {

// checkText refuses a file whose bytes cannot be a schema.
void checkText(const std::string& name, const std::string& text) {
  const char* why = nullptr;
  // A NUL byte is valid UTF-8, so it needs a test of its own.
  if (text.find('\0') != std::string::npos) {
    why = "it holds NUL bytes";
  } else if (!ValidUTF8(reinterpret_cast<const uint8_t*>(text.data()), text.size())) {
    why = "it is not UTF-8";
  }
  if (why) {
    throw Error("vexlin: " + ShowPath(name) + " is no schema file (" + why +
                "): records are read from standard input, as in vexlin decode pkg.struct "
                "schema.vexl <" + ShowPath(name));
  }
}

struct Run {
  int status = -1;
  std::string out, err;
};

// git runs git with args, without a shell, and collects what it writes.
Run git(const std::vector<std::string>& args) {
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0) throw Error("vexlin: pipe: " + ErrnoText(errno));
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]), ::close(out[1]);
    throw Error("vexlin: pipe: " + ErrnoText(errno));
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The copies on 1 and 2 stay open across exec, while the pipe's own descriptors close there
  // because of O_CLOEXEC.
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err[1], 2);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  std::vector<std::string> argv = {"git"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  // These pointers lead into argv's strings, so argv must stay unchanged until the spawn is done.
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  pid_t pid;
  const int rc = posix_spawnp(&pid, "git", &fa, nullptr, cargv.data(), environ);
  // The write ends are closed right after this: while the parent held one, the reads below would
  // never see the end of the output.
  posix_spawn_file_actions_destroy(&fa);
  ::close(out[1]), ::close(err[1]);
  // posix_spawnp returns its error number, so the message uses rc and not errno.
  if (rc != 0) {
    ::close(out[0]), ::close(err[0]);
    throw Error("vexlin: run git: " + ErrnoText(rc));
  }
  Run r;
  // Standard error is read after standard output: git says little there,
  // far less than a pipe holds.
  for (auto [fd, dst] : {std::pair{out[0], &r.out}, std::pair{err[0], &r.err}}) {
    char buf[1 << 16];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      // Output past the cap is still read but dropped, so that git does not block on a full pipe.
      // The text can exceed the cap by less than one buffer.
      if (dst->size() < kMaxFileSize) dst->append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
  }
  int status;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A git ended by a signal has no exit code; 128 makes gitOut treat it as a failure.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  return r;
}

// gitOut runs git and returns its output; it fails with git's first line.
std::string gitOut(const std::vector<std::string>& args, const std::string& what) {
  const Run r = git(args);
  if (r.status != 0) {
    std::string why = r.err.substr(0, r.err.find('\n'));
    // The prefix is 7 characters long: "fatal: bad object" becomes "bad object".
    if (why.rfind("fatal: ", 0) == 0) why.erase(0, 7);
    throw Error("vexlin: " + what + ": " + (why.empty() ? "git failed" : why));
  }
  return r.out;
}

// readRevision adds the schemas of REV:PATH, a file or a folder's *.vexl files.
void readRevision(const std::string& operand, Sources* s) {
  // The first colon splits: "HEAD~1:api/user.vexl" gives "HEAD~1" and "api/user.vexl". The caller
  // has made sure that there is a colon.
  const size_t colon = operand.find(':');
  const std::string rev = operand.substr(0, colon), path = operand.substr(colon + 1);
  // Both go to git as one argument, "REV:PATH"; neither may read as an option.
  if (rev.empty() || rev[0] == '-' || (!path.empty() && path[0] == '-')) {
    throw Error("vexlin: " + Quote(operand) + " is no file and no REV:PATH of a git revision");
  }
  const std::string type = gitOut({"cat-file", "-t", operand}, Quote(operand));
  if (type == "blob\n") {
    std::string text = gitOut({"show", operand}, Quote(operand));
    checkText(operand, text);
    s->names.push_back(operand);
    s->texts.push_back(std::move(text));
    return;
  }
  if (type != "tree\n") throw Error("vexlin: " + Quote(operand) + " is no file and no folder");
  // Entries: "MODE TYPE OBJECT\tNAME\0", in ascending byte order of the names.
  const std::string list = gitOut({"ls-tree", "-z", operand}, Quote(operand));
  for (size_t at = 0; at < list.size();) {
    size_t end = list.find('\0', at);
    if (end == std::string::npos) end = list.size();
    const std::string_view entry(list.data() + at, end - at);
    at = end + 1;
    const size_t tab = entry.find('\t');
    if (tab == std::string_view::npos) continue;
    const std::string_view head = entry.substr(0, tab), name = entry.substr(tab + 1);
    const size_t sp = head.find(' '), sp2 = head.rfind(' ');
    // For "100644 blob 1a2b" sp is 6 and sp2 is 11, so the 4 characters from 7 on are the type.
    // Subfolders have type tree and are skipped, so the listing does not descend.
    if (sp == std::string_view::npos || head.substr(sp + 1, sp2 - sp - 1) != "blob") continue;
    // A name that is only ".vexl" has 5 characters and is passed over.
    if (name.size() <= 5 || name.substr(name.size() - 5) != ".vexl") continue;
    const std::string object(head.substr(sp2 + 1));
    const std::string shown = rev + ":" + JoinPath(path, std::string(name));
    // The object id names the content directly; the path built above serves only for messages.
    std::string text = gitOut({"cat-file", "blob", object}, Quote(shown));
    checkText(shown, text);
    s->names.push_back(shown);
    s->texts.push_back(std::move(text));
  }
}

}  // namespace

bool IsRevisionOperand(const std::string& operand) {
  // An existing file or folder with a colon in its name wins over a revision.
  struct stat st;
  return operand.find(':') != std::string::npos && ::stat(operand.c_str(), &st) != 0;
}

Sources ReadSchemas(std::vector<std::string> operands, bool revisions) {
  if (operands.empty()) operands.emplace_back(".");
  Sources s;
  std::vector<std::string> paths;
  for (const std::string& o : operands) {
    if (revisions && IsRevisionOperand(o)) {
      readRevision(o, &s);
    } else {
      paths.push_back(o);
    }
  }
  // Files come after all revision texts, whatever the order of the operands.
  for (const std::string& f : cli::CollectFiles(paths, [](const std::string&) {})) {
    std::string text = ReadFileText(f);
    checkText(f, text);
    s.names.push_back(f);
    s.texts.push_back(std::move(text));
  }
  if (s.names.empty()) {
    std::string shown;
    for (const std::string& o : operands) shown += (shown.empty() ? "" : ", ") + ShowPath(o);
    throw Error("vexlin: no schema file (*.vexl) found in " + shown);
  }
  return s;
}

}  // namespace vexlin::tool
