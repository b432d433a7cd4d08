#include "syntax/tabwriter.h"

namespace vexlin::syntax {

namespace {

constexpr size_t kTabWidth = 8;
constexpr size_t kPadding = 1;

bool IsRuneStart(unsigned char c) { return (c & 0xC0) != 0x80; }

// Removes escape bytes and the blanks and tabs that end each line; text
// inside escapes is kept as it is, trailing blanks included.
std::string Trim(const std::string& in) {
  std::string out;
  out.reserve(in.size());
  bool escaped = false;
  size_t space_from = std::string::npos;  // start of pending trailing space in out
  for (char c : in) {
    if (escaped) {
      if (c == kEscape) {
        escaped = false;
      } else {
        out.push_back(c);
      }
      continue;
    }
    switch (c) {
      case kEscape:
        escaped = true;
        space_from = std::string::npos;
        break;
      case ' ':
      case '\t':
      case '\v':
        if (space_from == std::string::npos) space_from = out.size();
        out.push_back(c == '\v' ? '\t' : c);
        break;
      case '\n':
      case '\f':
        if (space_from != std::string::npos) out.resize(space_from);
        space_from = std::string::npos;
        out.push_back('\n');
        break;
      default:
        space_from = std::string::npos;
        out.push_back(c);
    }
  }
  if (space_from != std::string::npos) out.resize(space_from);
  return out;
}

}  // namespace

void TabWriter::terminateCell(bool htab) {
  cell_.htab = htab;
  lines_.back().push_back(cell_);
  cell_ = Cell{};
}

void TabWriter::Write(std::string_view text) {
  size_t start = 0;  // first byte of text not yet in buf_
  auto account = [&](size_t end) {
    for (size_t k = start; k < end; k++) {
      unsigned char c = static_cast<unsigned char>(text[k]);
      if (c != static_cast<unsigned char>(kEscape) && IsRuneStart(c)) cell_.width++;
    }
    buf_.append(text.substr(start, end - start));
    cell_.size += end - start;
    start = end;
  };
  for (size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    if (in_escape_) {
      if (c == kEscape) in_escape_ = false;
      continue;
    }
    switch (c) {
      case kEscape:
        in_escape_ = true;
        break;
      case '\t':
      case '\v':
        account(i);
        start = i + 1;
        terminateCell(c == '\t');
        break;
      case '\n':
      case '\f': {
        account(i);
        start = i + 1;
        terminateCell(false);
        size_t ncells = lines_.back().size();
        lines_.emplace_back();
        // A line of one cell cannot affect the columns of later lines, so
        // it ends the blocks as a form feed does.
        if (c == '\f' || ncells == 1) formatLines();
        break;
      }
      default:
        break;
    }
  }
  account(text.size());
}

void TabWriter::formatLines() {
  // The last line is the one still being filled: keep it.
  std::vector<Cell> open = std::move(lines_.back());
  lines_.pop_back();
  size_t done = format(0, 0, lines_.size());
  // Lines written by format are separated by newlines; the open line
  // follows the last of them.
  out_.push_back('\n');
  buf_.erase(0, done);
  lines_.clear();
  lines_.push_back(std::move(open));
}

size_t TabWriter::format(size_t pos, size_t line0, size_t line1) {
  size_t column = widths_.size();
  for (size_t cur = line0; cur < line1; cur++) {
    if (column + 1 >= lines_[cur].size()) continue;
    // This line has a cell in this column: a column block starts here.
    pos = writeLines(pos, line0, cur);
    line0 = cur;
    size_t width = 0;
    bool discardable = true;
    for (; cur < line1; cur++) {
      const auto& line = lines_[cur];
      if (column + 1 >= line.size()) break;
      const Cell& c = line[column];
      if (c.width + kPadding > width) width = c.width + kPadding;
      if (c.width > 0 || c.htab) discardable = false;
    }
    if (discardable) width = 0;
    widths_.push_back(width);
    pos = format(pos, line0, cur);
    widths_.pop_back();
    line0 = cur;
    // The line that ended the block has no cell in this column, so the
    // loop may step over it.
    if (cur >= line1) break;
  }
  return writeLines(pos, line0, line1);
}

size_t TabWriter::writeLines(size_t pos, size_t line0, size_t line1) {
  for (size_t i = line0; i < line1; i++) {
    bool use_tabs = true;
    const auto& line = lines_[i];
    for (size_t j = 0; j < line.size(); j++) {
      const Cell& c = line[j];
      if (c.size == 0) {
        if (j < widths_.size()) writePadding(c.width, widths_[j], use_tabs);
      } else {
        use_tabs = false;
        out_.append(buf_, pos, c.size);
        pos += c.size;
        if (j < widths_.size()) writePadding(c.width, widths_[j], false);
      }
    }
    if (i + 1 < lines_.size()) out_.push_back('\n');
  }
  return pos;
}

void TabWriter::writePadding(size_t textw, size_t cellw, bool use_tabs) {
  if (use_tabs) {
    cellw = (cellw + kTabWidth - 1) / kTabWidth * kTabWidth;
    size_t n = cellw - textw;
    out_.append((n + kTabWidth - 1) / kTabWidth, '\t');
    return;
  }
  out_.append(cellw - textw, ' ');
}

std::string TabWriter::Flush() {
  terminateCell(false);
  format(0, 0, lines_.size());
  std::string result = Trim(out_);
  buf_.clear();
  lines_.assign(1, {});
  cell_ = Cell{};
  in_escape_ = false;
  out_.clear();
  return result;
}

std::string TabFormat(std::string_view text) {
  TabWriter w;
  w.Write(text);
  return w.Flush();
}

}  // namespace vexlin::syntax
