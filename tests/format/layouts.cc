#include "layouts.h"

#include <cctype>
#include <random>

namespace vexlin::formattest {

namespace {

class Gen {
 public:
  explicit Gen(std::uint32_t seed) : rng_(seed) {}

  int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool Chance(int percent) { return Int(1, 100) <= percent; }
  template <class T>
  const T& Pick(const std::vector<T>& v) {
    return v[static_cast<size_t>(Int(0, static_cast<int>(v.size()) - 1))];
  }

  // Horizontal space, sometimes with a general comment in it.
  std::string Space() {
    static const std::vector<std::string> kSpaces = {" ", " ", " ", "  ", "\t", " \t ", "   "};
    std::string s = Pick(kSpaces);
    if (Chance(5)) s += "/* c */ ";
    return s;
  }
  std::string Indent() {
    static const std::vector<std::string> kIndents = {"\t", "\t", "    ", "  ", "", "\t\t", " \t"};
    return Pick(kIndents);
  }
  // A line break, sometimes with blank lines or a trailing comment.
  std::string Break() {
    std::string s;
    if (Chance(8)) s += Space() + "// trailing " + std::to_string(Int(0, 99));
    s += "\n";
    int blanks = Chance(15) ? Int(1, 3) : 0;
    for (int i = 0; i < blanks; i++) s += Chance(30) ? "  \n" : "\n";
    return s;
  }
  std::string Name(const char* stem) {
    static const std::vector<std::string> kSuffixes = {"", "x", "Long", "VeryLongName", "2", "_id",
                                                       "Größe", "\u03bb"};
    return std::string(stem) + Pick(kSuffixes);
  }
  std::string Type() {
    static const std::vector<std::string> kTypes = {
        "bool",   "uint8", "uint16",    "uint32", "uint64", "int32",   "int64",
        "float32", "float64", "timestamp", "text", "binary", "Course", "school.Course"};
    static const std::vector<std::string> kListable = {"float32", "float64", "text", "binary",
                                                       "Course", "school.Course"};
    if (Chance(25)) {
      static const std::vector<std::string> kLens = {"", "", "4", "16", "2*3", " 8 ", "N"};
      std::string t = "[" + Pick(kLens) + "]";
      if (Chance(15)) t += "[]";
      return t + Pick(kListable);
    }
    return Pick(kTypes);
  }
  std::string Comment() {
    static const std::vector<std::string> kComments = {
        "// plain comment", "//tight comment", "//  indented code", "/* block */",
        "// Title Case Line", "// - dash", "//go:generate x", "// größe über alles",
        "/*\n\tmulti\n\tline\n*/", "/* starts here\n   and ends here */",
        "/*\n * starred\n * lines\n */", "//\n// after blank", "// 1. first\n//  2) second",
        "// para\n//\n// Heading Line\n//\n// more", "//   deep\n//     deeper",
        "// a {\n//\tb\n// }", "// text  "};
    return Pick(kComments);
  }
  std::string Field(int index) {
    std::string s;
    if (Chance(20)) s += Comment() + "\n" + Indent();
    s += Name("field") + std::to_string(index);
    if (Chance(15)) s += "," + (Chance(30) ? std::string("\n") + Indent() : Space()) + "other" +
                         std::to_string(index);
    s += Space() + Type();
    if (Chance(20)) s += Space() + "`json:\"f" + std::to_string(index) + "\"`";
    else if (Chance(5)) s += Space() + "\"quoted tag\"";
    if (Chance(10)) s += Space() + "/* after */";
    return s;
  }
  std::string Struct(const std::string& name) {
    std::string s = name + Space() + "struct";
    s += Chance(10) ? "\n{" : Space() + "{";
    int n = Int(0, 6);
    bool one_line = Chance(20);
    if (one_line) {
      for (int i = 0; i < n; i++) s += Space() + Field(i) + ";";
      s += Space() + "}";
      return s;
    }
    if (Chance(10)) s += Space() + "// open";
    s += "\n";
    for (int i = 0; i < n; i++) {
      s += Indent() + Field(i);
      if (Chance(15)) s += ";";
      s += Break();
    }
    if (Chance(10)) s += Indent() + "// before close\n";
    s += Indent() + "}";
    return s;
  }
  std::string Decl(int index) {
    std::string s;
    if (Chance(40)) {
      int lines = Int(1, 3);
      for (int i = 0; i < lines; i++) s += Comment() + "\n";
    }
    std::string name = "T" + std::to_string(index);
    if (Chance(25)) {
      s += "type" + Space() + "(";
      int n = Int(0, 3);
      if (n == 0 && Chance(50)) return s + " )";
      s += "\n";
      for (int i = 0; i < n; i++) {
        if (Chance(30)) s += Indent() + Comment() + "\n";
        s += Indent() + Struct(name + "g" + std::to_string(i));
        s += Chance(15) ? ";" : "";
        s += Break();
      }
      return s + ")";
    }
    s += "type" + (Chance(5) ? std::string("\n") : Space()) + Struct(name);
    return s;
  }
  // Text with line ends made of CR LF, and blanks at line ends.
  std::string Roughen(std::string s) {
    if (Chance(10)) {
      std::string t;
      for (char c : s) {
        if (c == '\n') t += "\r";
        t += c;
      }
      s = t;
    }
    if (Chance(10)) {
      std::string t;
      for (char c : s) {
        if (c == '\n' && Chance(30)) t += "  ";
        t += c;
      }
      s = t;
    }
    return s;
  }
  std::string File() {
    std::string s;
    if (Chance(50)) {
      int lines = Int(1, 4);
      for (int i = 0; i < lines; i++) s += Comment() + "\n";
      if (Chance(20)) s += "\n";
    }
    s += "package" + Space() + "demo";
    if (Chance(10)) s += ";";
    s += Break();
    int n = Int(0, 5);
    for (int i = 0; i < n; i++) {
      s += Chance(20) ? "" : "\n";
      s += Decl(i);
      if (Chance(10)) s += ";";
      s += Break();
    }
    if (Chance(15)) s += "\n// the end\n";
    return Roughen(s);
  }
  std::string Expr(int depth) {
    static const std::vector<std::string> kAtoms = {"x", "n", "len(buf)", "0x7F", "1", "i + 1",
                                                    "o.ID", "buf[i]", "VexlinSizeMax"};
    static const std::vector<std::string> kOps = {"+", "-", "*", "/", "<<", ">>", "&", "|",
                                                  "&^", "==", "<", "&&", "||"};
    if (depth <= 0 || Chance(30)) return Pick(kAtoms);
    std::string e = Expr(depth - 1) + Space() + Pick(kOps) + Space() + Expr(depth - 1);
    return Chance(20) ? "(" + e + ")" : e;
  }
  std::string Stmt(int depth, const std::string& ind) {
    switch (Int(0, depth > 0 ? 14 : 3)) {
      case 0:
        return ind + "x" + Space() + "=" + Space() + Expr(2);
      case 1:
        return ind + "i++";
      case 2:
        return ind + "buf[i]" + Space() + "=" + Space() + "byte(" + Expr(1) + ")";
      case 3:
        return ind + "return" + (Chance(50) ? " " + Expr(1) + ", nil" : "");
      case 4:
        return ind + "if" + Space() + Expr(2) + Space() + "{\n" + Stmt(depth - 1, ind + "\t") +
               "\n" + ind + "}" + (Chance(30) ? " else {\n" + Stmt(depth - 1, ind + "\t") + "\n" +
                                                    ind + "}"
                                              : "");
      case 5:
        return ind + "for" + Space() + "i := 0; i < " + Expr(1) + "; i++" + Space() + "{\n" +
               Stmt(depth - 1, ind + "\t") + "\n" + ind + "}";
      case 6:
        return ind + "switch" + Space() + "x" + Space() + "{\n" + ind + "case 1, 2:\n" +
               Stmt(depth - 1, ind + "\t") + "\n" + ind + "default:\n" + ind + "}";
      case 7:
        return ind + "v := []int{" + Expr(1) + ", " + Expr(1) + "}\n" + ind + "_ = v";
      case 8:
        return ind + "m := map[string]int{\n" + ind + "\t\"a\": 1,\n" + ind +
               "\t\"longer key\": " + Expr(1) + ", // c\n" + ind + "\t\"k\":" + Space() + "3,\n" +
               ind + "}\n" + ind + "_ = m";
      case 9:
        return ind + "f := func(a, b int) int {\n" + Stmt(depth - 1, ind + "\t") + "\n" + ind +
               "\treturn a\n" + ind + "}\n" + ind + "_ = f";
      case 10:
        return ind + "if x > 0 &&\n" + ind + "\tn < 2 {\n" + ind + "\t// inside\n" + ind +
               "\tx++ // count\n" + ind + "} else if x == 0 {\n" + ind + "} else {\n" + ind +
               "\tx--\n" + ind + "}";
      case 11:
        return ind + "for k, v := range buf {\n" + ind + "\t_, _ = k, v\n" + ind + "}";
      case 12:
        return ind + "err := fmt.Errorf(\"vexlin: %d\",\n" + ind + "\t" + Expr(1) + ")\n" + ind +
               "_ = err";
      case 13:
        return ind + "var (\n" + ind + "\ta = 1 // one\n" + ind + "\tlonger int = 2\n" + ind +
               "\tc int\n" + ind + ")\n" + ind + "_, _, _ = a, longer, c";
      default:
        return ind + "r := Rec{\n" + ind + "\tF0: 1,\n" + ind + "\tLongerName: " + Expr(1) +
               ",\n" + ind + "}\n" + ind + "_ = r";
    }
  }
  std::string GoFile() {
    std::string s = "// Code generated by vexl(1); DO NOT EDIT.\n\npackage demo\n\n";
    s += "import (\n\t\"fmt\"\n)\n\nvar _ = fmt.Sprint\n\n";
    s += "var (\n";
    for (int i = 0; i < Int(1, 4); i++) {
      s += Indent() + "V" + std::to_string(i) + Name("") + (Chance(50) ? " int" : "") + " = " +
           Expr(2) + (Chance(30) ? " // limit" : "") + "\n";
    }
    s += ")\n\n";
    s += "type Rec struct {\n";
    for (int i = 0; i < Int(1, 5); i++) {
      s += Indent() + Name("F") + std::to_string(i) + Space() +
           Pick(std::vector<std::string>{"uint64", "string", "[]byte", "[]*Rec", "float64"}) +
           (Chance(30) ? " // c" : "") + "\n";
    }
    s += "}\n\n";
    for (int f = 0; f < Int(1, 3); f++) {
      s += "// M" + std::to_string(f) + " does things.\n";
      s += "func (o *Rec) M" + std::to_string(f) + "(buf []byte) (int, error) {\n";
      s += "\ti, x := 0, 0\n\t_ = i\n\t_ = x\n";
      for (int k = 0; k < Int(1, 5); k++) s += Stmt(2, "\t") + "\n" + (Chance(20) ? "\n" : "");
      s += "\treturn 0, nil\n}\n\n";
    }
    return s;
  }

