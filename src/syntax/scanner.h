#pragma once
// The Go scanner: source bytes to tokens, with automatic semicolons.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "syntax/token.h"

namespace vexlin::syntax {

// Errors found while scanning or parsing, by byte offset into the file.
struct ErrorSink {
  std::vector<std::pair<int, std::string>> list;
  void Add(int offset, std::string msg) { list.emplace_back(offset, std::move(msg)); }
};

class Scanner {
 public:
  // file receives the line table of src (it must be sized for src); errors
  // receives every lexical error. With scan_comments, comments are tokens;
  // otherwise they are skipped (a comment still ends a line for semicolons).
  Scanner(std::string_view src, TokenFile* file, ErrorSink* errors, bool scan_comments = true);

  // The next token. *lit is the literal text of identifiers, keywords,
  // literals and comments (comments and raw strings without carriage
  // returns), "\n" for an automatic semicolon, ";" for a written one, and
  // empty otherwise. *lit stays valid until the next call.
  Token Scan(Pos* pos, std::string_view* lit);

  int ErrorCount() const { return error_count_; }
  // The offset just after the token last returned by Scan.
  int TokenEnd() const { return token_end_; }

 private:
  Token ScanToken(Pos* pos, std::string_view* lit);
  // Reads the next character into ch_; ASCII inline, the rest out of line.
  void Next() {
    if (rd_offset_ < size_) {
      auto b = static_cast<unsigned char>(src_[rd_offset_]);
      if (b != 0 && b < 0x80) {
        offset_ = rd_offset_++;
        ch_ = b;
        return;
      }
    }
    NextSlow();
  }
  void NextSlow();
  int Peek() const;
  void Error(int offset, std::string msg);
  void SkipWhitespace();
  // Returns the offset of the first line break inside a general comment, or -1.
  int ScanComment(std::string_view* lit);
  void LineDirective(int offs, int next, std::string_view text);
  void ScanIdentifier();
  Token ScanNumber();
  void ScanString();
  void ScanRune();
  void ScanRawString(std::string_view* lit);
  bool ScanEscape(int quote);
  int Digits(int base, int* invalid);
  Token Switch2(Token t0, Token t1);
  Token Switch3(Token t0, Token t1, int ch2, Token t2);
  Token Switch4(Token t0, Token t1, int ch2, Token t2, Token t3);

  std::string_view src_;
  int size_;
  TokenFile* file_;
  ErrorSink* errors_;
  bool scan_comments_;

  int ch_ = ' ';       // current character, -1 at the end
  int offset_ = 0;     // offset of ch_
  int rd_offset_ = 0;  // offset after ch_
  bool insert_semi_ = false;
  Pos nl_pos_ = kNoPos;  // semicolon due after a comment that spans lines
  int error_count_ = 0;
  int token_end_ = 0;
  std::string buf_;  // literal text that differs from the source
};

// ShowText is text for a message: as written, but with each byte of
// invalid UTF-8 as \xNN (as Go's %q writes it), so a message stays text.
std::string ShowText(std::string_view text);

// Rune formatting as Go's %#U: "U+0041 'A'".
std::string FormatRune(int ch);

}  // namespace vexlin::syntax
