/*
 * Checks the scanner against tables of Go-like source and expected output, then checks positions
 * and the token helper functions on their own. For the tables, a source is scanned to its end and
 * turned into a flat list of strings, with the tokens first and the errors after them. One
 * comparison of that list therefore covers token kinds, literal text, inserted semicolons and
 * error positions together. The position test drives the scanner directly, because the flat list
 * carries no positions for tokens.
 */
#include "syntax/scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexlin::syntax {
namespace {

// The tokens of src as "TOKEN lit" (lit only when not empty), then each
// error as "line:col: msg".
std::vector<std::string> Scan(std::string_view src) {
  FileSet fset;
  // The file is given a name and a size but no text, so its line starts can only come from the
  // scan itself. That is why errors are turned into line and column after the loop.
  TokenFile* file = fset.AddFile("t.go", static_cast<int>(src.size()));
  ErrorSink errors;
  Scanner s(src, file, &errors);
  std::vector<std::string> out;
  // The bound keeps a scanner that never reports the end of the file from hanging the test. The
  // list is then cut off and the comparison fails instead.
  for (int guard = 0; guard < 10000; ++guard) {
    Pos pos;
    std::string_view lit;
    Token tok = s.Scan(&pos, &lit);
    if (tok == Token::kEOF) break;
    std::string t = TokenString(tok);
    // Only a literal that is exactly one line break is rewritten, so an inserted semicolon reads
    // "; \\n" and a written one "; ;". Line breaks inside comments and raw strings stay as they
    // are.
    if (!lit.empty()) t += " " + std::string(lit == "\n" ? "\\n" : lit);
    out.push_back(t);
  }
  for (auto& [offset, msg] : errors.list) {
    Position p = file->PositionOf(file->PosOf(offset));
    out.push_back(std::to_string(p.line) + ":" + std::to_string(p.column) + ": " + msg);
  }
  return out;
}

using Tokens = std::vector<std::string>;

struct Case {
  std::string src;
  Tokens want;
};

// EXPECT_EQ lets the remaining cases run after a mismatch, and the printed source tells which case
// failed.
void Check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(Scan(c.src), c.want) << "source: " << c.src;
  }
}

// The literal keeps its spelling, with prefix, letter case and underscores. Each list ends in a
// semicolon because the end of the file closes a statement just as a line break does.
TEST(Scanner, IntegerLiterals) {
  Check({
      {"0", {"INT 0", "; \\n"}},
      {"123", {"INT 123", "; \\n"}},
      {"1_000_000", {"INT 1_000_000", "; \\n"}},
      {"0x_1F", {"INT 0x_1F", "; \\n"}},
      {"0XAbC", {"INT 0XAbC", "; \\n"}},
      {"0o17", {"INT 0o17", "; \\n"}},
      {"0O7", {"INT 0O7", "; \\n"}},
      {"017", {"INT 017", "; \\n"}},
      {"0b1011", {"INT 0b1011", "; \\n"}},
      {"0B_1", {"INT 0B_1", "; \\n"}},
  });
}

// A dot followed by a digit starts a number even right after a name, so "x.5" is an identifier and
// a float, with no period token.
TEST(Scanner, FloatAndImaginaryLiterals) {
  Check({
      {"1.5", {"FLOAT 1.5", "; \\n"}},
      {".5", {"FLOAT .5", "; \\n"}},
      {"1.", {"FLOAT 1.", "; \\n"}},
      {"1e10", {"FLOAT 1e10", "; \\n"}},
      {"6.67428E-11", {"FLOAT 6.67428E-11", "; \\n"}},
      {"0x1p-2", {"FLOAT 0x1p-2", "; \\n"}},
      {"0x1.8p1", {"FLOAT 0x1.8p1", "; \\n"}},
      {"0X.8P0", {"FLOAT 0X.8P0", "; \\n"}},
      {"1_0.2_5", {"FLOAT 1_0.2_5", "; \\n"}},
      {"09.5", {"FLOAT 09.5", "; \\n"}},  // a leading zero is not octal in a float
      {"1i", {"IMAG 1i", "; \\n"}},
      {"0x1p2i", {"IMAG 0x1p2i", "; \\n"}},
      {"1.5e3i", {"IMAG 1.5e3i", "; \\n"}},
      {"0o7i", {"IMAG 0o7i", "; \\n"}},
      {"x.5", {"IDENT x", "FLOAT .5", "; \\n"}},
  });
}

