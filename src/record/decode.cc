// Decoding follows the generated Go decoders step by step, so that the
// tool meets the same outcome at the same byte: the index arithmetic, the
// end-of-data rules and the limit checks are theirs. It runs twice over a
// record: the first pass checks it and writes nothing, the second writes
// its JSON text in pieces, so that a record that fails prints nothing and
// one that passes is never held as a whole in memory. Nested records are
// frames on a stack of the heap, not calls, so the depth limit is bounded
// by the input alone.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "record/jsontext.h"
#include "record/out.h"
#include "record/plan.h"
#include "record/record.h"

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
// beN reads m big-endian bytes, m at most 8.
uint64_t beN(const uint8_t* p, uint64_t m) {
  uint64_t v = 0;
  for (uint64_t k = 0; k < m; k++) v = v << 8 | p[k];
  return v;
}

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

// Frame is a record being decoded: where it begins in the input, the
// next byte to read (counted from its first byte), the header in hand and
// the field plan it matches next. A frame inside a list of records also
// holds that list's place.
struct Frame {
  const StructPlan* p;
  size_t start;
  uint64_t i;
  uint8_t header;
  size_t field;
  bool any;
  int depth;
  // The list of records that the frame is reading, if any: its field,
  // the element count and the next element.
  const FieldPlan* list;
  uint64_t count, k;
};

// kEmit selects the pass: false checks a record, true writes its text.
template <bool kEmit>
class Decoder {
 public:
  Decoder(const Limits& limits, bool pretty, Out* out, const Sink* sink)
      : lim_(limits), pretty_(pretty), out_(out), sink_(sink) {}

  // run decodes the record at the start of d (n bytes to the input's end)
  // and returns its length.
  size_t run(const StructPlan& top, const uint8_t* d, size_t n) {
    d_ = d;
    n_ = n;
    enter(top, 0, 0, 0, top.form);
    for (;;) {
      Frame& fr = frames_.back();
      if (fr.list) {
        // Between two elements of a list of records.
        if (fr.k < fr.count) {
          element(fr.depth + 2, fr.k == 0);
          fr.k++;
          enter(*fr.list->ref, fr.start + fr.i, fr.depth + 2, fr.list->entry, fr.list->form);
          continue;
        }
        if (fr.count) close(']', fr.depth + 1);
        fr.list = nullptr;
        if (fr.i >= avail(fr)) eof(fr.i);
        nextHeader(fr);
        continue;
      }
      if (!fields(fr)) continue;
      // The record is complete.
      if (fr.header != 0x7F) {
        throw Fail{{Outcome::kMismatch, 0, fr.start + fr.i - 1, fr.i - 1, {}}};
      }
      if (fr.i > lim_.size) tooLong(*fr.p);
      if constexpr (kEmit) {
        if (fr.any) newline(fr.depth);
        out_->push_back('}');
        if (out_->size() >= kPiece) drain();
      }
      const uint64_t length = fr.i;
      frames_.pop_back();
      if (frames_.empty()) {
        if constexpr (kEmit) drain();
        return length;
      }
      Frame& parent = frames_.back();
      parent.i += length;
      // A record as a field needs the byte after it; a list element is
      // followed by the next element or the list's end, checked there.
      if (!parent.list) {
        if (parent.i >= avail(parent)) eof(parent.i);
        nextHeader(parent);
      }
    }
  }

 private:
  static constexpr size_t kPiece = 1 << 16;

  size_t avail(const Frame& fr) const { return n_ - fr.start; }

  // enter begins the record at start, nested one level below the top frame,
  // as the field of form (its list entry costing entry).
  void enter(const StructPlan& p, size_t start, int depth, uint64_t entry,
             const std::string& form) {
    const uint64_t level = frames_.size();
    if (level > lim_.depth) {
      limit("struct " + p.form + " exceeds " + std::to_string(lim_.depth) +
            " levels of nesting");
    }
    if (start >= n_) {
      // Nothing of the record is there: the end of data of the enclosing one.
      enclosingEOF(0);
    }
    charge(p.size + entry, start + 1, form);
    frames_.push_back(Frame{&p, start, 1, d_[start], 0, false, depth, nullptr, 0, 0});
    if constexpr (kEmit) {
      out_->push_back('{');
      if (out_->size() >= kPiece) drain();
    }
  }

