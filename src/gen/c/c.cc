#include "gen/c/c.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "casing/case.h"
#include "gen/c/ident.h"
#include "gen/c/reserved.h"
#include "gen/c/texts.h"
#include "gen/output.h"
#include "gen/printer.h"
#include "gen/rules.h"
#include "vexlin/error.h"
#include "vexlin/quote.h"

namespace vexlin {

namespace c_gen {

namespace {

using gen::Printer;

constexpr std::string_view kLanguage = "C";

// escapeRune writes what a C comment line cannot hold as an escape: \x0a
// for an ASCII control, \u202E beyond ASCII.
std::string escapeRune(char32_t r, gen::RuneClass) {
  char buf[12];
  if (r < 0x80) {
    std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(r));
  } else {
    std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(r));
  }
  return buf;
}

// The trigraph for a backslash would continue the comment onto the next
// line: it is broken up.
const gen::CommentStyle kCommentStyle{escapeRune, {{"?" "?/", "?\\?/"}}};

// commentSafe makes text fit into a line comment: it can neither end the
// line nor continue the comment onto the next line (a trailing backslash,
// also one that white space followed, gets a full stop after it), and it
// cannot reorder what a reader sees.
std::string commentSafe(std::string_view s) {
  std::string out = gen::CommentSafe(s, kCommentStyle);
  while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
  if (!out.empty() && out.back() == '\\') out += '.';
  return out;
}

// docLines renders doc lines as line comments, each made safe, and ends
// every line it gives with a line feed; a line that the schema's doc text
// leaves out stays blank.
std::string docLines(const std::vector<std::string>& docs) {
  std::string out;
  for (const std::string& line : gen::DocLines(docs)) {
    if (!line.empty()) {
      const std::string safe = commentSafe(line);
      out += safe.empty() ? std::string(kDocEmpty) : std::string(kDocPrefix) + safe;
    }
    out += '\n';
  }
  return out;
}

// ---- one field's code ----

// Code is everything that the output holds for one field, chosen once
// from its kind and list form: the C type of a value, the texts of its
// member, size, encoding, decoding and release (free is empty for a field
// that holds no allocation), and the slot values that the kind's texts
// take beyond those that fieldVars derives for every field.
struct Code {
  std::string_view type;
  std::string_view member, len, put, get, free;
  std::vector<std::pair<std::string_view, std::string_view>> slots;
};

// valueCode is the code of a field that holds one value of its kind.
Code valueCode(const Field& f) {
  switch (f.Kind) {
    case Kind::Bool:
      return {"char", kMember, kLenBool, kPutBool, kGetBool, "", {}};
    case Kind::Uint8:
      return {"uint8_t", kMember, kLenU8, kPutU8, kGetU8, "", {}};
    case Kind::Uint16:
      return {"uint16_t", kMember, kLenU16, kPutU16, kGetU16, "", {}};
    case Kind::Uint32:
      return {"uint32_t", kMember, kLenUint, kPutUint, kGetUint, "", {}};
    case Kind::Uint64:
      return {"uint64_t", kMember, kLenUint, kPutUint, kGetUint, "", {}};
    case Kind::Int32:
      return {"int32_t", kMember, kLenInt, kPutInt, kGetInt, "", {}};
    case Kind::Int64:
      return {"int64_t", kMember, kLenInt, kPutInt, kGetInt, "", {}};
    case Kind::Float32:
      return {"float", kMember, kLenFloat, kPutFloat, kGetFloat, "", {}};
    case Kind::Float64:
      return {"double", kMember, kLenFloat, kPutFloat, kGetFloat, "", {}};
    case Kind::Timestamp:
      return {"timespec", kMemberTimestamp, kLenTimestamp, kPutTimestamp, kGetTimestamp, "", {}};
    case Kind::Text:
      // A text's member is const char*, which free takes only after a cast.
      return {"vexlin_text", kMember, kLenBytes, kPutBytes, kGetBytes, kFreeBytes,
              {{"data", "utf8"}, {"ctype", "char"}, {"cast", "(void*)"}, {"bounded", "1"}}};
    case Kind::Binary:
      return {"vexlin_binary", kMember, kLenBytes, kPutBytes, kGetBytes, kFreeBytes,
              {{"data", "octets"}, {"ctype", "uint8_t"}, {"cast", ""}, {"bounded", "0"}}};
    case Kind::Struct:
      return {"", kMemberRef, kLenRef, kPutRef, kGetRef, kFreeRef, {}};
  }
  throw gen::UnhandledKind(f, kLanguage);
}

// codeOf is the code of field f; a list takes the texts of its kind's
// list form, with the slot values of its elements' kind.
Code codeOf(const Field& f) {
  Code v = valueCode(f);
  if (!f.TypeList) return v;
  switch (Traits(f.Kind).list) {
    case ListForm::Packed:
      return {v.type, kMemberList, kLenPackedList, kPutPackedList, kGetPackedList, kFreeList,
              std::move(v.slots)};
    case ListForm::Sized:
      return {v.type, kMemberList, kLenBytesList, kPutBytesList, kGetBytesList, kFreeBytesList,
              std::move(v.slots)};
    case ListForm::Record:
      return {v.type, kMemberRefList, kLenRefList, kPutRefList, kGetRefList, kFreeRefList,
              std::move(v.slots)};
    case ListForm::None:
      break;
  }
  throw gen::UnhandledKind(f, kLanguage);
}

// limitText is the first value of a kind's second form as a C constant.
std::string limitText(uint64_t v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, v > 0xFFFFFFFF ? "UINT64_C(0x%llX)" : "0x%llX",
                static_cast<unsigned long long>(v));
  return buf;
}

