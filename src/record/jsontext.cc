/*
 * Turns raw bytes, float bits and instants into JSON text, and reads base64, float words and
 * timestamps back. The writers store through a bare pointer w without checking room, and return
 * the new end so that calls can be chained; the Append functions grow a string to the stated
 * maximum, call the writer, then cut the string to the end it returned. The readers take text
 * without its quotes, although the writers put quotes around theirs, and report malformed text
 * through an empty optional, a null pointer or false. Bytes meant for WriteQuoted should pass
 * ValidUTF8 first, since WriteQuoted copies non-ASCII bytes unchecked.
 */
#include "record/jsontext.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace vexlin::tool {

namespace {

// Eight bytes at a time where text is plain ASCII, which most text is.
constexpr uint64_t kOnes = 0x0101010101010101;
constexpr uint64_t kHighs = 0x8080808080808080;

// memcpy allows p to be unaligned. Byte order does not matter, because callers only ask whether
// some byte of the eight matches.
uint64_t load8(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// special has a high bit set when one of the eight bytes is below 0x20, a
// quote, a backslash or not ASCII. (A byte below the one subtracted from it
// borrows, so only the absence of all of them is exact; that is all we ask.)
uint64_t special(uint64_t v) {
  // The XOR turns a matching byte into 0, and (x - 1) & ~x then sets its high bit: a quote gives
  // 0x00, then 0xFF. A borrow may also flag an innocent neighbour, which only costs the caller a
  // slower pass.
  const uint64_t quote = v ^ (kOnes * '"'), backslash = v ^ (kOnes * '\\');
  return (((v - kOnes * 0x20) & ~v) | ((quote - kOnes) & ~quote) |
          ((backslash - kOnes) & ~backslash) | v) & kHighs;
}

// kEscaped marks the bytes that JSON text writes as escapes.
constexpr auto kEscaped = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 0x20; c++) t[c] = true;
  t['"'] = t['\\'] = true;
  return t;
}();

}  // namespace

