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

bool IsBlankText(std::string_view s) {
  for (char c : s) {
    if (!IsSpace(c) && c != '\r' && c != '\n' && c != '\v' && c != '\f') return false;
  }
  return true;
}

std::string_view TrimSpace(std::string_view s) {
  s = TrimLeft(s);
  size_t n = s.size();
  while (n > 0 && (IsSpace(s[n - 1]) || s[n - 1] == '\r' || s[n - 1] == '\n')) n--;
  return s.substr(0, n);
}

// ListMarker recognises "-", "*", "+", "•" or a decimal number with "." or
// ")", followed by a blank and some text. It sets number ("" for a
// bullet) and rest, the text after the marker.
bool ListMarker(std::string_view line, std::string* number, std::string_view* rest) {
  std::string_view s = TrimSpace(line);
  if (s.empty()) return false;
  std::string_view after;
  if (s.substr(0, 3) == "\u2022") {
    *number = "";
    after = s.substr(3);
  } else if (s[0] == '-' || s[0] == '*' || s[0] == '+') {
    *number = "";
    after = s.substr(1);
  } else if (s[0] >= '0' && s[0] <= '9') {
    size_t n = 1;
    while (n < s.size() && s[n] >= '0' && s[n] <= '9') n++;
    if (n >= s.size() || (s[n] != '.' && s[n] != ')')) return false;
    *number = std::string(s.substr(0, n));
    after = s.substr(n + 1);
  } else {
    return false;
  }
  if (!Indented(after) || TrimSpace(after).empty()) return false;
  *rest = after;
  return true;
}

bool IsList(std::string_view line) {
  std::string n;
  std::string_view r;
  return ListMarker(line, &n, &r);
}

bool IsHeading(std::string_view line) {
  return line.size() >= 2 && line[0] == '#' && IsSpace(line[1]) && TrimSpace(line) != "#";
}

// An old-style heading: a line alone between blank lines, with a
// paragraph after it, that starts with an upper-case letter, ends with a
// letter or digit and has no punctuation beyond what a title carries.
bool IsOldHeading(std::string_view line, const std::vector<std::string>& all, size_t off) {
  if (off == 0 || !all[off - 1].empty() || off + 2 >= all.size() || !all[off + 1].empty() ||
      Indented(all[off + 2])) {
    return false;
  }
  line = TrimSpace(line);
  if (line.empty()) return false;
  size_t w = 0;
  auto first = static_cast<UChar32>(DecodeRune(line, 0, &w));
  if (!u_isalpha(first) || !u_isupper(first)) return false;
  size_t start = line.size() - 1;
  while (start > 0 && (static_cast<unsigned char>(line[start]) & 0xC0) == 0x80) start--;
  auto last = static_cast<UChar32>(DecodeRune(line, start, &w));
  if (!u_isalpha(last) && !u_isdigit(last)) return false;
  static constexpr std::string_view kBad = ";:!?+*/=[]{}_^&~%#@<\">\\";
  if (line.find_first_of(kBad) != std::string_view::npos) return false;
  if (line.find("\u00b0") != std::string_view::npos ||
      line.find("\u00a7") != std::string_view::npos) {
    return false;
  }
  for (size_t i = 0; i < line.size(); i++) {
    std::string_view b = line.substr(i + 1);
    if (line[i] == '\'' && b != "s" && b.substr(0, 2) != "s ") return false;
    if (line[i] == '.' && (b.empty() || b[0] == ' ')) return false;
  }
  return true;
}

enum class SpanKind { kPara, kHeading, kOldHeading, kCode, kList };

struct Span {
  size_t start;
  size_t end;
  SpanKind kind;
};

// Spans divides the lines into paragraphs, headings, code blocks and
// lists, with the usual repairs of text that was never formatted: a list
// whose items were not indented, a code block whose first or last line
// was not.
std::vector<Span> Spans(const std::vector<std::string>& lines) {
  std::vector<Span> spans;
  size_t i = 0;
  size_t force_indent = 0;
  size_t watchdog = 2 * lines.size() + 2;
  while (true) {
    while (i < lines.size() && lines[i].empty()) i++;
    if (i >= lines.size() || watchdog-- == 0) break;
    size_t start = i;
    size_t end = i;
    SpanKind kind;
    if (i < force_indent || Indented(lines[i])) {
      bool unindented_list_ok = IsList(lines[i]) && i < force_indent;
      i++;
      while (i < lines.size() && (lines[i].empty() || i < force_indent || Indented(lines[i]) ||
                                  (unindented_list_ok && IsList(lines[i])))) {
        if (lines[i].empty()) unindented_list_ok = false;
        i++;
      }
      end = i;
      while (end > start && lines[end - 1].empty()) end--;
      // A closing brace right after code belongs to it.
      if (end < lines.size() && !lines[end].empty() && lines[end][0] == '}') end++;
      kind = IsList(lines[start]) ? SpanKind::kList : SpanKind::kCode;
    } else {
      i++;
      while (i < lines.size() && !lines[i].empty() && !Indented(lines[i])) i++;
      end = i;
      if (i < lines.size() && !lines[i].empty() && !IsList(lines[i])) {
        const std::string& prev = lines[i - 1];
        if (IsList(prev)) {
          // Unindented list items whose wrapped lines are indented.
          force_indent = end;
          end--;
          while (end > start && IsList(lines[end - 1])) end--;
        } else if (!prev.empty() && (prev.back() == '{' || prev.back() == '\\')) {
          force_indent = end;
          end--;
        }
        if (start == end && force_indent > start) {
          i = start;
          continue;
        }
      }
      if (end - start == 1 && IsHeading(lines[start])) {
        kind = SpanKind::kHeading;
      } else if (end - start == 1 && IsOldHeading(lines[start], lines, start)) {
        kind = SpanKind::kOldHeading;
      } else {
        kind = SpanKind::kPara;
      }
    }
    spans.push_back({start, end, kind});
    i = end;
  }
  return spans;
}

