// The ECMAScript generator over models built by hand: names, refused clashes, comments that
// stay comments, the limits and helpers that each module gets, and file errors. Running
// the generated code is left to the Node.js tests beside this file.
#include "gen/target.h"
#include "gen/ecma/ecma.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "vexlin/error.h"

namespace vexlin {
namespace {

struct FieldSpec {
  std::string name;
  std::string type;
  bool list = false;
  std::vector<std::string> docs = {};
};

struct StructSpec {
  std::string name;
  std::vector<FieldSpec> fields;
  std::vector<std::string> docs = {};
};

struct PkgSpec {
  std::string name;
  std::vector<StructSpec> structs;
  std::vector<std::string> docs = {};
  std::vector<std::string> files = {"x.vexl"};
};

bool builtin(const std::string& t) {
  for (const char* b : {"bool", "uint8", "uint16", "uint32", "uint64", "int32", "int64",
                        "float32", "float64", "timestamp", "text", "binary"}) {
    if (t == b) return true;
  }
  return false;
}

// build makes a stamped model; a type "p.s" refers to struct s of package p, any other
// type that is not built in to a struct of the same package.
Packages build(const std::vector<PkgSpec>& specs) {
  Packages pkgs;
  for (const auto& ps : specs) {
    Package& p = pkgs.Add(ps.name);
    p.Docs = ps.docs;
    p.SchemaFiles = ps.files;
    p.SizeMax = "16 * 1024 * 1024";
    p.ListMax = "64 * 1024";
    for (const auto& ss : ps.structs) {
      Struct& s = p.AddStruct();
      s.Name = ss.name;
      s.Docs = ss.docs;
      s.SchemaFile = ps.files.front();
      for (const auto& fs : ss.fields) {
        Field& f = s.AddField();
        f.Name = fs.name;
        f.Type = fs.type;
        f.Kind = BuiltinKind(f.Type).value_or(Kind::Struct);
        f.TypeList = fs.list;
        f.Docs = fs.docs;
      }
    }
  }
  for (Package* p : pkgs) {
    for (auto& s : p->Structs) {
      for (auto& f : s->Fields) {
        if (builtin(f->Type)) continue;
        std::string pkg = p->Name, name = f->Type;
        if (auto dot = name.find('.'); dot != std::string::npos) {
          pkg = name.substr(0, dot);
          name = name.substr(dot + 1);
        }
        for (Package* q : pkgs) {
          for (auto& t : q->Structs) {
            if (q->Name == pkg && t->Name == name) f->TypeRef = t.get();
          }
        }
        if (!f->TypeRef) ADD_FAILURE() << "no struct " << f->Type;
      }
    }
  }
  return pkgs;
}

class ECMATest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ecma_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // files renders the four files in memory, by name.
  std::map<std::string, std::string> files(Packages& pkgs) {
    std::map<std::string, std::string> out;
    for (auto& f : GenerateECMA(dir_, pkgs)) {
      EXPECT_EQ(f.path.rfind(dir_ + "/", 0), 0u) << f.path;
      out[f.path.substr(dir_.size() + 1)] = std::move(f.content);
    }
    return out;
  }

  std::string generate(Packages& pkgs) {
    auto out = files(pkgs);
    EXPECT_EQ(out.size(), 4u);
    return out["Vexlin.js"];
  }

  std::string refusal(std::vector<PkgSpec> specs) {
    Packages pkgs = build(specs);
    return refusal(pkgs);
  }

  std::string refusal(Packages& pkgs) {
    try {
      GenerateECMA(dir_, pkgs);
    } catch (const Error& e) {
      return e.what();
    }
    return "(accepted)";
  }

