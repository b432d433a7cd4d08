#include "syntax/doccomment.h"

#include <unicode/uchar.h>

#include <string_view>
#include <unordered_map>

#include "vexlin/quote.h"

namespace vexlin::syntax {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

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

// IsLetter is Go's unicode.IsLetter: general category L.
bool IsLetter(UChar32 r) { return (U_GET_GC_MASK(r) & U_GC_L_MASK) != 0; }

bool IsBlankText(std::string_view s) { return TrimSpaceRunes(s).empty(); }

std::string_view TrimSpace(std::string_view s) { return TrimSpaceRunes(s); }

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
  if (!IsLetter(first) || !u_isupper(first)) return false;
  size_t start = line.size() - 1;
  while (start > 0 && (static_cast<unsigned char>(line[start]) & 0xC0) == 0x80) start--;
  auto last = static_cast<UChar32>(DecodeRune(line, start, &w));
  if (!IsLetter(last) && !u_isdigit(last)) return false;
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

// IsScheme reports whether s is one of the URL schemes that doc text
// knows, in link definitions and in bare URLs alike.
bool IsScheme(std::string_view s) {
  return s == "file" || s == "ftp" || s == "gopher" || s == "http" || s == "https" ||
         s == "mailto" || s == "nntp";
}

// The byte classes of URLs in doc text: a host, punctuation that a path
// may hold but not end with, and the other path bytes.
bool IsHost(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         c == '_' || c == '@' || c == '-' || c == '.' || c == '[' || c == ']' || c == ':';
}

bool IsPunct(unsigned char c) {
  return c == '.' || c == ',' || c == ':' || c == ';' || c == '?' || c == '!';
}

bool IsPath(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("$'()*+&#=@~_/-[]{}%").find(static_cast<char>(c)) !=
             std::string_view::npos &&
         c != 0;
}

// AutoURL returns the length of the URL that s starts with, or 0: a known
// scheme, "://", a host, and the longest path with balanced brackets that
// does not end in punctuation.
size_t AutoURL(std::string_view s) {
  if (s.size() < 7) return 0;
  size_t i;
  if (s[3] == ':') {
    i = 3;
  } else if (s[4] == ':') {
    i = 4;
  } else if (s[5] == ':') {
    i = 5;
  } else if (s[6] == ':') {
    i = 6;
  } else {
    return 0;
  }
  if (i + 3 > s.size() || s.substr(i, 3) != "://" || !IsScheme(s.substr(0, i))) return 0;
  i += 3;
  auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  if (i >= s.size() || !IsHost(at(i)) || IsPunct(at(i))) return 0;
  i++;
  size_t end = i;
  for (; i < s.size() && IsHost(at(i)); i++) {
    if (!IsPunct(at(i))) end = i + 1;
  }
  i = end;
  std::string closers;
  for (; i < s.size(); i++) {
    const unsigned char c = at(i);
    if (IsPunct(c)) continue;
    if (!IsPath(c)) break;
    if (c == '(') {
      closers += ')';
    } else if (c == '{') {
      closers += '}';
    } else if (c == '[') {
      closers += ']';
    } else if (c == ')' || c == '}' || c == ']') {
      if (closers.empty() || closers.back() != static_cast<char>(c)) break;
      closers.pop_back();
    }
    if (closers.empty()) end = i + 1;
  }
  return end;
}

// Ident returns the length of the identifier ([\pL_][\pL_0-9]*) that s
// starts with, or 0.
size_t Ident(std::string_view s) {
  size_t n = 0;
  while (n < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[n]);
    if (c < 0x80) {
      const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
      if (letter || (n > 0 && c >= '0' && c <= '9')) {
        n++;
        continue;
      }
      break;
    }
    size_t w;
    const char32_t r = DecodeRune(s, n, &w);
    if ((r == 0xFFFD && w == 1) || !IsLetter(static_cast<UChar32>(r))) break;
    n += w;
  }
  return n;
}

bool HasTexQuotes(std::string_view s) {
  return s.find("``") != std::string_view::npos || s.find("''") != std::string_view::npos;
}

// AppendText appends s with its TeX-style quotes, `` and '', as “ and ”.
// With auto_link, URLs and identifiers are passed over whole, so a URL
// keeps its quotes.
void AppendText(std::string& out, std::string_view s, bool auto_link) {
  if (!HasTexQuotes(s)) {
    out += s;
    return;
  }
  size_t i = 0;
  while (i < s.size()) {
    std::string_view t = s.substr(i);
    if (auto_link) {
      size_t n = AutoURL(t);
      if (n == 0) n = Ident(t);
      if (n > 0) {
        out += t.substr(0, n);
        i += n;
        continue;
      }
    }
    if (t.substr(0, 2) == "``") {
      if (t.size() >= 3 && t[2] == '`') {
        // A run of three or more is Markdown code, left alone. The run is
        // measured as gofmt measures it, by the index into the whole text
        // applied to the text from the run on.
        const size_t from = i;
        i += 3;
        while (i < t.size() && t[i] == '`') i++;
        out += s.substr(from, i - from);
        continue;
      }
      out += "\u201c";
      i += 2;
    } else if (t.substr(0, 2) == "''") {
      out += "\u201d";
      i += 2;
    } else {
      out += s[i];
      i++;
    }
  }
}

