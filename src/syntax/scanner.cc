/*
 * Turns Go source text into tokens, one for each call of Scan, and reports errors by byte offset
 * while scanning goes on. Next moves one character ahead: ch_ is the current character, offset_
 * its start and rd_offset_ the byte after it, and the scanning methods leave ch_ on the first
 * character they did not take. ScanToken picks a branch by the first character and hands over to
 * the method for that kind of token. insert_semi_ carries from one token to the next whether a
 * line break ends the statement, and nl_pos_ holds a semicolon still owed after a comment. Literal
 * text is a slice of the source, or of buf_ where the text had to be changed, so such a text lasts
 * only until buf_ is written again.
 */
#include "syntax/scanner.h"

#include <cstdint>
#include <cstring>

#include <unicode/uchar.h>

#include "vexlin/path.h"

namespace vexlin::syntax {

namespace {

// Negative, so that it equals no character and a test such as ch_ < 0 finds the end of the source.
constexpr int kEof = -1;
constexpr int kBom = 0xFEFF;
constexpr int kRuneError = 0xFFFD;
constexpr int kMaxRune = 0x10FFFF;

// Sets bit 0x20, which maps 'A' to 'a' and leaves 'a' alone. Other characters may change too, so
// the result is only good for comparing with lower-case letters. kEof stays -1, which is why the
// letter and digit tests fail at the end of the source.
int Lower(int ch) { return ('a' - 'A') | ch; }
bool IsDecimal(int ch) { return '0' <= ch && ch <= '9'; }
bool IsHex(int ch) { return IsDecimal(ch) || ('a' <= Lower(ch) && Lower(ch) <= 'f'); }

// The ASCII branch also takes kEof, so the ICU lookup sees no negative value.
bool IsLetter(int ch) {
  if (ch < 0x80) return ('a' <= Lower(ch) && Lower(ch) <= 'z') || ch == '_';
  return (U_GET_GC_MASK(ch) & U_GC_L_MASK) != 0;
}
bool IsDigit(int ch) {
  if (ch < 0x80) return IsDecimal(ch);
  return u_charType(ch) == U_DECIMAL_DIGIT_NUMBER;
}

// The 16 for a character that is no digit is at least as large as any base in use, so the one test
// d >= base in ScanEscape rejects both a wrong digit and a non-digit.
int DigitVal(int ch) {
  if (IsDecimal(ch)) return ch - '0';
  if ('a' <= Lower(ch) && Lower(ch) <= 'f') return Lower(ch) - 'a' + 10;
  return 16;
}

// Decodes one UTF-8 sequence as Go does: an invalid or overlong sequence,
// a surrogate or a value past U+10FFFF is kRuneError of width 1.
int DecodeRune(const unsigned char* p, std::size_t n, int* width) {
  *width = 1;
  // The width stays 1 on every error return. That is how callers tell a bad byte from a U+FFFD
  // properly written in the source, which has width 3.
  unsigned c0 = p[0];
  if (c0 < 0x80) return static_cast<int>(c0);
  // Checks the bound before the byte, so a sequence cut off by the end of the text is an error and
  // not a read past it.
  auto cont = [&](std::size_t i) { return i < n && (p[i] & 0xC0) == 0x80; };
  // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
  if (c0 >= 0xC2 && c0 <= 0xDF) {
    if (!cont(1)) return kRuneError;
    *width = 2;
    return static_cast<int>(((c0 & 0x1F) << 6) | (p[1] & 0x3F));
  }
  if (c0 >= 0xE0 && c0 <= 0xEF) {
    if (!cont(1) || !cont(2)) return kRuneError;
    // For the bytes E2 82 AC this is 0x2000 | 0x80 | 0x2C, which is U+20AC.
    int r = static_cast<int>(((c0 & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
    if (r < 0x800 || (r >= 0xD800 && r <= 0xDFFF)) return kRuneError;
    *width = 3;
    return r;
  }
  if (c0 >= 0xF0 && c0 <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return kRuneError;
    int r = static_cast<int>(((c0 & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) |
                             (p[3] & 0x3F));
    // The lead byte alone does not settle the range: F0 80 80 80 is overlong, and F4 90 80 80
    // would be 0x110000.
    if (r < 0x10000 || r > kMaxRune) return kRuneError;
    *width = 4;
    return r;
  }
  return kRuneError;
}

const char* LitName(int prefix) {
  switch (prefix) {
    case 'x':
      return "hexadecimal literal";
    case 'o':
    case '0':
      return "octal literal";
    case 'b':
      return "binary literal";
    default:
      return "decimal literal";
  }
}

// The index of the first '_' in a number literal that does not sit between
// two digits (a base prefix counts as a digit), or -1.
int InvalidSep(std::string_view x) {
  // x1 is the lower-case letter after a leading 0, and decides below whether a to f count as
  // digits.
  int x1 = ' ';
  int d = '.';  // '_', '0' for a digit, '.' for anything else
  std::size_t i = 0;
  if (x.size() >= 2 && x[0] == '0') {
    x1 = Lower(x[1]);
    if (x1 == 'x' || x1 == 'o' || x1 == 'b') {
      d = '0';
      i = 2;
    }
  }
  for (; i < x.size(); ++i) {
    int p = d;
    d = static_cast<unsigned char>(x[i]);
    if (d == '_') {
      // In "1__0" the first '_' follows a digit and passes; the second follows '_' and gives index
      // 2. In "0x_1" the prefix has set d to '0', so the '_' is allowed.
      if (p != '0') return static_cast<int>(i);
    } else if (IsDecimal(d) || (x1 == 'x' && IsHex(d))) {
      d = '0';
    } else {
      // A '_' before something that is no digit is found one step late, hence the index less one:
      // "1_.5" gives 1.
      if (p == '_') return static_cast<int>(i) - 1;
      d = '.';
    }
  }
  if (d == '_') return static_cast<int>(x.size()) - 1;
  return -1;
}

// Drops carriage returns, except one that would otherwise join "*" and "/"
// into a premature end of a general comment.
std::string StripCR(std::string_view b, bool comment) {
  std::string c;
  c.reserve(b.size());
  for (std::size_t j = 0; j < b.size(); ++j) {
    char ch = b[j];
    if (ch != '\r' ||
        (comment && c.size() > 2 && c.back() == '*' && j + 1 < b.size() && b[j + 1] == '/')) {
      c.push_back(ch);
    }
  }
  return c;
}

std::string Quote(int ch) {
  // Enough of Go's %q for the characters that reach a number error.
  std::string s = "'";
  // Escapes the quote and the backslash, so that the quoted character stays readable in a message.
  if (ch == '\'' || ch == '\\') s += '\\';
  if (ch >= 0x20 && ch < 0x7F) {
    s += static_cast<char>(ch);
  } else {
    char buf[16];
    std::snprintf(buf, sizeof buf, "\\x%02x", ch & 0xFF);
    s += buf;
  }
  return s + "'";
}

// The inverse of DecodeRune. A surrogate or a value outside Unicode is written as U+FFFD, so the
// result is valid UTF-8 of one to four bytes.
std::string EncodeRune(int ch) {
  char u[4];
  int n = 0;
  if (ch < 0 || ch > kMaxRune || (ch >= 0xD800 && ch <= 0xDFFF)) ch = kRuneError;
  if (ch < 0x80) {
    u[n++] = static_cast<char>(ch);
  } else if (ch < 0x800) {
    u[n++] = static_cast<char>(0xC0 | (ch >> 6));
    u[n++] = static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    u[n++] = static_cast<char>(0xE0 | (ch >> 12));
    u[n++] = static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    u[n++] = static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    u[n++] = static_cast<char>(0xF0 | (ch >> 18));
    u[n++] = static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    u[n++] = static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    u[n++] = static_cast<char>(0x80 | (ch & 0x3F));
  }
  // u has no terminating zero, so the length must be passed.
  return std::string(u, n);
}

}  // namespace

// Gives "U+0041 'A'" for a printable character and the bare code for the rest, so control
// characters do not end up in a message.
std::string FormatRune(int ch) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(ch));
  std::string s = buf;
  if (ch >= 0x20 && ch != 0x7F && ch <= kMaxRune && !(ch >= 0x80 && ch < 0xA0) &&
      u_isprint(ch)) {
    s += " '";
    s += EncodeRune(ch);
    s += "'";
  }
  return s;
}

Scanner::Scanner(std::string_view src, TokenFile* file, ErrorSink* errors, bool scan_comments)
    : src_(src),
      size_(static_cast<int>(src.size())),
      file_(file),
      errors_(errors),
      scan_comments_(scan_comments) {
  // Fills the whole line table before the first character is read, because errors and line
  // directives need positions while scanning. Each entry is the offset after a '\n': "a\nb\n" adds
  // 2 and 4.
  if (file_ != nullptr) {
    const char* b = src_.data();
    const char* e = b + src_.size();
    for (const char* p = b; p < e;) {
      const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(e - p));
      if (nl == nullptr) break;
      p = static_cast<const char*>(nl) + 1;
      file_->AddLine(static_cast<int>(p - b));
    }
  }
  // Loads the first character. A byte order mark is dropped only here, at the start; NextSlow
  // reports one at any later offset.
  Next();
  if (ch_ == kBom) Next();
}

// Counts the error even when there is no sink to receive it.
void Scanner::Error(int offset, std::string msg) {
  ++error_count_;
  if (errors_ != nullptr) errors_->Add(offset, std::move(msg));
}

// Reads the character at rd_offset_ into ch_. An error does not stop it: a NUL stays in ch_ as 0
// and an invalid byte becomes kRuneError with width 1, so each call before the end moves on by at
// least one byte.
void Scanner::NextSlow() {
  if (rd_offset_ < static_cast<int>(src_.size())) {
    offset_ = rd_offset_;
    auto b = static_cast<unsigned char>(src_[rd_offset_]);
    int w = 1;
    int r = b;
    if (b == 0) {
      Error(offset_, "illegal character NUL");
    } else if (b >= 0x80) {
      r = DecodeRune(reinterpret_cast<const unsigned char*>(src_.data()) + rd_offset_,
                     src_.size() - rd_offset_, &w);
      if (r == kRuneError && w == 1) {
        Error(offset_, "illegal UTF-8 encoding");
      } else if (r == kBom && offset_ > 0) {
        Error(offset_, "illegal byte order mark");
      }
    }
    rd_offset_ += w;
    ch_ = r;
  } else {
    // rd_offset_ is left as it is, so further calls at the end give kEof again with the same
    // offset.
    offset_ = static_cast<int>(src_.size());
    ch_ = kEof;
  }
}

// Looks at the byte after ch_ without taking it. It is a raw byte, not a decoded character, which
// is enough for the ASCII tests made on it; the end of the source reads as 0.
int Scanner::Peek() const {
  if (rd_offset_ < size_) return static_cast<unsigned char>(src_[rd_offset_]);
  return 0;
}

// Stops at a '\n' while a semicolon is due, so that ScanToken can turn that line break into the
// semicolon.
void Scanner::SkipWhitespace() {
  while (ch_ == ' ' || ch_ == '\t' || (ch_ == '\n' && !insert_semi_) || ch_ == '\r') Next();
}

// Returns the offset of the first line break inside a general comment, or -1, which is also the
// result for a line comment. ScanToken uses it to place a semicolon.
int Scanner::ScanComment(std::string_view* lit) {
  // The initial '/' is consumed; ch_ is the second '/' or '*'.
  int offs = offset_ - 1;
  int num_cr = 0;
  int nl = -1;
  // next is where positions that a line directive sets begin: the line
  // after a line comment, the byte after a general comment.
  int next;
  if (ch_ == '/') {
    Next();
    while (ch_ != '\n' && ch_ >= 0) {
      if (ch_ == '\r') ++num_cr;
      Next();
    }
    // The '\n' itself is not taken: it may still have to become a semicolon.
    next = ch_ == '\n' ? offset_ + 1 : offset_;
  } else {
    Next();
    bool closed = false;
    while (ch_ >= 0) {
      int ch = ch_;
      if (ch == '\r') {
        ++num_cr;
      } else if (ch == '\n' && nl < 0) {
        nl = offset_;
      }
      Next();
      if (ch == '*' && ch_ == '/') {
        Next();
        closed = true;
        break;
      }
    }
    if (!closed) Error(offs, "comment not terminated");
    next = offset_;
  }
  *lit = src_.substr(offs, offset_ - offs);
  // A line directive: "//line" at the start of a line, or "/*line" anywhere.
  if (lit->size() >= 7 && lit->substr(2, 5) == "line " &&
      ((*lit)[1] == '*' ? (lit->size() >= 9 && lit->substr(lit->size() - 2) == "*/")
                        : (offs == 0 || src_[offs - 1] == '\n'))) {
    std::string_view text = *lit;
    if (text[1] == '/' && text.back() == '\r') text.remove_suffix(1);
    LineDirective(offs, next, text);
  }
  if (num_cr > 0) {
    buf_ = StripCR(*lit, (*lit)[1] == '*');
    *lit = buf_;
  }
  return nl;
}

namespace {

// TrailingDigits reads the number after the last ':' of text as Go's
// scanner does: at is the index after the ':' (0 when there is none), ok
// whether all after it is a decimal number that fits 64 bits.
struct TrailingDigits {
  std::size_t at = 0;
  std::uint64_t n = 0;
  bool ok = false;
  explicit TrailingDigits(std::string_view text) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return;
    at = colon + 1;
    const std::string_view digits = text.substr(at);
    ok = !digits.empty();
    // A character below '0' wraps to a large unsigned value, so d > 9 catches it as well. The
    // second test asks before multiplying whether n * 10 + d still fits. After a failure n holds
    // only part of the number and must not be used.
    for (const char c : digits) {
      const unsigned d = static_cast<unsigned>(c - '0');
      if (d > 9 || n > (UINT64_MAX - d) / 10) {
        ok = false;
        break;
      }
      n = n * 10 + d;
    }
  }
};

}  // namespace

// LineDirective reads a line directive as Go's scanner does: one without a
// ':' is no directive at all, one whose line or column is not a number
// from 1 to 2^30 is an error, and any other sets the positions from next
// on. A relative file name is taken from the folder of the file.
void Scanner::LineDirective(int offs, int next, std::string_view text) {
  if (text[1] == '*') text.remove_suffix(2);
  text.remove_prefix(7);
  offs += 7;
  const TrailingDigits last(text);
  if (last.at == 0) return;
  if (!last.ok) {
    Error(offs + static_cast<int>(last.at), "invalid line number: " + ShowText(text.substr(last.at)));
    return;
  }
  constexpr std::uint64_t kMaxLineCol = 1 << 30;
  std::size_t line_at = last.at;
  std::uint64_t line = last.n;
  // Looks for a second number before the last one. For "a.go:12:3", last has at 8 and n 3, and
  // before has at 5 and n 12, so 12 is the line and 3 the column. For "dir:x.go:7", "x.go" is no
  // number, so 7 is the line and "dir:x.go" the file name.
  const TrailingDigits before(text.substr(0, last.at - 1));
  if (before.ok) {
    // "//line file:line:col"
    if (last.n == 0 || last.n > kMaxLineCol) {
      Error(offs + static_cast<int>(last.at),
            "invalid column number: " + ShowText(text.substr(last.at)));
      return;
    }
    line_at = before.at;
    line = before.n;
    text = text.substr(0, last.at - 1);
  }
  // Checks the line number of both forms, since line and line_at were moved above when there is a
  // column.
  if (line == 0 || line > kMaxLineCol) {
    Error(offs + static_cast<int>(line_at), "invalid line number: " + ShowText(text.substr(line_at)));
    return;
  }
  std::string filename(text.substr(0, line_at - 1));
  // With a column, as in "//line :12:3", an empty name means the file name that holds at the
  // directive itself. Without one, as in "//line :12", the name is passed on empty.
  if (filename.empty() && before.ok) {
    filename = file_->PositionFor(file_->PosOf(offs), true).filename;
  } else if (!filename.empty()) {
    filename = CleanPath(filename);
    if (filename.front() != '/') {
      const std::string& name = file_->Name();
      const std::size_t slash = name.rfind('/');
      // The slash is kept with the folder; a file name without a slash gives an empty folder.
      filename = JoinPath(slash == std::string::npos ? "" : name.substr(0, slash + 1), filename);
    }
  }
  // Column 0 stands for a directive that gave none; a written column is at least 1 here.
  file_->AddLineColumnInfo(next, std::move(filename), static_cast<int>(line),
                           before.ok ? static_cast<int>(last.n) : 0);
}

// Makes source text fit for a message: valid UTF-8 is copied and each invalid byte is written out,
// so the byte FF becomes "\xff". The test on w keeps a real U+FFFD as it is.
std::string ShowText(std::string_view text) {
  static const char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    int w = 1;
    if (c >= 0x80 &&
        DecodeRune(reinterpret_cast<const unsigned char*>(text.data()) + i, text.size() - i, &w) ==
            kRuneError &&
        w == 1) {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out.append(text, i, static_cast<std::size_t>(w));
    }
    i += static_cast<std::size_t>(w);
  }
  return out;
}

