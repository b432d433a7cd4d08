// Encoding walks the JSON value in the schema's field order and writes the
// shortest forms, as the Go, Java and C encoders do; limits are checked
// with the generated encoders' words.
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "jsontext.h"
#include "plan.h"
#include "record.h"
#include "vexlin/error.h"
#include "vexlin/quote.h"

namespace vexlin::tool {

namespace {

using json = nlohmann::json;

// Problem is a refusal at the current path; the path is put in front once
// the walk has unwound to the top.
struct Problem {
  std::string message;
};

// kExactMax bounds the integers that a JSON number carries exactly
// everywhere (in a double).
constexpr uint64_t kExactMax = uint64_t{1} << 53;

void putVarint(std::string* out, uint64_t v) {
  while (v >= 0x80) {
    out->push_back(static_cast<char>(v | 0x80));
    v >>= 7;
  }
  out->push_back(static_cast<char>(v));
}

void putBE(std::string* out, uint64_t v, int bytes) {
  for (int k = bytes - 1; k >= 0; k--) out->push_back(static_cast<char>(v >> (8 * k)));
}

std::string typeName(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "boolean";
    case json::value_t::string: return "string";
    case json::value_t::array: return "array";
    case json::value_t::object: return "object";
    default: return "number";
  }
}

// got names a value in a refusal: scalars as written, others by kind.
std::string got(const json& v) {
  if (v.is_string()) return Quote(v.get_ref<const std::string&>());
  if (v.is_number() || v.is_boolean()) return v.dump();
  return typeName(v);
}

class Encoder {
 public:
  Encoder(const Limits& limits, std::string* out) : lim_(limits), out_(out) {}