struct LinkDef {
  std::string text;
  std::string url;
  bool used = false;
};

// ParseLinkDef reads a link definition, "[Text]: scheme://...", with the
// blanks around the URL gone.
bool ParseLinkDef(std::string_view line, LinkDef* def) {
  if (line.empty() || line[0] != '[') return false;
  size_t i = line.find("]:");
  if (i == std::string_view::npos || i + 3 >= line.size() || !IsSpace(line[i + 2])) return false;
  std::string_view url = TrimSpace(line.substr(i + 3));
  size_t j = url.find("://");
  if (j == std::string_view::npos || !IsScheme(url.substr(0, j))) return false;
  def->text = std::string(line.substr(1, i - 1));
  def->url = std::string(url);
  return true;
}

enum class Kind { kPara, kHeading, kCode, kList };

struct Item {
  std::string number;               // "" for a bullet
  std::vector<std::string> paras;   // lines joined by '\n'
};

struct Block {
  Kind kind = Kind::kPara;
  std::string text;  // a paragraph, a heading's text, or a code block's lines each ending in '\n'
  std::vector<Item> items;
  bool force_blank_before = false;
  bool force_blank_between = false;

  bool BlankBetween() const {
    if (force_blank_between) return true;
    for (const Item& it : items) {
      if (it.paras.size() != 1) return true;
    }
    return false;
  }
  bool BlankBefore() const { return kind != Kind::kList || force_blank_before || BlankBetween(); }
};

std::string Join(const std::vector<std::string>& lines, size_t from, size_t to) {
  std::string s;
  for (size_t k = from; k < to; k++) {
    if (k > from) s += '\n';
    s += lines[k];
  }
  return s;
}

class Doc {
 public:
  explicit Doc(std::vector<std::string> raw) {
    std::vector<std::string> lines = Unindent(std::move(raw));
    size_t prev_end = 0;
    for (const Span& sp : Spans(lines)) {
      std::vector<std::string> part(lines.begin() + static_cast<long>(sp.start),
                                    lines.begin() + static_cast<long>(sp.end));
      Block b;
      bool keep = true;
      switch (sp.kind) {
        case SpanKind::kPara:
          keep = Paragraph(part, &b.text);
          break;
        case SpanKind::kHeading:
          b.kind = Kind::kHeading;
          b.text = std::string(TrimSpace(std::string_view(part[0]).substr(1)));
          break;
        case SpanKind::kOldHeading:
          b.kind = Kind::kHeading;
          b.text = std::string(TrimSpace(part[0]));
          break;
        case SpanKind::kCode:
          b.kind = Kind::kCode;
          for (const std::string& l : Unindent(std::move(part))) b.text += l + "\n";
          break;
        case SpanKind::kList:
          b = List(part, prev_end < sp.start);
          break;
      }
      if (keep) blocks_.push_back(std::move(b));
      prev_end = sp.end;
    }
    // Now that every definition is known, the text can find its links.
    for (Block& b : blocks_) {
      if (b.kind == Kind::kPara) b.text = LinkedText(b.text);
      for (Item& it : b.items) {
        for (std::string& p : it.paras) p = LinkedText(p);
      }
    }
  }

  // Print is the canonical text: blocks apart by blank lines (lists may
  // hug the text before them), then the link definitions that the text
  // uses and, in a block of their own, those it does not.
  std::string Print() const {
    std::string out;
    for (size_t k = 0; k < blocks_.size(); k++) {
      const Block& b = blocks_[k];
      if (k > 0 && b.BlankBefore()) out += '\n';
      switch (b.kind) {
        case Kind::kPara:
          out += b.text;
          out += '\n';
          break;
        case Kind::kHeading:
          out += "# ";
          out += b.text;
          out += '\n';
          break;
        case Kind::kCode:
          for (size_t i = 0; i < b.text.size();) {
            size_t nl = b.text.find('\n', i);
            if (nl > i) {
              out += '\t';
              out.append(b.text, i, nl - i);
            }
            out += '\n';
            i = nl + 1;
          }
          break;
        case Kind::kList: {
          const bool loose = b.BlankBetween();
          for (size_t j = 0; j < b.items.size(); j++) {
            const Item& it = b.items[j];
            if (j > 0 && loose) out += '\n';
            out += ' ';
            out += it.number.empty() ? " - " : it.number + ". ";
            // An item whose text was all link definitions is a marker with
            // no line end of its own, as gofmt prints it.
            for (size_t m = 0; m < it.paras.size(); m++) {
              if (m > 0) out += "\n    ";
              const std::string& p = it.paras[m];
              for (size_t i = 0; i < p.size(); i++) {
                out += p[i];
                if (p[i] == '\n') out += "    ";
              }
              out += '\n';
            }
          }
          break;
        }
      }
    }
    for (const bool used : {true, false}) {
      bool first = true;
      for (const LinkDef& d : links_) {
        if (d.used != used) continue;
        if (first) out += '\n';
        first = false;
        out += "[" + d.text + "]: " + d.url + "\n";
      }
    }
    return out;
  }