// TraitTexts are the slot values that come from a kind's traits, made
// once per kind: the fixed width, the width with the header, the bits
// and the first value of the second form.
struct TraitTexts {
  std::string w, w1, bits, limit;
};

const TraitTexts& traitTexts(Kind k) {
  static const std::map<Kind, TraitTexts> all = [] {
    std::map<Kind, TraitTexts> m;
    for (const KindTraits& t : Kinds()) {
      m[t.kind] = {std::to_string(t.width), std::to_string(t.width + 1), std::to_string(t.bits),
                   limitText(t.threshold)};
    }
    return m;
  }();
  return all.at(k);
}

// fieldVars are the slot values of field f's texts: its names and header
// bytes, the widths of its kind's traits, and then those of its code. The
// names and texts are read in place: the model, the kind's texts and the
// code's literals outlive every Emit of the field.
std::vector<Printer::Var> fieldVars(Printer& p, const Field& f, const Code& c, std::string docs) {
  const TraitTexts& t = traitTexts(f.Kind);
  const bool wide = Wide(f.Kind);
  std::vector<Printer::Var> v;
  v.reserve(14 + c.slots.size());
  v.emplace_back("docs", std::move(docs));
  v.emplace_back("name", Printer::Ref{f.NameNative});
  v.emplace_back("f", std::string(kSelf) + f.NameNative);
  v.emplace_back("type", Printer::Ref{c.type});
  v.emplace_back("T", Printer::Ref{f.TypeRef ? std::string_view(f.TypeRef->NameNative) : ""});
  v.emplace_back("header", gen::HexByte(f.Index));
  v.emplace_back("flagged", gen::HexByte(f.Index | 0x80));
  v.emplace_back("w", Printer::Ref{t.w});
  v.emplace_back("w1", Printer::Ref{t.w1});
  v.emplace_back("bits", Printer::Ref{t.bits});
  v.emplace_back("limit", Printer::Ref{t.limit});
  v.emplace_back("len", wide ? "vexlin_varint64_len" : "vexlin_varint_len");
  v.emplace_back("put", wide ? "vexlin_put_varint64" : "vexlin_put_varint");
  v.emplace_back("next", [&p] { p.Emit(kNext); });
  for (const auto& [slot, value] : c.slots) v.emplace_back(slot, Printer::Ref{value});
  return v;
}

// ---- naming ----