  void record(const StructPlan& p, const json& v, uint64_t level) {
    if (!v.is_object()) want(p.form, v);
    if (level > lim_.depth) {
      fail("vexlin: struct " + p.form + " exceeds " + std::to_string(lim_.depth) +
           " levels of nesting");
    }
    std::string& out = *out_;
    const size_t start = out.size();
    size_t seen = 0;
    for (const FieldPlan& f : p.fields) {
      const auto it = v.find(f.name);
      if (it == v.end()) continue;
      seen++;
      if (it->is_null()) continue;
      path_.push_back({&f.name, -1});
      if (f.list) {
        list(f, *it, level);
      } else {
        scalar(f, *it, level);
      }
      path_.pop_back();
    }
    if (seen != v.size()) {
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!p.byName.count(it.key())) {
          path_.push_back({&it.key(), -1});
          fail("unknown field of " + p.form);
        }
      }
    }
    out.push_back(0x7F);
    if (out.size() - start > lim_.size) {
      fail("vexlin: struct " + p.form + " exceeds " + std::to_string(lim_.size) + " bytes");
    }
  }

  std::string path() const {
    std::string s;
    for (const auto& seg : path_) {
      if (seg.index >= 0) {
        s += "[" + std::to_string(seg.index) + "]";
      } else {
        if (!s.empty()) s += ".";
        s += *seg.name;
      }
    }
    return s;
  }

 private:
  struct Segment {
    const std::string* name;
    int64_t index;
  };

  [[noreturn]] void fail(std::string message) { throw Problem{std::move(message)}; }
  [[noreturn]] void want(std::string_view type, const json& v) {
    fail("want " + std::string(type) + ", got " + got(v));
  }
  [[noreturn]] void range(std::string_view type, const json& v) {
    fail("value " + (v.is_string() ? v.get_ref<const std::string&>() : v.dump()) +
         " out of range for " + std::string(type));
  }

  void header(const FieldPlan& f, bool flag = false) {
    out_->push_back(static_cast<char>(flag ? f.index | 0x80 : f.index));
  }

  // integer reads a JSON integer (or a decimal string) within [lo, hi];
  // negative values come back as their magnitude with *neg set.
  uint64_t integer(std::string_view type, const json& v, uint64_t hi, uint64_t lo, bool* neg) {
    *neg = false;
    uint64_t mag;
    if (v.is_number_unsigned()) {
      mag = v.get<uint64_t>();
    } else if (v.is_number_integer()) {
      const int64_t x = v.get<int64_t>();
      *neg = x < 0;
      mag = x < 0 ? 0 - static_cast<uint64_t>(x) : static_cast<uint64_t>(x);
    } else if (v.is_number_float()) {
      // A writer may give an integer as 5.0; anything else is not one.
      const double x = v.get<double>();
      if (x != std::trunc(x) || std::fabs(x) > static_cast<double>(kExactMax)) want(type, v);
      *neg = x < 0;
      mag = static_cast<uint64_t>(std::fabs(x));
    } else if (v.is_string()) {
      const std::string& s = v.get_ref<const std::string&>();
      const bool minus = !s.empty() && s[0] == '-';
      const char* first = s.data() + (minus ? 1 : 0);
      const char* last = s.data() + s.size();
      if (first == last || *first < '0' || *first > '9') want(type, v);
      auto r = std::from_chars(first, last, mag);
      if (r.ptr != last) want(type, v);
      if (r.ec != std::errc()) range(type, v);
      *neg = minus && mag != 0;
    } else {
      want(type, v);
    }
    if (*neg ? mag > lo : mag > hi) range(type, v);
    return mag;
  }

  double number(std::string_view type, const json& v) {
    if (v.is_number_float()) return v.get<double>();
    if (v.is_number_unsigned()) return static_cast<double>(v.get<uint64_t>());
    if (v.is_number_integer()) return static_cast<double>(v.get<int64_t>());
    want(type, v);
  }

  uint32_t float32(const json& v) {
    if (v.is_string()) {
      const auto bits = ParseFloatWord(v.get_ref<const std::string&>(), 32);
      if (!bits) want("float32", v);
      return static_cast<uint32_t>(*bits);
    }
    float f;
    if (v.is_number_unsigned()) {
      f = static_cast<float>(v.get<uint64_t>());
    } else if (v.is_number_integer()) {
      f = static_cast<float>(v.get<int64_t>());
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

  uint64_t float64(const json& v) {
    double d;
    if (v.is_string()) {
      const auto bits = ParseFloatWord(v.get_ref<const std::string&>(), 64);
      if (!bits) want("float64", v);
      return *bits;
    }
    d = number("float64", v);
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    return bits;
  }

  // bytes gives the data of a text or binary value.
  std::string bytes(const FieldPlan& f, const json& v, std::string_view type) {
    if (f.kind == Kind::kText) {
      if (v.is_string()) return v.get<std::string>();
      // Text that is not UTF-8 travels as {"base64": "..."}.
      if (v.is_object() && v.size() == 1 && v.begin().key() == "base64" &&
          v.begin()->is_string()) {
        auto raw = DecodeBase64(v.begin()->get_ref<const std::string&>());
        if (raw) return std::move(*raw);
      }
      want(type, v);
    }
    if (!v.is_string()) want(type, v);
    auto raw = DecodeBase64(v.get_ref<const std::string&>());
    if (!raw) fail("want base64, got " + got(v));
    return std::move(*raw);
  }

  void sized(const FieldPlan& f, const std::string& b) {
    if (b.size() > lim_.size) {
      fail("vexlin: field " + f.form + " exceeds " + std::to_string(lim_.size) + " bytes");
    }
    putVarint(out_, b.size());
    out_->append(b);
  }

  void scalar(const FieldPlan& f, const json& v, uint64_t level) {
    std::string& out = *out_;
    const std::string_view type = KindName(f.kind);
    bool neg;
    switch (f.kind) {
      case Kind::kBool:
        if (!v.is_boolean()) want(type, v);
        if (v.get<bool>()) header(f);
        return;
      case Kind::kUint8:
        if (const uint64_t x = integer(type, v, 0xFF, 0, &neg)) header(f), out.push_back(static_cast<char>(x));
        return;
      case Kind::kUint16:
        if (const uint64_t x = integer(type, v, 0xFFFF, 0, &neg)) {
          header(f, x < 256);
          putBE(&out, x, x < 256 ? 1 : 2);
        }
        return;
      case Kind::kUint32:
        if (const uint64_t x = integer(type, v, 0xFFFFFFFF, 0, &neg)) {
          header(f, x >= (1 << 21));
          if (x >= (1 << 21)) {
            putBE(&out, x, 4);
          } else {
            putVarint(&out, x);
          }
        }
        return;
      case Kind::kUint64:
        if (const uint64_t x = integer(type, v, ~uint64_t{0}, 0, &neg)) {
          header(f, x >= (uint64_t{1} << 49));
          if (x >= (uint64_t{1} << 49)) {
            putBE(&out, x, 8);
          } else {
            putVarint(&out, x);
          }
        }
        return;
      case Kind::kInt32:
      case Kind::kInt64: {
        const uint64_t hi = f.kind == Kind::kInt32 ? 0x7FFFFFFF : 0x7FFFFFFFFFFFFFFF;
        if (const uint64_t m = integer(type, v, hi, hi + 1, &neg)) {
          header(f, neg);
          if (m == (uint64_t{1} << 63)) {
            // The 64-bit rule: the ninth byte holds eight bits whole.
            out.append(8, static_cast<char>(0x80));
            out.push_back(static_cast<char>(0x80));
          } else {
            putVarint(&out, m);
          }
        }
        return;
      }
      case Kind::kFloat32:
        if (const uint32_t bits = float32(v); bits & 0x7FFFFFFF) header(f), putBE(&out, bits, 4);
        return;
      case Kind::kFloat64:
        if (const uint64_t bits = float64(v); bits & 0x7FFFFFFFFFFFFFFF) {
          header(f), putBE(&out, bits, 8);
        }
        return;
      case Kind::kTimestamp: {
        if (!v.is_string()) want(type, v);
        const auto t = ParseTime(v.get_ref<const std::string&>());
        if (!t) want(type, v);
        if (t->seconds == kGoZeroSeconds && t->nanos == 0) return;
        const bool narrow = t->seconds >= 0 && t->seconds <= 0xFFFFFFFF;
        header(f, !narrow);
        putBE(&out, static_cast<uint64_t>(t->seconds), narrow ? 4 : 8);
        putBE(&out, t->nanos, 4);
        return;
      }
      case Kind::kText:
      case Kind::kBinary: {
        const std::string b = bytes(f, v, type);
        if (b.empty()) return;
        header(f);
        sized(f, b);
        return;
      }
      case Kind::kStruct:
        header(f);
        record(*f.ref, v, level + 1);
        return;
    }
  }

  void list(const FieldPlan& f, const json& v, uint64_t level) {
    const std::string type = "[]" + (f.kind == Kind::kStruct ? f.ref->form : std::string(KindName(f.kind)));
    if (!v.is_array()) want(type, v);
    if (v.empty()) return;
    if (v.size() > lim_.list) {
      fail("vexlin: field " + f.form + " exceeds " + std::to_string(lim_.list) + " elements");
    }
    std::string& out = *out_;
    header(f);
    putVarint(&out, v.size());
    const std::string_view elem = KindName(f.kind);
    int64_t k = 0;
    for (const json& e : v) {
      path_.push_back({nullptr, k++});
      switch (f.kind) {
        case Kind::kFloat32:
          putBE(&out, float32(e), 4);
          break;
        case Kind::kFloat64:
          putBE(&out, float64(e), 8);
          break;
        case Kind::kText:
        case Kind::kBinary:
          sized(f, bytes(f, e, elem));
          break;
        default:
          if (e.is_null()) {
            out.push_back(0x7F);
          } else {
            record(*f.ref, e, level + 1);
          }
      }
      path_.pop_back();
    }
  }

  const Limits& lim_;
  std::string* out_;
  std::vector<Segment> path_;
};

// jsonProblem words the library's complaint about the text: its position
// and its reason without the library's own prefix.
std::string jsonProblem(const json::exception& e) {
  std::string what = e.what();
  const size_t colon = what.find(": ");
  if (colon != std::string::npos) what = what.substr(colon + 2);
  if (const auto* pe = dynamic_cast<const json::parse_error*>(&e)) {
    return "invalid JSON at byte " + std::to_string(pe->byte) + ": " + what;
  }
  return "invalid JSON: " + what;
}

}  // namespace

void Codec::Encode(std::string_view text, std::string* out) const {
  json v;
  try {
    v = json::parse(text.begin(), text.end());
  } catch (const json::exception& e) {
    throw Error(jsonProblem(e));
  }
  const size_t mark = out->size();
  Encoder enc(limits_, out);
  try {
    enc.record(*top_, v, 0);
  } catch (Problem& p) {
    out->resize(mark);
    const std::string at = enc.path();
    throw Error(at.empty() ? p.message : at + ": " + p.message);
  }
}

}  // namespace vexlin::tool
