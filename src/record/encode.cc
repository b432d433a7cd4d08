// Encoding walks the JSON value in the schema's field order and writes the
// shortest forms, as the Go, Java and C encoders do; limits are checked
// with the generated encoders' words. simdjson reads the text; when it
// refuses it, nlohmann's reader words the refusal with its position.
#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "record/jsontext.h"
#include "record/out.h"
#include "record/plan.h"
#include "record/record.h"
#include "vexlin/error.h"
#include "vexlin/quote.h"

namespace vexlin::tool {

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// Problem is a refusal; each level of the walk adds its step of the path
// while it unwinds, so that a value that passes costs no path.
struct Problem {
  std::string message;
  // The steps from the value up: field names and "[k]".
  std::vector<std::string> path;

  std::string Path() const {
    std::string s;
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
      if (!s.empty() && (*it)[0] != '[') s += '.';
      s += *it;
    }
    return s;
  }
};


void putVarint(Out* out, uint64_t v) {
  out->write(10, [v](char* w) {
    uint64_t x = v;
    while (x >= 0x80) {
      *w++ = static_cast<char>(x | 0x80);
      x >>= 7;
    }
    *w++ = static_cast<char>(x);
    return w;
  });
}

void putBE(Out* out, uint64_t v, int bytes) {
  out->write(8, [v, bytes](char* w) {
    for (int k = 0; k < bytes; k++) w[k] = static_cast<char>(v >> (8 * (bytes - 1 - k)));
    return w + bytes;
  });
}

// Numbers with a fraction or an exponent, and integers that may not fit 64
// bits, reach the walk as strings of U+0000 and the number as written
// (see markNumbers), so that each field reads the decimal text itself; a
// string that begins with U+0000 gets a second one. kMarkedNumber is the
// type that typeOf gives such a string.
constexpr element_type kMarkedNumber = element_type::DOUBLE;

std::string_view rawString(const element& v) { return v.get_string().value_unsafe(); }

element_type typeOf(const element& v) {
  const element_type t = v.type();
  if (t != element_type::STRING) return t;
  const std::string_view s = rawString(v);
  return s.size() >= 2 && s[0] == '\0' && s[1] != '\0' ? kMarkedNumber : t;
}

// written is the text of a marked number.
std::string_view written(const element& v) { return rawString(v).substr(1); }

// str is the value of a string.
std::string_view str(const element& v) {
  const std::string_view s = rawString(v);
  return !s.empty() && s[0] == '\0' ? s.substr(1) : s;
}

std::string numberText(double d) {
  char buf[32];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, d).ptr);
}

std::string numberText(const element& v) {
  char buf[32];
  std::to_chars_result r;
  switch (typeOf(v)) {
    case element_type::INT64:
      r = std::to_chars(buf, buf + sizeof buf, int64_t(v.get_int64().value_unsafe()));
      break;
    case element_type::UINT64:
      r = std::to_chars(buf, buf + sizeof buf, uint64_t(v.get_uint64().value_unsafe()));
      break;
    default: return std::string(written(v));
  }
  return std::string(buf, r.ptr);
}

// Decimal is a number read from its text as an integer.
struct Decimal {
  bool neg = false;
  // Whether the value has a fraction, and whether its magnitude passes 64 bits.
  bool fraction = false;
  bool over = false;
  uint64_t mag = 0;
};

// readDecimal reads JSON number text exactly: 1.5e1 is 15, 1.05 has a fraction.
Decimal readDecimal(std::string_view s) {
  Decimal d;
  size_t i = 0;
  if (i < s.size() && s[i] == '-') d.neg = true, i++;
  std::string digits;
  int64_t exp = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; i++) digits += s[i];
  if (i < s.size() && s[i] == '.') {
    for (i++; i < s.size() && s[i] >= '0' && s[i] <= '9'; i++) digits += s[i], exp--;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    i++;
    const bool minus = i < s.size() && s[i] == '-';
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) i++;
    int64_t e = 0;
    // Exponents beyond any digit count saturate.
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; i++) e = std::min<int64_t>(e * 10 + (s[i] - '0'), 1 << 30);
    exp += minus ? -e : e;
  }
  const size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) {
    d.neg = false;
    return d;
  }
  digits.erase(0, first);
  while (digits.back() == '0') digits.pop_back(), exp++;
  if (exp < 0) {
    d.fraction = true;
    return d;
  }
  if (static_cast<int64_t>(digits.size()) + exp > 20) {
    d.over = true;
    return d;
  }
  digits.append(static_cast<size_t>(exp), '0');
  const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), d.mag);
  d.over = r.ec != std::errc();
  return d;
}