  void nextHeader(Frame& fr) {
    fr.header = d_[fr.start + fr.i];
    fr.i++;
    fr.field++;
  }

  // fields reads the fields of the top frame until the record ends, when it
  // returns true, or until a nested record begins, when it returns false.
  bool fields(Frame& fr) {
    const std::vector<FieldPlan>& fs = fr.p->fields;
    while (fr.field < fs.size()) {
      const FieldPlan& f = fs[fr.field];
      const bool plain = fr.header == f.index;
      if (!plain && !(f.flagged && fr.header == (f.index | 0x80))) {
        fr.field++;
        continue;
      }
      const uint8_t* d = d_ + fr.start;
      const size_t n = avail(fr);
      if (f.list) {
        const uint64_t count = readLen(d, n, &fr.i);
        if (count > lim_.list) {
          limit(f.form + " length " + std::to_string(count) + " exceeds " +
                std::to_string(lim_.list) + " elements");
        }
        if (f.kind == Kind::Struct) {
          if (count) {
            key(f, fr.depth, &fr.any);
            if constexpr (kEmit) out_->push_back('[');
          }
          fr.list = &f;
          fr.count = count;
          fr.k = 0;
          return false;
        }
        list(f, d, n, &fr.i, count, fr.depth, &fr.any);
        if (fr.i >= n) eof(fr.i);
      } else if (f.kind == Kind::Struct) {
        key(f, fr.depth, &fr.any);
        enter(*f.ref, fr.start + fr.i, fr.depth + 1, 0, f.form);
        return false;
      } else {
        scalar(f, plain, d, n, &fr.i, fr.depth, &fr.any);
      }
      nextHeader(fr);
    }
    return true;
  }

  [[noreturn]] void limit(std::string message) {
    throw Fail{{Outcome::kLimit, 0, 0, 0, std::move(message)}};
  }
  [[noreturn]] void tooLong(const StructPlan& p) {
    limit("struct " + p.form + " size exceeds " + std::to_string(lim_.size) + " bytes");
  }
  // eof ends the top frame's record, whose input stops at i, the first
  // byte it still needs.
  [[noreturn]] void eof(uint64_t i) {
    if (i >= lim_.size) tooLong(*frames_.back().p);
    enclosingEOF(1);
  }
  // enclosingEOF ends at the end of data the records of the frames below
  // the innermost skip ones: the first of them, from the innermost out,
  // that already needs more than the size limit cannot fit.
  [[noreturn]] void enclosingEOF(size_t skip) {
    for (size_t k = frames_.size() - std::min(skip, frames_.size()); k-- > 0;) {
      if (avail(frames_[k]) >= lim_.size) {
        limit(frames_[k].p->form + " size exceeds " + std::to_string(lim_.size) + " bytes");
      }
    }
    throw Fail{{Outcome::kEof, 0, 0, 0, {}}};
  }

  // charge counts the memory that a decoder into native structs allocates
  // for what has been read (a struct, a list entry and its bytes) against
  // the budget of the generated decoders: 128 bytes per input byte read,
  // at (the byte itself and 127 more), and 1 MiB.
  void charge(uint64_t bytes, uint64_t at, const std::string& form) {
    if constexpr (!kEmit) {
      used_ += bytes;
      if (used_ > 127 * at + (uint64_t{1} << 20)) {
        limit(form + " exceeds the memory budget of 128 bytes per input byte plus 1 MiB");
      }
    }
  }

