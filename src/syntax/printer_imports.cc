#include <algorithm>
#include <string>
#include <vector>

#include "syntax/printer.h"

namespace vexlin::syntax {

namespace {

struct Slot {
  Pos start;
  Pos end;
};

std::string importPath(const ImportSpec* s) {
  const std::string& v = s->Path->Value;
  return v.size() >= 2 ? v.substr(1, v.size() - 2) : v;
}

std::string importName(const ImportSpec* s) { return s->Name != nullptr ? s->Name->Name : ""; }

// sortRun sorts specs [i, j) of d in place, moving each spec to the
// source position of the slot it takes, so that the layout stays. A
// comment at the end of an import's line moves with it; any other comment
// in the run keeps the run as it is. It reports whether comments moved.
bool sortRun(File* file, GenDecl* d, size_t i, size_t j) {
  if (j - i < 2) return false;
  std::vector<ImportSpec*> run;
  std::vector<Slot> slots;
  for (size_t k = i; k < j; k++) {
    auto* s = As<ImportSpec>(d->Specs[k]);
    if (s == nullptr || s->Path == nullptr) return false;
    run.push_back(s);
    slots.push_back({s->Start(), s->End()});
  }
  std::vector<std::vector<CommentGroup*>> trailing(run.size());
  for (CommentGroup* g : file->Comments) {
    if (g->End() <= slots.front().start) continue;
    int line = file->Line(g->Start());
    if (line > file->Line(slots.back().end)) break;
    size_t k = 0;
    while (k < run.size() && file->Line(slots[k].end) != line) k++;
    if (k == run.size() || g->Start() < slots[k].end) return false;
    // Only comments that stay on the line of their import.
    if (file->Line(g->List.back()->Slash) != line) return false;
    trailing[k].push_back(g);
  }
  auto less = [](const ImportSpec* a, const ImportSpec* b) {
    std::string pa = importPath(a), pb = importPath(b);
    if (pa != pb) return pa < pb;
    return importName(a) < importName(b);
  };
  std::vector<size_t> order(run.size());
  for (size_t k = 0; k < order.size(); k++) order[k] = k;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return less(run[a], run[b]); });
  for (size_t k = 1; k < order.size(); k++) {
    if (!less(run[order[k - 1]], run[order[k]])) return false;  // a duplicate
  }
  bool moved = false;
  for (size_t k = 0; k < order.size(); k++) {
    if (order[k] == k) continue;
    ImportSpec* s = run[order[k]];
    Pos p = slots[k].start;
    if (s->Name != nullptr) {
      s->Name->NamePos = p;
      p += static_cast<Pos>(s->Name->Name.size()) + 1;
    }
    s->Path->ValuePos = p;
    s->Path->ValueEnd = kNoPos;
    s->EndPos = slots[k].end;
    d->Specs[i + k] = s;
    for (CommentGroup* g : trailing[order[k]]) {
      for (Comment* c : g->List) c->Slash = slots[k].end;
      moved = true;
    }
  }
  return moved;
}

}  // namespace

void SortImports(File* file) {
  for (Decl* decl : file->Decls) {
    auto* d = As<GenDecl>(decl);
    if (d == nullptr || d->Tok != Token::kImport) break;
    if (!IsValid(d->Lparen)) continue;
    size_t i = 0;
    bool moved = false;
    for (size_t j = 1; j <= d->Specs.size(); j++) {
      if (j == d->Specs.size() ||
          file->Line(d->Specs[j]->Start()) > 1 + file->Line(d->Specs[j - 1]->End())) {
        if (sortRun(file, d, i, j)) moved = true;
        i = j;
      }
    }
    if (moved) {
      std::stable_sort(file->Comments.begin(), file->Comments.end(),
                       [](const CommentGroup* a, const CommentGroup* b) {
                         return a->Start() < b->Start();
                       });
    }
  }
}

}  // namespace vexlin::syntax