// got names a value in a refusal: scalars as written, others by kind.
std::string got(const element& v) {
  switch (typeOf(v)) {
    case element_type::STRING: return Quote(str(v));
    case element_type::BOOL: return v.get_bool().value_unsafe() ? "true" : "false";
    case element_type::NULL_VALUE: return "null";
    case element_type::ARRAY: return "array";
    case element_type::OBJECT: return "object";
    default: return numberText(v);
  }
}

// keyStep is an unknown key as a step of the path: as it stands when it
// could be a field's name, else quoted, so that no byte of it can cut or
// break the message line.
std::string keyStep(std::string_view key) {
  if (!key.empty() && key[0] == '\0') key.remove_prefix(1);
  const bool plain = !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
  return plain ? std::string(key) : Quote(key);
}

class Encoder {
 public:
  explicit Encoder(const Limits& limits) : lim_(limits) {}

  // Begin starts a record into *out; the buffers stay from record to record.
  void Begin(Out* out) { out_ = out; }

  void record(const StructPlan& p, const element& v, uint64_t level) {
    if (typeOf(v) != element_type::OBJECT) want(p.form, v);
    if (level > lim_.depth) {
      fail("vexlin: struct " + p.form + " exceeds " + std::to_string(lim_.depth) +
           " levels of nesting");
    }
    if (slots_.size() <= level) slots_.resize(level + 1);
    std::vector<std::pair<size_t, element>>& got = slots_[level];
    got.clear();
    // Keys come mostly in field order: look for each at the place after the last.
    size_t next = 0;
    bool sorted = true;
    const size_t n = p.fields.size();
    const simdjson::dom::object obj = v.get_object().value_unsafe();
    for (const auto field : obj) {
      size_t k = next;
      size_t tries = 0;
      for (; tries < n && !same(p.fields[k].name, field.key); tries++) k = k + 1 == n ? 0 : k + 1;
      if (tries == n) throw Problem{"unknown field of " + p.form, {keyStep(field.key)}};
      for (const auto& g : got) {
        if (g.first == k) throw Problem{"the key is given twice", {p.fields[k].name}};
      }
      if (!got.empty() && k < got.back().first) sorted = false;
      got.emplace_back(k, field.value);
      next = k + 1 == n ? 0 : k + 1;
    }
    if (!sorted) {
      std::sort(got.begin(), got.end(),
                [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    Out& out = *out_;
    const size_t start = out.size();
    // The list is copied: nested records reuse the slots of deeper levels only.
    for (size_t g = 0; g < slots_[level].size(); g++) {
      const auto [k, value] = slots_[level][g];
      if (typeOf(value) == element_type::NULL_VALUE) continue;
      const FieldPlan& f = p.fields[k];
      try {
        if (f.list) {
          list(f, value, level);
        } else {
          scalar(f, value, level);
        }
      } catch (Problem& problem) {
        problem.path.push_back(f.name);
        throw;
      }
    }
    out.push_back(0x7F);
    if (out.size() - start > lim_.size) {
      fail("vexlin: struct " + p.form + " exceeds " + std::to_string(lim_.size) + " bytes");
    }
  }

 private:
  static bool same(const std::string& a, std::string_view b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0;
  }

  [[noreturn]] void fail(std::string message) { throw Problem{std::move(message), {}}; }
  [[noreturn]] void want(std::string_view type, const element& v) {
    fail("want " + std::string(type) + ", got " + got(v));
  }
  [[noreturn]] void range(std::string_view type, const element& v) {
    fail("value " + (typeOf(v) == element_type::STRING ? std::string(str(v)) : numberText(v)) +
         " out of range for " + std::string(type));
  }

  void header(const FieldPlan& f, bool flag = false) {
    out_->push_back(static_cast<char>(flag ? f.index | 0x80 : f.index));
  }

  // integer reads a JSON integer (or a decimal string) within [-lo, hi];
  // negative values come back as their magnitude with *neg set.
  uint64_t integer(std::string_view type, const element& v, uint64_t hi, uint64_t lo, bool* neg) {
    *neg = false;
    uint64_t mag = 0;
    switch (typeOf(v)) {
      case element_type::UINT64:
        mag = v.get_uint64().value_unsafe();
        break;
      case element_type::INT64: {
        const int64_t x = v.get_int64().value_unsafe();
        *neg = x < 0;
        mag = x < 0 ? 0 - static_cast<uint64_t>(x) : static_cast<uint64_t>(x);
        break;
      }
      case kMarkedNumber: {
        // A writer may give an integer as 5.0 or 5e0; anything else is not one.
        const Decimal x = readDecimal(written(v));
        if (x.fraction) want(type, v);
        if (x.over) range(type, v);
        *neg = x.neg;
        mag = x.mag;
        break;
      }
      case element_type::STRING: {
        const std::string_view s = str(v);
        const bool minus = !s.empty() && s[0] == '-';
        const char* first = s.data() + (minus ? 1 : 0);
        const char* last = s.data() + s.size();
        if (first == last || *first < '0' || *first > '9') want(type, v);
        auto r = std::from_chars(first, last, mag);
        if (r.ptr != last) want(type, v);
        if (r.ec != std::errc()) range(type, v);
        *neg = minus && mag != 0;
        break;
      }
      default:
        want(type, v);
    }
    if (*neg ? mag > lo : mag > hi) range(type, v);
    return mag;
  }

  double number(std::string_view type, const element& v) {
    switch (typeOf(v)) {
      case kMarkedNumber: {
        const double d = std::strtod(std::string(written(v)).c_str(), nullptr);
        if (std::isinf(d)) range(type, v);
        return d;
      }
      case element_type::UINT64: return static_cast<double>(v.get_uint64().value_unsafe());
      case element_type::INT64: return static_cast<double>(v.get_int64().value_unsafe());
      default: want(type, v);
    }
  }

  uint32_t float32(const element& v) {
    if (typeOf(v) == element_type::STRING) {
      const auto bits = ParseFloatWord(str(v), 32);
      if (!bits) want("float32", v);
      return static_cast<uint32_t>(*bits);
    }
    float f;
    if (typeOf(v) == element_type::UINT64) {
      f = static_cast<float>(v.get_uint64().value_unsafe());
    } else if (typeOf(v) == element_type::INT64) {
      f = static_cast<float>(v.get_int64().value_unsafe());
    } else if (typeOf(v) == kMarkedNumber) {
      // Straight from the text: through a double it could round twice.
      const std::string text(written(v));
      f = std::strtof(text.c_str(), nullptr);
      if (std::isinf(f)) {
        const double d = std::strtod(text.c_str(), nullptr);
        if (std::isinf(d)) range("float32", v);
        fail("value " + numberText(d) + " out of range for float32");
      }
    } else {
      want("float32", v);
    }
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
  }

  uint64_t float64(const element& v) {
    if (typeOf(v) == element_type::STRING) {
      const auto bits = ParseFloatWord(str(v), 64);
      if (!bits) want("float64", v);
      return *bits;
    }
    const double d = number("float64", v);
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    return bits;
  }

  // Bytes are the data of a text or binary value: as they stand, or as
  // base64 text, decoded straight into the record.
  struct Bytes {
    std::string_view text;
    bool base64;
    size_t size;
  };

  Bytes bytes(const FieldPlan& f, const element& v, std::string_view type) {
    std::string_view b64;
    if (f.kind == Kind::Text) {
      if (typeOf(v) == element_type::STRING) {
        const std::string_view s = str(v);
        return {s, false, s.size()};
      }
      // Text that is not UTF-8 travels as {"base64": "..."}.
      if (typeOf(v) != element_type::OBJECT) want(type, v);
      const simdjson::dom::object obj = v.get_object().value_unsafe();
      if (obj.size() != 1) want(type, v);
      const auto field = *obj.begin();
      if (field.key != "base64" || typeOf(field.value) != element_type::STRING) want(type, v);
      b64 = str(field.value);
      const auto n = Base64Length(b64);
      if (!n) want(type, v);
      return {b64, true, *n};
    }
    if (typeOf(v) != element_type::STRING) want(type, v);
    b64 = str(v);
    const auto n = Base64Length(b64);
    if (!n) fail("want base64, got " + got(v));
    return {b64, true, *n};
  }

  // sized writes the length and the bytes.
  void sized(const FieldPlan& f, const Bytes& b, const element& v) {
    if (b.size > lim_.size) {
      fail("vexlin: field " + f.form + " exceeds " + std::to_string(lim_.size) + " bytes");
    }
    putVarint(out_, b.size);
    bool decoded = true;
    if (!b.base64) {
      out_->append(b.text);
    } else {
      out_->write(b.size, [&](char* w) {
        char* end = DecodeBase64Into(w, b.text);
        decoded = end != nullptr;
        return decoded ? end : w;
      });
    }
    if (!decoded) {
      if (f.kind == Kind::Text) want(f.typeName, v);
      fail("want base64, got " + got(v));
    }
  }

  void scalar(const FieldPlan& f, const element& v, uint64_t level) {
    Out& out = *out_;
    const std::string_view type = f.typeName;
    const KindTraits& t = Traits(f.kind);
    // The largest value of the kind's bits, and of their signed half.
    const uint64_t max = t.bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << t.bits) - 1;
    bool neg;
    switch (t.wire) {
      case Wire::Presence:
        if (typeOf(v) != element_type::BOOL) want(type, v);
        if (v.get_bool().value_unsafe()) header(f);
        return;
      case Wire::Fixed:
        if (const uint64_t x = integer(type, v, max, 0, &neg)) {
          header(f);
          putBE(&out, x, t.width);
        }
        return;
      case Wire::Compact:
        if (const uint64_t x = integer(type, v, max, 0, &neg)) {
          const bool compact = x < t.threshold;
          header(f, compact);
          putBE(&out, x, compact ? 1 : t.width);
        }
        return;
      case Wire::VarintOrFixed:
        if (const uint64_t x = integer(type, v, max, 0, &neg)) {
          header(f, x >= t.threshold);
          if (x >= t.threshold) {
            putBE(&out, x, t.width);
          } else {
            putVarint(&out, x);
          }
        }
        return;
      case Wire::SignedVarint: {
        const uint64_t hi = max >> 1;
        if (const uint64_t m = integer(type, v, hi, hi + 1, &neg)) {
          header(f, neg);
          if (m == (uint64_t{1} << 63)) {
            // The 64-bit rule: the ninth byte holds eight bits whole.
            out.append(9, static_cast<char>(0x80));
          } else {
            putVarint(&out, m);
          }
        }
        return;
      }
      case Wire::Float:
        // A zero of either sign is left out.
        if (const uint64_t bits = floatBits(t, v); bits & (max >> 1)) {
          header(f);
          putBE(&out, bits, t.width);
        }
        return;
      case Wire::Time: {
        if (typeOf(v) != element_type::STRING) want(type, v);
        const auto ts = ParseTime(str(v));
        if (!ts) want(type, v);
        if (ts->seconds == kGoZeroSeconds && ts->nanos == 0) return;
        const bool narrow = ts->seconds >= 0 && static_cast<uint64_t>(ts->seconds) < t.threshold;
        header(f, !narrow);
        putBE(&out, static_cast<uint64_t>(ts->seconds), narrow ? 4 : 8);
        putBE(&out, ts->nanos, 4);
        return;
      }
      case Wire::Sized: {
        const Bytes b = bytes(f, v, type);
        if (!b.size) return;
        header(f);
        sized(f, b, v);
        return;
      }
      case Wire::Record:
        header(f);
        record(*f.ref, v, level + 1);
        return;
    }
    throw UnhandledKind(*f.field, "vexlin");
  }

  // floatBits reads a float of the kind's width.
  uint64_t floatBits(const KindTraits& t, const element& v) {
    return t.bits == 32 ? float32(v) : float64(v);
  }

  void listElement(const FieldPlan& f, const element& e, uint64_t level) {
    Out& out = *out_;
    const KindTraits& t = Traits(f.kind);
    switch (t.list) {
      case ListForm::Packed:
        putBE(&out, floatBits(t, e), t.width);
        return;
      case ListForm::Sized:
        sized(f, bytes(f, e, f.typeName), e);
        return;
      case ListForm::Record:
        if (typeOf(e) == element_type::NULL_VALUE) {
          out.push_back(0x7F);
        } else {
          record(*f.ref, e, level + 1);
        }
        return;
      case ListForm::None:
        break;
    }
    throw UnhandledKind(*f.field, "vexlin");
  }

  void list(const FieldPlan& f, const element& v, uint64_t level) {
    if (typeOf(v) != element_type::ARRAY) {
      want("[]" + (f.kind == Kind::Struct ? f.ref->form : std::string(f.typeName)), v);
    }
    const simdjson::dom::array arr = v.get_array().value_unsafe();
    const size_t count = arr.size();
    if (!count) return;
    if (count > lim_.list) {
      fail("vexlin: field " + f.form + " exceeds " + std::to_string(lim_.list) + " elements");
    }
    Out& out = *out_;
    header(f);
    putVarint(&out, count);
    int64_t k = 0;
    for (const element e : arr) {
      try {
        listElement(f, e, level);
      } catch (Problem& problem) {
        problem.path.push_back("[" + std::to_string(k) + "]");
        throw;
      }
      k++;
    }
  }

  const Limits& lim_;
  Out* out_ = nullptr;
  std::vector<std::vector<std::pair<size_t, element>>> slots_;
};

// markNumbers writes text to *marked with its numbers marked (see
// kMarkedNumber), except the integers of up to 18 digits, which every
// reader holds exactly; it returns whether it marked any, and false with
// *bad set when a number is malformed.
bool markNumbers(std::string_view text, std::string* marked, bool* bad) {
  *bad = false;
  size_t copied = 0;
  bool any = false;
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const char c = text[i];
    if (c == '"') {
      const size_t from = i;
      for (i++; i < n && text[i] != '"'; i++) {
        if (text[i] == '\\') i++;
      }
      i++;
      if (text.substr(from + 1, 6) == "\\u0000") {
        if (!any) marked->clear();
        any = true;
        marked->append(text.substr(copied, from + 1 - copied));
        marked->append("\\u0000");
        copied = from + 1;
      }
      continue;
    }
    if (c != '-' && !isDigit(c)) {
      i++;
      continue;
    }
    const size_t from = i;
    if (c == '-') i++;
    size_t digits = 0;
    bool plain = true;
    if (i < n && text[i] == '0') {
      i++, digits++;
    } else {
      for (; i < n && isDigit(text[i]); i++) digits++;
    }
    if (!digits) return *bad = true, false;
    if (i < n && text[i] == '.') {
      plain = false;
      size_t frac = 0;
      for (i++; i < n && isDigit(text[i]); i++) frac++;
      if (!frac) return *bad = true, false;
    }
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
      plain = false;
      i++;
      if (i < n && (text[i] == '+' || text[i] == '-')) i++;
      size_t exp = 0;
      for (; i < n && isDigit(text[i]); i++) exp++;
      if (!exp) return *bad = true, false;
    }
    if (i < n && (isDigit(text[i]) || text[i] == '.' || text[i] == '-' || text[i] == '+' ||
                  text[i] == 'e' || text[i] == 'E')) {
      return *bad = true, false;
    }
    if (plain && digits <= 18) continue;
    if (!any) marked->clear();
    any = true;
    marked->append(text.substr(copied, from - copied));
    marked->append("\"\\u0000");
    marked->append(text.substr(from, i - from));
    marked->push_back('"');
    copied = i;
  }
  if (any) marked->append(text.substr(copied));
  return any;
}

