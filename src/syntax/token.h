#pragma once
// Go's lexical tokens and source positions.
//
// A Pos is a small integer: the base of its file in a FileSet plus the byte
// offset into that file. 0 (kNoPos) means "no position", so every real
// position is >= 1 and positions of different files in one set never
// overlap. TokenFile turns a Pos back into file:line:column, with the column
// counted in bytes from the start of the line, 1-based, as the Go tools do.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vexlin::syntax {

enum class Token : std::uint8_t {
  kIllegal,
  kEOF,
  kComment,

  kLiteralBegin,
  kIdent,   // main
  kInt,     // 12345
  kFloat,   // 123.45
  kImag,    // 123.45i
  kChar,    // 'a'
  kString,  // "abc"
  kLiteralEnd,

  kOperatorBegin,
  kAdd,  // +
  kSub,  // -
  kMul,  // *
  kQuo,  // /
  kRem,  // %

  kAnd,     // &
  kOr,      // |
  kXor,     // ^
  kShl,     // <<
  kShr,     // >>
  kAndNot,  // &^

  kAddAssign,  // +=
  kSubAssign,  // -=
  kMulAssign,  // *=
  kQuoAssign,  // /=
  kRemAssign,  // %=

  kAndAssign,     // &=
  kOrAssign,      // |=
  kXorAssign,     // ^=
  kShlAssign,     // <<=
  kShrAssign,     // >>=
  kAndNotAssign,  // &^=

  kLand,   // &&
  kLor,    // ||
  kArrow,  // <-
  kInc,    // ++
  kDec,    // --

  kEql,     // ==
  kLss,     // <
  kGtr,     // >
  kAssign,  // =
  kNot,     // !

  kNeq,       // !=
  kLeq,       // <=
  kGeq,       // >=
  kDefine,    // :=
  kEllipsis,  // ...

  kLparen,  // (
  kLbrack,  // [
  kLbrace,  // {
  kComma,   // ,
  kPeriod,  // .

  kRparen,     // )
  kRbrack,     // ]
  kRbrace,     // }
  kSemicolon,  // ;
  kColon,      // :
  kTilde,      // ~
  kOperatorEnd,

  kKeywordBegin,
  kBreak,
  kCase,
  kChan,
  kConst,
  kContinue,

  kDefault,
  kDefer,
  kElse,
  kFallthrough,
  kFor,

  kFunc,
  kGo,
  kGoto,
  kIf,
  kImport,

  kInterface,
  kMap,
  kPackage,
  kRange,
  kReturn,

  kSelect,
  kStruct,
  kSwitch,
  kType,
  kVar,
  kKeywordEnd,
};

// The token's text as Go spells it: "+", "func", or a class name such as
// "IDENT" for literals.
const char* TokenString(Token tok);

// Binary operator precedence, 1 (||) to 5 (* / ...); 0 for non-operators.
int Precedence(Token tok);
inline constexpr int kLowestPrec = 0;
inline constexpr int kUnaryPrec = 6;
inline constexpr int kHighestPrec = 7;

inline bool IsLiteral(Token t) { return t > Token::kLiteralBegin && t < Token::kLiteralEnd; }
inline bool IsOperator(Token t) {
  return (t > Token::kOperatorBegin && t < Token::kOperatorEnd) || t == Token::kTilde;
}
inline bool IsKeyword(Token t) { return t > Token::kKeywordBegin && t < Token::kKeywordEnd; }

// The keyword token spelled by ident, or Token::kIdent.
Token Lookup(std::string_view ident);
// Whether name is a Go keyword.
bool IsKeywordName(std::string_view name);
// Whether name is a Go identifier (Unicode letters, digits, '_', not a keyword).
bool IsIdentifier(std::string_view name);

using Pos = int;
inline constexpr Pos kNoPos = 0;
inline bool IsValid(Pos p) { return p != kNoPos; }

struct Position {
  std::string filename;
  int offset = 0;  // byte offset, from 0
  int line = 0;    // from 1; 0 when invalid
  int column = 0;  // byte count from line start, from 1

  bool IsValid() const { return line > 0; }
  // "file:line:col", "file:line", "line:col", "file" or "-" as Go prints them.
  std::string String() const;
};

// The line table of one source file.
class TokenFile {
 public:
  TokenFile(std::string name, int base, int size)
      : name_(std::move(name)), base_(base), size_(size) {
    lines_.push_back(0);
  }
  const std::string& Name() const { return name_; }
  int Base() const { return base_; }
  int Size() const { return size_; }
  int LineCount() const { return static_cast<int>(lines_.size()); }
  // Records that a line starts at offset; offsets must be added in increasing order.
  void AddLine(int offset) {
    if (offset > lines_.back() && offset < size_) lines_.push_back(offset);
  }
  const std::vector<int>& Lines() const { return lines_; }

  Pos PosOf(int offset) const { return base_ + offset; }
  int Offset(Pos p) const { return p - base_; }
  int Line(Pos p) const;
  // The position of the first byte of line (1-based).
  Pos LineStart(int line) const;
  // PositionOf is the position of p in the file as it is.
  Position PositionOf(Pos p) const;

  // AddLineColumnInfo records a line directive: from offset on, positions
  // read as in filename at line and column (column 0: unknown). Offsets
  // must come in increasing order.
  void AddLineColumnInfo(int offset, std::string filename, int line, int column);
  // PositionFor is PositionOf, adjusted by the line directives when
  // adjusted is set, as Go's compiler and parser report positions.
  Position PositionFor(Pos p, bool adjusted) const;

 private:
  struct LineInfo {
    int offset;
    std::string filename;
    int line;
    int column;
  };

  std::string name_;
  int base_;
  int size_;
  std::vector<int> lines_;  // offset of the first byte of each line
  std::vector<LineInfo> infos_;
  mutable std::size_t last_line_ = 0;  // index into lines_ of the last Line answer
};

// A set of source files with disjoint position ranges; one set may serve a whole run.
class FileSet {
 public:
  // Adds a file of size bytes; its positions are base .. base+size.
  TokenFile* AddFile(std::string name, int size);
  // The file that holds p, or nullptr.
  const TokenFile* File(Pos p) const;
  Position PositionOf(Pos p) const;
  Position PositionFor(Pos p, bool adjusted) const;
  int Base() const { return base_; }

 private:
  int base_ = 1;
  std::deque<std::unique_ptr<TokenFile>> files_;
};

}  // namespace vexlin::syntax