void Scanner::ScanIdentifier() {
  // ASCII fast path; anything else goes through the Unicode classes.
  int n = static_cast<int>(src_.size());
  // The caller has already found a letter in ch_, so the loop starts at the byte after it and
  // works on raw bytes without calling Next.
  int i = rd_offset_;
  while (i < n) {
    auto b = static_cast<unsigned char>(src_[i]);
    if (('a' <= Lower(b) && Lower(b) <= 'z') || b == '_' || IsDecimal(b)) {
      ++i;
      continue;
    }
    if (b < 0x80) break;
    // Puts the reading position back to this byte, so that Next decodes the whole character. From
    // here on every character goes through Next, including later ASCII ones.
    rd_offset_ = i;
    Next();
    while (IsLetter(ch_) || IsDigit(ch_)) Next();
    return;
  }
  // Next reads the character after the identifier and brings offset_ and ch_ back in step with
  // rd_offset_; without it the caller would cut the wrong text.
  rd_offset_ = i;
  Next();
}

// Returns bit 1 if it saw a '_' and bit 2 if it saw a digit. Up to base 10 it takes every decimal
// digit and only notes the offset of the first one too large for the base, because the token may
// yet turn out to be a float, where 8 and 9 are fine.
int Scanner::Digits(int base, int* invalid) {
  int digsep = 0;
  if (base <= 10) {
    int max = '0' + base;
    while (IsDecimal(ch_) || ch_ == '_') {
      int ds = 1;
      if (ch_ != '_') {
        ds = 2;
        // The test on *invalid < 0 keeps the first bad digit, also across a second call for the
        // fraction.
        if (ch_ >= max && invalid != nullptr && *invalid < 0) *invalid = offset_;
      }
      digsep |= ds;
      Next();
    }
  } else {
    while (IsHex(ch_) || ch_ == '_') {
      digsep |= ch_ == '_' ? 1 : 2;
      Next();
    }
  }
  return digsep;
}

