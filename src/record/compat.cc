/*
 * Compares two sets of schemas and reports what each difference means for records already written
 * and for readers not yet updated. The walk goes from packages to structs to fields, pairing old
 * with new by name first and then by a guess at renames, and appends each finding to one list in
 * the order it is met. A type change is settled by asking twice whether one schema's bytes read
 * correctly under the other, once in each direction. Each finding can then be rendered as a text
 * line or as a JSON object.
 */
#include "record/compat.h"

#include <set>
#include <string_view>
#include <utility>

#include "record/jsontext.h"
#include "record/record.h"
#include "vexlin/quote.h"

namespace vexlin::tool {

namespace {

// Indexed by Change::severity, so the order of the words must follow the values of that enum.
const char* const kSeverityWords[] = {"note", "warning", "error"};

// jsonString is s as a JSON string; bytes that are not UTF-8 (a file name
// may hold them) become U+FFFD.
std::string jsonString(std::string_view s) {
  // The text is decoded and encoded again first, so that WriteQuoted sees only valid UTF-8.
  std::string text;
  for (size_t i = 0; i < s.size();) {
    size_t w;
    const char32_t r = DecodeRune(s, i, &w);
    AppendRune(text, r);
    i += w;
  }
  // The buffer starts at the largest size the quoted form can take; WriteQuoted returns the end of
  // what it wrote, and the resize cuts off the rest.
  std::string out(QuotedMax(text.size()), '\0');
  const auto* b = reinterpret_cast<const uint8_t*>(text.data());
  out.resize(static_cast<size_t>(WriteQuoted(out.data(), b, text.size()) - out.data()));
  return out;
}

// "-" marks a side that has no position, as the old side of an added struct; in JSON it becomes a
// bare null, not a string.
std::string jsonPos(const std::string& pos) { return pos == "-" ? "null" : jsonString(pos); }

}  // namespace

std::string Change::Line() const {
  return oldPos + ": " + newPos + ": " + kSeverityWords[severity] + ": " + message;
}

std::string Change::Json() const {
  return "{\"old\":" + jsonPos(oldPos) + ",\"new\":" + jsonPos(newPos) + ",\"severity\":\"" +
         kSeverityWords[severity] + "\",\"message\":" + jsonString(message) + "}";
}

namespace {

// The "[]" prefix makes a list differ from a single value of the same element type wherever types
// are compared as text.
std::string typeText(const Field& f) { return (f.TypeList ? "[]" : "") + f.Type; }

const Field* fieldNamed(const Struct& s, std::string_view name) {
  for (const auto& f : s.Fields) {
    if (f->Name == name) return f.get();
  }
  return nullptr;
}

const Struct* structNamed(const Package& p, std::string_view name) {
  for (const auto& s : p.Structs) {
    if (s->Name == name) return s.get();
  }
  return nullptr;
}

const Package* packageNamed(const Packages& pkgs, std::string_view name) {
  for (const Package* p : pkgs) {
    if (p->Name == name) return p;
  }
  return nullptr;
}

// Readability decides whether a reader of one schema gets from the bytes
// that a writer of another schema wrote the same values. seen holds the
// pairs of structs taken as readable while they are being compared, so a
// struct that refers to itself ends the walk.
class Readability {
 public:
  bool Field(const vexlin::Field& w, const vexlin::Field& r) {
    if (w.TypeList != r.TypeList) return false;
    const Kind a = KindOf(w), b = KindOf(r);
    if (a == Kind::Struct || b == Kind::Struct) {
      // A struct is readable only as a struct, and then only if its own fields are, so the walk
      // goes down through TypeRef.
      return a == b && Struct(*w.TypeRef, *r.TypeRef);
    }
    if (a == b) return true;
    const KindTraits &ta = Traits(a), &tb = Traits(b);
    // The same bytes: a length and the data.
    if (ta.wire == Wire::Sized && tb.wire == Wire::Sized) return true;
    // A sign in the header and the magnitude as a varint, which a wider
    // reader takes whole.
    return ta.wire == Wire::SignedVarint && tb.wire == Wire::SignedVarint && ta.bits < tb.bits;
  }

  // Struct: every field that the writer has is read at its index with a
  // type that keeps its values; the reader may have more fields.
  bool Struct(const vexlin::Struct& w, const vexlin::Struct& r) {
    // A pair met again counts as readable. That is sound because the first unreadable field ends
    // the whole walk with false, so a repeated pair is either still being compared or has already
    // passed.
    if (!seen_.insert({&w, &r}).second) return true;
    if (r.Fields.size() < w.Fields.size()) return false;
    for (size_t k = 0; k < w.Fields.size(); k++) {
      if (!Field(*w.Fields[k], *r.Fields[k])) return false;
    }
    return true;
  }

