/*
 * Matches shell patterns, expands them against the file system and turns command operands into a
 * list of schema files. A pattern is checked as a whole before it is matched, and the matcher
 * relies on that. Glob works from the last path element backwards: it resolves the folder part
 * first, by recursion if that holds a pattern too, then filters each folder's entries.
 * CollectFiles feeds the matches for a folder back into the list it is walking. Malformed patterns
 * and failed system calls mostly surface as Error, while a pattern that matches nothing gives an
 * empty list.
 */
#include "cli/files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <unordered_set>

#include "schema/sysfile.h"
#include "vexlin/error.h"
#include "vexlin/path.h"
#include "vexlin/quote.h"

namespace vexlin::cli {

namespace {

[[noreturn]] void badPattern() { throw Error(std::string(kErrBadPattern)); }

bool hasMeta(std::string_view p) { return p.find_first_of("*?[\\") != std::string_view::npos; }

// classChar reads one member character of a class at p[*i].
char32_t classChar(std::string_view p, size_t* i) {
  // An unquoted "-" or "]" cannot be a member, and neither can the end of the pattern, so "[]",
  // "[a-]" and the unclosed "[a" all throw here.
  if (*i >= p.size() || p[*i] == '-' || p[*i] == ']') badPattern();
  if (p[*i] == '\\') {
    ++*i;
    if (*i >= p.size()) badPattern();
  }
  size_t w;
  const char32_t r = DecodeRune(p, *i, &w);
  // A real U+FFFD takes three bytes in UTF-8, so a width of one means a byte that does not decode.
  if (r == 0xFFFD && w == 1) badPattern();
  *i += w;
  return r;
}

// matchClass matches the class that starts after "[" at p[*i] against r,
// leaving *i after its "]".
bool matchClass(std::string_view p, size_t* i, char32_t r) {
  bool negated = false;
  if (*i < p.size() && p[*i] == '^') {
    negated = true;
    ++*i;
  }
  bool hit = false;
  for (int n = 0;; n++) {
    // The class needs at least one member before "]" may close it. The loop reads on after a hit,
    // since *i must end up behind the bracket.
    if (n > 0 && *i < p.size() && p[*i] == ']') {
      ++*i;
      break;
    }
    const char32_t lo = classChar(p, i);
    char32_t hi = lo;
    if (*i < p.size() && p[*i] == '-') {
      ++*i;
      hi = classChar(p, i);
    }
    // A single character is the range from itself to itself. A reversed range such as "z-a" is
    // accepted but holds nothing.
    if (lo <= r && r <= hi) hit = true;
  }
  return hit != negated;
}

// checkPattern throws on a malformed pattern, so that matching can assume
// a well-formed one.
void checkPattern(std::string_view p) {
  for (size_t i = 0; i < p.size();) {
    if (p[i] == '\\') {
      if (i + 1 >= p.size()) badPattern();
      i += 2;
    } else if (p[i] == '[') {
      i++;
      // Called for its walk and its throws alone: the rune 0 is a filler and the result is
      // dropped.
      matchClass(p, &i, 0);
    } else {
      i++;
    }
  }
}

// Matches p from pi against s from si, both to their ends. The pattern must have passed
// checkPattern, because the step over a backslash reads the next byte without a bounds test.
bool matchFrom(std::string_view p, size_t pi, std::string_view s, size_t si) {
  while (pi < p.size()) {
    switch (p[pi]) {
      case '*': {
        while (pi < p.size() && p[pi] == '*') pi++;
        // Tries the rest of the pattern at each position, the empty run first. For "*.vexl" and
        // "a.vexl", k = 0 fails on "a" and k = 1 matches. The end test follows the attempt so that
        // "a*" still matches "a".
        for (size_t k = si;; k++) {
          if (matchFrom(p, pi, s, k)) return true;
          if (k >= s.size() || s[k] == '/') return false;
        }
      }
      case '?': {
        if (si >= s.size() || s[si] == '/') return false;
        size_t w;
        DecodeRune(s, si, &w);
        si += w;
        pi++;
        break;
      }
      case '[': {
        if (si >= s.size()) return false;
        size_t w;
        const char32_t r = DecodeRune(s, si, &w);
        si += w;
        pi++;
        if (!matchClass(p, &pi, r)) return false;
        break;
      }
      case '\\':
        pi++;
        [[fallthrough]];
      default:
        if (si >= s.size() || s[si] != p[pi]) return false;
        si++;
        pi++;
    }
  }
  return si == s.size();
}

// globDir appends the entries of dir that match pattern.
void globDir(const std::string& dir, std::string_view pattern, std::vector<std::string>* out) {
  struct stat st;
  // A folder pattern can match plain files too, so a path that is no folder adds nothing instead
  // of failing.
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  DIR* d = ::opendir(dir.c_str());
  // A folder that cannot be listed would silently leave its schemas out
  // of the run.
  if (!d) throw Error("open " + ShowPath(dir) + ": " + ErrnoText(errno));
  std::vector<std::string> names;
  // readdir returns null both at the end and on an error; only errno tells them apart, so it must
  // be zero beforehand.
  errno = 0;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view n = e->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  // Saved before closedir, which may change errno.
  const int err = errno;
  ::closedir(d);
  if (err != 0) throw Error("readdirent " + ShowPath(dir) + ": " + ErrnoText(err));
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    if (Match(pattern, n)) out->push_back(JoinPath(dir, n));
  }
}

}  // namespace