  // Chaos lays a schema out token by token, with every kind of white
  // space and comment wherever Go's grammar and its automatic semicolons
  // allow them.
  std::string Chaos() {
    out_.clear();
    last_ = None;
    if (Chance(40)) {
      static const std::vector<std::string> kDocs = {"//doc\n", "// Package demo.\n//\n//  code\n",
                                                     "/*\n  block doc\n*/\n", "// a\n\n// b\n"};
      out_ = Pick(kDocs);
    }
    Word("package");
    Word("demo");
    End();
    int decls = Int(0, 4);
    for (int d = 0; d < decls; d++) {
      Word("type");
      if (Chance(30)) {
        Punct("(");
        int n = Int(0, 3);
        for (int k = 0; k < n; k++) {
          Spec(d * 10 + k);
          if (k + 1 < n || Chance(50)) End();
        }
        Close(")");
      } else {
        Spec(d);
      }
      End();
    }
    if (Chance(20)) out_ += Pick(std::vector<std::string>{"// tail\n", "/* tail */", "\n\n"});
    return Roughen(out_);
  }

  // A doc comment of random doc-text lines: paragraphs, indented text,
  // list items, headings, link definitions, braces, blank lines.
  std::string DocText(const std::string& indent) {
    static const std::vector<std::string> kLines = {
        "Plain text line.", "another line", "Title Words Here", "# Real heading", "#not heading",
        "  indented code", "\ttab code", "    deeper code", "- dash item", " - indented dash",
        "  * star item", "   continued item text", " 1. numbered", " 2) numbered again", "10. ten",
        "[Go]: https://go.dev", "[link] in text", "func main() {", "}", "  x := 1", "ends with {",
        "ends with \\", "Bob's Thing", "Version 1.2 notes", "", "", "", "  ", "\t",
        "go:generate echo", "line 12", "text with  two  spaces", "\u2022 bullet",
        "``quoted'' text", "see http://x.com/a''b and ``this''", "```md``` and ''x``",
        "[Go] and [Unused] in text", "[Unused]: https://u.dev", "[Go]: https://dup.dev",
        "  - [L]: http://l.dev", "[Go ``doc'']: https://d.dev", "a [Go ``doc''] link",
        "[x]: foo://not.a.link", "nbsp\u00a0", "ideographic\u3000\u3000", "\u2003",
        "line separator\u2028", "next line\u0085", "ogham\u1680", "  paragraph sep\u2029",
        "\u3000", " ", "  code block"};
    std::string s;
    bool block = Chance(15);
    int n = Int(1, 9);
    if (block) s += indent + "/*" + (Chance(30) ? " " : "") + "\n";
    for (int i = 0; i < n; i++) {
      std::string line = Pick(kLines);
      if (block) {
        s += (line.empty() ? "" : indent) + line + "\n";
      } else {
        std::string lead = Chance(15) ? "//" : "// ";
        if (line.rfind("go:", 0) == 0 || line.rfind("line ", 0) == 0) lead = "//";
        s += indent + lead + line + "\n";
      }
    }
    if (block) s += indent + "*/\n";
    return s;
  }
  std::string DocFile() {
    std::string s = DocText("") + "package demo\n\n";
    int n = Int(1, 3);
    for (int i = 0; i < n; i++) {
      s += DocText("") + "type T" + std::to_string(i) + " struct {\n";
      int fields = Int(0, 3);
      for (int f = 0; f < fields; f++) {
        std::string ind = Chance(20) ? "" : "\t";
        s += DocText(ind) + ind + "f" + std::to_string(f) + " text\n";
      }
      s += "}\n\n";
    }
    return s;
  }

