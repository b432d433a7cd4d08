// fuzz: a libFuzzer target for the decoders of one generated output. The
// first byte of an input picks the struct (structs.inc lists them, as
// VEXLIN_STRUCT(ns::T) lines); the rest is the record. Whatever the input,
// the decoder ends in one of its outcomes or reads a record that ends at a
// closing byte; the value it reads then encodes to bytes that decode to a
// value that encodes to the same bytes. The struct's view reads the input
// with the decoder's outcome and gives the fields that it read, or, after
// a failure, zero values.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Vexlin.hpp"
#include "same.h"

namespace {

void stop(const char* what) {
  std::fprintf(stderr, "fuzz: %s\n", what);
  std::abort();
}

template <typename T>
void check(const std::uint8_t* data, std::size_t size) {
  T a;
  const vexlin::Result r = a.decode(data, size);
  typename T::View v;
  const vexlin::Result vr = v.read(data, size);
  if (vr.status != r.status || vr.size != r.size) stop("the view reads another outcome");
  if (!same::sameAs(v, r ? a : T{})) stop(r ? "the view gives other fields" : "the view gives fields after a failure");
  if (!r) {
    if (r.status == vexlin::Status::mismatch && r.size >= size) stop("a mismatch beyond the input");
    return;
  }
  if (r.size == 0 || r.size > size || data[r.size - 1] != 0x7F) stop("a record that does not end at its closing byte");
  // A carried nanosecond count may make the value's record longer than the
  // size limit that the record read stayed in.
  const std::vector<std::uint8_t> first = a.encode();
  // The single pass agrees with the two: 0 for a breach, the size where the
  // record does not fit, and the same bytes where it does.
  std::vector<std::uint8_t> buf(first.size() + 64);
  if (a.encode_to(buf.data(), buf.size()) != first.size()) stop("encode_to(buf, capacity) gives another length");
  if (!std::equal(first.begin(), first.end(), buf.begin())) stop("encode_to(buf, capacity) writes other bytes");
  if (!first.empty() && a.encode_to(buf.data(), first.size() - 1) != first.size()) {
    stop("encode_to(buf, capacity) of a record that does not fit");
  }
  // Decoding the same input again into the value read gives the same value.
  const vexlin::Result twice = a.decode(data, size);
  if (twice.status != r.status || twice.size != r.size || a.encode() != first) stop("a second decode into the same value differs");
  if (first.empty()) return;
  T b;
  const vexlin::Result again = b.decode(first.data(), first.size());
  // The shortest forms may take less input than the record read, and with
  // it less of the memory budget.
  if (again.status == vexlin::Status::limit) return;
  if (!again || again.size != first.size()) stop("the encoding of a decoded value does not decode");
  if (b.encode() != first) stop("a value read back from its encoding encodes to other bytes");
}

using Check = void (*)(const std::uint8_t*, std::size_t);

#define VEXLIN_STRUCT(T) check<T>,
const Check checks[] = {
#include "structs.inc"
};
#undef VEXLIN_STRUCT

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  checks[data[0] % (sizeof checks / sizeof checks[0])](data + 1, size - 1);
  return 0;
}