bool Match(std::string_view pattern, std::string_view name) {
  checkPattern(pattern);
  return matchFrom(pattern, 0, name, 0);
}

std::vector<std::string> Glob(const std::string& pattern) {
  checkPattern(pattern);
  std::vector<std::string> out;
  if (!hasMeta(pattern)) {
    struct stat st;
    // lstat does not follow links, so a link whose target is gone still counts as a match.
    if (::lstat(pattern.c_str(), &st) == 0) out.push_back(pattern);
    return out;
  }
  const size_t slash = pattern.rfind('/');
  std::string dir = slash == std::string::npos ? "" : pattern.substr(0, slash + 1);
  const std::string file = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
  if (dir.empty()) {
    dir.assign(1, '.');  // GCC 12 warns falsely of overlap on operator= here
  } else if (dir != "/") {
    // Drops the slash that the split left on the folder part; the root alone keeps it.
    dir.pop_back();
  }
  if (!hasMeta(dir)) {
    globDir(dir, file, &out);
    return out;
  }
  for (const std::string& d : Glob(dir)) globDir(d, file, &out);
  return out;
}

std::vector<std::string> CollectFiles(std::vector<std::string> operands,
                                      const std::function<void(const std::string&)>& report) {
  std::vector<std::string> accepted;
  std::unordered_set<std::string> seen;
  // The list grows at its end while it is walked, so walk it by index.
  for (size_t i = 0; i < operands.size(); i++) {
    // A copy, because push_back below may reallocate operands and leave a reference dangling.
    const std::string path = operands[i];
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
      throw Error("stat " + ShowPath(path) + ": " + ErrnoText(errno));
    }
    if (S_ISDIR(st.st_mode)) {
      // Matches wait behind the operands still to come: "d b.vexl" gives b.vexl before d/a.vexl. A
      // folder that itself matches "*.vexl" is expanded in its turn.
      for (std::string& m : Glob(JoinPath(path, "*.vexl"))) operands.push_back(std::move(m));
      continue;
    }
    std::string clean = CleanPath(path);
    // Repeats are recognised by the cleaned path's text; the first one keeps its place.
    if (!seen.insert(clean).second) {
      report("Duplicate inclusion of " + ShowPath(clean) + " ignored");
      continue;
    }
    accepted.push_back(std::move(clean));
  }
  return accepted;
}

}  // namespace vexlin::cli
