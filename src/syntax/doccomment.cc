#include "syntax/doccomment.h"

#include <unicode/uchar.h>

#include <string_view>

#include "vexlin/quote.h"

namespace vexlin::syntax {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

std::string TrimRight(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && IsSpace(s[n - 1])) n--;
  return std::string(s.substr(0, n));
}

std::string_view TrimLeft(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && IsSpace(s[i])) i++;
  return s.substr(i);
}

bool Indented(std::string_view line) { return !line.empty() && IsSpace(line[0]); }

// A comment in which every line after the first starts with '*' keeps its
// hand-made layout.
bool AllStars(std::string_view text) {
  size_t i = 0;
  bool first = true;
  while (i <= text.size()) {
    size_t nl = text.find('\n', i);
    if (nl == std::string_view::npos) nl = text.size();
    if (!first) {
      std::string_view line = TrimLeft(text.substr(i, nl - i));
      if (line.empty() || line[0] != '*') return false;
    }
    first = false;
    i = nl + 1;
  }
  return true;
}

enum class Kind { kPara, kHeading, kCode, kList };

struct Item {
  std::string marker;               // "-" or "N."
  std::vector<std::string> lines;   // first line, then continuations; "" separates paragraphs
};

struct Block {
  Kind kind = Kind::kPara;
  std::vector<std::string> lines;
  std::vector<Item> items;
  bool blank_before = true;  // for lists: print a blank line before the list
  bool loose = false;        // for lists: blank lines between items
};

// ListMarker recognises "-", "*", "+", "•" or a decimal number with "." or
// ")", followed by a blank or the end of the line. It returns the marker's
// canonical form and sets rest to the text after it.
bool ListMarker(std::string_view line, std::string* marker, std::string_view* rest) {
  std::string_view s = TrimLeft(line);
  size_t n = 0;
  if (s.substr(0, 3) == "\u2022") {
    n = 3;
    *marker = "-";
  } else if (!s.empty() && (s[0] == '-' || s[0] == '*' || s[0] == '+')) {
    n = 1;
    *marker = "-";
  } else {
    while (n < s.size() && s[n] >= '0' && s[n] <= '9') n++;
    if (n == 0 || n > 8 || n >= s.size() || (s[n] != '.' && s[n] != ')')) return false;
    *marker = std::string(s.substr(0, n)) + ".";
    n++;
  }
  if (n < s.size() && !IsSpace(s[n])) return false;
  *rest = TrimLeft(s.substr(n));
  return true;
}

bool SameListKind(const std::string& a, const std::string& b) { return (a == "-") == (b == "-"); }

// An old-style heading: one line that starts with an upper-case letter,
// ends with a letter or digit, and has no punctuation beyond what a title
// carries.
bool OldHeadingText(std::string_view line) {
  if (line.empty()) return false;
  size_t w = 0;
  char32_t first = DecodeRune(line, 0, &w);
  if (!u_isupper(static_cast<UChar32>(first))) return false;
  // The last rune.
  size_t start = line.size() - 1;
  while (start > 0 && (static_cast<unsigned char>(line[start]) & 0xC0) == 0x80) start--;
  char32_t last = DecodeRune(line, start, &w);
  if (!u_isalnum(static_cast<UChar32>(last))) return false;
  static constexpr std::string_view kBad = ";:!?+*/=[]{}_^&~%#@<\">\\`|$";
  for (size_t i = 0; i < line.size(); i++) {
    char c = line[i];
    if (kBad.find(c) != std::string_view::npos) return false;
    if (c == '\'') {
      // Only the possessive "'s" passes.
      if (i + 1 >= line.size() || line[i + 1] != 's') return false;
      if (i + 2 < line.size() && line[i + 2] != ' ') return false;
    }
  }
  if (line.find("\u00b0") != std::string_view::npos || line.find("\u00a7") != std::string_view::npos) {
    return false;
  }
  return true;
}

