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

#include "jsontext.h"
#include "out.h"
#include "plan.h"
#include "record.h"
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

// kExactMax bounds the integers that a JSON number carries exactly
// everywhere (in a double).
constexpr uint64_t kExactMax = uint64_t{1} << 53;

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

std::string numberText(const element& v) {
  char buf[32];
  std::to_chars_result r;
  switch (v.type()) {
    case element_type::INT64:
      r = std::to_chars(buf, buf + sizeof buf, int64_t(v.get_int64().value_unsafe()));
      break;
    case element_type::UINT64:
      r = std::to_chars(buf, buf + sizeof buf, uint64_t(v.get_uint64().value_unsafe()));
      break;
    default: r = std::to_chars(buf, buf + sizeof buf, double(v.get_double().value_unsafe()));
  }
  return std::string(buf, r.ptr);
}

std::string_view str(const element& v) { return v.get_string().value_unsafe(); }

// got names a value in a refusal: scalars as written, others by kind.
std::string got(const element& v) {
  switch (v.type()) {
    case element_type::STRING: return Quote(str(v));
    case element_type::BOOL: return v.get_bool().value_unsafe() ? "true" : "false";
    case element_type::NULL_VALUE: return "null";
    case element_type::ARRAY: return "array";
    case element_type::OBJECT: return "object";
    default: return numberText(v);
  }
}

class Encoder {
 public:
  explicit Encoder(const Limits& limits) : lim_(limits) {}

  // Begin starts a record into *out; the buffers stay from record to record.
  void Begin(Out* out) { out_ = out; }

