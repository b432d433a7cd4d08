// same.h: whether what a struct's view gives equals the value that decode
// read from the same record, one comparison per kind of field: scalars and
// floats by their bits, texts and binaries by their bytes, float lists
// through operator[], their iterators and both bulk copies, text and
// binary lists and struct lists by iteration, nested structs by presence
// and then field by field. Include it after Vexlin.hpp, with fields.inc
// (fields.sh of that header) on the include path: it defines
// sameAs(view, value) for every struct there.
#pragma once

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace same {

#define VEXLIN_SAME(T, FIELDS) bool sameAs(const T::View& v, const T& o);
#include "fields.inc"
#undef VEXLIN_SAME

template <typename T>
std::enable_if_t<std::is_arithmetic_v<T>, bool> same(T v, T o) {
  return std::memcmp(&v, &o, sizeof v) == 0;
}

inline bool same(const vexlin::Timestamp& v, const vexlin::Timestamp& o) { return v == o; }

inline bool same(std::string_view v, const std::string& o) { return v == o; }

inline bool same(const vexlin::ByteView& v, const std::vector<std::uint8_t>& o) {
  if (v.size() != o.size() || v.empty() != o.empty() || static_cast<std::size_t>(v.end() - v.begin()) != o.size()) {
    return false;
  }
  for (std::size_t k = 0; k < o.size(); k++) {
    if (v[k] != o[k] || v.data()[k] != o[k]) return false;
  }
  return true;
}

template <typename T>
bool same(const vexlin::PackedList<T>& v, const std::vector<T>& o) {
  const std::size_t n = o.size();
  if (v.size() != n || v.empty() != o.empty() || v.end() - v.begin() != static_cast<std::ptrdiff_t>(n)) return false;
  std::size_t k = 0;
  for (const T x : v) {
    if (k >= n || !same(x, o[k]) || !same(v[k], o[k]) || !same(v.begin()[static_cast<std::ptrdiff_t>(k)], o[k])) {
      return false;
    }
    k++;
  }
  if (k != n) return false;
  // From the end backwards, and both bulk copies: into an array and into a
  // vector that held other values.
  auto it = v.end();
  for (std::size_t j = n; j > 0; j--) {
    if (!same(*--it, o[j - 1])) return false;
  }
  std::vector<T> array(n + 1, T(7));
  v.copy_to(array.data());
  std::vector<T> vec(n / 2 + 3, T(-1));
  v.copy_to(vec);
  if (vec.size() != n || !same(array[n], T(7))) return false;
  for (std::size_t j = 0; j < n; j++) {
    if (!same(array[j], o[j]) || !same(vec[j], o[j])) return false;
  }
  return true;
}

template <typename E, typename S>
bool same(const vexlin::SizedList<E>& v, const std::vector<S>& o) {
  if (v.size() != o.size() || v.empty() != o.empty()) return false;
  std::size_t k = 0;
  for (const E& e : v) {
    if (k >= o.size() || !same(e, o[k])) return false;
    k++;
  }
  return k == o.size();
}

template <typename V, typename T>
bool same(const std::optional<V>& v, const vexlin::Box<T>& o) {
  return v.has_value() == o.has_value() && (!o || sameAs(*v, *o));
}

template <typename V, typename T>
bool same(const vexlin::RecordList<V>& v, const std::vector<T>& o) {
  if (v.size() != o.size() || v.empty() != o.empty()) return false;
  std::size_t k = 0;
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (k >= o.size() || !sameAs(*it, o[k])) return false;
    k++;
  }
  return k == o.size();
}

#define VEXLIN_FIELD(f) ok = same(v.f(), o.f) && ok;
#define VEXLIN_SAME(T, FIELDS)                                                 \
  bool sameAs([[maybe_unused]] const T::View& v, [[maybe_unused]] const T& o) { \
    bool ok = true;                                                             \
    FIELDS                                                                      \
    return ok;                                                                  \
  }
#include "fields.inc"
#undef VEXLIN_SAME
#undef VEXLIN_FIELD

}  // namespace same