void nameFields(Struct& s) {
  CheckFieldCount(s);
  std::map<std::string, const Field*> seen;
  for (auto& f : s.Fields) {
    std::string n = SnakeCase(NFC(f->Name));
    if (n.empty()) {
      n = "_";
    } else if (!IsIdentifier(n) && IsIdentifier("_" + n)) {
      // A digit may not come first.
      n = "_" + n;
    } else {
      // C++ takes no member named like its class. Some reserved names are
      // patterns (E and a capital, as errno.h's macros): one "_" takes a
      // name out of them, so only a name without a trailing "_" is tested.
      n = gen::Reserved(n, [&s](std::string_view m) {
        return IsCKeyword(m) || m == s.NameNative || (m.back() != '_' && IsReservedMember(m));
      });
    }
    if (!IsIdentifier(n)) {
      throw Error("vexlin: C cannot name field " + f->String() + ": " + Quote(n) +
                  " holds a character that C identifiers do not take");
    }
    if (auto it = seen.find(n); it != seen.end()) {
      throw Error("vexlin: C name " + n + " of field " + f->String() + " clashes with field " +
                  it->second->String());
    }
    seen[n] = f.get();
    f->NameNative = n;
    f->TypeNative = valueCode(*f).type;
  }
}

void nameAll(Packages& pkgs) {
  // Every file-scope name that the output declares, with its struct.
  std::unordered_map<std::string, const Struct*> globals;
  const char* const suffixes[] = {"",        "_marshal_len", "_marshal", "_unmarshal", "_unmarshal_arena",
                                  "_len",    "_decode",      "_release"};
  for (Package* p : pkgs) {
    for (auto& s : p->Structs) {
      const std::string n = SnakeCase(NFC(p->Name + "_" + s->Name));
      if (!IsIdentifier(n)) {
        throw Error("vexlin: C cannot name struct " + s->String() + ": " + Quote(n) +
                    " is not a C identifier");
      }
      for (const char* suffix : suffixes) {
        const std::string g = n + suffix;
        if (IsReservedGlobal(g)) {
          throw Error("vexlin: C name " + g + " of struct " + s->String() + " is reserved in C");
        }
        if (auto it = globals.find(g); it != globals.end()) {
          throw Error("vexlin: C name " + g + " of struct " + s->String() + " clashes with struct " +
                      it->second->String());
        }
        globals[g] = s.get();
      }
      s->NameNative = n;
      nameFields(*s);
    }
  }
}

// ---- helpers ----

// HelperIndex finds a helper of kHelpers by name. The scan of the output
// asks it for every word with the helpers' prefix: it compares a word only
// with the few names of the same length.
class HelperIndex {
 public:
  static constexpr size_t npos = std::string_view::npos;

  HelperIndex() {
    for (size_t i = 0; i < std::size(kHelpers); i++) {
      const std::string_view name = kHelpers[i].name;
      if (name.size() >= byLength_.size()) byLength_.resize(name.size() + 1);
      byLength_[name.size()].emplace_back(name, i);
    }
  }

  // Find gives the index of the helper named name, or npos.
  size_t Find(std::string_view name) const {
    if (name.size() >= byLength_.size()) return npos;
    for (const auto& [helper, i] : byLength_[name.size()]) {
      if (helper == name) return i;
    }
    return npos;
  }

 private:
  std::vector<std::vector<std::pair<std::string_view, size_t>>> byLength_;
};

const HelperIndex& helperIndex() {
  static const HelperIndex index;
  return index;
}

// Needs tells, per helper of kHelpers, whether the output calls it: in
// code that every host compiles (always), or only in the branches for
// little-endian hosts (le), so that it is compiled only there.
struct Needs {
  std::vector<char> always = std::vector<char>(std::size(kHelpers));
  std::vector<char> le = std::vector<char>(std::size(kHelpers));

  bool Uses(std::string_view name) const {
    const size_t i = helperIndex().Find(name);
    if (i == HelperIndex::npos) throw std::out_of_range("no helper " + std::string(name));
    return always[i] || le[i];
  }

