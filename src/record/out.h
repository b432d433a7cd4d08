#pragma once
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "record/plan.h"

namespace vexlin::tool {

// Out writes text or bytes into a scratch string that it uses as storage,
// from its start: the string keeps its size from one use to the next, so
// that it is grown (and zeroed) rarely, and each piece written is a bounds
// check and a copy.
class Out {
 public:
  explicit Out(std::string* scratch) : s_(scratch) {
    if (s_->size() < kSlack) s_->resize(kSlack);
    b_ = s_->data(), w_ = b_, e_ = b_ + s_->size();
  }
  Out(const Out&) = delete;
  Out& operator=(const Out&) = delete;

  const char* data() const { return b_; }
  size_t size() const { return static_cast<size_t>(w_ - b_); }
  std::string_view tail(size_t from) const { return {b_ + from, size() - from}; }
  void clear() { w_ = b_; }

  [[gnu::always_inline]] void need(size_t k) {
    if (static_cast<size_t>(e_ - w_) < k) [[unlikely]] grow(k);
  }
  void push_back(char c) {
    need(1);
    *w_++ = c;
  }
  void append(std::string_view t) {
    need(t.size());
    std::memcpy(w_, t.data(), t.size());
    w_ += t.size();
  }
  void append(size_t n, char c) {
    need(n);
    std::memset(w_, c, n);
    w_ += n;
  }
  // block copies a block of kKeyBlock bytes of which the first n count.
  void block(const char (&b)[FieldPlan::kKeyBlock], size_t n) {
    need(FieldPlan::kKeyBlock);
    std::memcpy(w_, b, FieldPlan::kKeyBlock);
    w_ += n;
  }
  // write lets f write at most max bytes at the end.
  template <class F>
  void write(size_t max, F f) {
    need(max);
    w_ = f(w_);
  }

 private:
  [[gnu::noinline]] void grow(size_t k) {
    const size_t n = size();
    s_->resize(std::max(2 * s_->size(), n + k + kSlack));
    b_ = s_->data(), w_ = b_ + n, e_ = b_ + s_->size();
  }

  static constexpr size_t kSlack = 512;
  std::string* s_;
  char *b_, *w_, *e_;
};

}  // namespace vexlin::tool