// Unindent removes the leading white space that all lines share and
// turns blank lines into empty ones. Only empty lines are left out of the
// shared prefix: a line of blanks counts with all its blanks.
std::vector<std::string> Unindent(std::vector<std::string> lines) {
  while (!lines.empty() && lines.front().empty()) lines.erase(lines.begin());
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::string prefix;
  bool have = false;
  for (const auto& l : lines) {
    if (l.empty()) continue;
    size_t n = 0;
    while (n < l.size() && IsSpace(l[n])) n++;
    if (!have) {
      prefix = l.substr(0, n);
      have = true;
    } else {
      size_t k = 0;
      while (k < prefix.size() && k < n && prefix[k] == l[k]) k++;
      prefix.resize(k);
    }
  }
  for (auto& l : lines) {
    if (l.compare(0, prefix.size(), prefix) == 0) l.erase(0, prefix.size());
    if (IsBlankText(l)) l.clear();
  }
  while (!lines.empty() && lines.front().empty()) lines.erase(lines.begin());
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

bool IsScheme(std::string_view s) {
  if (s.empty()) return false;
  for (size_t i = 0; i < s.size(); i++) {
    char b = s[i];
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) continue;
    if (i > 0 && ((b >= '0' && b <= '9') || b == '+' || b == '-' || b == '.')) continue;
    return false;
  }
  return true;
}

// LinkDef reads a link definition, "[Text]: scheme://...", as
// "[Text]: URL" with the blanks around the URL gone.
bool LinkDef(std::string_view line, std::string* def) {
  if (line.empty() || line[0] != '[') return false;
  size_t i = line.find("]:");
  if (i == std::string_view::npos || i + 3 >= line.size() || !IsSpace(line[i + 2])) return false;
  std::string_view url = TrimSpace(line.substr(i + 3));
  size_t j = url.find("://");
  if (j == std::string_view::npos || !IsScheme(url.substr(0, j))) return false;
  *def = "[" + std::string(line.substr(1, i - 1)) + "]: " + std::string(url);
  return true;
}

std::vector<Block> Parse(std::vector<std::string> raw, std::vector<std::string>* links) {
  std::vector<std::string> lines = Unindent(std::move(raw));

  std::vector<Block> blocks;
  size_t prev_end = 0;
  for (const Span& sp : Spans(lines)) {
    Block b;
    std::vector<std::string> part(lines.begin() + static_cast<long>(sp.start),
                                  lines.begin() + static_cast<long>(sp.end));
    switch (sp.kind) {
      case SpanKind::kPara: {
        // A paragraph of link definitions only moves to the end.
        std::vector<std::string> defs;
        for (const auto& l : part) {
          std::string d;
          if (!LinkDef(l, &d)) break;
          defs.push_back(d);
        }
        if (defs.size() == part.size()) {
          links->insert(links->end(), defs.begin(), defs.end());
          prev_end = sp.end;
          continue;
        }
        b.kind = Kind::kPara;
        b.lines = std::move(part);
        break;
      }
      case SpanKind::kHeading:
        b.kind = Kind::kHeading;
        b.lines = {std::string(TrimSpace(std::string_view(part[0]).substr(1)))};
        break;
      case SpanKind::kOldHeading:
        b.kind = Kind::kHeading;
        b.lines = {std::string(TrimSpace(part[0]))};
        break;
      case SpanKind::kCode:
        b.kind = Kind::kCode;
        b.lines = Unindent(std::move(part));
        break;
      case SpanKind::kList: {
        b.kind = Kind::kList;
        std::string first_number;
        std::string_view rest;
        ListMarker(part[0], &first_number, &rest);
        bool paragraphs = false;  // an item with more than one paragraph
        for (const auto& line : part) {
          std::string number;
          std::string_view text = line;
          if (ListMarker(line, &number, &rest) && number.empty() == first_number.empty()) {
            b.items.push_back(Item{number.empty() ? "-" : number + ".", {}});
            text = rest;
          }
          text = TrimSpace(text);
          if (text.empty()) {
            b.loose = true;
            if (!b.items.empty() && !b.items.back().lines.empty() &&
                !b.items.back().lines.back().empty()) {
              b.items.back().lines.emplace_back();
            }
            continue;
          }
          if (b.items.empty()) b.items.push_back(Item{"-", {}});
          b.items.back().lines.emplace_back(text);
        }
        for (auto& it : b.items) {
          while (!it.lines.empty() && it.lines.back().empty()) it.lines.pop_back();
          for (const auto& l : it.lines) {
            if (l.empty()) paragraphs = true;
          }
        }
        if (paragraphs) b.loose = true;
        b.blank_before = prev_end < sp.start || b.loose;
        break;
      }
    }
    blocks.push_back(std::move(b));
    prev_end = sp.end;
  }
  return blocks;
}

std::vector<std::string> Print(const std::vector<Block>& blocks,
                               const std::vector<std::string>& links) {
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
  if (!links.empty()) {
    // Even with no text before them, the definitions come after a blank line.
    out.emplace_back();
    for (const auto& l : links) out.push_back(l);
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

  std::vector<std::string> links;
  std::vector<Block> blocks = Parse(std::move(lines), &links);
  std::vector<std::string> text = Print(blocks, links);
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