// Accept reads JSON text without keeping any of it, for the wording of a
// refusal: it builds no document, however large or deep the text.
struct Accept : nlohmann::json_sax<nlohmann::json> {
  using json = nlohmann::json;
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(json::number_integer_t) override { return true; }
  bool number_unsigned(json::number_unsigned_t) override { return true; }
  bool number_float(json::number_float_t, const json::string_t&) override { return true; }
  bool string(json::string_t&) override { return true; }
  bool binary(json::binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(json::string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& e) override {
    what = e.what();
    if (const auto* pe = dynamic_cast<const nlohmann::json::parse_error*>(&e)) byte = pe->byte;
    failed = true;
    return false;
  }
  bool failed = false;
  std::string what;
  size_t byte = 0;
};

// jsonProblem words a refusal of the text by the library's complaint: its
// position and its reason without the library's own prefix.
std::string jsonProblem(std::string_view text, simdjson::error_code code) {
  if (code == simdjson::DEPTH_ERROR) {
    return "JSON nested deeper than " + std::to_string(simdjson::DEFAULT_MAX_DEPTH) + " levels";
  }
  Accept accept;
  nlohmann::json::sax_parse(text.begin(), text.end(), &accept);
  if (accept.failed) {
    // The library's words begin with its own tag, "[json.exception...] ",
    // and a parse error goes on with a position that is told here in bytes.
    std::string what = accept.what;
    if (const size_t tag = what.find("] "); what[0] == '[' && tag != std::string::npos) {
      what = what.substr(tag + 2);
    }
    if (accept.byte) {
      if (const size_t colon = what.find(": "); colon != std::string::npos) {
        what = what.substr(colon + 2);
      }
      return "invalid JSON at byte " + std::to_string(accept.byte) + ": " + what;
    }
    return "invalid JSON: " + what;
  }
  return "invalid JSON: " + std::string(simdjson::error_message(code));
}

}  // namespace

