// Reading records and JSON Lines from a file descriptor in pieces, and
// writing what the codec makes of them.
#include "record/stream.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "schema/sysfile.h"
#include "vexlin/error.h"
#include "vexlin/quote.h"

namespace vexlin::tool {

namespace {

namespace texts {
inline constexpr std::string_view kRecordAt = "vexlin: record {n} at byte {at}: ";
inline constexpr std::string_view kEOF = "EOF";
inline constexpr std::string_view kUnknownHeader = "unknown header at byte ";
inline constexpr std::string_view kHexAt =
    "hexadecimal input: invalid character {c} at byte {at} of the text";
inline constexpr std::string_view kHexOdd = "vexlin: hexadecimal input: odd number of digits";
inline constexpr std::string_view kLine = "vexlin: line {n}: ";
}  // namespace texts

std::string fill(std::string_view text, std::string_view slot, const std::string& value) {
  std::string s(text);
  for (size_t at = s.find(slot); at != std::string::npos; at = s.find(slot, at + value.size())) {
    s.replace(at, slot.size(), value);
  }
  return s;
}

// emit hands what *out holds to write and empties it.
void emit(std::string* out, const Sink& write) {
  if (!out->empty()) write(*out);
  out->clear();
}

// HexProblem is malformed hexadecimal input, told once the records
// before it are decoded.
struct HexProblem {
  std::string message;
};

// Input reads a file descriptor in pieces, as bytes or as hexadecimal text.
class Input {
 public:
  Input(int fd, bool hex) : fd_(fd), hex_(hex) {}

  // Fill appends up to want bytes to *buf, at least one unless the input
  // has ended; it returns false at the end. It reads on while the input
  // has more at hand, so that asked for what *buf already holds it doubles
  // the buffer: a record read again from its start after each fill then
  // costs as much from a pipe as from a file, and a slow writer's records
  // are still decoded as they come.
  bool Fill(std::string* buf, size_t want) {
    if (!problem_.empty()) throw HexProblem{problem_};
    const size_t before = buf->size();
    while (buf->size() - before < want) {
      if (buf->size() > before && !ready()) break;
      const size_t got = readSome();
      if (got == 0) {
        if (hex_ && nibble_ >= 0 && buf->size() == before) throw Error(std::string(texts::kHexOdd));
        break;
      }
      const std::string_view raw(raw_.get(), got);
      if (!hex_) {
        buf->append(raw);
        continue;
      }
      if (!unhex(raw, buf)) break;
    }
    if (buf->size() > before) return true;
    if (!problem_.empty()) throw HexProblem{problem_};
    return false;
  }

 private:
  static constexpr size_t kRead = 1 << 16;

  bool ready() const {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
  }

  size_t readSome() {
    if (!raw_) raw_ = std::make_unique<char[]>(kRead);
    ssize_t got;
    do {
      got = ::read(fd_, raw_.get(), kRead);
    } while (got < 0 && errno == EINTR);
    if (got < 0) throw Error("vexlin: read standard input: " + ErrnoText(errno));
    return static_cast<size_t>(got);
  }

  // unhex appends the bytes of raw; at a character that is not a digit it
  // keeps the bytes before it and the problem for the next Fill.
  bool unhex(std::string_view raw, std::string* buf) {
    for (const char c : raw) {
      int v;
      if (c >= '0' && c <= '9') {
        v = c - '0';
      } else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
        v = (c | 0x20) - 'a' + 10;
      } else if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
        textPos_++;
        continue;
      } else {
        problem_ = fill(fill(texts::kHexAt, "{c}", Quote(std::string(1, c))), "{at}",
                        std::to_string(textPos_));
        return false;
      }
      textPos_++;
      if (nibble_ < 0) {
        nibble_ = v;
      } else {
        buf->push_back(static_cast<char>(nibble_ << 4 | v));
        nibble_ = -1;
      }
    }
    return true;
  }

  int fd_;
  bool hex_;
  std::unique_ptr<char[]> raw_;
  int nibble_ = -1;
  uint64_t textPos_ = 0;
  std::string problem_;
};