  // Scan marks the helpers that code names outside its comments; leOnly
  // tells code that only little-endian hosts compile. It tells whether
  // it marked any helper that was not marked as strongly before.
  bool Scan(std::string_view code, bool leOnly) {
    bool grew = false;
    // One entry per open #if: whether its branch is for little-endian
    // hosts only, and whether it tests VEXLIN_ENDIAN.
    std::vector<std::pair<bool, bool>> open;
    // Only a line with a directive or a helper's prefix can mark anything:
    // the others are passed over whole.
    size_t hash = code.find('#'), name = code.find(kPrefix);
    for (size_t at = 0; at < code.size();) {
      if (hash < at) hash = code.find('#', at);
      if (name < at) name = code.find(kPrefix, at);
      const size_t next = std::min(hash, name);
      if (next == std::string_view::npos) break;
      // at starts a line: the line of next starts after the last line feed
      // between them.
      size_t start = next;
      while (start > at && code[start - 1] != '\n') start--;
      size_t eol = code.find('\n', next);
      if (eol == std::string_view::npos) eol = code.size();
      const std::string_view line = code.substr(start, eol - start);
      at = eol + 1;
      size_t lead = 0;
      while (lead < line.size() && (line[lead] == ' ' || line[lead] == '\t')) lead++;
      if (lead < line.size() && line[lead] == '#') {
        const std::string_view d = line.substr(lead);
        const bool outer = !open.empty() && open.back().first;
        if (d.rfind("#ifdef VEXLIN_ENDIAN", 0) == 0) {
          open.emplace_back(outer, true);
        } else if (d.rfind("#ifndef VEXLIN_ENDIAN", 0) == 0) {
          open.emplace_back(true, true);
        } else if (d.rfind("#if", 0) == 0) {
          open.emplace_back(outer, false);
        } else if (d.rfind("#else", 0) == 0 && !open.empty() && open.back().second) {
          open.back().first = true;
        } else if (d.rfind("#endif", 0) == 0 && !open.empty()) {
          open.pop_back();
        }
        continue;
      }
      // The line's code ends where a comment starts. Its words with the
      // prefix are found by the search that found the first, which goes
      // on from the end of each word.
      const size_t cut = start + std::min(line.find("//"), line.size());
      const bool le = leOnly || (!open.empty() && open.back().first);
      for (size_t e = name; name < cut; name = code.find(kPrefix, e)) {
        e = name + kPrefix.size();
        if (name > start && isWordChar(code[name - 1])) continue;
        while (e < cut && isWordChar(code[e])) e++;
        const size_t i = helperIndex().Find(code.substr(name, e - name));
        if (i == HelperIndex::npos) continue;
        std::vector<char>& mark = le ? this->le : always;
        if (!mark[i] && !always[i]) {
          mark[i] = 1;
          grew = true;
        }
      }
    }
    return grew;
  }

  // Close adds the helpers that the marked helpers call, until none is
  // left out.
  void Close() {
    for (bool grew = true; grew;) {
      grew = false;
      for (size_t i = 0; i < std::size(kHelpers); i++) {
        if (always[i] || le[i]) grew = Scan(kHelpers[i].text, !always[i]) || grew;
      }
    }
    for (size_t i = 0; i < std::size(kHelpers); i++) {
      if (always[i]) le[i] = 0;
    }
  }

 private:
  // kPrefix starts the name of every helper.
  static constexpr std::string_view kPrefix = "vexlin_";

  static bool isWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  }
};

// ---- rendering ----

// Output is a file's text, rendered struct by struct. Its buffer is
// reserved ahead, by twice the size of the structs rendered so far for
// each one still to come: pages that are never written take no memory, and
// a buffer that never grows is never held twice while it is copied.
class Output {
 public:
  explicit Output(size_t structs) : total_(structs) {}

  void Add(std::string&& chunk, bool isStruct) {
    if (isStruct) {
      done_++;
      structBytes_ += chunk.size();
    }
    const size_t need = text_.size() + chunk.size();
    if (need > text_.capacity()) {
      const size_t left = total_ - std::min(done_, total_);
      const size_t each = done_ == 0 ? 0 : structBytes_ / done_;
      text_.reserve(need + 2 * each * left + 4096);
    }
    text_ += chunk;
    chunk.clear();
  }

