/*
 * Maps tokens to their spelling and back, ranks binary operators, and turns integer positions into
 * file, line and column. The spelling table is built at compile time and indexed by token value;
 * keyword lookup goes the other way through small tables chosen by word length. A position is
 * resolved in steps: FileSet finds the file by binary search over the rising bases that AddFile
 * hands out, then TokenFile finds the line in its offset table and derives the column. Line
 * directives, when asked for, are applied on top of that physical result.
 */
#include "syntax/token.h"

#include <algorithm>
#include <array>
#include <utility>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace vexlin::syntax {

namespace {

// Relies on kKeywordEnd being the last enumerator; a token declared after it would have no slot in
// the table.
constexpr int kTokenCount = static_cast<int>(Token::kKeywordEnd) + 1;

constexpr std::array<const char*, kTokenCount> MakeNames() {
  std::array<const char*, kTokenCount> n{};
  // Range markers such as kLiteralBegin and kOperatorEnd are not set below. Without this fill
  // their slots would stay null, and TokenString would return a null pointer for them.
  for (auto& s : n) s = "";
  auto set = [&n](Token t, const char* s) { n[static_cast<int>(t)] = s; };
  set(Token::kIllegal, "ILLEGAL");
  set(Token::kEOF, "EOF");
  set(Token::kComment, "COMMENT");
  set(Token::kIdent, "IDENT");
  set(Token::kInt, "INT");
  set(Token::kFloat, "FLOAT");
  set(Token::kImag, "IMAG");
  set(Token::kChar, "CHAR");
  set(Token::kString, "STRING");
  set(Token::kAdd, "+");
  set(Token::kSub, "-");
  set(Token::kMul, "*");
  set(Token::kQuo, "/");
  set(Token::kRem, "%");
  set(Token::kAnd, "&");
  set(Token::kOr, "|");
  set(Token::kXor, "^");
  set(Token::kShl, "<<");
  set(Token::kShr, ">>");
  set(Token::kAndNot, "&^");
  set(Token::kAddAssign, "+=");
  set(Token::kSubAssign, "-=");
  set(Token::kMulAssign, "*=");
  set(Token::kQuoAssign, "/=");
  set(Token::kRemAssign, "%=");
  set(Token::kAndAssign, "&=");
  set(Token::kOrAssign, "|=");
  set(Token::kXorAssign, "^=");
  set(Token::kShlAssign, "<<=");
  set(Token::kShrAssign, ">>=");
  set(Token::kAndNotAssign, "&^=");
  set(Token::kLand, "&&");
  set(Token::kLor, "||");
  set(Token::kArrow, "<-");
  set(Token::kInc, "++");
  set(Token::kDec, "--");
  set(Token::kEql, "==");
  set(Token::kLss, "<");
  set(Token::kGtr, ">");
  set(Token::kAssign, "=");
  set(Token::kNot, "!");
  set(Token::kNeq, "!=");
  set(Token::kLeq, "<=");
  set(Token::kGeq, ">=");
  set(Token::kDefine, ":=");
  set(Token::kEllipsis, "...");
  set(Token::kLparen, "(");
  set(Token::kLbrack, "[");
  set(Token::kLbrace, "{");
  set(Token::kComma, ",");
  set(Token::kPeriod, ".");
  set(Token::kRparen, ")");
  set(Token::kRbrack, "]");
  set(Token::kRbrace, "}");
  set(Token::kSemicolon, ";");
  set(Token::kColon, ":");
  set(Token::kTilde, "~");
  set(Token::kBreak, "break");
  set(Token::kCase, "case");
  set(Token::kChan, "chan");
  set(Token::kConst, "const");
  set(Token::kContinue, "continue");
  set(Token::kDefault, "default");
  set(Token::kDefer, "defer");
  set(Token::kElse, "else");
  set(Token::kFallthrough, "fallthrough");
  set(Token::kFor, "for");
  set(Token::kFunc, "func");
  set(Token::kGo, "go");
  set(Token::kGoto, "goto");
  set(Token::kIf, "if");
  set(Token::kImport, "import");
  set(Token::kInterface, "interface");
  set(Token::kMap, "map");
  set(Token::kPackage, "package");
  set(Token::kRange, "range");
  set(Token::kReturn, "return");
  set(Token::kSelect, "select");
  set(Token::kStruct, "struct");
  set(Token::kSwitch, "switch");
  set(Token::kType, "type");
  set(Token::kVar, "var");
  return n;
}

constexpr std::array<const char*, kTokenCount> kNames = MakeNames();

}  // namespace

