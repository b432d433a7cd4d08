#include <algorithm>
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

namespace {

// loose is a struct's form as its spellings in the targets share it: in
// lower case, without underscores, so that Go's and Java's shop.LineItem
// and C's shop_line_item are shop.line_item's.
std::string loose(std::string_view form) {
  std::string s = Lower(form);
  s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return c == '_' || c == '.'; }),
          s.end());
  return s;
}

}  // namespace

const Struct& FindStruct(const Packages& pkgs, std::string_view form) {
  std::vector<std::string> near;
  const std::string want = loose(form);
  // Without a package, the struct's name alone may match.
  const bool bare = form.find('.') == std::string_view::npos;
  for (const Package* p : pkgs) {
    for (const auto& s : p->Structs) {
      if (s->String() == form) return *s;
      if (loose(s->String()) == want || (bare && loose(s->Name) == want)) {
        near.push_back(Quote(s->String()));
      }
    }
  }
  std::string line = "vexlin: no struct " + Quote(form) + " in the schemas";
  if (!near.empty()) {
    line += "; did you mean ";
    for (size_t k = 0; k < near.size(); k++) line += (k ? " or " : "") + near[k];
    line += "?";
  }
  throw Error(line);
}

}  // namespace vexlin::tool
