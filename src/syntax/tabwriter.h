#pragma once
// Elastic tabstops, configured the one way the Go formatter uses them:
// minimum cell width 0, tab width 8, padding 1, padding by spaces,
// leading empty cells written as tabs (indentation), and columns that
// hold only empty soft cells dropped.
//
// The input is a stream of cells. '\t' ends a cell (a hard cell, which
// is never discarded), '\v' ends a soft cell, '\n' ends a line and '\f'
// ends a line and the column blocks above it. Text between two kEscape
// bytes is one opaque piece of a cell: the bytes in it do not end cells
// or lines and are kept as they are. The escape bytes themselves, and
// blanks and tabs at the end of every line, do not reach the output.
#include <string>
#include <string_view>
#include <vector>

namespace vexlin::syntax {

inline constexpr char kEscape = '\xff';

class TabWriter {
 public:
  void Write(std::string_view text);
  // Flush formats what is buffered and returns the finished text; the
  // writer starts afresh after it.
  std::string Flush();

 private:
  struct Cell {
    size_t size = 0;   // bytes of text
    size_t width = 0;  // runes of text, escape bytes excluded
    bool htab = false;
  };

  void terminateCell(bool htab);
  void formatLines();
  size_t format(size_t pos, size_t line0, size_t line1);
  size_t writeLines(size_t pos, size_t line0, size_t line1);
  void writePadding(size_t textw, size_t cellw, bool use_tabs);

  std::string buf_;                     // text of all buffered cells
  std::vector<std::vector<Cell>> lines_ = {{}};
  Cell cell_;
  bool in_escape_ = false;
  std::vector<size_t> widths_;
  std::string out_;                     // formatted text, untrimmed
};

// TabFormat runs text through a fresh TabWriter.
std::string TabFormat(std::string_view text);

}  // namespace vexlin::syntax