  std::string Take() { return std::move(text_); }

 private:
  std::string text_;
  size_t total_;
  size_t done_ = 0;
  size_t structBytes_ = 0;
};

size_t countStructs(const Packages& pkgs) {
  size_t n = 0;
  for (Package* p : pkgs) n += p->Structs.size();
  return n;
}

std::string sourceLines(const Packages& pkgs) {
  Printer p;
  for (Package* pkg : pkgs) {
    p.Emit(kSourceLine, {{"files", commentSafe(pkg->SchemaFileList())}, {"pkg", commentSafe(pkg->Name)}});
  }
  std::string s = p.Take();
  if (!s.empty()) s.pop_back();
  return s;
}

std::string renderHeader(const Packages& pkgs) {
  Output out(countStructs(pkgs));
  {
    Printer p;
    const bool ts = pkgs.HasTimestamp();
    p.Emit(kHeaderTop, {{"sources", sourceLines(pkgs)},
                        {"time_include", ts ? kTimeInclude : ""},
                        {"time_note", ts ? kTimeNote : ""},
                        {"forwards", [&p, &pkgs] {
                           for (Package* pkg : pkgs) {
                             for (auto& s : pkg->Structs) p.Emit(kForward, {{"S", s->NameNative}});
                           }
                         }}});
    out.Add(p.Take(), false);
  }
  // Each struct's printer has room for as much as the one before took.
  size_t last = 0;
  for (Package* pkg : pkgs) {
    for (auto& s : pkg->Structs) {
      Printer p;
      p.Reserve(last);
      p.Emit(kStructOpen, {{"docs", docLines(s->Docs)}, {"S", s->NameNative}});
      {
        Printer::Indent in(p);
        if (s->Fields.empty()) p.Emit(kPlaceholder, {{"display", commentSafe(s->String())}});
        for (auto& f : s->Fields) {
          const Code c = codeOf(*f);
          p.Emit(c.member, fieldVars(p, *f, c, docLines(f->Docs)));
        }
      }
      p.Emit(kStructClose);
      p.Emit(kPrototypes, {{"S", s->NameNative}});
      last = p.str().size();
      out.Add(p.Take(), true);
    }
  }
  Printer p;
  p.Emit(kHeaderEnd);
  out.Add(p.Take(), false);
  return out.Take();
}

// Limits are the limit expressions of the output: those of the first
// package, which the driver gives every package.
struct Limits {
  std::string size = "16 * 1024 * 1024";
  std::string list = "64 * 1024";
};

// inSizeT makes C compute a product of decimal literals, as the default
// limits are, in size_t, the type of the variable that it initialises,
// rather than in int and then widened. Its value stays the same: the
// limit rule has refused a product that int cannot hold. Any other text
// is left as it stands.
std::string inSizeT(const std::string& text) {
  bool digit = false, product = false;
  for (size_t i = 0; i < text.size(); i++) {
    const char ch = text[i];
    if (ch >= '0' && ch <= '9') {
      digit = true;
    } else if (ch == '*' && digit) {
      product = true;
      digit = false;
    } else if (ch != ' ') {
      return text;
    }
  }
  return product && digit ? "(size_t)" + text : text;
}

Limits limitsOf(const Packages& pkgs) {
  Limits l;
  if (!pkgs.empty()) {
    l.size = pkgs[0]->SizeMax;
    l.list = pkgs[0]->ListMax;
  }
  // C declares both limits always.
  const gen::LimitSyntax& c = gen::kCLimits;
  gen::CheckLimitExpr(l.size, "size limit", c);
  gen::CheckLimitExpr(l.list, "list limit", c);
  l.size = inSizeT(l.size);
  l.list = inSizeT(l.list);
  return l;
}