const char* TokenString(Token tok) {
  int i = static_cast<int>(tok);
  // A value cast from outside the enumeration gets the same empty text as a marker instead of an
  // index past the table.
  if (i < 0 || i >= kTokenCount) return "";
  return kNames[i];
}

// Shifts and & rank with multiplication, as in Go: a + b << 2 groups as a + (b << 2), since <<
// gives 5 and + gives 4. Assignments, ! and <- get kLowestPrec, which is below every binary level.
int Precedence(Token tok) {
  switch (tok) {
    case Token::kLor:
      return 1;
    case Token::kLand:
      return 2;
    case Token::kEql:
    case Token::kNeq:
    case Token::kLss:
    case Token::kLeq:
    case Token::kGtr:
    case Token::kGeq:
      return 3;
    case Token::kAdd:
    case Token::kSub:
    case Token::kOr:
    case Token::kXor:
      return 4;
    case Token::kMul:
    case Token::kQuo:
    case Token::kRem:
    case Token::kShl:
    case Token::kShr:
    case Token::kAnd:
    case Token::kAndNot:
      return 5;
    default:
      return kLowestPrec;
  }
}

Token Lookup(std::string_view ident) {
  // Keywords by length, so that most identifiers need one or two comparisons.
  static constexpr std::pair<const char*, Token> k2[] = {{"if", Token::kIf}, {"go", Token::kGo}};
  static constexpr std::pair<const char*, Token> k3[] = {
      {"for", Token::kFor}, {"var", Token::kVar}, {"map", Token::kMap}};
  static constexpr std::pair<const char*, Token> k4[] = {
      {"case", Token::kCase}, {"chan", Token::kChan}, {"else", Token::kElse},
      {"func", Token::kFunc}, {"goto", Token::kGoto}, {"type", Token::kType}};
  static constexpr std::pair<const char*, Token> k5[] = {
      {"break", Token::kBreak}, {"const", Token::kConst}, {"defer", Token::kDefer},
      {"range", Token::kRange}};
  static constexpr std::pair<const char*, Token> k6[] = {
      {"import", Token::kImport}, {"return", Token::kReturn}, {"select", Token::kSelect},
      {"struct", Token::kStruct}, {"switch", Token::kSwitch}};
  static constexpr std::pair<const char*, Token> k7[] = {{"default", Token::kDefault},
                                                         {"package", Token::kPackage}};
  static constexpr std::pair<const char*, Token> k8[] = {{"continue", Token::kContinue}};
  static constexpr std::pair<const char*, Token> k9[] = {{"interface", Token::kInterface}};
  static constexpr std::pair<const char*, Token> k11[] = {{"fallthrough", Token::kFallthrough}};
  // The switch below picks the table by ident.size(), so each key must have exactly the length its
  // table stands for. The compare reads ident.size() characters of the key; a longer word in the
  // wrong table would match by its prefix, and a shorter one would be read past its end.
  auto find = [ident](const auto& table) {
    for (const auto& [k, t] : table) {
      if (k[0] == ident[0] && ident.compare(0, ident.size(), k, ident.size()) == 0) return t;
    }
    return Token::kIdent;
  };
  switch (ident.size()) {
    case 2:
      return find(k2);
    case 3:
      return find(k3);
    case 4:
      return find(k4);
    case 5:
      return find(k5);
    case 6:
      return find(k6);
    case 7:
      return find(k7);
    case 8:
      return find(k8);
    case 9:
      return find(k9);
    case 11:
      return find(k11);
    // Sizes that no keyword has, such as 0, 1 and 10, end here without a comparison.
    default:
      return Token::kIdent;
  }
}

bool IsKeywordName(std::string_view name) { return Lookup(name) != Token::kIdent; }

bool IsIdentifier(std::string_view name) {
  // An empty name would pass the loop below unchecked, and a keyword consists of valid letters, so
  // both must be refused first.
  if (name.empty() || IsKeywordName(name)) return false;
  int32_t i = 0;
  int32_t n = static_cast<int32_t>(name.size());
  bool first = true;
  while (i < n) {
    UChar32 c;
    // U8_NEXT moves i past one code point and sets c negative on ill-formed UTF-8.
    U8_NEXT(name.data(), i, n, c);
    if (c < 0) return false;
    // Digits are decimal digits of any script, not other number characters: "x1" passes, "1x"
    // fails on its first character, and a superscript two is refused anywhere.
    bool letter = c == '_' || (U_GET_GC_MASK(c) & U_GC_L_MASK) != 0;
    bool digit = u_charType(c) == U_DECIMAL_DIGIT_NUMBER;
    if (!letter && !(digit && !first)) return false;
    first = false;
  }
  return true;
}