// Literals come back with their quotes and with escapes undecoded. Raw strings are the exception
// to verbatim text: dropping carriage returns makes the literal shorter than its source, so its
// length can't be used to find where the token ends.
TEST(Scanner, RuneAndStringLiterals) {
  Check({
      {"'a'", {"CHAR 'a'", "; \\n"}},
      {R"('\n')", {R"(CHAR '\n')", "; \\n"}},
      {R"('\x41')", {R"(CHAR '\x41')", "; \\n"}},
      {R"('\101')", {R"(CHAR '\101')", "; \\n"}},
      {R"('\u00e9')", {R"(CHAR '\u00e9')", "; \\n"}},
      {R"('\U0001F600')", {R"(CHAR '\U0001F600')", "; \\n"}},
      {R"('\'')", {R"(CHAR '\'')", "; \\n"}},
      {"'\xc3\xa9'", {"CHAR '\xc3\xa9'", "; \\n"}},
      {R"("abc")", {R"(STRING "abc")", "; \\n"}},
      {R"("a\"b\\")", {R"(STRING "a\"b\\")", "; \\n"}},
      {R"("\t\u00e9\377")", {R"(STRING "\t\u00e9\377")", "; \\n"}},
      {"`a\nb`", {"STRING `a\nb`", "; \\n"}},
      {"`a\r\nb\r`", {"STRING `a\nb`", "; \\n"}},  // raw strings lose carriage returns
      {"`\\n`", {"STRING `\\n`", "; \\n"}},
  });
}

// A comment alone yields no semicolon, since no token before it could end a statement. A line
// comment's text stops before the line break and also loses a carriage return in front of it.
TEST(Scanner, Comments) {
  Check({
      {"// line", {"COMMENT // line"}},
      {"// line\r\nx", {"COMMENT // line", "IDENT x", "; \\n"}},
      {"/* general */", {"COMMENT /* general */"}},
      {"/* a\r\nb */", {"COMMENT /* a\nb */"}},
      {"/**/x", {"COMMENT /**/", "IDENT x", "; \\n"}},
      {"/* a *\r/ */", {"COMMENT /* a *\r/ */"}},  // the \r keeps "*/" from closing early
  });
}

// Whether a line break counts depends on the last token that is not a comment: names, literals,
// closing brackets, ++, -- and four of the keywords let it end the statement. Once the semicolon
// is out, further blank lines add none, so "x\n\n\n" gives just one.
TEST(Scanner, SemicolonInsertion) {
  Check({
      {"x\ny", {"IDENT x", "; \\n", "IDENT y", "; \\n"}},
      {"return\n", {"return return", "; \\n"}},
      {"break\ncontinue\nfallthrough\n",
       {"break break", "; \\n", "continue continue", "; \\n", "fallthrough fallthrough", "; \\n"}},
      {")\n]\n}\n", {")", "; \\n", "]", "; \\n", "}", "; \\n"}},
      {"x++\ny--\n", {"IDENT x", "++", "; \\n", "IDENT y", "--", "; \\n"}},
      {"1\n'a'\n\"s\"\n`r`\n",
       {"INT 1", "; \\n", "CHAR 'a'", "; \\n", "STRING \"s\"", "; \\n", "STRING `r`", "; \\n"}},
      // No semicolon after operators, opening brackets and other keywords.
      {"+\n(\n[\n{\nfunc\n,\n", {"+", "(", "[", "{", "func func", ","}},
      // A line comment does not hide the line break.
      {"x // c\ny", {"IDENT x", "COMMENT // c", "; \\n", "IDENT y", "; \\n"}},
      // A general comment that spans lines ends the line after it.
      {"x /* a\nb */ y", {"IDENT x", "COMMENT /* a\nb */", "; \\n", "IDENT y", "; \\n"}},
      {"x /* c */ + y", {"IDENT x", "COMMENT /* c */", "+", "IDENT y", "; \\n"}},
      {"x;y", {"IDENT x", "; ;", "IDENT y", "; \\n"}},
      {"x", {"IDENT x", "; \\n"}},  // at the end of the file
      {"x\n\n\n", {"IDENT x", "; \\n"}},
  });
}

// The longest operator wins: "x<-y" holds an arrow, not a less-than and a minus. Two dots form no
// operator, so "a..b" gives two periods. Lists that end in an operator get no final semicolon.
TEST(Scanner, Operators) {
  Check({
      {"+ - * / % & | ^ << >> &^",
       {"+", "-", "*", "/", "%", "&", "|", "^", "<<", ">>", "&^"}},
      {"+= -= *= /= %= &= |= ^= <<= >>= &^=",
       {"+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>=", "&^="}},
      {"&& || <- == < > = ! != <= >= := ...",
       {"&&", "||", "<-", "==", "<", ">", "=", "!", "!=", "<=", ">=", ":=", "..."}},
      {"( [ { , . : ~", {"(", "[", "{", ",", ".", ":", "~"}},
      {"a..b", {"IDENT a", ".", ".", "IDENT b", "; \\n"}},
      {"x<-y", {"IDENT x", "<-", "IDENT y", "; \\n"}},
  });
}