// renderStruct renders the functions of one struct, with room for size
// bytes up front (the size of the struct before, which is most often
// near).
std::string renderStruct(const Struct& s, size_t size) {
  Printer p;
  p.Reserve(size);
  std::vector<Code> codes;
  std::vector<std::vector<Printer::Var>> vars;
  codes.reserve(s.Fields.size());
  vars.reserve(s.Fields.size());
  for (auto& f : s.Fields) {
    codes.push_back(codeOf(*f));
    vars.push_back(fieldVars(p, *f, codes.back(), ""));
  }
  // fields prints one text of every field, or the text for a function
  // that uses none of its parameters.
  auto fields = [&](std::string_view Code::*text, std::string_view unused) -> Printer::Callback {
    return [&p, &codes, &vars, text, unused] {
      bool printed = false;
      for (size_t i = 0; i < codes.size(); i++) {
        if ((codes[i].*text).empty()) continue;
        p.Emit(codes[i].*text, vars[i]);
        printed = true;
      }
      if (!printed) p.Emit(unused);
    };
  };
  const std::string& S = s.NameNative;
  p.Emit(kMarshalLen, {{"S", S}, {"fields", fields(&Code::len, kUnused)}});
  p.Emit(kMarshal, {{"S", S}, {"fields", fields(&Code::put, kUnused)}});
  // Only lists and references charge the decode's memory budget.
  const bool charges = std::any_of(codes.begin(), codes.end(), [](const Code& c) {
    return c.get.find("budget") != std::string_view::npos;
  });
  p.Emit(kUnmarshal, {{"S", S},
                      {"unused_budget", [&p, charges] {
                         if (!charges) p.Emit(kUnusedBudget);
                       }},
                      {"fields", fields(&Code::get, kUnusedDecode)}});
  p.Emit(kRelease, {{"S", S}, {"fields", fields(&Code::free, kUnused)}});
  return p.Take();
}

std::string renderSource(const Packages& pkgs, const Limits& limits) {
  // The structs come first, so that the helpers are those they call.
  Output body(countStructs(pkgs));
  Needs needs;
  size_t last = 0;
  for (Package* pkg : pkgs) {
    for (auto& s : pkg->Structs) {
      std::string chunk = renderStruct(*s, last);
      last = chunk.size();
      needs.Scan(chunk, false);
      body.Add(std::move(chunk), true);
    }
  }
  needs.Close();

  Printer p;
  const bool ts = pkgs.HasTimestamp();
  const bool bswap = needs.Uses("vexlin_put_be32") || needs.Uses("vexlin_put_be64");
  const bool avx2 = needs.Uses("vexlin_v32");
  p.Emit(kSourceTop, {{"sources", sourceLines(pkgs)},
                      {"posix", ts ? kPosix : ""},
                      {"time_include", ts ? kTimeInclude : ""},
                      {"bswap", [&p, bswap, avx2] {
                         if (bswap) p.Emit(kBswap);
                         if (avx2) p.Emit(kAvx2);
                       }},
                      {"size_max", limits.size},
                      {"list_max", limits.list}});
  for (size_t i = 0; i < std::size(kHelpers); i++) {
    if (needs.always[i]) {
      p.Emit(kHelpers[i].text);
    } else if (needs.le[i]) {
      p.Emit(kLittleEndianOnly, {{"helper", kHelpers[i].text.substr(1)}});
    }
  }
  bool any = false;
  for (Package* pkg : pkgs) {
    for (auto& s : pkg->Structs) {
      if (!any) p.Raw(kForwardStaticsOpen);
      any = true;
      p.Emit(kForwardStatics, {{"S", s->NameNative}});
    }
  }
  std::string top = p.Take();
  std::string out = body.Take();
  out.insert(0, top);
  return out;
}

}  // namespace

}  // namespace c_gen

gen::Files GenerateC(const std::string& basedir, Packages& pkgs) {
  c_gen::nameAll(pkgs);
  const c_gen::Limits limits = c_gen::limitsOf(pkgs);
  gen::Files files;
  files.push_back({gen::JoinPath(basedir, "Vexlin.h"), c_gen::renderHeader(pkgs)});
  files.push_back({gen::JoinPath(basedir, "Vexlin.c"), c_gen::renderSource(pkgs, limits)});
  return files;
}

}  // namespace vexlin