constexpr size_t kChunk = 1 << 16;

}  // namespace

void DecodeStream(const Codec& codec, int fd, bool hex, const Sink& write) {
  Input in(fd, hex);
  std::string buf, out;
  size_t pos = 0;
  uint64_t base = 0, record = 0;
  bool ended = false;
  const Sink collect = [&out, &write](std::string_view piece) {
    out.append(piece);
    if (out.size() >= kChunk) emit(&out, write);
  };
  const auto at = [&] {
    return fill(fill(texts::kRecordAt, "{n}", std::to_string(record + 1)), "{at}",
                std::to_string(base));
  };
  try {
    for (;;) {
      if (pos == buf.size()) {
        buf.clear();
        pos = 0;
        if (ended || !in.Fill(&buf, kChunk)) break;
        continue;
      }
      Outcome o = codec.Decode(reinterpret_cast<const uint8_t*>(buf.data()) + pos,
                                             buf.size() - pos, collect);
      if (o.cls == Outcome::kOk) {
        out.push_back('\n');
        pos += o.length;
        base += o.length;
        record++;
        if (out.size() >= kChunk) emit(&out, write);
        continue;
      }
      if (o.cls == Outcome::kEof && !ended) {
        // The record goes on in input not read yet: read more and begin it again.
        emit(&out, write);
        buf.erase(0, pos);
        pos = 0;
        if (!in.Fill(&buf, std::max(kChunk, buf.size()))) ended = true;
        continue;
      }
      std::string line = at();
      switch (o.cls) {
        case Outcome::kEof:
          line += texts::kEOF;
          break;
        case Outcome::kMismatch:
          line += std::string(texts::kUnknownHeader) + std::to_string(base + o.at);
          break;
        default:
          line += o.message;
      }
      throw Error(line);
    }
  } catch (const HexProblem& p) {
    // The records before the failure stay printed.
    emit(&out, write);
    throw Error(at() + p.message);
  } catch (...) {
    emit(&out, write);
    throw;
  }
  emit(&out, write);
}

void EncodeStream(const Codec& codec, int fd, bool hex, const Sink& write) {
  static const char digits[] = "0123456789abcdef";
  constexpr size_t kPad = Codec::kJsonPadding;
  Input in(fd, false);
  // buf holds the input read so far, [pos, end) not yet encoded, and kPad
  // bytes of room after it for the JSON reader.
  std::string buf(kPad, ' '), out, rec;
  size_t pos = 0, end = 0;
  uint64_t line = 0;
  bool ended = false;
  try {
    for (;;) {
      const char* nl = static_cast<const char*>(std::memchr(buf.data() + pos, '\n', end - pos));
      size_t stop = nl ? static_cast<size_t>(nl - buf.data()) : end;
      if (!nl && !ended) {
        buf.erase(0, pos);
        end -= pos;
        pos = 0;
        buf.resize(end);
        if (!in.Fill(&buf, std::max(kChunk, buf.size()))) ended = true;
        end = buf.size();
        buf.append(kPad, ' ');
        continue;
      }
      if (!nl && pos == end) break;
      line++;
      std::string_view text(buf.data() + pos, stop - pos);
      pos = std::min(stop + 1, end);
      if (text.find_first_not_of(" \t\r") == std::string_view::npos) continue;
      rec.clear();
      try {
        codec.Encode(text, &rec, true);
      } catch (const Error& e) {
        throw Error(fill(texts::kLine, "{n}", std::to_string(line)) + e.what());
      }
      if (hex) {
        for (const char c : rec) {
          out.push_back(digits[static_cast<uint8_t>(c) >> 4]);
          out.push_back(digits[c & 15]);
        }
        out.push_back('\n');
      } else {
        out.append(rec);
      }
      if (out.size() >= kChunk) emit(&out, write);
    }
  } catch (...) {
    emit(&out, write);
    throw;
  }
  emit(&out, write);
}

}  // namespace vexlin::tool
