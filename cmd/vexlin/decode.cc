// Decoding follows the generated Go decoders step by step, so that the
// tool meets the same outcome at the same byte: the index arithmetic, the
// end-of-data rules and the limit checks are theirs. What it reads goes
// straight into JSON text; nothing is allocated ahead of the bytes that
// announce it.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

#include "jsontext.h"
#include "out.h"
#include "plan.h"
#include "record.h"

namespace vexlin::tool {

namespace {

struct Fail {
  Outcome o;
};

// kIndexMax stands for "beyond any input", as the Go decoders' largest int.
constexpr uint64_t kIndexMax = (uint64_t{1} << 63) - 1;

uint32_t be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint64_t be64(const uint8_t* p) { return uint64_t(be32(p)) << 32 | be32(p + 4); }

void appendUint(Out* out, uint64_t v) {
  out->write(20, [v](char* w) { return std::to_chars(w, w + 20, v).ptr; });
}

// The 64-bit values beyond what a JSON reader holds in a double go as text.
constexpr uint64_t kExactMax = uint64_t{1} << 53;

void appendInt64(Out* out, int64_t v) {
  const uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  const bool quoted = mag > kExactMax;
  if (quoted) out->push_back('"');
  if (v < 0) out->push_back('-');
  appendUint(out, mag);
  if (quoted) out->push_back('"');
}

void appendUint64(Out* out, uint64_t v) {
  if (v > kExactMax) out->push_back('"');
  appendUint(out, v);
  if (v > kExactMax) out->push_back('"');
}

void appendBase64(Out* out, const uint8_t* s, size_t n) {
  out->write(Base64Max(n), [s, n](char* w) { return WriteBase64(w, s, n); });
}

void appendText(Out* out, const uint8_t* s, size_t n) {
  if (ValidUTF8(s, n)) {
    return out->write(QuotedMax(n), [s, n](char* w) { return WriteQuoted(w, s, n); });
  }
  // JSON text cannot hold bytes that are not UTF-8; they go whole as base64.
  out->append("{\"base64\":");
  appendBase64(out, s, n);
  out->push_back('}');
}

void appendFloat32(Out* out, uint32_t bits) {
  out->write(kFloatMax, [bits](char* w) { return WriteFloat32(w, bits); });
}

void appendFloat64(Out* out, uint64_t bits) {
  out->write(kFloatMax, [bits](char* w) { return WriteFloat64(w, bits); });
}

class Decoder {
 public:
  Decoder(const Limits& limits, bool pretty, Out* out)
      : lim_(limits), pretty_(pretty), out_(out) {}

  // record decodes the record at d (n bytes to the input's end), which
  // begins base bytes after the top record, and returns its length.
  size_t record(const StructPlan& p, const uint8_t* d, size_t n, uint64_t level, size_t base,
                int depth) {
    if (level > lim_.depth) {
      limit("struct " + p.form + " exceeds " + std::to_string(lim_.depth) +
            " levels of nesting");
    }
    if (n == 0) throw Fail{{Outcome::kEof, 0, 0, 0, {}}};
    const uint64_t outer = level_;
    level_ = level;
    Out& out = *out_;
    out.push_back('{');
    bool any = false;
    uint8_t header = d[0];
    uint64_t i = 1;
    for (const FieldPlan& f : p.fields) {
      const bool plain = header == f.index;
      if (!plain && !(f.flagged && header == (f.index | 0x80))) continue;
      if (f.list) {
        const uint64_t count = readLen(p, d, n, &i);
        if (count > lim_.list) {
          limit(f.form + " length " + std::to_string(count) + " exceeds " +
                std::to_string(lim_.list) + " elements");
        }
        list(p, f, d, n, &i, count, base, depth, &any);
        if (i >= n) eof(p, i);
      } else {
        scalar(p, f, plain, d, n, &i, base, depth, &any);
      }
      header = d[i];
      i++;
    }
    if (header != 0x7F) {
      throw Fail{{Outcome::kMismatch, 0, base + i - 1, i - 1, {}}};
    }
    if (i > lim_.size) tooLong(p);
    if (any) newline(depth);
    out.push_back('}');
    level_ = outer;
    return i;
  }

 private:
  [[noreturn]] void limit(std::string message) {
    throw Fail{{Outcome::kLimit, 0, 0, 0, std::move(message)}};
  }
  [[noreturn]] void tooLong(const StructPlan& p) {
    limit("struct " + p.form + " size exceeds " + std::to_string(lim_.size) + " bytes");
  }
  // eof ends a record whose input stops at i, the first byte it still needs.
  [[noreturn]] void eof(const StructPlan& p, uint64_t i) {
    if (i >= lim_.size) tooLong(p);
    throw Fail{{Outcome::kEof, 0, 0, 0, {}}};
  }