 private:
  std::set<std::pair<const vexlin::Struct*, const vexlin::Struct*>> seen_;
};

// Gathers the findings of one comparison. Old elements drive each walk, and the new ones left
// unmatched are reported as added afterwards.
class Comparer {
 public:
  std::vector<Change> changes;

  void Packages(const vexlin::Packages& olds, const vexlin::Packages& news) {
    std::set<const Package*> matched;
    for (const Package* op : olds) {
      const Package* np = packageNamed(news, op->Name);
      // A package without structs is never found as renamed, since the search needs a shared
      // struct name; if it is gone, nothing is reported for it.
      if (!np) np = renamedPackage(*op, olds, news, matched);
      if (!np) {
        for (const auto& s : op->Structs) {
          add(Change::kError, s->Pos, "-",
              "struct " + s->String() +
                  " removed with its package: new code has no reader for its records");
        }
        continue;
      }
      matched.insert(np);
      if (np->Name != op->Name) {
        // The position of the first struct stands in for the package's, with "-" when it has none.
        const vexlin::Struct* first = np->Structs.empty() ? nullptr : np->Structs.front().get();
        const vexlin::Struct* was = op->Structs.empty() ? nullptr : op->Structs.front().get();
        add(Change::kNote, was ? was->Pos : "-", first ? first->Pos : "-",
            "package " + op->Name + " renamed to " + np->Name + ": the records keep their bytes");
      }
      Structs(*op, *np);
    }
    for (const Package* np : news) {
      if (matched.count(np)) continue;
      for (const auto& s : np->Structs) {
        add(Change::kNote, "-", s->Pos, "struct " + s->String() + " added");
      }
    }
  }

 private:
  void add(Change::Severity sev, std::string oldPos, std::string newPos, std::string message) {
    changes.push_back({sev, std::move(oldPos), std::move(newPos), std::move(message)});
  }

  // renamedPackage finds the new package that took the place of op: one
  // that the old schemas lack and that holds a struct of the same name.
  const Package* renamedPackage(const Package& op, const vexlin::Packages& olds,
                                const vexlin::Packages& news,
                                const std::set<const Package*>& matched) {
    for (const Package* np : news) {
      // A new package that is already paired, or whose name the old schemas also hold, is no
      // candidate. One struct name in common is enough, and the first such package in order wins.
      if (matched.count(np) || packageNamed(olds, np->Name)) continue;
      for (const auto& s : op.Structs) {
        if (structNamed(*np, s->Name)) return np;
      }
    }
    return nullptr;
  }

  void Structs(const Package& op, const Package& np) {
    std::set<const vexlin::Struct*> matched;
    for (const auto& os : op.Structs) {
      const vexlin::Struct* ns = structNamed(np, os->Name);
      if (!ns) {
        // Candidates exclude names that the old package holds, so a guessed rename cannot take the
        // partner of a later old struct that kept its name.
        ns = renamedStruct(*os, op, np, matched);
        if (ns) {
          add(Change::kNote, os->Pos, ns->Pos,
              "struct " + os->String() + " renamed to " + ns->Name +
                  ": the records keep their bytes");
        }
      }
      if (!ns) {
        add(Change::kError, os->Pos, "-",
            "struct " + os->String() + " removed: new code has no reader for its records");
        continue;
      }
      matched.insert(ns);
      Fields(*os, *ns);
    }
    for (const auto& ns : np.Structs) {
      if (!matched.count(ns.get()) && !structNamed(op, ns->Name)) {
        add(Change::kNote, "-", ns->Pos, "struct " + ns->String() + " added");
      }
    }
  }

  // renamedStruct finds a new struct, absent from the old package, with
  // the same fields (names and types, in order) as os.
  const vexlin::Struct* renamedStruct(const vexlin::Struct& os, const Package& op,
                                      const Package& np,
                                      const std::set<const vexlin::Struct*>& matched) {
    for (const auto& ns : np.Structs) {
      // Skipping matched structs lets two old structs with equal fields pair with two different
      // new ones, in order.
      if (matched.count(ns.get()) || structNamed(op, ns->Name)) continue;
      if (ns->Fields.size() != os.Fields.size()) continue;
      bool same = true;
      for (size_t k = 0; k < os.Fields.size() && same; k++) {
        // Types are compared as text, so a field whose type name changed too defeats the match,
        // and the struct is reported as removed and added. Two structs without fields do match.
        same = os.Fields[k]->Name == ns->Fields[k]->Name &&
               typeText(*os.Fields[k]) == typeText(*ns->Fields[k]);
      }
      if (same) return ns.get();
    }
    return nullptr;
  }

