/*
 * Prepares schema structs for decoding by working out once, per struct, what would otherwise be
 * derived for each record: field kinds, header bytes and ready-made JSON keys. Codec::plan
 * classifies each field through KindOf, follows references to other structs and caches the result
 * by struct address. FindStruct supplies a struct from its textual form. Plans point into the
 * schema, so the packages must outlive them.
 */
#include <cstring>
#include <string>

#include "plan.h"
#include "record.h"
#include "vexlin/error.h"
#include "vexlin/quote.h"

namespace vexlin::tool {

// A resolved reference decides first, so the type name is looked up only for fields without one.
Kind KindOf(const Field& f) {
  if (f.TypeRef) return Kind::kStruct;
  static const std::unordered_map<std::string_view, Kind> kinds = {
      {"bool", Kind::kBool},       {"uint8", Kind::kUint8},         {"uint16", Kind::kUint16},
      {"uint32", Kind::kUint32},   {"uint64", Kind::kUint64},       {"int32", Kind::kInt32},
      {"int64", Kind::kInt64},     {"float32", Kind::kFloat32},     {"float64", Kind::kFloat64},
      {"timestamp", Kind::kTimestamp}, {"text", Kind::kText},       {"binary", Kind::kBinary},
  };
  const auto it = kinds.find(f.Type);
  // The reader resolves every other type name to a struct.
  if (it == kinds.end()) {
    throw Error("vexlin: unknown datatype " + Quote(f.Type) + " for field " + f.String());
  }
  return it->second;
}

std::string_view KindName(Kind k) {
  switch (k) {
    case Kind::kBool: return "bool";
    case Kind::kUint8: return "uint8";
    case Kind::kUint16: return "uint16";
    case Kind::kUint32: return "uint32";
    case Kind::kUint64: return "uint64";
    case Kind::kInt32: return "int32";
    case Kind::kInt64: return "int64";
    case Kind::kFloat32: return "float32";
    case Kind::kFloat64: return "float64";
    case Kind::kTimestamp: return "timestamp";
    case Kind::kText: return "text";
    case Kind::kBinary: return "binary";
    case Kind::kStruct: return "struct";
  }
  return "?";
}



const StructPlan& Codec::plan(const Struct& s) {
  auto& slot = plans_[&s];
  if (slot) return *slot;
  slot = std::make_unique<StructPlan>();
  // p names the heap object, not the table slot, so entries added by the recursive calls below
  // cannot move it.
  StructPlan& p = *slot;
  p.st = &s;
  p.form = s.String();
  for (const auto& f : s.Fields) {
    FieldPlan fp;
    fp.field = f.get();
    fp.index = static_cast<uint8_t>(f->Index);
    fp.kind = KindOf(*f);
    fp.list = f->TypeList;
    fp.typeName = KindName(fp.kind);
    // Flagged fields have a second encoding, announced by the index with the top bit set: index 3
    // arrives as 0x03 or 0x83. The decoder reads the second as a negated integer, or as another
    // width for unsigned integers and timestamps. Lists have only the plain header.
    fp.flagged = !fp.list && (fp.kind == Kind::kUint16 || fp.kind == Kind::kUint32 ||
                              fp.kind == Kind::kUint64 || fp.kind == Kind::kInt32 ||
                              fp.kind == Kind::kInt64 || fp.kind == Kind::kTimestamp);
    fp.name = f->Name;
    fp.key = "\"" + f->Name + "\":";
    fp.nextKey = "," + fp.key;
    // For a field named id, nextKey is the six bytes ,"id": and is copied into the block. The
    // decoder's compact output writes from the block when nextKeyLen is set and appends nextKey
    // otherwise.
    if (fp.nextKey.size() <= FieldPlan::kKeyBlock) {
      std::memcpy(fp.nextKeyBlock, fp.nextKey.data(), fp.nextKey.size());
      fp.nextKeyLen = fp.nextKey.size();
    }
    fp.form = f->String();
    // The size before the push is the position this field is about to take, so byName maps a name
    // to its index in fields.
    if (!p.byName.emplace(f->Name, p.fields.size()).second) {
      throw Error("vexlin: struct " + p.form + " has two fields named " + Quote(f->Name));
    }
    p.fields.push_back(std::move(fp));
  }
  // Plans of referred structs come after this one is in the table, so a
  // struct that refers to itself finds itself.
  for (size_t k = 0; k < p.fields.size(); k++) {
    if (p.fields[k].kind == Kind::kStruct) p.fields[k].ref = &plan(*p.fields[k].field->TypeRef);
  }
  return p;
}

// Compares the full String() form and returns the first match, as a reference into pkgs.
const Struct& FindStruct(const Packages& pkgs, std::string_view form) {
  for (const Package* p : pkgs) {
    for (const auto& s : p->Structs) {
      if (s->String() == form) return *s;
    }
  }
  throw Error("vexlin: no struct " + Quote(form) + " in the schemas");
}

}  // namespace vexlin::tool