  void newline(int depth) {
    if (!pretty_) return;
    out_->push_back('\n');
    out_->append(static_cast<size_t>(depth) * 2, ' ');
  }
  void key(const FieldPlan& f, int depth, bool* any) {
    if (!pretty_) {
      if (*any && f.nextKeyLen) {
        out_->block(f.nextKeyBlock, f.nextKeyLen);
      } else {
        out_->append(*any ? f.nextKey : f.key);
      }
      *any = true;
      return;
    }
    if (*any) out_->push_back(',');
    *any = true;
    newline(depth + 1);
    out_->append(f.key);
    out_->push_back(' ');
  }
  void element(int depth, bool first) {
    if (!first) out_->push_back(',');
    newline(depth);
  }

  // readLen reads a count or a length: any number of bytes, the bits
  // beyond 64 lost.
  uint64_t readLen(const StructPlan& p, const uint8_t* d, size_t n, uint64_t* at) {
    uint64_t i = *at;
    if (i >= n) eof(p, i);
    uint64_t v = d[i++];
    if (v >= 0x80) {
      v &= 0x7F;
      for (uint64_t shift = 7;; shift += 7) {
        if (i >= n) eof(p, i);
        const uint8_t b = d[i++];
        if (shift < 64) v |= uint64_t(b & 0x7F) << shift;
        if (b < 0x80) break;
      }
    }
    *at = i;
    return v;
  }

  // readValue reads an integer value's varint; the byte after it, the next
  // header, must be there. wide: the 64-bit rule, else 32 bits are kept.
  uint64_t readValue(const StructPlan& p, const uint8_t* d, size_t n, uint64_t* at, bool wide) {
    uint64_t i = *at + 1;
    if (i >= n) eof(p, i);
    uint64_t x = d[i - 1];
    if (x >= 0x80) {
      x &= 0x7F;
      for (uint64_t shift = 7;; shift += 7) {
        const uint8_t b = d[i++];
        if (i >= n) eof(p, i);
        if (wide && shift == 56) {
          x |= uint64_t(b) << 56;
          break;
        }
        if (shift < 64) x |= uint64_t(b & 0x7F) << shift;
        if (b < 0x80) break;
      }
    }
    *at = i;
    return wide ? x : x & 0xFFFFFFFF;
  }

  // fixed checks that w value bytes and the next header are there.
  void fixed(const StructPlan& p, size_t n, uint64_t* i, uint64_t w) {
    *i += w;
    if (*i >= n) eof(p, *i);
  }

  // bytes checks a text or binary run of m bytes and the byte after it.
  void bytes(const StructPlan& p, size_t n, uint64_t i, uint64_t m) {
    if (m >= n - i) eof(p, m > kIndexMax - i ? kIndexMax : i + m);
  }

  void scalar(const StructPlan& p, const FieldPlan& f, bool plain, const uint8_t* d, size_t n,
              uint64_t* at, size_t base, int depth, bool* any) {
    Out& out = *out_;
    uint64_t& i = *at;
    switch (f.kind) {
      case Kind::Bool:
        if (i >= n) eof(p, i);
        key(f, depth, any);
        out.append("true");
        return;
      case Kind::Uint8:
        fixed(p, n, &i, 1);
        if (d[i - 1]) key(f, depth, any), appendUint(&out, d[i - 1]);
        return;
      case Kind::Uint16: {
        uint32_t v;
        if (plain) {
          fixed(p, n, &i, 2);
          v = uint32_t(d[i - 2]) << 8 | d[i - 1];
        } else {
          fixed(p, n, &i, 1);
          v = d[i - 1];
        }
        if (v) key(f, depth, any), appendUint(&out, v);
        return;
      }
      case Kind::Uint32:
      case Kind::Uint64: {
        const bool wide = f.kind == Kind::Uint64;
        uint64_t v;
        if (plain) {
          v = readValue(p, d, n, &i, wide);
        } else {
          fixed(p, n, &i, wide ? 8 : 4);
          v = wide ? be64(d + i - 8) : be32(d + i - 4);
        }
        if (v) key(f, depth, any), appendUint64(&out, v);
        return;
      }
      case Kind::Int32: {
        const uint32_t m = static_cast<uint32_t>(readValue(p, d, n, &i, false));
        const int32_t v = static_cast<int32_t>(plain ? m : 0 - m);
        if (v) key(f, depth, any), appendInt64(&out, v);
        return;
      }
      case Kind::Int64: {
        const uint64_t m = readValue(p, d, n, &i, true);
        const int64_t v = static_cast<int64_t>(plain ? m : 0 - m);
        if (v) key(f, depth, any), appendInt64(&out, v);
        return;
      }
      case Kind::Float32: {
        fixed(p, n, &i, 4);
        const uint32_t bits = be32(d + i - 4);
        if (bits & 0x7FFFFFFF) key(f, depth, any), appendFloat32(&out, bits);
        return;
      }
      case Kind::Float64: {
        fixed(p, n, &i, 8);
        const uint64_t bits = be64(d + i - 8);
        if (bits & 0x7FFFFFFFFFFFFFFF) key(f, depth, any), appendFloat64(&out, bits);
        return;
      }
      case Kind::Timestamp: {
        int64_t s;
        if (plain) {
          fixed(p, n, &i, 8);
          s = be32(d + i - 8);
        } else {
          fixed(p, n, &i, 12);
          s = static_cast<int64_t>(be64(d + i - 12));
        }
        uint32_t ns = be32(d + i - 4);
        // A nanosecond count of a second or more is carried, as Go does,
        // with Go's wrap-around at the end of the 64-bit range.
        s = static_cast<int64_t>(static_cast<uint64_t>(s) + ns / 1000000000);
        ns %= 1000000000;
        if (s == kGoZeroSeconds && !ns) return;
        key(f, depth, any);
        out.write(kTimeMax, [s, ns](char* w) { return WriteTime(w, s, ns); });
        return;
      }
      case Kind::Text:
      case Kind::Binary: {
        const uint64_t m = readLen(p, d, n, &i);
        if (m > lim_.size) {
          limit(f.form + " size " + std::to_string(m) + " exceeds " + std::to_string(lim_.size) +
                " bytes");
        }
        bytes(p, n, i, m);
        if (m) {
          key(f, depth, any);
          if (f.kind == Kind::Text) {
            appendText(&out, d + i, m);
          } else {
            appendBase64(&out, d + i, m);
          }
        }
        i += m;
        return;
      }
      case Kind::Struct: {
        key(f, depth, any);
        i += nested(p, *f.ref, d, n, i, base, depth + 1);
        if (i >= n) eof(p, i);
        return;
      }
    }
  }