bool ValidUTF8(const uint8_t* s, size_t n) {
  size_t i = 0;
  while (i < n) {
    // Comparing n - i, not i + 8 with n, keeps the load inside the buffer without a sum that could
    // wrap.
    if (n - i >= 8 && !(load8(s + i) & kHighs)) {
      i += 8;
      continue;
    }
    const uint8_t b = s[i];
    if (b < 0x80) {
      i++;
      continue;
    }
    size_t more;
    uint32_t cp;
    // C0 and C1 could only begin overlong forms, and bytes from F5 up would pass U+10FFFF, so both
    // fall through to false, as does a stray continuation byte. Two-byte forms therefore need no
    // range check later.
    if (b >= 0xC2 && b <= 0xDF) {
      more = 1, cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      more = 2, cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      more = 3, cp = b & 0x07;
    } else {
      return false;
    }
    // The lead byte counts in n - i, hence <=: a three-byte form has more == 2 and needs n - i of
    // at least 3.
    if (n - i <= more) return false;
    for (size_t k = 1; k <= more; k++) {
      const uint8_t c = s[i + k];
      if ((c & 0xC0) != 0x80) return false;
      cp = cp << 6 | (c & 0x3F);
    }
    // Examples refused here: E0 80 80 decodes to 0 (overlong), ED A0 80 to 0xD800 (surrogate), F4
    // 90 80 80 to 0x110000 (too large).
    if ((more == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (more == 3 && (cp < 0x10000 || cp > 0x10FFFF))) {
      return false;
    }
    i += more + 1;
  }
  return true;
}

char* WriteQuoted(char* w, const uint8_t* s, size_t n) {
  static const char hex[] = "0123456789abcdef";
  *w++ = '"';
  // run is the start of the bytes seen but not yet copied. Plain stretches are copied in one go,
  // when an escape or the end of the input is reached.
  size_t run = 0;
  for (size_t i = 0; i < n;) {
    // A step of eight plain bytes goes whole; any other step byte by byte.
    size_t end = i + 1;
    if (n - i >= 8) {
      if (!special(load8(s + i))) {
        i += 8;
        continue;
      }
      // Some byte was flagged, so these eight are looked at singly. If it was a false alarm, no
      // escape is written and run stays where it was.
      end = i + 8;
    }
    for (; i < end; i++) {
      const uint8_t c = s[i];
      if (!kEscaped[c]) continue;
      // Flush the plain bytes before c, none when two escapes are adjacent, and restart the run
      // after c, which is written as an escape instead.
      std::memcpy(w, s + run, i - run);
      w += i - run;
      run = i + 1;
      *w++ = '\\';
      switch (c) {
        case '"': *w++ = '"'; break;
        case '\\': *w++ = '\\'; break;
        case '\n': *w++ = 'n'; break;
        case '\r': *w++ = 'r'; break;
        case '\t': *w++ = 't'; break;
        case '\b': *w++ = 'b'; break;
        case '\f': *w++ = 'f'; break;
        default:
          std::memcpy(w, "u00", 3);
          w[3] = hex[c >> 4];
          w[4] = hex[c & 15];
          w += 5;
      }
    }
  }
  std::memcpy(w, s + run, n - run);
  w += n - run;
  *w++ = '"';
  return w;
}

namespace {

constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

char* WriteBase64(char* w, const uint8_t* s, size_t n) {
  *w++ = '"';
  size_t i = 0;
  for (; i + 3 <= n; i += 3, w += 4) {
    // Three bytes make 24 bits, cut into four six-bit indexes; v >> 18 needs no mask because
    // nothing lies above bit 23.
    const uint32_t v = uint32_t(s[i]) << 16 | uint32_t(s[i + 1]) << 8 | s[i + 2];
    w[0] = kB64[v >> 18], w[1] = kB64[v >> 12 & 63], w[2] = kB64[v >> 6 & 63], w[3] = kB64[v & 63];
  }
  // One or two leftover bytes are padded with zero bits and '=': 4D gives TQ==, 4D 61 gives TWE=.
  // With nothing left over no group is added, so empty input yields just the two quotes.
  if (n - i == 1) {
    const uint32_t v = uint32_t(s[i]) << 16;
    w[0] = kB64[v >> 18], w[1] = kB64[v >> 12 & 63], w[2] = '=', w[3] = '=';
    w += 4;
  } else if (n - i == 2) {
    const uint32_t v = uint32_t(s[i]) << 16 | uint32_t(s[i + 1]) << 8;
    w[0] = kB64[v >> 18], w[1] = kB64[v >> 12 & 63], w[2] = kB64[v >> 6 & 63], w[3] = '=';
    w += 4;
  }
  *w++ = '"';
  return w;
}

void AppendBase64(std::string* out, const uint8_t* s, size_t n) {
  // Keep an offset, not a pointer: resize may move the buffer.
  const size_t at = out->size();
  out->resize(at + Base64Max(n));
  out->resize(static_cast<size_t>(WriteBase64(out->data() + at, s, n) - out->data()));
}

// Looks only at the length and the last two characters, so a count is no proof that the text is
// valid. Eight characters ending in == give 6 - 2 = 4.
std::optional<size_t> Base64Length(std::string_view s) {
  if (s.size() % 4) return std::nullopt;
  size_t pad = 0;
  if (!s.empty() && s.back() == '=') pad = s[s.size() - 2] == '=' ? 2 : 1;
  return s.size() / 4 * 3 - pad;
}

// Bytes of earlier groups may already be written at w when a later group proves malformed and
// nullptr is returned.
char* DecodeBase64Into(char* w, std::string_view s) {
  // Maps a character to its six-bit value, -1 outside the alphabet. '=' is also -1, so padding in
  // a wrong place is refused by the same test as any bad character.
  static const auto table = [] {
    std::array<int8_t, 256> t{};
    t.fill(-1);
    for (int k = 0; k < 64; k++) t[static_cast<uint8_t>(kB64[k])] = static_cast<int8_t>(k);
    return t;
  }();
  if (s.size() % 4) return nullptr;
  for (size_t i = 0; i < s.size(); i += 4) {
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; k++) {
      const uint8_t c = static_cast<uint8_t>(s[i + k]);
      if (c == '=' && i + 4 == s.size() && k >= 2) {
        v[k] = 0;
        pad++;
        continue;
      }
      // Once padding has begun, nothing but padding may follow: TQ=A fails here.
      if (pad || table[c] < 0) return nullptr;
      v[k] = table[c];
    }
    // For TR==, R is 17, so x & 0xFFFF is 0x1000 and the text is refused; TQ== leaves those bits
    // zero and gives the byte 4D.
    const uint32_t x = uint32_t(v[0]) << 18 | uint32_t(v[1]) << 12 | uint32_t(v[2]) << 6 | v[3];
    // The bits that padding leaves over must be zero, or two texts would
    // give the same bytes.
    if ((pad == 1 && (x & 0xFF)) || (pad == 2 && (x & 0xFFFF))) return nullptr;
    *w++ = static_cast<char>(x >> 16);
    if (pad < 2) *w++ = static_cast<char>(x >> 8 & 0xFF);
    if (pad < 1) *w++ = static_cast<char>(x & 0xFF);
  }
  return w;
}

bool DecodeBase64To(std::string_view s, std::string* out) {
  const auto n = Base64Length(s);
  if (!n) return false;
  const size_t at = out->size();
  out->resize(at + *n);
  char* end = DecodeBase64Into(out->data() + at, s);
  // On failure the string is cut back to its former length, so the caller sees no partial output.
  out->resize(end ? static_cast<size_t>(end - out->data()) : at);
  return end != nullptr;
}

std::optional<std::string> DecodeBase64(std::string_view s) {
  std::string out;
  out.reserve(s.size() / 4 * 3);
  if (!DecodeBase64To(s, &out)) return std::nullopt;
  return out;
}

namespace {

constexpr uint32_t kNaN32 = 0x7FC00000;
constexpr uint64_t kNaN64 = 0x7FF8000000000000;

char* put(char* w, std::string_view s) {
  std::memcpy(w, s.data(), s.size());
  return w + s.size();
}

// Any NaN but the usual one keeps its sign and payload as hex digits, for instance
// "NaN(0xffc00001)", which ParseFloatWord can turn back into the same bits.
char* writeNaN(char* w, uint64_t bits, int width, uint64_t quiet) {
  if (bits == quiet) return put(w, "\"NaN\"");
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, bits, 16);
  w = put(w, "\"NaN(0x");
  const size_t zeros = static_cast<size_t>(width / 4) - static_cast<size_t>(r.ptr - buf);
  std::memset(w, '0', zeros);
  w = put(w + zeros, std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
  return put(w, ")\"");
}

// From 2^64 on, the shortest form of a float can be a bare integer that
// no 64-bit integer holds; such values get an exponent, so that every
// reader takes them as numbers.
constexpr double kBareMax = 0x1p64;

// writeFloat writes the float F whose bits are bits; quiet is its usual NaN.
template <class F, class Bits>
char* writeFloat(char* w, Bits bits, Bits quiet) {
  F f;
  std::memcpy(&f, &bits, sizeof f);
  // NaN and the infinities have no JSON number form, so they become quoted words and must be
  // caught before to_chars.
  if (std::isnan(f)) return writeNaN(w, bits, static_cast<int>(8 * sizeof f), quiet);
  if (std::isinf(f)) return put(w, f < 0 ? "\"-Infinity\"" : "\"Infinity\"");
  if (std::fabs(f) >= kBareMax) {
    return std::to_chars(w, w + kFloatMax, f, std::chars_format::scientific).ptr;
  }
  // Without a precision, to_chars gives the shortest text that reads back as the same F, so F must
  // stay the original type: a float widened to double would get needless digits.
  return std::to_chars(w, w + kFloatMax, f).ptr;
}

}  // namespace

char* WriteFloat32(char* w, uint32_t bits) { return writeFloat<float>(w, bits, kNaN32); }

char* WriteFloat64(char* w, uint64_t bits) { return writeFloat<double>(w, bits, kNaN64); }

// Ordinary numbers are not read here and give nullopt. For width 32 the result sits in the low 32
// bits.
std::optional<uint64_t> ParseFloatWord(std::string_view s, int width) {
  const bool w32 = width == 32;
  if (s == "NaN") return w32 ? kNaN32 : kNaN64;
  if (s == "Infinity") return w32 ? 0x7F800000 : 0x7FF0000000000000;
  if (s == "-Infinity") return w32 ? 0xFF800000 : 0xFFF0000000000000;
  const size_t digits = static_cast<size_t>(width / 4);
  // Six characters before the digits and one after make 7. The exact length forces leading zeros
  // to be written: 8 digits for width 32, 16 for 64.
  if (s.size() != 7 + digits || s.substr(0, 6) != "NaN(0x" || s.back() != ')') {
    return std::nullopt;
  }
  uint64_t bits = 0;
  const char* first = s.data() + 6;
  auto r = std::from_chars(first, first + digits, bits, 16);
  // from_chars stops quietly at the first character that is not a hex digit, so the end pointer
  // must be checked too.
  if (r.ec != std::errc() || r.ptr != first + digits) return std::nullopt;
  const uint64_t exp = w32 ? 0x7F800000 : 0x7FF0000000000000;
  const uint64_t frac = w32 ? 0x007FFFFF : 0x000FFFFFFFFFFFFF;
  // Only a NaN's bits are written this way.
  if ((bits & exp) != exp || !(bits & frac)) return std::nullopt;
  return bits;
}

namespace {

// The proleptic Gregorian calendar, after H. Hinnant's civil date
// algorithms, over 64-bit day counts.
struct Civil {
  int64_t y;
  unsigned m, d;
};

// Counts from 0000-03-01, so that a leap day falls at the end of its year, in eras of 400 years or
// 146097 days. Day 0 becomes 719468: era 4, doe 135080, yoe 369, doy 306, mp 10, which is 1
// January, and the year 1969 moves on to 1970.
Civil civilFromDays(int64_t z) {
  z += 719468;
  // Division truncates toward zero; the shift makes it round down, so doe stays within 0 to 146096
  // for negative z.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const uint64_t doe = static_cast<uint64_t>(z - era * 146097);
  const uint64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // mp counts months from March as 0, and (153 * mp + 2) / 5 is the number of days before month
  // mp: 31 for April, 61 for May.
  const uint64_t mp = (5 * doy + 2) / 153;
  const unsigned d = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  const unsigned m = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  return {m <= 2 ? y + 1 : y, m, d};
}

// daysFromCivil is exact for the years that ParseTime lets through.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  // January and February belong to the year that began the March before, the reverse of the last
  // step in civilFromDays. 2000-02-29 thus becomes day 365 of year 1999.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const uint64_t yoe = static_cast<uint64_t>(y - era * 400);
  const uint64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const uint64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

bool leap(int64_t y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

// m must be 1 to 12, as it indexes the table.
unsigned monthDays(int64_t y, unsigned m) {
  static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : days[m - 1];
}

char* two(char* w, unsigned v) {
  w[0] = static_cast<char>('0' + v / 10);
  w[1] = static_cast<char>('0' + v % 10);
  return w + 2;
}

}  // namespace

char* WriteTime(char* w, int64_t seconds, uint32_t nanos) {
  int64_t days = seconds / 86400;
  int64_t sod = seconds % 86400;
  // Round down for times before 1970: -1 second becomes day -1 with 86399 seconds, that is
  // 23:59:59 on 1969-12-31.
  if (sod < 0) sod += 86400, days--;
  const Civil c = civilFromDays(days);
  *w++ = '"';
  // The sign is needed for reading back, as ParseTime takes exactly four digits when there is
  // none.
  if (c.y < 0 || c.y > 9999) *w++ = c.y < 0 ? '-' : '+';
  const uint64_t year = c.y < 0 ? 0 - static_cast<uint64_t>(c.y) : static_cast<uint64_t>(c.y);
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, year);
  const size_t len = static_cast<size_t>(r.ptr - buf);
  for (size_t k = len; k < 4; k++) *w++ = '0';
  w = put(w, std::string_view(buf, len));
  *w++ = '-';
  w = two(w, c.m);
  *w++ = '-';
  w = two(w, c.d);
  *w++ = 'T';
  w = two(w, static_cast<unsigned>(sod / 3600));
  *w++ = ':';
  w = two(w, static_cast<unsigned>(sod / 60 % 60));
  *w++ = ':';
  w = two(w, static_cast<unsigned>(sod % 60));
  *w++ = '.';
  uint32_t v = nanos;
  // Filled from the last digit backwards, so 5 gives 000000005. nanos must be below 1000000000, or
  // its top digits are dropped.
  for (int k = 8; k >= 0; k--) w[k] = static_cast<char>('0' + v % 10), v /= 10;
  w += 9;
  return put(w, "Z\"");
}

void AppendTime(std::string* out, int64_t seconds, uint32_t nanos) {
  const size_t at = out->size();
  out->resize(at + kTimeMax);
  out->resize(static_cast<size_t>(WriteTime(out->data() + at, seconds, nanos) - out->data()));
}

namespace {

// Reads exactly n digits at at, and sets *v only on success.
bool digits(std::string_view s, size_t at, size_t n, unsigned* v) {
  if (s.size() < at + n) return false;
  unsigned x = 0;
  for (size_t k = at; k < at + n; k++) {
    if (s[k] < '0' || s[k] > '9') return false;
    x = x * 10 + static_cast<unsigned>(s[k] - '0');
  }
  *v = x;
  return true;
}

}  // namespace

std::optional<Instant> ParseTime(std::string_view s) {
  size_t i = 0;
  bool neg = false;
  bool expanded = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) neg = s[0] == '-', expanded = true, i = 1;
  size_t yd = 0;
  while (i + yd < s.size() && s[i + yd] >= '0' && s[i + yd] <= '9') yd++;
  // Four digits, or a sign and four or more; eighteen cover every year of
  // 64-bit seconds.
  if (yd < 4 || (!expanded && yd != 4) || yd > 18) return std::nullopt;
  int64_t year = 0;
  for (size_t k = 0; k < yd; k++) year = year * 10 + (s[i + k] - '0');
  if (neg) year = -year;
  i += yd;
  unsigned mo, d, h, mi, sec;
  if (i >= s.size() || s[i] != '-' || !digits(s, i + 1, 2, &mo)) return std::nullopt;
  i += 3;
  if (i >= s.size() || s[i] != '-' || !digits(s, i + 1, 2, &d)) return std::nullopt;
  i += 3;
  if (i >= s.size() || (s[i] != 'T' && s[i] != 't') || !digits(s, i + 1, 2, &h)) {
    return std::nullopt;
  }
  i += 3;
  if (i >= s.size() || s[i] != ':' || !digits(s, i + 1, 2, &mi)) return std::nullopt;
  i += 3;
  if (i >= s.size() || s[i] != ':' || !digits(s, i + 1, 2, &sec)) return std::nullopt;
  i += 3;
  // The month is tested before monthDays uses it, so the order matters. A leap second written as
  // 60 is refused.
  if (mo < 1 || mo > 12 || d < 1 || d > monthDays(year, mo) || h > 23 || mi > 59 || sec > 59) {
    return std::nullopt;
  }
  uint32_t nanos = 0;
  if (i < s.size() && s[i] == '.') {
    i++;
    size_t nd = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      // Digits beyond the nanosecond would be lost: refuse them.
      if (++nd > 9) return std::nullopt;
      nanos = nanos * 10 + static_cast<uint32_t>(s[i] - '0');
      i++;
    }
    if (nd == 0) return std::nullopt;
    // Scale a short fraction to nanoseconds: .5 has one digit and is multiplied by ten eight
    // times, giving 500000000.
    for (; nd < 9; nd++) nanos *= 10;
  }
  int64_t offset = 0;
  if (i < s.size() && (s[i] == 'Z' || s[i] == 'z')) {
    i++;
  } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    unsigned oh, om;
    // i is at the sign and the form is six characters, +hh:mm; the length test comes before s[i +
    // 3] is read.
    if (!digits(s, i + 1, 2, &oh) || s.size() < i + 6 || s[i + 3] != ':' ||
        !digits(s, i + 4, 2, &om) || oh > 23 || om > 59) {
      return std::nullopt;
    }
    // The offset is how far local time runs ahead of UTC, so it is subtracted below: 12:00+02:00
    // is 10:00 UTC.
    offset = (s[i] == '-' ? -1 : 1) * static_cast<int64_t>(oh * 3600 + om * 60);
    i += 6;
  } else {
    return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  // Years of eighteen digits can pass 64-bit seconds: check on the way.
  if (year > 292277026596 || year < -292277022657) return std::nullopt;
  // The first day of 64-bit seconds begins before them: count a day before
  // 1970 from its end.
  const int64_t days = daysFromCivil(year, mo, d);
  // For 1969-12-31T23:59:59Z days is -1, so the product is 0 and the sum 86399 - 86400 = -1.
  // Without the shift, the product for the earliest day would overflow although the final second
  // fits.
  const int64_t early = days < 0 ? 1 : 0;
  int64_t secs;
  if (__builtin_mul_overflow(days + early, int64_t{86400}, &secs) ||
      __builtin_add_overflow(secs, int64_t{h * 3600 + mi * 60 + sec} - early * 86400, &secs) ||
      __builtin_sub_overflow(secs, offset, &secs)) {
    return std::nullopt;
  }
  return Instant{secs, nanos};
}

}  // namespace vexlin::tool