std::string Position::String() const {
  std::string s = filename;
  if (IsValid()) {
    if (!s.empty()) s += ':';
    s += std::to_string(line);
    if (column != 0) {
      s += ':';
      s += std::to_string(column);
    }
  }
  return s.empty() ? std::string(1, '-') : s;
}

int TokenFile::Line(Pos p) const {
  int off = Offset(p);
  // Lookups come in source order, mostly on the line of the last one.
  std::size_t h = last_line_;
  // The last line has no successor to bound it, so it takes every offset from its start on.
  if (h < lines_.size() && lines_[h] <= off && (h + 1 == lines_.size() || off < lines_[h + 1])) {
    return static_cast<int>(h) + 1;
  }
  auto it = std::upper_bound(lines_.begin(), lines_.end(), off);
  int line = static_cast<int>(it - lines_.begin());
  if (line > 0) last_line_ = static_cast<std::size_t>(line - 1);
  return line;
}

Pos TokenFile::LineStart(int line) const {
  if (line < 1 || line > LineCount()) return kNoPos;
  return base_ + lines_[line - 1];
}

Position TokenFile::PositionOf(Pos p) const {
  Position pos;
  // The end position base_ + size_ is accepted. From here the offset is at least 0 and lines_
  // starts with 0, so Line returns at least 1 and the index below is valid.
  if (p < base_ || p > base_ + size_) return pos;
  pos.filename = name_;
  pos.offset = Offset(p);
  pos.line = Line(p);
  pos.column = pos.offset - lines_[pos.line - 1] + 1;
  return pos;
}

void TokenFile::AddLineColumnInfo(int offset, std::string filename, int line, int column) {
  // Entries that do not increase the offset are dropped, which keeps infos_ sorted for the search
  // in PositionFor; of two directives at one offset the first wins.
  if ((infos_.empty() || infos_.back().offset < offset) && offset < size_) {
    infos_.push_back({offset, std::move(filename), line, column});
  }
}

Position TokenFile::PositionFor(Pos p, bool adjusted) const {
  Position pos = PositionOf(p);
  if (!adjusted || infos_.empty() || !pos.IsValid()) return pos;
  auto it = std::upper_bound(infos_.begin(), infos_.end(), pos.offset,
                             [](int off, const LineInfo& info) { return off < info.offset; });
  // Positions before the first directive keep their physical values.
  if (it == infos_.begin()) return pos;
  const LineInfo& alt = *(it - 1);
  pos.filename = alt.filename;
  // The line that the directive's offset falls on counts as alt.line.
  const int base = Line(PosOf(alt.offset));
  const int d = pos.line - base;
  pos.line = alt.line + d;
  // A directive without a column makes the column unknown on every line it governs. Otherwise only
  // its own line shifts: column 5 at offset 40 makes offset 43 column 8, while later lines keep
  // their physical column.
  if (alt.column == 0) {
    pos.column = 0;
  } else if (d == 0) {
    pos.column = alt.column + (pos.offset - alt.offset);
  }
  return pos;
}

TokenFile* FileSet::AddFile(std::string name, int size) {
  // A first file of size 10 takes positions 1 to 11, and the next one starts at 12. The set owns
  // the file, and the returned pointer stays valid as more are added.
  files_.push_back(std::make_unique<TokenFile>(std::move(name), base_, size));
  base_ += size + 1;  // +1 so that the end-of-file position stays inside its file
  return files_.back().get();
}

const TokenFile* FileSet::File(Pos p) const {
  if (p == kNoPos) return nullptr;
  auto it = std::upper_bound(files_.begin(), files_.end(), p,
                             [](Pos q, const std::unique_ptr<TokenFile>& f) {
                               return q < f->Base();
                             });
  if (it == files_.begin()) return nullptr;
  const TokenFile* f = (it - 1)->get();
  // Ranges follow each other without gaps, so this catches positions past the end of the last
  // file.
  if (p > f->Base() + f->Size()) return nullptr;
  return f;
}

Position FileSet::PositionOf(Pos p) const {
  const TokenFile* f = File(p);
  return f ? f->PositionOf(p) : Position{};
}

Position FileSet::PositionFor(Pos p, bool adjusted) const {
  const TokenFile* f = File(p);
  return f ? f->PositionFor(p, adjusted) : Position{};
}

}  // namespace vexlin::syntax