  size_t nested(const StructPlan& p, const StructPlan& sub, const uint8_t* d, size_t n,
                uint64_t i, size_t base, int depth) {
    try {
      return record(sub, d + i, n - i, level_ + 1, base + i, depth);
    } catch (Fail& fail) {
      // The enclosing record already needs more than the input, which holds
      // the size limit: it cannot fit.
      if (fail.o.cls == Outcome::kEof && n >= lim_.size) {
        limit(p.form + " size exceeds " + std::to_string(lim_.size) + " bytes");
      }
      throw;
    }
  }

  void list(const StructPlan& p, const FieldPlan& f, const uint8_t* d, size_t n, uint64_t* at,
            uint64_t count, size_t base, int depth, bool* any) {
    Out& out = *out_;
    uint64_t& i = *at;
    switch (f.kind) {
      case Kind::Float32:
      case Kind::Float64: {
        const uint64_t w = f.kind == Kind::Float32 ? 4 : 8;
        const uint64_t r = n - i;
        if (count > r / w || count * w >= r) {
          eof(p, count > (kIndexMax - i) / w ? kIndexMax : i + count * w);
        }
        if (!count) return;
        key(f, depth, any);
        out.push_back('[');
        for (uint64_t k = 0; k < count; k++, i += w) {
          element(depth + 2, k == 0);
          const size_t mark = out.size();
          if (w == 4) {
            appendFloat32(&out, be32(d + i));
          } else {
            appendFloat64(&out, be64(d + i));
          }
          // Elements keep their sign: "-0" would read back as the integer 0.
          if (out.tail(mark) == "-0") out.append(".0");
        }
        newline(depth + 1);
        out.push_back(']');
        return;
      }
      case Kind::Text:
      case Kind::Binary: {
        if (count) {
          key(f, depth, any);
          out.push_back('[');
        }
        for (uint64_t k = 0; k < count; k++) {
          const uint64_t m = readLen(p, d, n, &i);
          if (m > lim_.size) {
            limit(f.form + " element " + std::to_string(k) + " size " + std::to_string(m) +
                  " exceeds " + std::to_string(lim_.size) + " bytes");
          }
          bytes(p, n, i, m);
          element(depth + 2, k == 0);
          if (f.kind == Kind::Text) {
            appendText(&out, d + i, m);
          } else {
            appendBase64(&out, d + i, m);
          }
          i += m;
        }
        break;
      }
      default: {
        if (count) {
          key(f, depth, any);
          out.push_back('[');
        }
        for (uint64_t k = 0; k < count; k++) {
          element(depth + 2, k == 0);
          i += nested(p, *f.ref, d, n, i, base, depth + 2);
        }
        break;
      }
    }
    if (count) {
      newline(depth + 1);
      out.push_back(']');
    }
  }

  const Limits& lim_;
  bool pretty_;
  Out* out_;
  uint64_t level_ = 0;
};

}  // namespace

Outcome Codec::Decode(const uint8_t* data, size_t n, std::string* out) const {
  Out w(&scratch_);
  Decoder dec(limits_, pretty_, &w);
  try {
    Outcome o;
    o.length = dec.record(*top_, data, n, 0, 0, 0);
    out->append(w.data(), w.size());
    return o;
  } catch (Fail& fail) {
    return std::move(fail.o);
  }
}

}  // namespace vexlin::tool