Token Scanner::ScanNumber() {
  int offs = offset_;
  Token tok = Token::kIllegal;
  int base = 10;
  int prefix = 0;
  int digsep = 0;
  int invalid = -1;

  // A number such as ".5" has no integer part and starts with the fraction below.
  if (ch_ != '.') {
    tok = Token::kInt;
    if (ch_ == '0') {
      Next();
      switch (Lower(ch_)) {
        case 'x':
          Next();
          base = 16;
          prefix = 'x';
          break;
        case 'o':
          Next();
          base = 8;
          prefix = 'o';
          break;
        case 'b':
          Next();
          base = 2;
          prefix = 'b';
          break;
        default:
          base = 8;
          prefix = '0';
          digsep = 2;  // the leading 0 is a digit
      }
    }
    digsep |= Digits(base, &invalid);
  }
  if (ch_ == '.') {
    tok = Token::kFloat;
    if (prefix == 'o' || prefix == 'b') {
      Error(offset_, std::string("invalid radix point in ") + LitName(prefix));
    }
    Next();
    digsep |= Digits(base, &invalid);
  }
  // Catches a prefix with nothing after it, as in "0x". For "0" alone the digit bit was set above.
  if ((digsep & 2) == 0) Error(offset_, std::string(LitName(prefix)) + " has no digits");

  int e = Lower(ch_);
  if (e == 'e' || e == 'p') {
    // The message is built by appending: GCC 12 at -O2 and above warns
    // falsely (-Wrestrict) about "'" + std::string(...).
    const char* need = nullptr;
    // In a hexadecimal number 'e' is a digit and Digits has taken it, so an 'e' seen here follows
    // another prefix. A leading 0 is allowed: "01e5" is a decimal float.
    if (e == 'e' && prefix != 0 && prefix != '0') {
      need = "' exponent requires decimal mantissa";
    } else if (e == 'p' && prefix != 'x') {
      need = "' exponent requires hexadecimal mantissa";
    }
    if (need != nullptr) {
      std::string msg(1, '\'');
      msg += static_cast<char>(ch_);
      msg += need;
      Error(offset_, std::move(msg));
    }
    Next();
    tok = Token::kFloat;
    if (ch_ == '+' || ch_ == '-') Next();
    int ds = Digits(10, nullptr);
    // Brings in the '_' bit of the exponent too, so that InvalidSep also runs for "1e1__0".
    digsep |= ds;
    if ((ds & 2) == 0) Error(offset_, "exponent has no digits");
  } else if (prefix == 'x' && tok == Token::kFloat) {
    Error(offset_, "hexadecimal mantissa requires a 'p' exponent");
  }

  if (ch_ == 'i') {
    tok = Token::kImag;
    Next();
  }
  std::string_view lit = src_.substr(offs, offset_ - offs);
  // Only an integer is held to its base: "08" is an error at the 8, but "08.5" and "08i" are not.
  if (tok == Token::kInt && invalid >= 0) {
    Error(invalid, "invalid digit " + Quote(static_cast<unsigned char>(src_[invalid])) + " in " +
                       LitName(prefix));
  }
  // Skips the second pass over the text when no '_' was seen.
  if ((digsep & 1) != 0) {
    int i = InvalidSep(lit);
    if (i >= 0) Error(offs + i, "'_' must separate successive digits");
  }
  return tok;
}