// Keywords print twice because their token name and literal are the same. Only the second list
// ends in a semicolon, as "return" can end a statement while "for" and "var" can't. Names are
// matched whole, so "funcs" is an identifier.
TEST(Scanner, KeywordsAndIdentifiers) {
  Check({
      {"break case chan const continue default defer else fallthrough for",
       {"break break", "case case", "chan chan", "const const", "continue continue",
        "default default", "defer defer", "else else", "fallthrough fallthrough", "for for"}},
      {"func go goto if import interface map package range return",
       {"func func", "go go", "goto goto", "if if", "import import", "interface interface",
        "map map", "package package", "range range", "return return", "; \\n"}},
      {"select struct switch type var",
       {"select select", "struct struct", "switch switch", "type type", "var var"}},
      {"_x9 Foo", {"IDENT _x9", "IDENT Foo", "; \\n"}},
      {"\xce\xb1\xce\xb2", {"IDENT \xce\xb1\xce\xb2", "; \\n"}},            // Greek letters
      {"\xe6\x97\xa5\xe6\x9c\xac", {"IDENT \xe6\x97\xa5\xe6\x9c\xac", "; \\n"}},  // CJK
      {"x\xd9\xa1", {"IDENT x\xd9\xa1", "; \\n"}},  // an Arabic-Indic digit after a letter
      {"funcs types", {"IDENT funcs", "IDENT types", "; \\n"}},
  });
}

// An error does not stop the scan: the bad token is still returned and the tokens after it follow.
// Columns point at the offending character, or just past the literal when something is missing:
// "0b102" reports its digit 2 at 1:5, "0x" reports 1:3. The NUL source needs an explicit length,
// or the string would end at "a". Octal 400 is 256, one more than a byte can hold.
TEST(Scanner, InvalidInput) {
  Check({
      {std::string("a\0b", 3),
       {"IDENT a", "ILLEGAL " + std::string(1, '\0'), "IDENT b", "; \\n",
        "1:2: illegal character NUL", "1:2: illegal character U+0000"}},
      {"\xff", {"ILLEGAL \xef\xbf\xbd", "1:1: illegal UTF-8 encoding",
                "1:1: illegal character U+FFFD '\xef\xbf\xbd'"}},
      {"\xef\xbb\xbfx", {"IDENT x", "; \\n"}},  // a byte order mark may open the file
      {"x\xef\xbb\xbf",
       {"IDENT x", "ILLEGAL \xef\xbb\xbf", "; \\n", "1:2: illegal byte order mark"}},
      {"\xd9\xa1x",
       {"ILLEGAL \xd9\xa1", "IDENT x", "; \\n", "1:1: illegal character U+0661 '\xd9\xa1'"}},
      {"@", {"ILLEGAL @", "1:1: illegal character U+0040 '@'"}},
      {"\"abc", {"STRING \"abc", "; \\n", "1:1: string literal not terminated"}},
      {"\"a\nb\"", {"STRING \"a", "; \\n", "IDENT b", "STRING \"", "; \\n",
                    "1:1: string literal not terminated", "2:2: string literal not terminated"}},
      {"`abc", {"STRING `abc", "; \\n", "1:1: raw string literal not terminated"}},
      {"/* abc", {"COMMENT /* abc", "1:1: comment not terminated"}},
      {"'ab'", {"CHAR 'ab'", "; \\n", "1:1: illegal rune literal"}},
      {"''", {"CHAR ''", "; \\n", "1:1: illegal rune literal"}},
      {"'a", {"CHAR 'a", "; \\n", "1:1: rune literal not terminated"}},
      {R"("\q")", {R"(STRING "\q")", "; \\n", "1:3: unknown escape sequence"}},
      {R"("\x4")",
       {R"(STRING "\x4")", "; \\n", "1:5: illegal character U+0022 '\"' in escape sequence"}},
      {R"("\uD800")",
       {R"(STRING "\uD800")", "; \\n", "1:3: escape sequence is invalid Unicode code point"}},
      {R"('\400')",
       {R"(CHAR '\400')", "; \\n", "1:3: escape sequence is invalid Unicode code point"}},
      {"0x", {"INT 0x", "; \\n", "1:3: hexadecimal literal has no digits"}},
      {"09", {"INT 09", "; \\n", "1:2: invalid digit '9' in octal literal"}},
      {"0o8", {"INT 0o8", "; \\n", "1:3: invalid digit '8' in octal literal"}},
      {"0b102", {"INT 0b102", "; \\n", "1:5: invalid digit '2' in binary literal"}},
      {"1__2", {"INT 1__2", "; \\n", "1:3: '_' must separate successive digits"}},
      {"1_", {"INT 1_", "; \\n", "1:2: '_' must separate successive digits"}},
      {"0x1.0", {"FLOAT 0x1.0", "; \\n", "1:6: hexadecimal mantissa requires a 'p' exponent"}},
      {"0b1.0", {"FLOAT 0b1.0", "; \\n", "1:4: invalid radix point in binary literal"}},
      {"1p3", {"FLOAT 1p3", "; \\n", "1:2: 'p' exponent requires hexadecimal mantissa"}},
      {"1e", {"FLOAT 1e", "; \\n", "1:3: exponent has no digits"}},
  });
}