struct Codec::Reader {
  explicit Reader(const Limits& limits) : enc(limits) {}
  simdjson::dom::parser parser;
  std::string padded, marked;
  Encoder enc;
};

Codec::Codec(const Struct& top, Limits limits, bool pretty) : limits_(limits), pretty_(pretty) {
  top_ = &plan(top);
}

Codec::~Codec() = default;

static_assert(Codec::kJsonPadding >= simdjson::SIMDJSON_PADDING);

void Codec::Encode(std::string_view text, std::string* out, bool padded) const {
  if (!reader_) reader_ = std::make_unique<Reader>(limits_);
  const char* json = text.data();
  size_t size = text.size();
  bool bad;
  if (markNumbers(text, &reader_->marked, &bad)) {
    size = reader_->marked.size();
    reader_->marked.append(kJsonPadding, ' ');
    json = reader_->marked.data();
  } else if (bad) {
    throw Error(jsonProblem(text, simdjson::NUMBER_ERROR));
  } else if (!padded) {
    // The reader looks a little beyond the text's end: give it room.
    reader_->padded.assign(text);
    reader_->padded.append(kJsonPadding, ' ');
    json = reader_->padded.data();
  }
  element v;
  if (const auto err = reader_->parser.parse(json, size, false).get(v)) {
    throw Error(jsonProblem(text, err));
  }
  Out w(&scratch_);
  Encoder& enc = reader_->enc;
  enc.Begin(&w);
  try {
    enc.record(*top_, v, 0);
    out->append(w.data(), w.size());
  } catch (Problem& p) {
    const std::string at = p.Path();
    throw Error(at.empty() ? p.message : at + ": " + p.message);
  }
}

}  // namespace vexlin::tool
