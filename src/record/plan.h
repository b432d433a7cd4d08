#pragma once
// The codec's view of a struct: its fields with their kinds, JSON keys and
// display forms worked out once, before any record is read.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "record/record.h"

namespace vexlin::tool {

struct FieldPlan {
  const Field* field = nullptr;
  uint8_t index = 0;
  Kind kind = Kind::Bool;
  bool list = false;
  // Whether the header with the flag bit also belongs to the field.
  bool flagged = false;
  const StructPlan* ref = nullptr;
  // entry is what one list element costs in memory besides its struct or
  // its bytes: the list's entry array (see StructPlan::size).
  uint64_t entry = 0;
  std::string name;
  // The schema's name of the kind, for messages.
  std::string_view typeName;
  // The JSON key with its quotes and colon, ready to copy, and the same
  // after a comma.
  std::string key;
  std::string nextKey;
  // nextKey again in a block of fixed size, when it fits, for one copy of
  // known size; nextKeyLen is 0 when it does not fit.
  static constexpr size_t kKeyBlock = 32;
  char nextKeyBlock[kKeyBlock] = {};
  size_t nextKeyLen = 0;
  // The display form "pkg.struct.field" of messages.
  std::string form;
};

struct StructPlan {
  const Struct* st = nullptr;
  std::string form;
  // size is what the struct costs in memory in a decoder into native
  // structs, the measure of the decoding budget: one slot per field, of
  // the value's width for numbers, 16 bytes for timestamps, texts,
  // binaries and lists (a pointer and a length), 8 for a reference.
  uint64_t size = 0;
  std::vector<FieldPlan> fields;
  std::unordered_map<std::string, size_t> byName;
};

}  // namespace vexlin::tool