  std::string dir_;
};

TEST(IsECMAKeywordTest, ExactlyTheListedWords) {
  const std::vector<std::string> words = {
      "break",  "case",   "catch",      "class",    "const", "continue", "debugger",
      "default", "delete", "do",        "else",     "enum",  "export",   "extends",
      "finally", "for",    "function",  "if",       "import", "in",      "instanceof",
      "new",    "return", "super",      "switch",   "this",  "throw",    "try",
      "typeof", "var",    "void",       "while",    "with",  "yield"};
  ASSERT_EQ(words.size(), 34u);
  for (const auto& w : words) EXPECT_TRUE(IsECMAKeyword(w)) << w;
  for (const char* w : {"let", "null", "true", "false", "await", "static", "Class", "IN", "",
                        "in ", "classes", "yiel", "undefined"}) {
    EXPECT_FALSE(IsECMAKeyword(w)) << w;
  }
}

TEST_F(ECMATest, NamesInTheModel) {
  Packages pkgs = build({{"shop/orders/demo",
                          {{"course", {{"class", "text"}, {"in", "timestamp"}, {"x", "uint8"}}}}},
                         {"in", {{"item", {{"let", "int32"}}}}}});
  const std::string js = generate(pkgs);
  EXPECT_EQ(pkgs[0]->NameNative, "shop_orders_demo");
  EXPECT_EQ(pkgs[1]->NameNative, "in_");
  const Struct& course = *pkgs[0]->Structs[0];
  EXPECT_EQ(course.NameNative, "");
  EXPECT_EQ(course.Fields[0]->NameNative, "class_");
  EXPECT_EQ(course.Fields[1]->NameNative, "in_");
  EXPECT_EQ(course.Fields[2]->NameNative, "x");
  EXPECT_EQ(pkgs[1]->Structs[0]->Fields[0]->NameNative, "let");
  for (const auto& f : course.Fields) EXPECT_EQ(f->TypeNative, "");
  for (const char* want :
       {"var shop_orders_demo = new function() {\n",
        "if (typeof exports !== 'undefined') exports.shop_orders_demo = shop_orders_demo;\n",
        "var in_ = new function() {\n", "exports.in_ = in_;\n", "\tthis.Course = function(init) {\n",
        "\t\tthis.class_ = '';\n", "\t\tthis.in_ = null;\n", "\t\tthis.in__ns = 0;\n",
        "\tthis.Course.prototype.marshal = function() {\n",
        "\tthis.Course.prototype.unmarshal = function(data, depth) {\n",
        "// The compiler used schema file x.vexl for package shop/orders/demo.\n",
        "'vexlin: shop_orders_demo/Course field x out of reach: '",
        "'vexlin: shop/orders/demo.course serial size '"}) {
    EXPECT_NE(js.find(want), std::string::npos) << want;
  }
  EXPECT_EQ(js.rfind("// Code generated by vexl(1); DO NOT EDIT.\n", 0), 0u);
}

TEST_F(ECMATest, LimitsAndHelpersWhereNeeded) {
  Packages pkgs = build({{"plain", {{"pair", {{"a", "uint16"}, {"b", "text"}}}}},
                         {"full", {{"s", {{"t", "timestamp"}, {"l", "float32", true}}}}}});
  const std::string js = generate(pkgs);
  const size_t second = js.find("var full = new function() {");
  ASSERT_NE(second, std::string::npos);
  const std::string plain = js.substr(0, second), full = js.substr(second);
  EXPECT_EQ(plain.find("vexlinListMax"), std::string::npos);
  EXPECT_EQ(plain.find("decodeInt64"), std::string::npos);
  EXPECT_NE(plain.find("\tvar vexlinSizeMax = 16 * 1024 * 1024;\n"), std::string::npos);
  EXPECT_NE(plain.find("\tvar vexlinDepthMax = 100;\n"), std::string::npos);
  EXPECT_NE(plain.find("function encodeVarint(bytes, at, x) {"), std::string::npos);
  EXPECT_NE(plain.find("function decodeUTF8(data, start, end) {"), std::string::npos);
  EXPECT_NE(full.find("\tvar vexlinListMax = 64 * 1024;\n"), std::string::npos);
  EXPECT_NE(full.find("function decodeInt64(data, i) {"), std::string::npos);
  EXPECT_NE(full.find("Object.defineProperty(this, 'vexlinListMax', {"), std::string::npos);
  // The private section keeps the order of the helpers.
  EXPECT_LT(full.find("// private section"), full.find("function encodeVarint("));
  EXPECT_LT(full.find("function encodeVarint("), full.find("function decodeInt64("));
  EXPECT_LT(full.find("function decodeInt64("), full.find("function encodeUTF8("));
  EXPECT_LT(full.find("function encodeUTF8("), full.find("function decodeUTF8("));
}

TEST_F(ECMATest, PackageWithoutDocsGetsAnEmptyLine) {
  Packages pkgs =
      build({{"pa", {}, {}}, {"pb", {}, {"// B is documented.", "//", "/* gone */"}}});
  const std::string js = generate(pkgs);
  EXPECT_NE(js.find("for package pb.\n\n\nvar pa = new function() {\n"), std::string::npos)
      << js;
  EXPECT_NE(js.find("\n\n// B is documented.\n\n\nvar pb = new function() {\n"),
            std::string::npos)
      << js;
}

TEST_F(ECMATest, RefusesClashes) {
  const std::vector<std::pair<std::vector<PkgSpec>, std::string>> cases = {
      {{{"demo", {{"item", {}}, {"Item", {}}}}},
       "vexlin: structs demo.item and demo.Item both have the constructor demo.Item"},
      {{{"demo", {{"s", {{"t", "timestamp"}, {"t_ns", "uint8"}}}}}},
       "vexlin: fields demo.s.t and demo.s.t_ns both use the property t_ns"},
      {{{"demo", {{"s", {{"t_ns", "uint8"}, {"t", "timestamp"}}}}}},
       "vexlin: fields demo.s.t_ns and demo.s.t both use the property t_ns"},
      {{{"demo", {{"s", {{"class", "text"}, {"class_", "bool"}}}}}},
       "vexlin: fields demo.s.class and demo.s.class_ both use the property class_"},
      {{{"demo", {{"s", {{"marshal", "bool"}}}}}},
       "vexlin: field demo.s.marshal: the property marshal would not hold the field in an "
       "ECMAScript object"},
      {{{"demo", {{"s", {{"unmarshal", "timestamp"}}}}}},
       "vexlin: field demo.s.unmarshal: the property unmarshal would not hold the field in an "
       "ECMAScript object"},
      {{{"demo", {{"s", {{"__proto__", "text"}}}}}},
       "vexlin: field demo.s.__proto__: the property __proto__ would not hold the field in an "
       "ECMAScript object"},
      {{{"demo", {{"__proto__", {}}}}},
       "vexlin: struct demo.__proto__: the constructor demo.__proto__ cannot be a property of "
       "the module"},
      {{{"location", {}}},
       "vexlin: package location: the module variable location would replace the global "
       "location of browsers or Node.js"},
      {{{"data", {}}},
       "vexlin: package data: the module variable data would be hidden by the local data of the "
       "generated code"},
      {{{"fail", {}}},
       "vexlin: package fail: the module variable fail would be hidden by the local fail of the "
       "generated code"},
      {{{"true", {}}}, "vexlin: package true: the module variable true is not an ECMAScript identifier"},
      {{{"my-shop/demo", {}}},
       "vexlin: package my-shop/demo: the module variable my-shop_demo is not an ECMAScript "
       "identifier"},
      {{{"in", {}}, {"in_", {}}}, "vexlin: packages in and in_ both have the module variable in_"},
  };
  for (const auto& [specs, want] : cases) EXPECT_EQ(refusal(specs), want);
}

TEST_F(ECMATest, RefusesBrowserAndNodeGlobals) {
  for (const char* name : {"name", "status", "top", "document", "window", "self", "parent",
                           "history", "navigator", "frames", "length", "origin", "opener",
                           "exports", "require", "module", "global", "process", "Date", "Error",
                           "Math", "Number", "Object", "Uint8Array", "DataView", "undefined",
                           "NaN", "Infinity", "globalThis", "console"}) {
    EXPECT_EQ(refusal({{name, {}}}), std::string("vexlin: package ") + name +
                                         ": the module variable " + name +
                                         " would replace the global " + name +
                                         " of browsers or Node.js");
  }
  for (const char* name : {"demo", "shop", "names", "tops", "wire", "let", "static"}) {
    EXPECT_EQ(refusal({{name, {}}}), "(accepted)") << name;
  }
}

// Every name that the generated code declares where it refers to module variables (the
// module function, the constructors, marshal and unmarshal) must be refused as a package
// name, or the reference would find the local instead of the module.
TEST_F(ECMATest, RefusesEveryNameThatTheCodeDeclares) {
  Packages pkgs = build({{"rich",
                          {{"s",
                            {{"a", "bool"}, {"b", "uint8"}, {"c", "uint16"}, {"d", "uint32"},
                             {"e", "uint64"}, {"f", "int32"}, {"g", "int64"}, {"h", "float32"},
                             {"i", "float64"}, {"j", "timestamp"}, {"k", "text"},
                             {"l", "binary"}, {"m", "float32", true}, {"n", "float64", true},
                             {"o", "text", true}, {"p", "binary", true}, {"q", "t", true},
                             {"r", "t"}}},
                           {"t", {}}}}});
  const std::string js = generate(pkgs);
  const size_t priv = js.find("// private section");
  ASSERT_NE(priv, std::string::npos);
  const std::string body = js.substr(0, priv), helpers = js.substr(priv);
  std::set<std::string> names;
  const auto collect = [&](const std::string& text, const std::regex& re, int group) {
    for (std::sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it) {
      names.insert((*it)[group].str());
    }
  };
  collect(body, std::regex(R"(\b(?:var|const)\s+([\w$]+))"), 1);
  collect(body, std::regex(R"(,\s*([\w$]+)\s*=(?!=))"), 1);
  collect(body, std::regex(R"(function\s+([\w$]+))"), 1);
  const std::regex params(R"(function\s*[\w$]*\s*\(([^)]*)\))");
  for (std::sregex_iterator it(body.begin(), body.end(), params), end; it != end; ++it) {
    const std::string list = (*it)[1].str();
    collect(list, std::regex(R"([\w$]+)"), 0);
  }
  collect(helpers, std::regex(R"(\n\t(?:var|function)\s+([\w$]+))"), 1);
  collect(helpers, std::regex(R"(\n\tvar [^\n]*,\s*([\w$]+)\s*=(?!=))"), 1);
  ASSERT_GT(names.size(), 30u);
  for (const auto& name : names) {
    if (name == "rich") continue;
    EXPECT_NE(refusal({{name, {}}}), "(accepted)") << name;
  }
}

TEST_F(ECMATest, RefusesMoreFieldsThanAHeaderHolds) {
  std::vector<FieldSpec> fields;
  for (int i = 0; i < 127; i++) fields.push_back({"f" + std::to_string(i), "bool"});
  EXPECT_EQ(refusal({{"demo", {{"s", fields}}}}), "(accepted)");
  fields.push_back({"f127", "bool"});
  EXPECT_EQ(refusal({{"demo", {{"s", fields}}}}),
            "vexlin: struct demo.s has 128 fields; the maximum is 127");
}

// A kind that the generator has no code for is refused with one line, single or as a
// list, before anything is rendered.
TEST_F(ECMATest, RefusesAKindWithoutCode) {
  for (bool list : {false, true}) {
    Packages pkgs = build({{"demo", {{"s", {{"a", "uint8"}, {"odd", "float32", list}}}}}});
    Field& odd = *pkgs[0]->Structs[0]->Fields[1];
    odd.Type = "int16";
    odd.Kind = static_cast<Kind>(99);
    EXPECT_EQ(refusal(pkgs),
              "vexlin: the ECMAScript target has no code for the type \"int16\" of field "
              "demo.s.odd");
  }
}

// Vexlin.mjs holds the body of Vexlin.js; only the opening and the close of each module
// differ. Vexlin.d.ts declares every package, struct and field.
TEST_F(ECMATest, ScriptModuleAndDeclarations) {
  Packages pkgs = build({{"demo", {{"course", {{"title", "text"}, {"at", "timestamp"},
                                               {"hop", "other.hop"}, {"hops", "other.hop", true},
                                               {"vs", "float32", true}}}}},
                         {"other", {{"hop", {{"n", "uint8"}}}}}});
  auto out = files(pkgs);
  const std::string js = out["Vexlin.js"], mjs = out["Vexlin.mjs"], dts = out["Vexlin.d.ts"];
  std::string script = js, module = mjs;
  for (const char* p : {"demo", "other"}) {
    const std::string v = p;
    const std::string open = "var " + v + " = new function() {\n";
    const std::string close =
        "};\n\n// NodeJS:\nif (typeof exports !== 'undefined') exports." + v + " = " + v + ";\n";
    ASSERT_NE(script.find(open), std::string::npos);
    script.replace(script.find(open), open.size(), "OPEN " + v + "\n");
    ASSERT_NE(script.find(close), std::string::npos);
    script.replace(script.find(close), close.size(), "CLOSE\n");
    const std::string mopen = "export const " + v + " = new function() {\n";
    ASSERT_NE(module.find(mopen), std::string::npos);
    module.replace(module.find(mopen), mopen.size(), "OPEN " + v + "\n");
  }
  for (size_t at; (at = module.find("\n};\n")) != std::string::npos;) {
    module.replace(at, 4, "\nCLOSE\n");
  }
  EXPECT_EQ(script, module);
  EXPECT_EQ(mjs.find("exports"), std::string::npos);
  // Only a struct that another package refers to is reachable from there.
  EXPECT_NE(js.find("Object.defineProperty(this.Hop, '$vexlin'"), std::string::npos);
  EXPECT_EQ(js.find("Object.defineProperty(this.Course, '$vexlin'"), std::string::npos);
  EXPECT_NE(js.find("size += 1 + other.Hop.$vexlin.size(o.hop, depth + 1);"), std::string::npos);
  for (const char* want :
       {"export declare namespace demo {\n", "\tlet vexlinSizeMax: number;\n",
        "\tlet vexlinListMax: number;\n", "\tlet vexlinDepthMax: number;\n",
        "\tinterface Course {\n", "\t\ttitle: string;\n", "\t\tat: Date | null;\n",
        "\t\tat_ns: number;\n", "\t\thop: other.Hop | null;\n", "\t\thops: other.Hop[];\n",
        "\t\tvs: Float32Array;\n", "\t\tmarshal(): Uint8Array;\n",
        "\t\tunmarshal(data: Uint8Array, depth?: number): number;\n",
        "\t\tnew (init?: Course.Init): Course;\n", "\t\t\ttitle?: string;\n",
        "\t\t\tat_ns?: number;\n", "export declare namespace other {\n", "\t\tn: number;\n"}) {
    EXPECT_NE(dts.find(want), std::string::npos) << want;
  }
  const size_t other = dts.find("export declare namespace other {");
  EXPECT_EQ(dts.find("vexlinListMax", other), std::string::npos);
  // Vexlin.d.mts declares the same for Vexlin.mjs.
  std::string dmts = out["Vexlin.d.mts"];
  const std::string of = "// TypeScript declarations of Vexlin.mjs.\n";
  ASSERT_EQ(dmts.find(of), dmts.find('\n') + 1);
  dmts.replace(dmts.find(of), of.size(), "// TypeScript declarations of Vexlin.js.\n");
  EXPECT_EQ(dmts, dts);
}

// Inside the namespace of town, its struct Spot would hide package Spot: the declarations
// reach that package through an alias, and nothing else changes.
TEST_F(ECMATest, DeclarationsReachHiddenPackages) {
  Packages pkgs = build({{"town", {{"spot", {{"name", "text"}}},
                                   {"road", {{"to", "Spot.pin"}, {"via", "Spot.pin", true},
                                             {"stops", "town.spot", true}}}}},
                         {"Spot", {{"pin", {{"x", "float64"}}}}}});
  auto out = files(pkgs);
  for (const char* name : {"Vexlin.d.ts", "Vexlin.d.mts"}) {
    const std::string d = out[name];
    for (const char* want : {"\t\tto: $Spot.Pin | null;\n", "\t\tvia: $Spot.Pin[];\n",
                             "\t\t\tto?: $Spot.Pin | null;\n", "\t\tstops: town.Spot[];\n"}) {
      EXPECT_NE(d.find(want), std::string::npos) << name << ": " << want;
    }
    EXPECT_EQ(d.find(" Spot.Pin"), std::string::npos) << name;
    const std::string alias = "\nimport $Spot = Spot;\n";
    ASSERT_NE(d.find(alias), std::string::npos) << name;
    EXPECT_EQ(d.find(alias), d.size() - alias.size()) << name;
    EXPECT_EQ(d.find("import $town"), std::string::npos) << name;
  }
  EXPECT_NE(out["Vexlin.js"].find("Spot.Pin.$vexlin.size(o.to, depth + 1)"), std::string::npos);
}

// Text from schema files and their names lands in comments and string literals only: a
// line terminator in it must not end the comment.
TEST_F(ECMATest, CommentsCannotEndEarly) {
  const std::string ls = "\xE2\x80\xA8", ps = "\xE2\x80\xA9";
  Packages pkgs = build({{"demo",
                          {{"s",
                            {{"f", "text", false, {"// field" + ls + "alert(1)"}}},
                            {"// struct" + ps + "alert(2)", "// cr\ralert(3)"}}},
                          {"// package" + ls + "alert(4)", "// lf\nalert(5)"},
                          {"a\nalert(6).vexl", "b" + ps + "alert(7).vexl", "c\ralert(8).vexl"}}});
  const std::string js = generate(pkgs);
  EXPECT_EQ(js.find(ls), std::string::npos);
  EXPECT_EQ(js.find(ps), std::string::npos);
  EXPECT_EQ(js.find('\r'), std::string::npos);
  std::istringstream lines(js);
  int seen = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("alert(") == std::string::npos) continue;
    seen++;
    EXPECT_EQ(line.substr(line.find_first_not_of('\t'), 2), "//") << line;
  }
  EXPECT_EQ(seen, 6);  // the three file names share one line
  std::istringstream decl(files(pkgs)["Vexlin.d.ts"]);
  seen = 0;
  for (std::string line; std::getline(decl, line);) {
    if (line.find("alert(") == std::string::npos) continue;
    seen++;
    EXPECT_EQ(line.substr(line.find_first_not_of('\t'), 2), "//") << line;
  }
  EXPECT_EQ(seen, 5);
  EXPECT_NE(js.find("// field\\u2028alert(1)"), std::string::npos);
  EXPECT_NE(js.find("// lf\\u000aalert(5)"), std::string::npos);
  EXPECT_NE(js.find("schema file b\\u2029alert(7).vexl, c\\u000dalert(8).vexl and "
                    "a\\u000aalert(6).vexl for package demo."),
            std::string::npos);
}