 private:
  enum Last { None, Word_, Trigger, Other };

  void Spec(int index) {
    Word("S" + std::to_string(index));
    Word("struct");
    Punct("{");
    int n = Int(0, 5);
    for (int f = 0; f < n; f++) {
      Word("f" + std::to_string(f) + (Chance(20) ? "Longer" : ""), true);
      int more = Chance(20) ? Int(1, 2) : 0;
      for (int m = 0; m < more; m++) {
        Punct(",");
        Word("g" + std::to_string(f) + std::to_string(m), true);
      }
      int brackets = Chance(25) ? Int(1, 2) : 0;
      for (int b = 0; b < brackets; b++) {
        Punct("[");
        if (Chance(40)) Word(Pick(std::vector<std::string>{"4", "N", "0x10"}), true);
        Punct("]", true);
      }
      if (Chance(20)) {
        Word("school", true);
        Punct(".");
        Word("Course", true);
      } else {
        Word(Pick(std::vector<std::string>{"int32", "text", "float64", "binary", "Course"}), true);
      }
      if (Chance(25)) Word("`tag:\"" + std::to_string(f) + "\"`", true);
      if (f + 1 < n || Chance(50)) End();
    }
    Close("}");
  }

  // The separator before the next token: horizontal only after a token
  // that would end the statement at a line break.
  void Sep(bool word_next) {
    if (last_ == None) return;
    static const std::vector<std::string> kHorizontal = {" ", " ", "\t", "  ", " /* c */ ", "/**/"};
    static const std::vector<std::string> kVertical = {
        " ", "\n", "\n\n", "\n\n\n\t", " // c\n", "\n// own line\n", "\n/*\n\tlong\n\tone\n*/\n",
        "\t/* c */\n", "\n  "};
    std::string sep;
    if (last_ == Trigger) {
      sep = Pick(kHorizontal);
    } else {
      sep = Chance(40) ? Pick(kVertical) : Pick(kHorizontal);
    }
    if (sep == "/**/" && word_next && last_ != Other) sep = " ";
    out_ += sep;
  }
  void Word(const std::string& w, bool triggers = false) {
    Sep(true);
    if (last_ == Word_ || last_ == Trigger) {
      if (out_.empty() || (out_.back() != ' ' && out_.back() != '\t' && out_.back() != '\n' &&
                           out_.back() != '/')) {
        out_ += " ";
      }
    }
    out_ += w;
    bool struct_name =
        w[0] == 'S' && w.size() > 1 && std::isdigit(static_cast<unsigned char>(w[1]));
    last_ = triggers || w == "demo" || struct_name ? Trigger : Word_;
  }
  void Punct(const std::string& p, bool triggers = false) {
    Sep(false);
    out_ += p;
    last_ = triggers ? Trigger : Other;
  }
  void Close(const std::string& p) {
    // A closing token may follow anything.
    if (last_ == Trigger) {
      out_ += Pick(std::vector<std::string>{"", " ", "\n", " // c\n", "\n\n"});
    } else {
      Sep(false);
    }
    out_ += p;
    last_ = Trigger;
  }
  void End() {
    if (last_ == Trigger && Chance(50)) {
      out_ += Pick(std::vector<std::string>{";", " ;", "; ", ";\n"});
      last_ = Other;
      return;
    }
    out_ += Pick(
        std::vector<std::string>{"\n", "\n\n", " // end\n", "\t\n", "\n\n\n", "\n/* x */\n"});
    last_ = Other;
  }

  std::string out_;
  Last last_ = None;
  std::mt19937 rng_;
};

}  // namespace

std::vector<std::string> GenerateLayouts(int count, std::uint32_t seed) {
  Gen g(seed);
  std::vector<std::string> out;
  for (int i = 0; i < count; i++) out.push_back(g.File());
  return out;
}

std::vector<std::string> GenerateGoLayouts(int count, std::uint32_t seed) {
  Gen g(seed);
  std::vector<std::string> out;
  for (int i = 0; i < count; i++) out.push_back(g.GoFile());
  return out;
}

}  // namespace vexlin::formattest

namespace vexlin::formattest {

std::vector<std::string> GenerateChaosLayouts(int count, std::uint32_t seed) {
  Gen g(seed);
  std::vector<std::string> out;
  for (int i = 0; i < count; i++) out.push_back(g.Chaos());
  return out;
}

}  // namespace vexlin::formattest

namespace vexlin::formattest {

std::vector<std::string> GenerateDocLayouts(int count, std::uint32_t seed) {
  Gen g(seed);
  std::vector<std::string> out;
  for (int i = 0; i < count; i++) out.push_back(g.DocFile());
  return out;
}

}  // namespace vexlin::formattest
