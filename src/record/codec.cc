#include <cstdint>
#include <cstring>
#include <string>

#include "record/plan.h"
#include "record/record.h"
#include "vexlin/error.h"
#include "vexlin/quote.h"

namespace vexlin::tool {

namespace {

// slotSize is what a field takes in a native struct (see StructPlan::size).
uint64_t slotSize(const Field& f) {
  if (f.TypeList) return 16;
  const KindTraits& t = Traits(f.Kind);
  switch (t.wire) {
    case Wire::Presence:
    case Wire::Fixed:
    case Wire::Compact:
    case Wire::VarintOrFixed:
    case Wire::SignedVarint:
    case Wire::Float:
      return static_cast<uint64_t>(t.bits + 7) / 8;
    case Wire::Time:
    case Wire::Sized:
      return 16;
    case Wire::Record:
      return 8;
  }
  throw UnhandledKind(f, "vexlin");
}

// entrySize is what one element takes in a list's entry array.
uint64_t entrySize(const Field& f) {
  const KindTraits& t = Traits(f.Kind);
  switch (t.list) {
    case ListForm::Packed: return static_cast<uint64_t>(t.width);
    case ListForm::Sized: return 16;
    case ListForm::Record: return 8;
    case ListForm::None: break;
  }
  throw UnhandledKind(f, "vexlin");
}

}  // namespace

const StructPlan& Codec::plan(const Struct& s) {
  auto& slot = plans_[&s];
  if (slot) return *slot;
  slot = std::make_unique<StructPlan>();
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
    fp.flagged = !fp.list && Flagged(fp.kind);
    if (fp.list) fp.entry = entrySize(*f);
    p.size += slotSize(*f);
    fp.name = f->Name;
    fp.key = "\"" + f->Name + "\":";
    fp.nextKey = "," + fp.key;
    if (fp.nextKey.size() <= FieldPlan::kKeyBlock) {
      std::memcpy(fp.nextKeyBlock, fp.nextKey.data(), fp.nextKey.size());
      fp.nextKeyLen = fp.nextKey.size();
    }
    fp.form = f->String();
    if (!p.byName.emplace(f->Name, p.fields.size()).second) {
      throw Error("vexlin: struct " + p.form + " has two fields named " + Quote(f->Name));
    }
    p.fields.push_back(std::move(fp));
  }
  // Plans of referred structs come after this one is in the table, so a
  // struct that refers to itself finds itself.
  for (size_t k = 0; k < p.fields.size(); k++) {
    if (p.fields[k].kind == Kind::Struct) p.fields[k].ref = &plan(*p.fields[k].field->TypeRef);
  }
  return p;
}

const Struct& FindStruct(const Packages& pkgs, std::string_view form) {
  for (const Package* p : pkgs) {
    for (const auto& s : p->Structs) {
      if (s->String() == form) return *s;
    }
  }
  throw Error("vexlin: no struct " + Quote(form) + " in the schemas");
}

}  // namespace vexlin::tool
