#include "gen/cpp/cpp.h"

#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "casing/case.h"
#include "gen/c/ident.h"
#include "gen/cpp/reserved.h"
#include "gen/cpp/texts.h"
#include "gen/output.h"
#include "gen/printer.h"
#include "gen/rules.h"
#include "vexlin/error.h"
#include "vexlin/quote.h"

namespace vexlin {

namespace cpp_gen {

namespace {

using gen::Printer;

constexpr std::string_view kLanguage = "C++";

// escapeRune writes a rune that a line comment cannot hold as it stands as
// a universal character name, which the compilers leave alone in comments.
std::string escapeRune(char32_t r, gen::RuneClass) {
  char buf[16];
  std::snprintf(buf, sizeof buf, r > 0xFFFF ? "\\U%08X" : "\\u%04X", static_cast<unsigned>(r));
  return buf;
}

// commentSafe makes text fit into a line comment: it can neither end the
// line nor reorder what a reader sees, and a trailing backslash, which
// would join the next line to the comment, gets a full stop after it.
std::string commentSafe(std::string_view s) {
  std::string out = gen::CommentSafe(s, {escapeRune});
  while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
  if (!out.empty() && out.back() == '\\') out += '.';
  return out;
}

Printer::Callback docsOf(Printer& p, const std::vector<std::string>& docs) {
  return [&p, &docs] {
    for (const std::string& line : gen::DocLines(docs)) {
      const std::string safe = commentSafe(line);
      if (safe.empty()) {
        p.Emit(kDocEmpty);
      } else {
        p.Emit(kDocLine, {{"line", safe}});
      }
    }
  };
}

// ---- naming ----

// cppName turns a cased name into an identifier that no reserved word,
// macro or name of taken holds; what describes the element in a refusal.
std::string cppName(std::string n, const std::function<bool(std::string_view)>& taken,
                    const std::string& what) {
  if (n.empty()) {
    n = "_";
  } else if (!c_gen::IsIdentifier(n) && c_gen::IsIdentifier("_" + n)) {
    // A digit may not come first.
    n = "_" + n;
  }
  n = gen::Reserved(n, [&taken](std::string_view m) { return IsReserved(m) || taken(m); });
  if (!c_gen::IsIdentifier(n)) {
    throw Error("vexlin: C++ cannot name " + what + ": " + Quote(n) +
                " holds a character that C++ identifiers do not take");
  }
  return n;
}

// namespaceOf is the package path, each of its segments a namespace.
std::string namespaceOf(const Package& p) {
  std::string ns;
  size_t start = 0;
  while (start <= p.Name.size()) {
    size_t slash = p.Name.find('/', start);
    if (slash == std::string::npos) slash = p.Name.size();
    const std::string seg = SnakeCase(c_gen::NFC(p.Name.substr(start, slash - start)));
    if (!seg.empty()) {
      // The outermost namespace stands at file scope, beside the C library.
      const bool outer = ns.empty();
      if (!outer) ns += "::";
      ns += cppName(seg, [outer](std::string_view m) { return outer && IsReservedGlobal(m); },
                    "package " + p.Name);
    }
    start = slash + 1;
  }
  if (ns.empty()) ns = cppName("", IsReservedGlobal, "package " + p.Name);
  return ns;
}

void nameAll(Packages& pkgs) {
  gen::NameScope namespaces(kLanguage);
  for (Package* p : pkgs) {
    p->NameNative = namespaceOf(*p);
    namespaces.Claim(p->NameNative, "package " + p->Name);
    gen::NameScope types(kLanguage);
    for (auto& s : p->Structs) {
      CheckFieldCount(*s);
      s->NameNative = cppName(Title(c_gen::NFC(s->Name)), [](std::string_view) { return false; },
                              "struct " + s->String());
      types.Claim(s->NameNative, "struct " + s->String());
    }
    // A member named like a type of its package would change what the
    // type's name means in the declarations after it.
    auto isType = [p](std::string_view m) {
      for (auto& s : p->Structs) {
        if (s->NameNative == m) return true;
      }
      return false;
    };
    for (auto& s : p->Structs) {
      gen::NameScope members(kLanguage);
      for (auto& f : s->Fields) {
        f->NameNative = cppName(SnakeCase(c_gen::NFC(f->Name)), isType, "field " + f->String());
        members.Claim(f->NameNative, "field " + f->String());
      }
    }
  }
}

// ---- the code of a field ----

// Takes fills the slots of a reading text with texts of their own (a slot
// left out prints nothing).
using Takes = std::vector<std::pair<std::string_view, std::string_view>>;

// Code is everything that one field needs, chosen once from its kind.
struct Code {
  std::string type;  // the member's type
  std::string init;  // its default member initialiser
  std::string_view size, put, get;
  std::vector<std::pair<std::string, std::string>> vars;
  // helpers names the helpers of kHelpers that the texts call.
  std::vector<std::string_view> helpers;
  // view is what the accessor of the struct's view gives.
  std::string view{};
  // cput is the checked encoding, clear the reset in place, and reserve the
  // most bytes that the field takes beyond its texts, lists and nested
  // records.
  std::string_view cput{}, clear{};
  std::size_t reserve = 0;
  // takes fills the slots of get for the decoder. The view's reader is
  // vget with vtakes; the view keeps the field as stored, and declares its
  // accessor by access, which define completes after every view where it
  // is not empty.
  Takes takes{}, vtakes{};
  std::string_view vget{};
  std::string stored{};
  std::string_view access = kViewValue, define{};
};

// typeName is a struct's type as declarations in package from name it.
std::string typeName(const Struct& s, const Package* from) {
  if (s.Pkg == from) return s.NameNative;
  return "::" + s.Pkg->NameNative + "::" + s.NameNative;
}

std::string hex(std::uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%llXU", static_cast<unsigned long long>(v));
  return buf;
}

Code baseCode(const Field& f) {
  const KindTraits& t = Traits(f.Kind);
  const std::string w = std::to_string(t.width);
  const std::string bits = std::to_string(t.bits);
  switch (f.Kind) {
    case Kind::Bool:
      return {"bool", " = false", kSizeBool, kPutBool, kGetBool, {}, {}, "bool"};
    case Kind::Uint8:
      return {"std::uint8_t", " = 0", kSizeU8, kPutU8, kGetU8, {}, {}, "std::uint8_t"};
    case Kind::Uint16:
      return {"std::uint16_t", " = 0", kSizeU16, kPutU16, kGetU16, {}, {"put_be16", "get_be16"}, "std::uint16_t"};
    case Kind::Uint32:
    case Kind::Uint64:
      return {"std::uint" + bits + "_t",
              " = 0",
              kSizeUint,
              kPutUint,
              kGetUint,
              {{"threshold", hex(t.threshold)}, {"fixed", std::to_string(1 + t.width)}, {"bits", bits}, {"w", w}},
              {"varint_len", "put_varint", "get_uint", Wide(f.Kind) ? "put_be64" : "put_be32",
               Wide(f.Kind) ? "get_be64" : "get_be32"},
              "std::uint" + bits + "_t"};
    case Kind::Int32:
    case Kind::Int64:
      return {"std::int" + bits + "_t",
              " = 0",
              kSizeInt,
              kPutInt,
              kGetInt,
              {{"len", Wide(f.Kind) ? "varint64_len" : "varint_len"},
               {"put", Wide(f.Kind) ? "put_varint64" : "put_varint"},
               {"bits", bits}},
              {Wide(f.Kind) ? "varint64_len" : "varint_len", Wide(f.Kind) ? "put_varint64" : "put_varint",
               Wide(f.Kind) ? "magnitude64" : "magnitude32", Wide(f.Kind) ? "i64" : "i32", "get_uint"},
              "std::int" + bits + "_t"};
    case Kind::Float32:
    case Kind::Float64: {
      const bool wide = Wide(f.Kind);
      const std::string ctype = wide ? "double" : "float";
      if (f.TypeList) {
        return {"std::vector<" + ctype + ">", "", kSizeFloatList, kPutFloatList, kGetFloatList,
                {{"w", w}, {"bits", bits}, {"float", ctype}},
                {"add", "varint_len", "put_varint", "get_len", wide ? "put_f64s" : "put_f32s",
                 wide ? "get_f64s" : "get_f32s"},
                "vexlin::PackedList<" + ctype + ">"};
      }
      return {ctype, " = 0", kSizeFloat, kPutFloat, kGetFloat,
              {{"size", std::to_string(1 + t.width)}, {"w", w}, {"bits", bits}},
              {wide ? "put_f64" : "put_f32", wide ? "get_f64" : "get_f32"}, ctype};
    }
    case Kind::Timestamp:
      return {"vexlin::Timestamp", "", kSizeTimestamp, kPutTimestamp, kGetTimestamp, {},
              {"zero", "seconds", "put_be64", "get_be64", "i64"}, "vexlin::Timestamp"};
    case Kind::Text:
    case Kind::Binary: {
      const bool text = f.Kind == Kind::Text;
      const std::string type = text ? "std::string" : "std::vector<std::uint8_t>";
      const std::string e = text ? "std::string_view" : "vexlin::ByteView";
      if (f.TypeList) {
        return {"std::vector<" + type + ">", "", kSizeBytesList, kPutBytesList, kGetBytesList, {{"E", e}},
                {"add", "varint_len", "put_varint", "get_len", "past"}, "vexlin::SizedList<" + e + ">"};
      }
      return {type, "", kSizeBytes, kPutBytes, kGetBytes, {{"E", e}}, {"varint_len", "put_varint", "get_len", "past"},
              e};
    }
    case Kind::Struct: {
      const Struct& r = *f.TypeRef;
      const std::string rv = typeName(r, nullptr) + "::View";
      std::vector<std::pair<std::string, std::string>> vars = {
          {"R", typeName(r, nullptr)}, {"tns", "::" + r.Pkg->NameNative}, {"RV", rv}};
      const std::string type = typeName(r, f.Struct->Pkg);
      if (f.TypeList) {
        return {"std::vector<" + type + ">", "", kSizeRefList, kPutRefList, kGetRefList, vars,
                {"add", "varint_len", "put_varint", "get_len", "nested"}, "vexlin::RecordList<" + rv + ">"};
      }
      return {"vexlin::Box<" + type + ">", "", kSizeRef, kPutRef, kGetRef, vars, {"add", "nested"},
              "std::optional<" + rv + ">"};
    }
  }
  throw gen::UnhandledKind(f, kLanguage);
}

// The longest varint of a count or length.
constexpr std::size_t kVarintMax = 10;

// codeOf adds to a field's code what follows from its wire form: the
// checked encoding, the reset, the room its headers take, and what the
// view keeps of it.
Code codeOf(const Field& f) {
  Code c = baseCode(f);
  c.cput = c.put;
  c.clear = kClearContainer;
  c.vget = c.get;
  c.stored = c.view;
  const bool list = f.TypeList;
  switch (Traits(f.Kind).wire) {
    case Wire::Presence:
      c.clear = kClearBool;
      c.reserve = 1;
      return c;
    case Wire::Time:
      c.clear = kClearTimestamp;
      c.reserve = 13;
      return c;
    case Wire::Sized:
      c.cput = list ? kCPutBytesList : kCPutBytes;
      c.reserve = 1 + kVarintMax;
      c.helpers.emplace_back("copy_bytes");
      c.helpers.emplace_back("read_bytes");
      c.helpers.emplace_back("fits");
      if (list) {
        c.takes = {{"start", kStartBytesList}, {"each", kEachBytesList}};
        c.vtakes = {{"start", kViewStartBytesList}, {"took", kViewTookBytesList}};
      } else {
        c.takes = {{"take", kTakeBytes}};
        c.vtakes = {{"take", kViewTakeBytes}};
      }
      return c;
    case Wire::Record:
      c.cput = list ? kCPutRefList : kCPutRef;
      if (!list) c.clear = kClearRef;
      c.reserve = list ? 1 + kVarintMax : 1;
      c.vget = list ? kViewRefList : kViewRef;
      if (!list) {
        // The view keeps where the nested record lies and reads it where
        // it is asked for, so that a struct may refer to itself.
        c.stored = "vexlin::ByteView";
        c.access = kViewRefAccess;
        c.define = kViewRefDefine;
      }
      return c;
    case Wire::Fixed:
    case Wire::Compact:
    case Wire::VarintOrFixed:
    case Wire::SignedVarint:
    case Wire::Float:
      if (list) {
        // Numbers are listed packed.
        c.cput = kCPutFloatList;
        c.reserve = 1 + kVarintMax;
        c.helpers.emplace_back("fits");
        c.helpers.emplace_back("read_floats");
        c.takes = {{"take", kTakeFloats}};
        c.vtakes = {{"take", kViewTakeFloats}};
        return c;
      }
      // A number: its header and at most its width, or a varint of up to
      // 10 bytes.
      c.clear = kClearZero;
      c.reserve = 1 + kVarintMax;
      return c;
  }
  throw gen::UnhandledKind(f, kLanguage);
}

// reserveOf is the most that a struct's record takes beyond its texts,
// lists and nested records, its closing byte included.
std::size_t reserveOf(const Struct& s) {
  std::size_t n = 1;
  for (auto& f : s.Fields) n += codeOf(*f).reserve;
  return n;
}

// FieldCode holds a field's code and the slots of its texts.
class FieldCode {
 public:
  FieldCode(const Field& f, Printer& p) : f_(f), code_(codeOf(f)), p_(p) {
    const std::string ns = "::" + f.Struct->Pkg->NameNative;
    ended_ = std::string("return vexlin::ended(i, ") + ns + "::size_max);";
    strings_ = {{"f", f.NameNative},
                {"T", f.Struct->NameNative},
                {"view", code_.view},
                {"stored", code_.stored},
                {"init", code_.init},
                {"header", gen::HexByte(f.Index)},
                {"flagged", gen::HexByte(f.Index | 0x80)},
                {"ns", ns},
                {"ended", ended_}};
    for (const auto& v : code_.vars) strings_.push_back(v);
  }