 private:
  // Paragraph joins the lines into *text, or, when every line is a link
  // definition, records them and returns false. No lines make nothing.
  bool Paragraph(const std::vector<std::string>& lines, std::string* text) {
    std::vector<LinkDef> defs;
    for (const std::string& l : lines) {
      LinkDef d;
      if (!ParseLinkDef(l, &d)) {
        *text = Join(lines, 0, lines.size());
        return true;
      }
      defs.push_back(std::move(d));
    }
    for (LinkDef& d : defs) {
      first_.emplace(d.text, links_.size());
      links_.push_back(std::move(d));
    }
    return false;
  }

  Block List(const std::vector<std::string>& lines, bool force_blank_before) {
    Block b;
    b.kind = Kind::kList;
    b.force_blank_before = force_blank_before;
    std::string first_number;
    std::string_view rest;
    ListMarker(lines[0], &first_number, &rest);
    std::vector<std::string> text;
    Item* item = nullptr;
    auto flush = [&] {
      std::string p;
      if (item != nullptr && Paragraph(text, &p)) item->paras.push_back(std::move(p));
      text.clear();
    };
    for (const std::string& line : lines) {
      std::string number;
      std::string_view l = line;
      if (ListMarker(line, &number, &rest) && number.empty() == first_number.empty()) {
        flush();
        b.items.push_back(Item{number, {}});
        item = &b.items.back();
        l = rest;
      }
      l = TrimSpace(l);
      if (l.empty()) {
        b.force_blank_between = true;
        flush();
        continue;
      }
      text.emplace_back(l);
    }
    flush();
    return b;
  }

  // LinkedText marks the definitions that text refers to as "[Text]" and
  // turns its TeX-style quotes into typographic ones, except in URLs.
  std::string LinkedText(const std::string& text) {
    if (links_.empty()) {
      if (!HasTexQuotes(text)) return text;
      std::string out;
      AppendText(out, text, true);
      return out;
    }
    std::string out;
    size_t wrote = 0;
    size_t start = std::string::npos;
    std::string buf;
    for (size_t i = 0; i < text.size(); i++) {
      char c = text[i];
      if (c == '\n' || c == '\t') c = ' ';
      if (c == '[') {
        start = i;
      } else if (c == ']') {
        if (start != std::string::npos) {
          auto it = first_.find(buf);
          if (it != first_.end()) {
            links_[it->second].used = true;
            AppendText(out, std::string_view(text).substr(wrote, start - wrote), true);
            out += '[';
            AppendText(out, std::string_view(text).substr(start + 1, i - start - 1), false);
            out += ']';
            wrote = i + 1;
          }
        }
        start = std::string::npos;
        buf.clear();
      }
      // As in gofmt, a second '[' restarts the link but not its text.
      if (start != std::string::npos && i != start) buf += c;
    }
    AppendText(out, std::string_view(text).substr(wrote), true);
    return out;
  }

  std::vector<Block> blocks_;
  std::vector<LinkDef> links_;
  std::unordered_map<std::string, size_t> first_;  // the first definition of each text
};

}  // namespace

bool IsSpaceRune(char32_t r) {
  switch (r) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F:
    case 0x3000:
      return true;
    default:
      return r >= 0x2000 && r <= 0x200A;
  }
}

std::string_view TrimRightSpace(std::string_view s) {
  size_t n = s.size();
  while (n > 0) {
    const unsigned char c = static_cast<unsigned char>(s[n - 1]);
    if (c < 0x80) {
      if (!IsSpaceRune(c)) break;
      n--;
      continue;
    }
    // The last rune starts at most three bytes before its last byte.
    size_t start = n - 1;
    while (start > 0 && n - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) {
      start--;
    }
    size_t w;
    const char32_t r = DecodeRune(s.substr(0, n), start, &w);
    if (start + w != n || (r == 0xFFFD && w == 1) || !IsSpaceRune(r)) break;
    n = start;
  }
  return s.substr(0, n);
}

std::string_view TrimSpaceRunes(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    size_t w = 1;
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const char32_t r = c < 0x80 ? c : DecodeRune(s, i, &w);
    if ((r == 0xFFFD && w == 1) || !IsSpaceRune(r)) break;
    i += w;
  }
  return TrimRightSpace(s.substr(i));
}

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

  const std::string text = Doc(std::move(lines)).Print();
  if (block) return {"/*\n" + text + "*/"};
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size();) {
    size_t nl = text.find('\n', i);
    if (nl == std::string::npos) nl = text.size();
    std::string_view l = TrimRightSpace(std::string_view(text).substr(i, nl - i));
    if (l.empty()) {
      out.emplace_back("//");
    } else if (l[0] == '\t') {
      out.push_back("//" + std::string(l));
    } else {
      out.push_back("// " + std::string(l));
    }
    i = nl + 1;
  }
  if (!directives.empty()) {
    out.push_back("//");
    for (const auto& d : directives) out.push_back(d);
  }
  return out;
}

}  // namespace vexlin::syntax