TEST(Scanner, PositionsAndLines) {
  std::string src = "a\n\tbc /* x\ny */ d\n";
  FileSet fset;
  fset.AddFile("other.go", 10);  // positions of a second file start after the first
  TokenFile* file = fset.AddFile("t.go", static_cast<int>(src.size()));
  Scanner s(src, file, nullptr);
  std::vector<std::string> got;
  for (;;) {
    Pos pos;
    std::string_view lit;
    Token tok = s.Scan(&pos, &lit);
    if (tok == Token::kEOF) break;
    // The lookup goes through the file set, so it also proves that a Pos alone is enough to find
    // the right file.
    got.push_back(std::string(TokenString(tok)) + "@" + fset.PositionOf(pos).String());
  }
  EXPECT_EQ(got, (Tokens{"IDENT@t.go:1:1", ";@t.go:1:2", "IDENT@t.go:2:2", "COMMENT@t.go:2:5",
                         ";@t.go:2:9", "IDENT@t.go:3:6", ";@t.go:3:7"}));
  // The base must resolve to this file and not to the 10-byte file added before it.
  EXPECT_EQ(fset.File(file->Base())->Name(), "t.go");
  EXPECT_EQ(file->LineCount(), 3);  // a final line break starts no line
}

}  // namespace
}  // namespace vexlin::syntax

namespace vexlin::syntax {
namespace {

// Lookup is case-sensitive and falls back to kIdent, so "Type" is a plain name. "int" is not a
// keyword either.
TEST(Tokens, KeywordsNamesAndPrecedence) {
  EXPECT_EQ(Lookup("func"), Token::kFunc);
  EXPECT_EQ(Lookup("fallthrough"), Token::kFallthrough);
  EXPECT_EQ(Lookup("funcs"), Token::kIdent);
  EXPECT_EQ(Lookup("Type"), Token::kIdent);
  EXPECT_TRUE(IsKeywordName("interface"));
  EXPECT_FALSE(IsKeywordName("int"));
  struct {
    const char* name;
    bool ok;
  } idents[] = {
      {"x", true},          {"_", true},          {"_9", true},     {"\xce\xb1\xce\xb2", true},
      {"9a", false},        {"type", false},      {"", false},      {"a-b", false},
      {"x\xd9\xa1", true},  // an Nd digit after a letter
      {"\xe2\x85\xab", false},  // U+216B, a letter number (Nl) but no letter (L)
      {"x\xcd\x85", false},     // U+0345, a combining mark
      {"\xff", false},
  };
  // A keyword fails although it is spelled like a name, and so does the empty string. Non-ASCII
  // text is judged by Unicode category, and bytes that are not valid UTF-8 fail.
  for (const auto& c : idents) EXPECT_EQ(IsIdentifier(c.name), c.ok) << c.name;
  EXPECT_STREQ(TokenString(Token::kAndNotAssign), "&^=");
  EXPECT_STREQ(TokenString(Token::kIdent), "IDENT");
  EXPECT_STREQ(TokenString(Token::kSelect), "select");
  // Binary operators rank from 1, the loosest, to 5, the tightest. Assignment gets 0, which sets
  // it apart from them.
  EXPECT_EQ(Precedence(Token::kLor), 1);
  EXPECT_EQ(Precedence(Token::kLand), 2);
  EXPECT_EQ(Precedence(Token::kGeq), 3);
  EXPECT_EQ(Precedence(Token::kXor), 4);
  EXPECT_EQ(Precedence(Token::kAndNot), 5);
  EXPECT_EQ(Precedence(Token::kAssign), 0);
}

}  // namespace
}  // namespace vexlin::syntax
