#pragma once
// The record tool's codec: a schema-driven interpreter of Vexlin records
// that turns them into JSON text and back, with the limits of the
// generated decoders (size, list, nesting depth).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vexlin/model.h"

namespace vexlin::tool {

using vexlin::Kind;
using vexlin::KindName;

// KindOf is a field's kind as the reader set it.
inline Kind KindOf(const Field& f) { return f.Kind; }

struct Limits {
  uint64_t size = 16 * 1024 * 1024;
  uint64_t list = 64 * 1024;
  uint64_t depth = 100;
};

// Outcome is what decoding one record gives, in the classes of the
// generated decoders.
struct Outcome {
  enum Class { kOk, kEof, kMismatch, kLimit };
  Class cls = kOk;
  // The record's length, for kOk.
  size_t length = 0;
  // For kMismatch: the offending byte, counted from the record's first
  // byte (at) and from the first byte of the innermost record (atNested),
  // the position that the Go decoders report.
  size_t at = 0;
  size_t atNested = 0;
  // For kLimit: the breach in the generated decoders' words, without the
  // "vexlin: " prefix.
  std::string message;
};

// Sink takes a piece of output text.
using Sink = std::function<void(std::string_view)>;

struct FieldPlan;
struct StructPlan;

// Codec holds the plan of one struct and of every struct it reaches.
class Codec {
 public:
  Codec(const Struct& top, Limits limits, bool pretty = false);
  ~Codec();
  Codec(const Codec&) = delete;
  Codec& operator=(const Codec&) = delete;

  // Decode reads one record from the start of data and, on success,
  // hands its JSON text (no line feed) to write in pieces of about 64 KiB;
  // a record that fails writes nothing. The record is checked whole before
  // its text is written, so the text is never held whole.
  Outcome Decode(const uint8_t* data, size_t n, const Sink& write) const;
  // This Decode appends the text to *out.
  Outcome Decode(const uint8_t* data, size_t n, std::string* out) const;

  // Encode reads the JSON text of one value and appends its record to
  // *out. It throws Error with "PATH: problem" (or the problem alone at
  // the top) and leaves *out as it was. padded says that kJsonPadding
  // bytes can be read after the text, which spares a copy.
  static constexpr size_t kJsonPadding = 64;
  void Encode(std::string_view json, std::string* out, bool padded = false) const;

  const Limits& limits() const { return limits_; }

 private:
  const StructPlan& plan(const Struct& s);

  // The JSON reader and the record being written, kept from record to
  // record for their buffers; a Codec serves one thread.
  struct Reader;
  mutable std::unique_ptr<Reader> reader_;
  mutable std::string scratch_;

  Limits limits_;
  bool pretty_;
  std::unordered_map<const Struct*, std::unique_ptr<StructPlan>> plans_;
  const StructPlan* top_ = nullptr;
};

// FindStruct finds a struct by its display form "pkg.struct"; it throws
// Error when there is none.
const Struct& FindStruct(const Packages& pkgs, std::string_view form);

}  // namespace vexlin::tool