  void record(const StructPlan& p, const element& v, uint64_t level) {
    if (v.type() != element_type::OBJECT) want(p.form, v);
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
      if (tries == n) throw Problem{"unknown field of " + p.form, {std::string(field.key)}};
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
      if (value.type() == element_type::NULL_VALUE) continue;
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
    fail("value " + (v.type() == element_type::STRING ? std::string(str(v)) : numberText(v)) +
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
    switch (v.type()) {
      case element_type::UINT64:
        mag = v.get_uint64().value_unsafe();
        break;
      case element_type::INT64: {
        const int64_t x = v.get_int64().value_unsafe();
        *neg = x < 0;
        mag = x < 0 ? 0 - static_cast<uint64_t>(x) : static_cast<uint64_t>(x);
        break;
      }
      case element_type::DOUBLE: {
        // A writer may give an integer as 5.0; anything else is not one.
        const double x = v.get_double().value_unsafe();
        if (x != std::trunc(x) || std::fabs(x) > static_cast<double>(kExactMax)) want(type, v);
        *neg = x < 0;
        mag = static_cast<uint64_t>(std::fabs(x));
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
    switch (v.type()) {
      case element_type::DOUBLE: return v.get_double().value_unsafe();
      case element_type::UINT64: return static_cast<double>(v.get_uint64().value_unsafe());
      case element_type::INT64: return static_cast<double>(v.get_int64().value_unsafe());
      default: want(type, v);
    }
  }

  uint32_t float32(const element& v) {
    if (v.type() == element_type::STRING) {
      const auto bits = ParseFloatWord(str(v), 32);
      if (!bits) want("float32", v);
      return static_cast<uint32_t>(*bits);
    }
    float f;
    if (v.type() == element_type::UINT64) {
      f = static_cast<float>(v.get_uint64().value_unsafe());
    } else if (v.type() == element_type::INT64) {
      f = static_cast<float>(v.get_int64().value_unsafe());
    } else {
      const double d = number("float32", v);
      // From FLT_MAX and half its last place on, the value rounds to infinity.
      if (std::fabs(d) >= 0x1.ffffffp127) range("float32", v);
      f = static_cast<float>(d);
    }
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
  }

  uint64_t float64(const element& v) {
    if (v.type() == element_type::STRING) {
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
      if (v.type() == element_type::STRING) {
        const std::string_view s = str(v);
        return {s, false, s.size()};
      }
      // Text that is not UTF-8 travels as {"base64": "..."}.
      if (v.type() != element_type::OBJECT) want(type, v);
      const simdjson::dom::object obj = v.get_object().value_unsafe();
      if (obj.size() != 1) want(type, v);
      const auto field = *obj.begin();
      if (field.key != "base64" || field.value.type() != element_type::STRING) want(type, v);
      b64 = str(field.value);
      const auto n = Base64Length(b64);
      if (!n) want(type, v);
      return {b64, true, *n};
    }
    if (v.type() != element_type::STRING) want(type, v);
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
    bool neg;
    switch (f.kind) {
      case Kind::Bool:
        if (v.type() != element_type::BOOL) want(type, v);
        if (v.get_bool().value_unsafe()) header(f);
        return;
      case Kind::Uint8:
        if (const uint64_t x = integer(type, v, 0xFF, 0, &neg)) {
          header(f);
          out.push_back(static_cast<char>(x));
        }
        return;
      case Kind::Uint16:
        if (const uint64_t x = integer(type, v, 0xFFFF, 0, &neg)) {
          header(f, x < 256);
          putBE(&out, x, x < 256 ? 1 : 2);
        }
        return;
      case Kind::Uint32:
        if (const uint64_t x = integer(type, v, 0xFFFFFFFF, 0, &neg)) {
          header(f, x >= (1 << 21));
          if (x >= (1 << 21)) {
            putBE(&out, x, 4);
          } else {
            putVarint(&out, x);
          }
        }
        return;
      case Kind::Uint64:
        if (const uint64_t x = integer(type, v, ~uint64_t{0}, 0, &neg)) {
          header(f, x >= (uint64_t{1} << 49));
          if (x >= (uint64_t{1} << 49)) {
            putBE(&out, x, 8);
          } else {
            putVarint(&out, x);
          }
        }
        return;
      case Kind::Int32:
      case Kind::Int64: {
        const uint64_t hi = f.kind == Kind::Int32 ? 0x7FFFFFFF : 0x7FFFFFFFFFFFFFFF;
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
      case Kind::Float32:
        if (const uint32_t bits = float32(v); bits & 0x7FFFFFFF) {
          header(f);
          putBE(&out, bits, 4);
        }
        return;
      case Kind::Float64:
        if (const uint64_t bits = float64(v); bits & 0x7FFFFFFFFFFFFFFF) {
          header(f);
          putBE(&out, bits, 8);
        }
        return;
      case Kind::Timestamp: {
        if (v.type() != element_type::STRING) want(type, v);
        const auto t = ParseTime(str(v));
        if (!t) want(type, v);
        if (t->seconds == kGoZeroSeconds && t->nanos == 0) return;
        const bool narrow = t->seconds >= 0 && t->seconds <= 0xFFFFFFFF;
        header(f, !narrow);
        putBE(&out, static_cast<uint64_t>(t->seconds), narrow ? 4 : 8);
        putBE(&out, t->nanos, 4);
        return;
      }
      case Kind::Text:
      case Kind::Binary: {
        const Bytes b = bytes(f, v, type);
        if (!b.size) return;
        header(f);
        sized(f, b, v);
        return;
      }
      case Kind::Struct:
        header(f);
        record(*f.ref, v, level + 1);
        return;
    }
  }

  void listElement(const FieldPlan& f, const element& e, uint64_t level) {
    Out& out = *out_;
    switch (f.kind) {
      case Kind::Float32:
        putBE(&out, float32(e), 4);
        return;
      case Kind::Float64:
        putBE(&out, float64(e), 8);
        return;
      case Kind::Text:
      case Kind::Binary:
        sized(f, bytes(f, e, f.typeName), e);
        return;
      default:
        if (e.type() == element_type::NULL_VALUE) {
          out.push_back(0x7F);
        } else {
          record(*f.ref, e, level + 1);
        }
    }
  }

  void list(const FieldPlan& f, const element& v, uint64_t level) {
    if (v.type() != element_type::ARRAY) {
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

// jsonProblem words a refusal of the text by the library's complaint: its
// position and its reason without the library's own prefix.
std::string jsonProblem(std::string_view text, simdjson::error_code code) {
  try {
    const auto accepted = nlohmann::json::parse(text.begin(), text.end());
    (void)accepted;
  } catch (const nlohmann::json::exception& e) {
    // The library's words begin with its own tag, "[json.exception...] ",
    // and a parse error goes on with a position that is told here in bytes.
    std::string what = e.what();
    if (const size_t tag = what.find("] "); what[0] == '[' && tag != std::string::npos) {
      what = what.substr(tag + 2);
    }
    if (const auto* pe = dynamic_cast<const nlohmann::json::parse_error*>(&e)) {
      if (const size_t colon = what.find(": "); colon != std::string::npos) {
        what = what.substr(colon + 2);
      }
      return "invalid JSON at byte " + std::to_string(pe->byte) + ": " + what;
    }
    return "invalid JSON: " + what;
  }
  return "invalid JSON: " + std::string(simdjson::error_message(code));
}

}  // namespace

struct Codec::Reader {
  explicit Reader(const Limits& limits) : enc(limits) {}
  simdjson::dom::parser parser;
  std::string padded;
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
  if (!padded) {
    // The reader looks a little beyond the text's end: give it room.
    reader_->padded.assign(text);
    reader_->padded.append(kJsonPadding, ' ');
    json = reader_->padded.data();
  }
  element v;
  if (const auto err = reader_->parser.parse(json, text.size(), false).get(v)) {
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