std::vector<Block> Parse(std::vector<std::string> lines) {
  // Strip the indentation that all non-blank lines share.
  std::string prefix;
  bool have_prefix = false;
  for (auto& l : lines) {
    l = TrimRight(l);
    if (l.empty()) continue;
    size_t n = 0;
    while (n < l.size() && IsSpace(l[n])) n++;
    if (!have_prefix) {
      prefix = l.substr(0, n);
      have_prefix = true;
    } else {
      size_t k = 0;
      while (k < prefix.size() && k < n && prefix[k] == l[k]) k++;
      prefix.resize(k);
    }
  }
  for (auto& l : lines) {
    if (!l.empty()) l.erase(0, prefix.size());
  }

  std::vector<Block> blocks;
  size_t i = 0;
  const size_t n = lines.size();
  bool blank = false;  // a blank line precedes line i
  while (i < n) {
    if (lines[i].empty()) {
      blank = true;
      i++;
      continue;
    }
    Block b;
    if (!Indented(lines[i])) {
      b.kind = Kind::kPara;
      while (i < n && !lines[i].empty() && !Indented(lines[i])) b.lines.push_back(lines[i++]);
      if (b.lines.size() == 1) {
        const std::string& l = b.lines[0];
        bool blank_after = i < n && lines[i].empty();
        if (l.size() > 2 && l.compare(0, 2, "# ") == 0 && (blocks.empty() || blank) &&
            (i >= n || blank_after)) {
          b.kind = Kind::kHeading;
          b.lines[0] = l.substr(2);
        } else if (!blocks.empty() && blank && blank_after) {
          size_t j = i;
          while (j < n && lines[j].empty()) j++;
          if (j < n && !Indented(lines[j]) && OldHeadingText(l)) b.kind = Kind::kHeading;
        }
      }
    } else {
      // An indented span runs to the next unindented line; blank lines at
      // its end belong to no block.
      size_t end = i;
      size_t last = i;
      while (end < n && (lines[end].empty() || Indented(lines[end]))) {
        if (!lines[end].empty()) last = end;
        end++;
      }
      std::string marker;
      std::string_view rest;
      if (ListMarker(lines[i], &marker, &rest)) {
        b.kind = Kind::kList;
        b.blank_before = blank || blocks.empty();
        std::string kind = marker;
        bool gap = false;
        for (size_t k = i; k <= last; k++) {
          if (lines[k].empty()) {
            gap = true;
            continue;
          }
          std::string m;
          std::string_view r;
          if (ListMarker(lines[k], &m, &r) && SameListKind(m, kind)) {
            if (gap && !b.items.empty()) b.loose = true;
            b.items.push_back(Item{m, {std::string(r)}});
          } else {
            if (gap) {
              b.loose = true;
              b.items.back().lines.emplace_back();
            }
            b.items.back().lines.emplace_back(TrimLeft(lines[k]));
          }
          gap = false;
        }
        if (b.loose) b.blank_before = true;
      } else {
        b.kind = Kind::kCode;
        std::vector<std::string> code(lines.begin() + static_cast<long>(i),
                                      lines.begin() + static_cast<long>(last) + 1);
        std::string common;
        bool have = false;
        for (const auto& l : code) {
          if (l.empty()) continue;
          size_t m = 0;
          while (m < l.size() && IsSpace(l[m])) m++;
          if (!have) {
            common = l.substr(0, m);
            have = true;
          } else {
            size_t k = 0;
            while (k < common.size() && k < m && common[k] == l[k]) k++;
            common.resize(k);
          }
        }
        for (auto& l : code) {
          if (!l.empty()) l.erase(0, common.size());
        }
        b.lines = std::move(code);
      }
      i = end;
    }
    blocks.push_back(std::move(b));
    blank = false;
  }
  return blocks;
}

std::vector<std::string> Print(const std::vector<Block>& blocks) {
  std::vector<std::string> out;
  for (size_t k = 0; k < blocks.size(); k++) {
    const Block& b = blocks[k];
    if (k > 0 && (b.kind != Kind::kList || b.blank_before)) out.emplace_back();
    switch (b.kind) {
      case Kind::kPara:
        for (const auto& l : b.lines) out.push_back(l);
        break;
      case Kind::kHeading:
        out.push_back("# " + b.lines[0]);
        break;
      case Kind::kCode:
        for (const auto& l : b.lines) out.push_back(l.empty() ? std::string() : "\t" + l);
        break;
      case Kind::kList:
        for (size_t j = 0; j < b.items.size(); j++) {
          const Item& it = b.items[j];
          if (j > 0 && b.loose) out.emplace_back();
          std::string lead = it.marker == "-" ? "  - " : " " + it.marker + " ";
          out.push_back(lead + it.lines[0]);
          for (size_t m = 1; m < it.lines.size(); m++) {
            out.push_back(it.lines[m].empty() ? std::string() : "    " + it.lines[m]);
          }
        }
        break;
    }
  }
  for (auto& l : out) l = TrimRight(l);
  return out;
}

}  // namespace

bool IsDirective(const std::string& c) {
  if (c.rfind("line ", 0) == 0 || c.rfind("extern ", 0) == 0 || c.rfind("export ", 0) == 0) {
    return true;
  }
  size_t colon = c.find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 >= c.size()) return false;
  for (size_t i = 0; i <= colon + 1; i++) {
    if (i == colon) continue;
    char b = c[i];
    if (!((b >= 'a' && b <= 'z') || (b >= '0' && b <= '9'))) return false;
  }
  return true;
}

std::vector<std::string> FormatDocComment(const std::vector<std::string>& list) {
  if (list.empty()) return list;
  bool block = false;
  std::vector<std::string> lines;
  std::vector<std::string> directives;
  if (list.size() == 1 && list[0].rfind("/*", 0) == 0) {
    const std::string& text = list[0];
    if (text.find('\n') == std::string::npos || AllStars(text)) return list;
    block = true;
    std::string_view inner = std::string_view(text).substr(2, text.size() - 4);
    size_t i = 0;
    while (i <= inner.size()) {
      size_t nl = inner.find('\n', i);
      if (nl == std::string_view::npos) nl = inner.size();
      lines.emplace_back(inner.substr(i, nl - i));
      i = nl + 1;
    }
  } else if (list[0].rfind("//", 0) == 0) {
    for (const auto& c : list) {
      if (c.rfind("//", 0) != 0) return list;
      std::string after = c.substr(2);
      if (IsDirective(after)) {
        directives.push_back(c);
        continue;
      }
      if (!after.empty() && after[0] == ' ') after.erase(0, 1);
      lines.push_back(after);
    }
    if (lines.empty()) return list;
  } else {
    return list;
  }

  std::vector<std::string> text = Print(Parse(std::move(lines)));
  if (block) {
    std::string t = "/*\n";
    for (const auto& l : text) t += l + "\n";
    t += "*/";
    return {t};
  }
  std::vector<std::string> out;
  for (const auto& l : text) {
    if (l.empty()) {
      out.push_back("//");
    } else if (l[0] == '\t') {
      out.push_back("//" + l);
    } else {
      out.push_back("// " + l);
    }
  }
  if (!directives.empty()) {
    out.push_back("//");
    for (const auto& d : directives) out.push_back(d);
  }
  return out;
}

}  // namespace vexlin::syntax