  void typeChange(const Field& of, const Field& nf, const std::string& what) {
    // Forward is old records under new readers, backward is new records under old readers. Each
    // question gets a fresh Readability, because the pairs in seen_ hold for one direction and one
    // walk. Widening a signed varint gives forward only, hence a warning; when forward fails, the
    // result is an error whatever backward says.
    const bool forward = Readability().Field(of, nf);
    const bool backward = Readability().Field(nf, of);
    const std::string change = what + " type changed from " + typeText(of) + " to " + typeText(nf);
    if (forward && backward) {
      add(Change::kNote, of.Pos, nf.Pos, change + ": the records keep their bytes");
    } else if (forward) {
      add(Change::kWarning, of.Pos, nf.Pos, change + ": old readers misread new records");
    } else {
      add(Change::kError, of.Pos, nf.Pos, change + ": new readers misread old records");
    }
  }

  void Fields(const vexlin::Struct& os, const vexlin::Struct& ns) {
    // Fields are paired by position, since a reader finds a value by its index; the longer list
    // sets the range, so one side may be null near the end.
    const size_t n = std::max(os.Fields.size(), ns.Fields.size());
    const std::string form = ns.String();
    for (size_t k = 0; k < n; k++) {
      const Field* of = k < os.Fields.size() ? os.Fields[k].get() : nullptr;
      const Field* nf = k < ns.Fields.size() ? ns.Fields[k].get() : nullptr;
      const std::string index = std::to_string(k);
      if (of && nf) {
        if (of->Name == nf->Name) {
          // The same text with the same kind passes without a look inside a referred struct.
          if (typeText(*of) != typeText(*nf) || KindOf(*of) != KindOf(*nf)) {
            typeChange(*of, *nf, "field " + form + "." + nf->Name);
          }
          continue;
        }
        const Field* moved = fieldNamed(ns, of->Name);
        // A rename needs the old name gone from the new struct and the new name unknown to the old
        // one. Swapping a and b fails this at both indexes and gives two errors, each saying where
        // the old field moved.
        if (!moved && !fieldNamed(os, nf->Name)) {
          const std::string what = "field " + form + "." + of->Name + " renamed to " + nf->Name;
          if (typeText(*of) == typeText(*nf)) {
            add(Change::kNote, of->Pos, nf->Pos, what + ": the records keep their bytes");
          } else {
            typeChange(*of, *nf, what + " and its");
          }
          continue;
        }
        const std::string was = moved ? "field " + form + "." + of->Name + " moved from index " +
                                            index + " to " + std::to_string(moved->Index)
                                      : "field " + form + "." + of->Name + " removed";
        add(Change::kError, of->Pos, nf->Pos,
            was + "; index " + index + " now holds " + nf->Name +
                ": new readers misread old records");
      } else if (of) {
        const Field* moved = fieldNamed(ns, of->Name);
        const std::string was = moved ? "field " + form + "." + of->Name + " moved from index " +
                                            index + " to " + std::to_string(moved->Index)
                                      : "field " + form + "." + of->Name + " removed";
        add(Change::kError, of->Pos, moved ? moved->Pos : ns.Pos,
            was + ": new readers refuse old records that set it at index " + index);
      } else {
        // Only the new struct reaches this index. With old fields a, b and new fields x, a, b,
        // indexes 0 and 1 give errors, and index 2 gives a warning that b moved from index 1 to 2.
        const Field* was = fieldNamed(os, nf->Name);
        const std::string what =
            was ? "field " + form + "." + nf->Name + " moved from index " +
                      std::to_string(was->Index) + " to " + index
                : "field " + form + "." + nf->Name + " appended";
        add(Change::kWarning, was ? was->Pos : os.Pos, nf->Pos,
            what + ": old readers refuse new records that set it");
      }
    }
  }
};

}  // namespace

std::vector<Change> Compare(const Packages& oldPkgs, const Packages& newPkgs) {
  Comparer c;
  c.Packages(oldPkgs, newPkgs);
  // The move is explicit because a member of a local object is not moved from on return by itself;
  // without it the list would be copied.
  return std::move(c.changes);
}

}  // namespace vexlin::tool