  void newline(int depth) {
    if (!pretty_) return;
    out_->push_back('\n');
    out_->append(static_cast<size_t>(depth) * 2, ' ');
  }
  void key(const FieldPlan& f, int depth, bool* any) {
    if constexpr (kEmit) {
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
  }
  void element(int depth, bool first) {
    if constexpr (kEmit) {
      if (!first) out_->push_back(',');
      newline(depth);
      if (out_->size() >= kPiece) drain();
    }
  }
  void close(char c, int depth) {
    if constexpr (kEmit) {
      newline(depth);
      out_->push_back(c);
    }
  }
  void drain() {
    (*sink_)(std::string_view(out_->data(), out_->size()));
    out_->clear();
  }

  // readLen reads a count or a length of the top frame: any number of
  // bytes, the bits beyond 64 lost.
  uint64_t readLen(const uint8_t* d, size_t n, uint64_t* at) {
    uint64_t i = *at;
    if (i >= n) eof(i);
    uint64_t v = d[i++];
    if (v >= 0x80) {
      v &= 0x7F;
      for (uint64_t shift = 7;; shift += 7) {
        if (i >= n) eof(i);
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
  uint64_t readValue(const uint8_t* d, size_t n, uint64_t* at, bool wide) {
    uint64_t i = *at + 1;
    if (i >= n) eof(i);
    uint64_t x = d[i - 1];
    if (x >= 0x80) {
      x &= 0x7F;
      for (uint64_t shift = 7;; shift += 7) {
        const uint8_t b = d[i++];
        if (i >= n) eof(i);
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
  void fixed(size_t n, uint64_t* i, uint64_t w) {
    *i += w;
    if (*i >= n) eof(*i);
  }

  // bytes checks a text or binary run of m bytes and the byte after it.
  void bytes(size_t n, uint64_t i, uint64_t m) {
    if (m >= n - i) eof(m > kIndexMax - i ? kIndexMax : i + m);
  }

  void scalar(const FieldPlan& f, bool plain, const uint8_t* d, size_t n, uint64_t* at,
              int depth, bool* any) {
    Out& out = *out_;
    uint64_t& i = *at;
    const KindTraits& t = Traits(f.kind);
    const bool wide = t.bits == 64;
    const uint64_t w = static_cast<uint64_t>(t.width);
    switch (t.wire) {
      case Wire::Presence:
        if (i >= n) eof(i);
        key(f, depth, any);
        if constexpr (kEmit) out.append("true");
        return;
      case Wire::Fixed:
      case Wire::Compact: {
        // The compact form is one byte, flagged.
        const uint64_t m = plain ? w : 1;
        fixed(n, &i, m);
        const uint64_t v = beN(d + i - m, m);
        if (kEmit && v) key(f, depth, any), appendUint(&out, v);
        return;
      }
      case Wire::VarintOrFixed: {
        uint64_t v;
        if (plain) {
          v = readValue(d, n, &i, wide);
        } else {
          fixed(n, &i, w);
          v = beN(d + i - w, w);
        }
        if (kEmit && v) key(f, depth, any), appendUint64(&out, v);
        return;
      }
      case Wire::SignedVarint: {
        const uint64_t m = readValue(d, n, &i, wide);
        const int64_t v = wide ? static_cast<int64_t>(plain ? m : 0 - m)
                               : static_cast<int32_t>(static_cast<uint32_t>(plain ? m : 0 - m));
        if (kEmit && v) key(f, depth, any), appendInt64(&out, v);
        return;
      }
      case Wire::Float: {
        fixed(n, &i, w);
        const uint64_t bits = beN(d + i - w, w);
        // A zero of either sign is left out.
        if (kEmit && (bits & ((uint64_t{1} << (t.bits - 1)) - 1))) {
          key(f, depth, any);
          if (wide) {
            appendFloat64(&out, bits);
          } else {
            appendFloat32(&out, static_cast<uint32_t>(bits));
          }
        }
        return;
      }
      case Wire::Time: {
        int64_t s;
        if (plain) {
          fixed(n, &i, 8);
          s = be32(d + i - 8);
        } else {
          fixed(n, &i, 12);
          s = static_cast<int64_t>(be64(d + i - 12));
        }
        if constexpr (kEmit) {
          uint32_t ns = be32(d + i - 4);
          // A nanosecond count of a second or more is carried, as Go does,
          // with Go's wrap-around at the end of the 64-bit range.
          s = static_cast<int64_t>(static_cast<uint64_t>(s) + ns / 1000000000);
          ns %= 1000000000;
          if (s == kGoZeroSeconds && !ns) return;
          key(f, depth, any);
          out.write(kTimeMax, [s, ns](char* w) { return WriteTime(w, s, ns); });
        }
        return;
      }
      case Wire::Sized: {
        const uint64_t m = readLen(d, n, &i);
        if (m > lim_.size) {
          limit(f.form + " size " + std::to_string(m) + " exceeds " + std::to_string(lim_.size) +
                " bytes");
        }
        bytes(n, i, m);
        if (kEmit && m) {
          key(f, depth, any);
          appendSized(f, d + i, m);
        }
        i += m;
        return;
      }
      case Wire::Record:
        // Records are frames of their own (fields).
        break;
    }
    throw UnhandledKind(*f.field, "vexlin");
  }

  // appendSized writes a text or a binary value.
  void appendSized(const FieldPlan& f, const uint8_t* s, size_t m) {
    if (f.kind == Kind::Text) {
      appendText(out_, s, m);
    } else {
      appendBase64(out_, s, m);
    }
  }

  void list(const FieldPlan& f, const uint8_t* d, size_t n, uint64_t* at, uint64_t count,
            int depth, bool* any) {
    Out& out = *out_;
    uint64_t& i = *at;
    switch (Traits(f.kind).list) {
      case ListForm::Packed: {
        const uint64_t w = static_cast<uint64_t>(Traits(f.kind).width);
        const uint64_t r = n - i;
        if (count > r / w || count * w >= r) {
          eof(count > (kIndexMax - i) / w ? kIndexMax : i + count * w);
        }
        if (!count) return;
        if constexpr (kEmit) {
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
          close(']', depth + 1);
        } else {
          i += count * w;
        }
        return;
      }
      case ListForm::Sized: {
        if (count) key(f, depth, any);
        if (kEmit && count) out.push_back('[');
        for (uint64_t k = 0; k < count; k++) {
          const uint64_t m = readLen(d, n, &i);
          if (m > lim_.size) {
            limit(f.form + " element " + std::to_string(k) + " size " + std::to_string(m) +
                  " exceeds " + std::to_string(lim_.size) + " bytes");
          }
          bytes(n, i, m);
          charge(f.entry + m, frames_.back().start + i + m, f.form);
          if constexpr (kEmit) {
            element(depth + 2, k == 0);
            appendSized(f, d + i, m);
          }
          i += m;
        }
        if (count) close(']', depth + 1);
        return;
      }
      case ListForm::Record:
      case ListForm::None:
        break;
    }
    throw UnhandledKind(*f.field, "vexlin");
  }

  const Limits& lim_;
  bool pretty_;
  Out* out_;
  const Sink* sink_;
  const uint8_t* d_ = nullptr;
  size_t n_ = 0;
  std::vector<Frame> frames_;
  uint64_t used_ = 0;
};

}  // namespace

Outcome Codec::Decode(const uint8_t* data, size_t n, const Sink& write) const {
  Out w(&scratch_);
  try {
    Outcome o;
    o.length = Decoder<false>(limits_, pretty_, &w, &write).run(*top_, data, n);
    Decoder<true>(limits_, pretty_, &w, &write).run(*top_, data, n);
    return o;
  } catch (Fail& fail) {
    return std::move(fail.o);
  }
}

Outcome Codec::Decode(const uint8_t* data, size_t n, std::string* out) const {
  return Decode(data, n, [out](std::string_view piece) { out->append(piece); });
}

}  // namespace vexlin::tool