// Bidirectional controls would make a comment read otherwise than the code runs.
TEST_F(ECMATest, BidirectionalControlsAreEscaped) {
  std::string docs = "// a";
  for (const char* mark : {"\xE2\x80\xAA", "\xE2\x80\xAB", "\xE2\x80\xAC", "\xE2\x80\xAD",
                           "\xE2\x80\xAE", "\xE2\x81\xA6", "\xE2\x81\xA7", "\xE2\x81\xA8",
                           "\xE2\x81\xA9"}) {
    docs += mark;
  }
  // U+2029 ends a line too; U+2030 (E2 80 B0) and U+2065 (E2 81 A5) stay as they are.
  docs += "\xE2\x80\xA9\xE2\x80\xB0\xE2\x81\xA5";
  Packages pkgs = build({{"demo", {{"s", {{"f", "text", false, {docs}}}, {docs}}}, {docs}}});
  for (const auto& [name, text] : files(pkgs)) {
    EXPECT_EQ(text.find("\xE2\x80\xAE"), std::string::npos) << name;
    EXPECT_EQ(text.find("\xE2\x81\xA6"), std::string::npos) << name;
    const std::string want =
        "// a\\u202a\\u202b\\u202c\\u202d\\u202e\\u2066\\u2067\\u2068\\u2069\\u2029"
        "\xE2\x80\xB0\xE2\x81\xA5";
    size_t n = 0;
    for (size_t at = 0; (at = text.find(want, at)) != std::string::npos; at++) n++;
    EXPECT_EQ(n, 3u) << name;
  }
}