// Reads what follows a backslash and returns false after reporting an error. The offending
// character is left unread, so a closing quote in a broken escape still ends the literal for the
// caller.
bool Scanner::ScanEscape(int quote) {
  int offs = offset_;
  int n = 0;
  uint32_t base = 0;
  uint32_t max = 0;
  switch (ch_) {
    case 'a':
    case 'b':
    case 'f':
    case 'n':
    case 'r':
    case 't':
    case 'v':
    case '\\':
      Next();
      return true;
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
      // No Next here, unlike for x, u and U: the character is itself the first of the three octal
      // digits.
      n = 3;
      base = 8;
      max = 255;
      break;
    case 'x':
      Next();
      n = 2;
      base = 16;
      max = 255;
      break;
    case 'u':
      Next();
      n = 4;
      base = 16;
      max = kMaxRune;
      break;
    case 'U':
      Next();
      n = 8;
      base = 16;
      max = kMaxRune;
      break;
    default:
      // Only the quote of the literal at hand may be escaped: \" is an error in a rune literal,
      // and \' in a string.
      if (ch_ == quote) {
        Next();
        return true;
      }
      Error(offs, ch_ < 0 ? "escape sequence not terminated" : "unknown escape sequence");
      return false;
  }
  uint32_t x = 0;
  for (; n > 0; --n) {
    auto d = static_cast<uint32_t>(DigitVal(ch_));
    if (ch_ < 0 || d >= base) {
      Error(offset_, ch_ < 0 ? std::string("escape sequence not terminated")
                             : "illegal character " + FormatRune(ch_) + " in escape sequence");
      return false;
    }
    // Eight hexadecimal digits at most, so x cannot overflow 32 bits.
    x = x * base + d;
    Next();
  }
  // Three octal digits can pass the limit: \377 is 255, but \400 is 256 and fails.
  if (x > max || (x >= 0xD800 && x < 0xE000)) {
    Error(offs, "escape sequence is invalid Unicode code point");
    return false;
  }
  return true;
}

