#include "gen/printer.h"

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cstdint>

#include <sys/mman.h>

namespace vexlin::gen {

namespace {

[[noreturn]] void missing(std::string_view name, std::string_view tmpl) {
  std::fprintf(stderr, "vexl: internal error: template slot $%.*s$ has no value in:\n%.*s\n",
               static_cast<int>(name.size()), name.data(), static_cast<int>(tmpl.size()),
               tmpl.data());
  std::abort();
}

}  // namespace

void Printer::Emit(std::string_view tmpl, std::initializer_list<Var> vars) {
  emit(tmpl, vars.begin(), vars.size());
}

void Printer::Emit(std::string_view tmpl, const std::vector<Var>& vars) {
  emit(tmpl, vars.data(), vars.size());
}

void Printer::Raw(std::string_view text) { put(text); }

void Printer::Append(std::string_view text) {
  if (text.empty()) return;
  out_ += text;
  at_line_start_ = text.back() == '\n';
  if (out_.size() > mapped_) mapAhead();
}

void Printer::Reserve(size_t n) {
  out_.reserve(n);
#ifdef MADV_POPULATE_WRITE
  mapped_base_ = out_.data();
  mapped_ = out_.size();
  mapAhead();
#endif
}

// mapAhead asks the system to map the next pages of the reserved room at
// once, which costs a fraction of a page fault per page. Past the room, on
// a system without the call, or where it fails, the pages come one fault
// at a time as they are written.
void Printer::mapAhead() {
#ifdef MADV_POPULATE_WRITE
  constexpr size_t kAhead = size_t{4} << 20;
  constexpr uintptr_t kPage = 4096;
  if (out_.data() != mapped_base_) {
    // The text outgrew the room and moved: the new block is the system's to fill.
    mapped_ = static_cast<size_t>(-1);
    return;
  }
  const size_t to = std::min(out_.capacity(), std::max(mapped_, out_.size()) + kAhead);
  const auto base = reinterpret_cast<uintptr_t>(out_.data());
  const uintptr_t first = (base + mapped_ + kPage - 1) & ~(kPage - 1);
  const uintptr_t last = (base + to) & ~(kPage - 1);
  if (last > first &&
      ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE) != 0) {
    mapped_ = static_cast<size_t>(-1);
    return;
  }
  mapped_ = to == out_.capacity() ? static_cast<size_t>(-1) : to;
#else
  mapped_ = static_cast<size_t>(-1);
#endif
}

// put appends text a line at a time: the indentation goes before the first
// character of each line, and empty lines stay empty. A line goes out with
// its line feed in one piece.
void Printer::put(std::string_view text) {
  if (text.empty()) return;
  if (indent_.empty()) {
    // Nothing goes before a line: the text stands as it is.
    out_ += text;
    at_line_start_ = text.back() == '\n';
    if (out_.size() > mapped_) mapAhead();
    return;
  }
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p != end) {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', end - p));
    const char* const stop = nl ? nl + 1 : end;
    if (at_line_start_ && *p != '\n') out_ += indent_;
    out_.append(p, stop - p);
    at_line_start_ = nl != nullptr;
    p = stop;
  }
  if (out_.size() > mapped_) mapAhead();
}

void Printer::emit(std::string_view tmpl, const Var* vars, size_t n) {
  const std::string_view whole = tmpl;
  if (!tmpl.empty() && tmpl.front() == '\n') tmpl.remove_prefix(1);
  size_t i = 0;
  while (i < tmpl.size()) {
    size_t dollar = tmpl.find('$', i);
    if (dollar == std::string_view::npos) {
      put(tmpl.substr(i));
      break;
    }
    put(tmpl.substr(i, dollar - i));
    size_t close = tmpl.find('$', dollar + 1);
    if (close == std::string_view::npos) missing("(unterminated)", whole);
    std::string_view name = tmpl.substr(dollar + 1, close - dollar - 1);
    i = close + 1;
    if (name.empty()) {
      put("$");
      continue;
    }
    // The last value given for a name holds. The first byte is compared
    // before the rest: most names differ there.
    const Var* var = nullptr;
    for (size_t k = n; k-- > 0;) {
      const std::string_view key = vars[k].first;
      if (key.size() == name.size() && key[0] == name[0] && key == name) {
        var = &vars[k];
        break;
      }
    }
    if (!var) missing(name, whole);
    if (auto* s = std::get_if<std::string_view>(&var->second.v)) {
      put(*s);
      continue;
    }
    if (auto* s = std::get_if<std::string>(&var->second.v)) {
      put(*s);
      continue;
    }
    const auto& cb = std::get<Callback>(var->second.v);
    // Where a callback prints depends on what stands before it on its line.
    const size_t nl = dollar == 0 ? std::string_view::npos : tmpl.rfind('\n', dollar - 1);
    const size_t line_start = nl == std::string_view::npos ? 0 : nl + 1;
    std::string_view lead = tmpl.substr(line_start, dollar - line_start);
    bool alone = lead.find_first_not_of(" \t") == std::string_view::npos &&
                 (i == tmpl.size() || tmpl[i] == '\n');
    if (!alone) {
      cb();
      continue;
    }
    // The slot's own leading white space was put already; take it back
    // and print the callback one scope deeper instead.
    if (!lead.empty()) {
      // The line holds nothing but the indentation and the lead.
      const size_t taken = indent_.size() + lead.size();
      const size_t k = out_.size() - std::min(out_.size(), taken);
      const std::string_view tail = std::string_view(out_).substr(k);
      const bool own_line = tail.size() == taken && tail.substr(0, indent_.size()) == indent_ &&
                            tail.substr(indent_.size()) == lead &&
                            (k == 0 || out_[k - 1] == '\n');
      if (!own_line) {
        cb();
        continue;
      }
      out_.resize(k);
      at_line_start_ = true;
    }
    const size_t saved = indent_.size();
    indent_ += lead;
    size_t before = out_.size();
    cb();
    indent_.resize(saved);
    bool printed = out_.size() != before;
    if (!printed || (!out_.empty() && out_.back() == '\n')) {
      if (i < tmpl.size()) i++;  // the slot's line ends with what the callback printed
      at_line_start_ = true;
    }
  }
}

}  // namespace vexlin::gen