TEST_F(ECMATest, NamesInStringsAreEscaped) {
  Packages pkgs = build({{"demo", {{"\xC3\xA9lan", {{"\xC3\xBC", "uint8"}}}}}});
  const std::string js = generate(pkgs);
  EXPECT_NE(js.find("this.\xC3\x89lan = function(init) {"), std::string::npos);
  EXPECT_NE(js.find("'vexlin: demo/\\u00c9lan field \\u00fc out of reach: '"), std::string::npos);
  EXPECT_NE(js.find("'vexlin: demo.\\u00e9lan serial size '"), std::string::npos);
}

TEST_F(ECMATest, OverwritesTheFile) {
  Packages big = build({{"demo", {{"a", {{"x", "text"}}}, {"b", {{"y", "text"}}}}}});
  const std::string first = generate(big);
  Packages small = build({{"demo", {{"a", {}}}}});
  const std::string second = generate(small);
  EXPECT_LT(second.size(), first.size());
  EXPECT_EQ(second.find("this.B = function"), std::string::npos);
}

TEST_F(ECMATest, ReportsFileErrors) {
  Packages pkgs = build({{"demo", {{"a", {}}}}});
  const std::string file = dir_ + "/plain";
  std::ofstream(file) << "x";
  EXPECT_THROW(gen::WriteFiles(GenerateECMA(file + "/out", pkgs)), Error);
  // A write that fails, as on a full disk, is an error too.
  ASSERT_EQ(symlink("/dev/full", (dir_ + "/Vexlin.js").c_str()), 0);
  try {
    gen::WriteFiles(GenerateECMA(dir_, pkgs));
    ADD_FAILURE() << "a failed write was not reported";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("Vexlin.js"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace vexlin