void Scanner::ScanString() {
  int offs = offset_ - 1;
  while (true) {
    int ch = ch_;
    // The line break is left unread, so the next token starts there and an unclosed string does
    // not swallow the following lines.
    if (ch == '\n' || ch < 0) {
      Error(offs, "string literal not terminated");
      break;
    }
    Next();
    if (ch == '"') break;
    // The result can be dropped, since ScanEscape has reported the error; the loop goes on to find
    // the closing quote.
    if (ch == '\\') ScanEscape('"');
  }
}

void Scanner::ScanRune() {
  int offs = offset_ - 1;
  // Cleared once an error is reported, so that one literal does not also get the length or
  // termination error.
  bool valid = true;
  int n = 0;
  while (true) {
    int ch = ch_;
    if (ch == '\n' || ch < 0) {
      if (valid) {
        Error(offs, "rune literal not terminated");
        valid = false;
      }
      break;
    }
    Next();
    if (ch == '\'') break;
    // Counts an escape as one character, so '\n' gives 1, while '' gives 0 and 'ab' gives 2, both
    // illegal.
    ++n;
    if (ch == '\\' && !ScanEscape('\'')) valid = false;
  }
  if (valid && n != 1) Error(offs, "illegal rune literal");
}

// Backslashes and line breaks have no special meaning here; only the next '`' or the end of the
// source stops the loop.
void Scanner::ScanRawString(std::string_view* lit) {
  int offs = offset_ - 1;
  bool has_cr = false;
  while (true) {
    int ch = ch_;
    if (ch < 0) {
      Error(offs, "raw string literal not terminated");
      break;
    }
    Next();
    if (ch == '`') break;
    if (ch == '\r') has_cr = true;
  }
  *lit = src_.substr(offs, offset_ - offs);
  // Copies the text only when there is a carriage return to drop.
  if (has_cr) {
    buf_ = StripCR(*lit, false);
    *lit = buf_;
  }
}