  const Code& code() const { return code_; }

  // Emit prints text, its slots of takes filled with their texts, and the
  // reading slots that takes does not name left empty.
  void Emit(std::string_view text, const Takes& takes = {}) {
    std::vector<Printer::Var> vars;
    for (const auto& [k, v] : strings_) vars.emplace_back(k, v);
    vars.emplace_back("next_check", [this] { p_.Emit(kNextCheck, {{"ended", ended_}}); });
    vars.emplace_back("docs", docsOf(p_, f_.Docs));
    for (std::string_view slot : {"take", "start", "each", "took"}) {
      std::string_view with;
      for (const auto& [k, t] : takes) {
        if (k == slot) with = t;
      }
      vars.emplace_back(slot, [this, with] {
        if (!with.empty()) Emit(with);
      });
    }
    p_.Emit(text, vars);
  }

 private:
  const Field& f_;
  Code code_;
  Printer& p_;
  std::string ended_;
  std::vector<std::pair<std::string, std::string>> strings_;
};

// ---- rendering ----

std::string sourceLines(const Packages& pkgs) {
  Printer p;
  for (Package* pkg : pkgs) {
    p.Emit(kSourceLine, {{"files", commentSafe(pkg->SchemaFileList())}, {"pkg", commentSafe(pkg->Name)}});
  }
  std::string s = p.Take();
  if (!s.empty()) s.pop_back();
  return s;
}

// renderView prints the view class of s: read, an accessor per field, and
// the fields as read.
void renderView(Printer& p, const Struct& s) {
  p.Emit(kViewOpen, {{"T", s.NameNative}});
  {
    Printer::Indent in(p);
    p.Emit(kViewRead);
    for (auto& f : s.Fields) {
      FieldCode fc(*f, p);
      fc.Emit(fc.code().access);
    }
  }
  p.Emit(kViewPrivate);
  {
    Printer::Indent in(p);
    p.Emit(kViewFriend);
    if (!s.Fields.empty()) {
      p.Emit(kViewFields, {{"fields", [&p, &s] {
                              for (auto& f : s.Fields) FieldCode(*f, p).Emit(kViewMember);
                            }}});
    }
  }
  p.Emit(kViewClose);
}

std::string renderHeader(const Packages& pkgs) {
  Printer p("  ");
  p.Emit(kHeaderTop, {{"sources", sourceLines(pkgs)}});
  p.Emit(kSupport);
  for (Package* pkg : pkgs) {
    p.Emit(kNamespaceOpen, {{"ns", pkg->NameNative}});
    p.Emit(kSizeMax, {{"size_max", pkg->SizeMax}});
    if (pkg->HasList()) p.Emit(kListMax, {{"list_max", pkg->ListMax}});
    p.Emit(kDepthMax);
    p.Raw("\n");
    for (auto& s : pkg->Structs) p.Emit(kForward, {{"T", s->NameNative}});
    p.Emit(kNamespaceClose, {{"ns", pkg->NameNative}});
  }
  for (Package* pkg : pkgs) {
    p.Emit(kNamespaceOpen, {{"ns", pkg->NameNative}});
    for (auto& s : pkg->Structs) {
      p.Emit(kStructOpen, {{"docs", docsOf(p, s->Docs)}, {"T", s->NameNative}});
      {
        Printer::Indent in(p);
        for (auto& f : s->Fields) {
          const Code c = codeOf(*f);
          f->TypeNative = c.type;
          p.Emit(kMember, {{"docs", docsOf(p, f->Docs)}, {"type", c.type}, {"name", f->NameNative}, {"init", c.init}});
        }
        p.Emit(kMethods);
      }
      p.Emit(kStructClose);
    }
    p.Emit(kNamespaceClose, {{"ns", pkg->NameNative}});
  }
  p.Emit(kViewSupport);
  for (Package* pkg : pkgs) {
    p.Emit(kNamespaceOpen, {{"ns", pkg->NameNative}});
    for (auto& s : pkg->Structs) renderView(p, *s);
    p.Emit(kNamespaceClose, {{"ns", pkg->NameNative}});
  }
  // The accessors that name other views, in the namespaces of the packages
  // that have them.
  for (Package* pkg : pkgs) {
    Printer defs("  ");
    for (auto& s : pkg->Structs) {
      for (auto& f : s->Fields) {
        FieldCode fc(*f, defs);
        if (!fc.code().define.empty()) fc.Emit(fc.code().define);
      }
    }
    if (defs.str().empty()) continue;
    p.Emit(kNamespaceOpen, {{"ns", pkg->NameNative}});
    p.Raw(defs.Take());
    p.Emit(kNamespaceClose, {{"ns", pkg->NameNative}});
  }
  return p.Take();
}

// fieldsOf prints one function's per-field code.
Printer::Callback fieldsOf(Printer& p, const Struct& s, std::string_view Code::*text) {
  return [&p, &s, text] {
    for (auto& f : s.Fields) {
      FieldCode fc(*f, p);
      fc.Emit(fc.code().*text);
    }
  };
}

// orElse appends to a field's reading text the branch for a record that
// does not hold the field: else, then clear, a line that ends in a line
// feed.
std::string orElse(std::string_view get, std::string_view otherwise, std::string_view clear) {
  std::string text(get);
  // Every block ends with the closing brace of its last branch.
  text.erase(text.rfind('}'));
  text += "} " + std::string(otherwise) + " {\n  " + std::string(clear) + "}\n";
  return text;
}

// getsOf prints the decoder's per-field code, each block followed by what a
// reset decode does where the record does not hold the field.
Printer::Callback getsOf(Printer& p, const Struct& s) {
  return [&p, &s] {
    for (auto& f : s.Fields) {
      FieldCode fc(*f, p);
      fc.Emit(orElse(fc.code().get, "else if (reset)", fc.code().clear), fc.code().takes);
    }
  };
}

// viewGetsOf prints the view reader's per-field code, which gives every
// field that the record does not hold its zero value, so that a view needs
// no emptying before it reads.
Printer::Callback viewGetsOf(Printer& p, const Struct& s) {
  return [&p, &s] {
    for (auto& f : s.Fields) {
      FieldCode fc(*f, p);
      fc.Emit(orElse(fc.code().vget, "else", kViewClear), fc.code().vtakes);
    }
  };
}

// bodyOf prints the reading of a record of s with get for its fields.
Printer::Callback bodyOf(Printer& p, const Struct& s, Printer::Callback get) {
  return [&p, &s, get = std::move(get)] {
    p.Emit(kReadBody, {{"ns", "::" + s.Pkg->NameNative}, {"get", get}});
  };
}

// helperDeps lists the helpers that a helper calls.
const std::map<std::string_view, std::vector<std::string_view>>& helperDeps() {
  static const std::map<std::string_view, std::vector<std::string_view>> deps = {
      {"add", {"kSizeRoom"}},           {"varint64_len", {"varint_len"}},
      {"put_be64", {"put_be32"}},       {"get_be64", {"get_be32"}},
      {"put_f32", {"put_be32"}},        {"put_f64", {"put_be64"}},
      {"get_f32", {"get_be32"}},        {"get_f64", {"get_be64"}},
      {"put_f32s", {"kBigEndian", "swaps"}}, {"put_f64s", {"kBigEndian", "swaps"}},
      {"get_f32s", {"kBigEndian", "swaps"}}, {"get_f64s", {"kBigEndian", "swaps"}},
      {"nested", {"limit"}},            {"seconds", {}},
      {"read_bytes", {"copy_bytes"}},
  };
  return deps;
}

// helpersOf collects the helpers that the output calls, with those that
// they call in turn.
std::set<std::string_view> helpersOf(const Packages& pkgs) {
  std::set<std::string_view> need = {"limit", "ended"};
  std::vector<std::string_view> todo;
  for (Package* pkg : pkgs) {
    for (auto& s : pkg->Structs) {
      for (auto& f : s->Fields) {
        for (std::string_view h : codeOf(*f).helpers) todo.push_back(h);
      }
    }
  }
  while (!todo.empty()) {
    const std::string_view h = todo.back();
    todo.pop_back();
    if (!need.insert(h).second) continue;
    if (auto it = helperDeps().find(h); it != helperDeps().end()) {
      todo.insert(todo.end(), it->second.begin(), it->second.end());
    }
  }
  return need;
}

std::string renderSource(const Packages& pkgs) {
  Printer p("  ");
  p.Emit(kSourceTop, {{"sources", sourceLines(pkgs)}});
  const std::set<std::string_view> need = helpersOf(pkgs);
  for (const Helper& h : kHelpers) {
    if (need.count(h.name)) p.Emit(h.text);
  }
  p.Emit(kHelpersEnd);
  for (Package* pkg : pkgs) {
    p.Emit(kNamespaceOpen, {{"ns", pkg->NameNative}});
    p.Emit(kInternalsOpen);
    for (auto& s : pkg->Structs) p.Emit(kInternals, {{"T", s->NameNative}});
    p.Emit(kInternalsClose);
    p.Emit(kNamespaceClose, {{"ns", pkg->NameNative}});
  }
  for (Package* pkg : pkgs) {
    const std::string ns = "::" + pkg->NameNative;
    p.Emit(kNamespaceOpen, {{"ns", pkg->NameNative}});
    p.Emit(kInternalsOpen);
    for (auto& s : pkg->Structs) {
      p.Emit(kStructCode, {{"T", s->NameNative},
                           {"ns", ns},
                           {"reserve", std::to_string(reserveOf(*s))},
                           {"size", fieldsOf(p, *s, &Code::size)},
                           {"put", fieldsOf(p, *s, &Code::put)},
                           {"cput", fieldsOf(p, *s, &Code::cput)},
                           {"body", bodyOf(p, *s, getsOf(p, *s))}});
    }
    p.Emit(kInternalsClose);
    for (auto& s : pkg->Structs) p.Emit(kMethodCode, {{"T", s->NameNative}, {"ns", ns}});
    for (auto& s : pkg->Structs) {
      p.Emit(kViewCode, {{"T", s->NameNative},
                         {"bind", [&p, &s] {
                            if (!s->Fields.empty()) p.Emit(kViewBind);
                          }},
                         {"body", bodyOf(p, *s, viewGetsOf(p, *s))}});
    }
    p.Emit(kNamespaceClose, {{"ns", pkg->NameNative}});
  }
  return p.Take();
}

}  // namespace

}  // namespace cpp_gen

gen::Files GenerateCpp(const std::string& basedir, Packages& pkgs) {
  cpp_gen::nameAll(pkgs);
  for (Package* p : pkgs) gen::CheckLimits(*p, gen::kCppLimits);
  gen::Files files;
  files.push_back({gen::JoinPath(basedir, "Vexlin.hpp"), cpp_gen::renderHeader(pkgs)});
  files.push_back({gen::JoinPath(basedir, "Vexlin.cpp"), cpp_gen::renderSource(pkgs)});
  return files;
}

}  // namespace vexlin