Token Scanner::Switch2(Token t0, Token t1) {
  if (ch_ == '=') {
    Next();
    return t1;
  }
  return t0;
}

Token Scanner::Switch3(Token t0, Token t1, int ch2, Token t2) {
  if (ch_ == '=') {
    Next();
    return t1;
  }
  if (ch_ == ch2) {
    Next();
    return t2;
  }
  return t0;
}

// Takes the longest operator that fits. For '<' with ch2 '<': "<" gives t0, "<=" t1, "<<" t2 and
// "<<=" t3.
Token Scanner::Switch4(Token t0, Token t1, int ch2, Token t2, Token t3) {
  if (ch_ == '=') {
    Next();
    return t1;
  }
  if (ch_ == ch2) {
    Next();
    if (ch_ == '=') {
      Next();
      return t3;
    }
    return t2;
  }
  return t0;
}

Token Scanner::Scan(Pos* pos, std::string_view* lit) {
  Token tok = ScanToken(pos, lit);
  // Kept apart from lit, because a text without its carriage returns is shorter than its source
  // and cannot tell where the token ended.
  token_end_ = offset_;
  return tok;
}

Token Scanner::ScanToken(Pos* pos, std::string_view* lit) {
  while (true) {
    // Pays out the semicolon owed after a general comment that spanned lines, before anything else
    // is read.
    if (nl_pos_ != kNoPos) {
      *pos = nl_pos_;
      *lit = "\n";
      nl_pos_ = kNoPos;
      return Token::kSemicolon;
    }
    SkipWhitespace();
    int offs = offset_;
    *pos = file_ ? file_->PosOf(offs) : offs + 1;
    *lit = {};
    bool insert_semi = false;
    Token tok = Token::kIllegal;
    int ch = ch_;
    if (IsLetter(ch)) {
      ScanIdentifier();
      *lit = src_.substr(offs, offset_ - offs);
      // No Go keyword has a single letter, so the lookup is skipped for those.
      tok = lit->size() > 1 ? Lookup(*lit) : Token::kIdent;
      switch (tok) {
        case Token::kIdent:
        case Token::kBreak:
        case Token::kContinue:
        case Token::kFallthrough:
        case Token::kReturn:
          insert_semi = true;
          break;
        default:
          break;
      }
    } else if (IsDecimal(ch) || (ch == '.' && IsDecimal(Peek()))) {
      insert_semi = true;
      tok = ScanNumber();
      *lit = src_.substr(offs, offset_ - offs);
    } else {
      Next();  // always make progress
      switch (ch) {
        case kEof:
          // At the end of the source a due semicolon comes first; with the flag cleared, the next
          // call returns kEOF.
          if (insert_semi_) {
            insert_semi_ = false;
            *lit = "\n";
            return Token::kSemicolon;
          }
          tok = Token::kEOF;
          break;
        case '\n':
          // Only reached when a semicolon is due.
          insert_semi_ = false;
          *lit = "\n";
          return Token::kSemicolon;
        case '"':
          insert_semi = true;
          tok = Token::kString;
          ScanString();
          *lit = src_.substr(offs, offset_ - offs);
          break;
        case '\'':
          insert_semi = true;
          tok = Token::kChar;
          ScanRune();
          *lit = src_.substr(offs, offset_ - offs);
          break;
        case '`':
          insert_semi = true;
          tok = Token::kString;
          ScanRawString(lit);
          break;
        case ':':
          tok = Switch2(Token::kColon, Token::kDefine);
          break;
        case '.':
          tok = Token::kPeriod;
          // Both further dots are needed before either is taken, so ".." gives two periods.
          if (ch_ == '.' && Peek() == '.') {
            Next();
            Next();
            tok = Token::kEllipsis;
          }
          break;
        case ',':
          tok = Token::kComma;
          break;
        case ';':
          tok = Token::kSemicolon;
          *lit = ";";
          break;
        case '(':
          tok = Token::kLparen;
          break;
        case ')':
          insert_semi = true;
          tok = Token::kRparen;
          break;
        case '[':
          tok = Token::kLbrack;
          break;
        case ']':
          insert_semi = true;
          tok = Token::kRbrack;
          break;
        case '{':
          tok = Token::kLbrace;
          break;
        case '}':
          insert_semi = true;
          tok = Token::kRbrace;
          break;
        case '+':
          tok = Switch3(Token::kAdd, Token::kAddAssign, '+', Token::kInc);
          if (tok == Token::kInc) insert_semi = true;
          break;
        case '-':
          tok = Switch3(Token::kSub, Token::kSubAssign, '-', Token::kDec);
          if (tok == Token::kDec) insert_semi = true;
          break;
        case '*':
          tok = Switch2(Token::kMul, Token::kMulAssign);
          break;
        case '/':
          if (ch_ == '/' || ch_ == '*') {
            int nl = ScanComment(lit);
            if (insert_semi_ && nl >= 0) {
              // A general comment that spans lines ends the statement: the
              // semicolon follows the comment, at its first line break.
              nl_pos_ = file_ ? file_->PosOf(nl) : nl + 1;
              insert_semi_ = false;
            }
            // Both ways out skip the update of insert_semi_ at the end of the loop, so a comment
            // does not cancel a due semicolon: in "x // c" the line break after the comment still
            // ends the statement.
            if (!scan_comments_) continue;
            return Token::kComment;
          }
          tok = Switch2(Token::kQuo, Token::kQuoAssign);
          break;
        case '%':
          tok = Switch2(Token::kRem, Token::kRemAssign);
          break;
        case '^':
          tok = Switch2(Token::kXor, Token::kXorAssign);
          break;
        case '<':
          // "<-" has to be tried first, as Switch4 would return '<' and leave the '-' behind.
          if (ch_ == '-') {
            Next();
            tok = Token::kArrow;
          } else {
            tok = Switch4(Token::kLss, Token::kLeq, '<', Token::kShl, Token::kShlAssign);
          }
          break;
        case '>':
          tok = Switch4(Token::kGtr, Token::kGeq, '>', Token::kShr, Token::kShrAssign);
          break;
        case '=':
          tok = Switch2(Token::kAssign, Token::kEql);
          break;
        case '!':
          tok = Switch2(Token::kNot, Token::kNeq);
          break;
        case '&':
          // "&^" and "&^=" are handled here because Switch3 knows only one second character
          // besides '='.
          if (ch_ == '^') {
            Next();
            tok = Switch2(Token::kAndNot, Token::kAndNotAssign);
          } else {
            tok = Switch3(Token::kAnd, Token::kAndAssign, '&', Token::kLand);
          }
          break;
        case '|':
          tok = Switch3(Token::kOr, Token::kOrAssign, '|', Token::kLor);
          break;
        case '~':
          tok = Token::kTilde;
          break;
        default:
          // NUL and invalid UTF-8 get this error besides the one from Next, as in Go.
          if (ch != kBom) Error(offs, "illegal character " + FormatRune(ch));
          insert_semi = insert_semi_;  // keep the state across the bad character
          tok = Token::kIllegal;
          // The text is the character encoded anew, so an invalid byte appears as U+FFFD and not
          // as the raw byte.
          buf_ = EncodeRune(ch);
          *lit = buf_;
      }
    }
    insert_semi_ = insert_semi;
    return tok;
  }
}

}  // namespace vexlin::syntax
