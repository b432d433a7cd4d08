// behaviour: what the generated C++ API does beyond the bytes of the
// shared vectors: timestamps and their clock conversions, deep copies, the
// encoder's limits, decoding into a value that holds data, and the memory
// budget of the decoder, and the views. Built from the outputs of tests/vectors/wire.vexl
// (namespace wire), tests/testdata/c_names.vexl with c_other.vexl
// (namespaces shop::orders::names and shop::orders::other) and
// tests/testdata/cpp_budget.vexl: three separate runs of vexl linked into
// one program.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "budget/Vexlin.hpp"
#include "names/Vexlin.hpp"
#include "wire/Vexlin.hpp"

namespace {

int passed, failed;

void check(bool ok, const char* what, int line) {
  if (ok) {
    passed++;
  } else {
    failed++;
    std::fprintf(stderr, "behaviour.cc:%d: %s\n", line, what);
  }
}
#define CHECK(...) check((__VA_ARGS__), #__VA_ARGS__, __LINE__)

using Bytes = std::vector<std::uint8_t>;

Bytes bytes(std::initializer_list<int> v) {
  Bytes b;
  for (int x : v) b.push_back(static_cast<std::uint8_t>(x));
  return b;
}

template <typename T>
vexlin::Result decode(T& o, const Bytes& b) {
  return o.decode(b.data(), b.size());
}

void timestamps() {
  using std::chrono::nanoseconds;
  using std::chrono::system_clock;
  struct Case {
    std::int64_t ns;  // since 1970
    std::int64_t seconds;
    std::uint32_t nanos;
  };
  const Case cases[] = {
      {0, 0, 0},
      {1500000000, 1, 500000000},
      {-1, -1, 999999999},
      {-1000000000, -1, 0},
      {std::numeric_limits<std::int64_t>::min(), -9223372037, 145224192},
  };
  for (const Case& c : cases) {
    const system_clock::time_point t{std::chrono::duration_cast<system_clock::duration>(nanoseconds(c.ns))};
    const vexlin::Timestamp s = vexlin::Timestamp::from_time_point(t);
    CHECK(s.seconds == c.seconds && s.nanos == c.nanos);
    system_clock::time_point back;
    CHECK(s.to_time_point(back) && back == t);
  }
  // Instants beyond the clock's range are refused and leave the time point.
  system_clock::time_point t{};
  CHECK(!vexlin::Timestamp{std::numeric_limits<std::int64_t>::max(), 0}.to_time_point(t));
  CHECK(!vexlin::Timestamp{std::numeric_limits<std::int64_t>::min(), 0}.to_time_point(t));
  CHECK(t == system_clock::time_point{});
  // Nanoseconds of a second or more count into the seconds.
  CHECK(vexlin::Timestamp{1, 1500000000}.to_time_point(t) &&
        t.time_since_epoch() == std::chrono::duration_cast<system_clock::duration>(nanoseconds(2500000000)));

  // The encoder carries them too, and picks the form from the carried seconds.
  struct Form {
    vexlin::Timestamp ts;
    Bytes record;
  };
  const Form forms[] = {
      {{0, 0}, bytes({0x7F})},
      {{0, 1500000000}, bytes({0x05, 0, 0, 0, 1, 0x1D, 0xCD, 0x65, 0, 0x7F})},
      {{4294967295, 1000000000}, bytes({0x85, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0x7F})},
      {{-1, 0}, bytes({0x85, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0x7F})},
      {{std::numeric_limits<std::int64_t>::max(), 1000000000},
       bytes({0x85, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x7F})},
  };
  for (const Form& f : forms) {
    wire::Scalars o;
    o.ts = f.ts;
    CHECK(o.encoded_size() == f.record.size());
    CHECK(o.encode() == f.record);
  }
}

void copies() {
  wire::Shape a;
  a.origin = wire::Point{3, -4};
  a.path = {wire::Point{}, wire::Point{1, 2}};
  wire::Shape b = a;
  b.origin->x = 9;
  b.path[1].y = 7;
  CHECK(a.origin->x == 3 && a.path[1].y == 2);
  CHECK(b.origin.get() != a.origin.get());
  b = a;
  CHECK(b.origin->x == 3 && b.encode() == a.encode());
  wire::Shape c = std::move(b);
  CHECK(!b.origin && c.origin->x == 3);

  // A chain of nodes copies whole.
  wire::Node head;
  wire::Node* at = &head;
  for (int i = 0; i < 50; i++) at = &at->next.emplace();
  at->v = 7;
  const wire::Node copy = head;
  const wire::Node* walk = &copy;
  int depth = 0;
  while (walk->next) {
    walk = walk->next.get();
    depth++;
  }
  CHECK(depth == 50 && walk->v == 7 && copy.encode() == head.encode());
}

void limits() {
  wire::Scalars o;
  o.txt.assign(5, 'a');
  wire::size_max = 8;
  CHECK(o.encoded_size() == 8);  // a record of exactly the limit
  o.txt += 'a';
  CHECK(o.encoded_size() == 0 && o.encode().empty());
  o.txt.clear();
  o.bin.assign(9, 1);
  CHECK(o.encoded_size() == 0);  // a binary above the limit
  wire::size_max = 16 * 1024 * 1024;
  o.bin.clear();

  wire::list_max = 2;
  o.f32s = {1, 2};
  CHECK(o.encoded_size() == 11);
  o.f32s.push_back(3);
  CHECK(o.encoded_size() == 0);
  o.f32s.clear();
  o.txts = {"a", "b", "c"};
  CHECK(o.encoded_size() == 0);
  o.txts.clear();
  // A breach inside a nested value fails the whole record.
  wire::Shape s;
  s.path = {wire::Point{}, wire::Point{}};
  CHECK(s.encoded_size() == 5);
  wire::list_max = 64 * 1024;
  wire::size_max = 2;
  wire::Shape nested;
  nested.origin = wire::Point{5, 0};
  CHECK(nested.encoded_size() == 0);
  wire::size_max = 16 * 1024 * 1024;

  // Nesting: 100 levels below the top are written, 101 are not.
  wire::Node head;
  wire::Node* at = &head;
  for (int i = 0; i < 100; i++) at = &at->next.emplace();
  CHECK(head.encoded_size() == 201);
  at->next.emplace();
  CHECK(head.encoded_size() == 0);
  wire::depth_max = 101;
  CHECK(head.encoded_size() == 203);
  wire::depth_max = 100;
}

// The single-pass encode_to(buf, capacity): a breach gives 0 whatever the
// room, a record that does not fit gives the room it needs, and a record
// that fits exactly is written, also where the nesting leaves the checked
// pass short of room.
void checkedEncode() {
  Bytes buf(512, 0xEE);
  auto encodes = [&buf](const auto& o, std::size_t cap) {
    std::fill(buf.begin(), buf.end(), 0xEE);
    const std::size_t n = o.encode_to(buf.data(), cap);
    const Bytes want = o.encode();
    const bool untouched = std::all_of(buf.begin() + static_cast<std::ptrdiff_t>(cap), buf.end(),
                                       [](std::uint8_t b) { return b == 0xEE; });
    return untouched && n == want.size() && n != 0 && (n > cap || std::equal(want.begin(), want.end(), buf.begin()));
  };
  wire::Scalars o;
  o.txt.assign(6, 'a');
  wire::size_max = 8;
  CHECK(o.encode_to(buf.data(), buf.size()) == 0);  // the text breaks the size limit
  o.txt.pop_back();
  CHECK(o.encode_to(buf.data(), 7) == 8 && o.encode_to(buf.data(), 8) == 8 && buf[7] == 0x7F);
  wire::size_max = 16 * 1024 * 1024;
  wire::list_max = 2;
  o.pts = {wire::Point{}, wire::Point{}, wire::Point{}};
  CHECK(o.encode_to(buf.data(), buf.size()) == 0);
  CHECK(o.encode_to(nullptr, 0) == 0);
  wire::list_max = 64 * 1024;
  CHECK(encodes(o, 0) && encodes(o, 5) && encodes(o, 17) && encodes(o, 18));
  // A breach in a nested value.
  wire::size_max = 2;
  wire::Shape nested;
  nested.origin = wire::Point{5, 0};
  CHECK(nested.encode_to(buf.data(), buf.size()) == 0);
  wire::size_max = 16 * 1024 * 1024;

  wire::Node head;
  wire::Node* at = &head;
  for (int i = 0; i < 100; i++) at = &at->next.emplace();
  CHECK(encodes(head, 200) && encodes(head, 201) && encodes(head, buf.size()));
  at->next.emplace();
  CHECK(head.encode_to(buf.data(), buf.size()) == 0);  // one level too deep
}

void decodeInto() {
  wire::Scalars o;
  CHECK(decode(o, bytes({0x00, 0x05, 0x0B, 0x01, 0x61, 0x0F, 0x01, 0, 0, 0, 0, 0x7F})).size == 12);
  CHECK(o.u32 == 5 && o.txt == "a" && o.f32s.size() == 1);
  // Absent fields keep their values; a list present again replaces the old.
  const vexlin::Result r = decode(o, bytes({0x0F, 0x02, 0x3F, 0x80, 0, 0, 0x40, 0, 0, 0, 0x7F}));
  CHECK(r && r.size == 11);
  CHECK(o.u32 == 5 && o.txt == "a" && o.f32s == std::vector<float>({1, 2}));
  // Bytes after the record are not read; the length is the record's.
  wire::Point p;
  CHECK(decode(p, bytes({0x00, 0x01, 0x7F, 0xFF, 0xFF})).size == 3 && p.x == 1);
  // Empty input with a null pointer is the end of data.
  CHECK(p.decode(nullptr, 0).status == vexlin::Status::end_of_data);
  // Positions count from the first byte of the record that holds the byte.
  wire::Shape s;
  const vexlin::Result m = decode(s, bytes({0x08, 0x00, 0x03, 0x05, 0x7F, 0x7F}));
  CHECK(m.status == vexlin::Status::mismatch && m.size == 2);

  // A nested value and list elements already there are read into in place:
  // what the record holds replaces them whole, in the blocks they have.
  wire::Shape a;
  a.origin = wire::Point{3, -4};
  a.path = {wire::Point{7, 8}, wire::Point{9, 10}, wire::Point{11, 12}};
  a.tags = {"a long tag that is not held inline", "b"};
  const wire::Point* origin = a.origin.get();
  const wire::Point* path = a.path.data();
  const char* tag = a.tags[0].data();
  wire::Shape b;
  b.origin = wire::Point{5, 0};
  b.path = {wire::Point{0, 1}};
  b.tags = {"short"};
  CHECK(decode(a, b.encode()) && a.encode() == b.encode());
  CHECK(a.origin->x == 5 && a.origin->y == 0 && a.path.size() == 1 && a.path[0].x == 0 && a.path[0].y == 1);
  CHECK(a.origin.get() == origin && a.path.data() == path && a.tags.size() == 1 && a.tags[0].data() == tag);

  // Float lists too, longer or shorter than the one there.
  wire::Scalars f;
  f.f64s.assign(10, 1.5);
  const double* block = f.f64s.data();
  wire::Scalars shorter;
  shorter.f64s = {1, 2, 3, 4};
  CHECK(decode(f, shorter.encode()) && f.f64s == shorter.f64s && f.f64s.data() == block);
  wire::Scalars longer;
  longer.f64s.assign(9, -2);
  CHECK(decode(f, longer.encode()) && f.f64s == longer.f64s && f.f64s.data() == block);
}

// Float lists long enough for the whole-register steps of the byte swaps
// and their rest, against the bytes written out one by one.
void floatLists() {
  for (std::size_t n : {1U, 15U, 16U, 17U, 37U, 1000U}) {
    wire::Scalars o;
    for (std::size_t k = 0; k < n; k++) {
      o.f64s.push_back(static_cast<double>(k) * 1.5 - 7);
      o.f32s.push_back(static_cast<float>(k) * -0.25F + 3);
    }
    const Bytes b = o.encode();
    wire::Scalars back;
    CHECK(decode(back, b).size == b.size() && back.f64s == o.f64s && back.f32s == o.f32s);
    // The f64s start after their header and count.
    const std::size_t at = n < 128 ? 2 : 3;
    bool same = true;
    for (std::size_t k = 0; k < n; k++) {
      std::uint64_t u = 0;
      std::memcpy(&u, &o.f64s[k], 8);
      for (int j = 0; j < 8; j++) same = same && b[at + 8 * k + static_cast<std::size_t>(j)] == static_cast<std::uint8_t>(u >> (56 - 8 * j));
    }
    CHECK(same);
  }
}

void putVarint(Bytes& b, std::size_t v) {
  for (; v >= 0x80; v >>= 7) b.push_back(static_cast<std::uint8_t>((v & 0x7F) | 0x80));
  b.push_back(static_cast<std::uint8_t>(v));
}

template <typename T>
bool sameBits(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// The fast paths of texts, binaries and float lists (inline copies of short
// texts, whole-register swaps and their rest, a fresh list's growth 8 KiB at
// a time, reads over the blocks of a reused value, the checked single pass,
// the view's bulk copy beside its element-by-element reads) against
// the record written out byte by byte, at lengths around each step, with
// NaN payloads, infinities and negative zeros among the floats.
void fastPaths() {
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 40; n++) lengths.push_back(n);
  for (std::size_t n : {127U, 128U, 129U, 511U, 512U, 513U, 1023U, 1024U, 1025U, 2047U, 2048U, 2049U, 2100U}) {
    lengths.push_back(n);
  }
  Bytes buf;
  for (std::size_t n : lengths) {
    wire::Scalars o;
    Bytes want;
    for (std::size_t k = 0; k < n; k++) {
      o.txt += static_cast<char>('a' + k % 26);
      o.bin.push_back(static_cast<std::uint8_t>(0xFF - k % 251));
      const std::uint64_t b64[] = {0x7FF0000000000000U | (k + 1), 0xFFF8000000000000U | k, 0x7FF0000000000000U,
                                   0x8000000000000000U, 0x0123456789ABCDEFU + 0x1111 * k};
      const std::uint32_t b32[] = {0x7F800000U | static_cast<std::uint32_t>(k + 1),
                                   0xFFC00000U | static_cast<std::uint32_t>(k), 0xFF800000U, 0x80000000U,
                                   0x01234567U + 0x111U * static_cast<std::uint32_t>(k)};
      double d = 0;
      std::memcpy(&d, &b64[k % 5], 8);
      o.f64s.push_back(d);
      float f = 0;
      std::memcpy(&f, &b32[k % 5], 4);
      o.f32s.push_back(f);
    }
    if (n != 0) {
      want.push_back(0x0A);
      putVarint(want, n);
      want.insert(want.end(), o.bin.begin(), o.bin.end());
      want.push_back(0x0B);
      putVarint(want, n);
      want.insert(want.end(), o.txt.begin(), o.txt.end());
      want.push_back(0x0C);
      putVarint(want, n);
      for (double d : o.f64s) {
        std::uint64_t u = 0;
        std::memcpy(&u, &d, 8);
        for (int j = 56; j >= 0; j -= 8) want.push_back(static_cast<std::uint8_t>(u >> j));
      }
      want.push_back(0x0F);
      putVarint(want, n);
      for (float f : o.f32s) {
        std::uint32_t u = 0;
        std::memcpy(&u, &f, 4);
        for (int j = 24; j >= 0; j -= 8) want.push_back(static_cast<std::uint8_t>(u >> j));
      }
    }
    want.push_back(0x7F);

    CHECK(o.encode() == want);
    buf.assign(want.size() + 1, 0xEE);
    CHECK(o.encode_to(buf.data(), want.size()) == want.size() && std::equal(want.begin(), want.end(), buf.begin()) &&
          buf.back() == 0xEE);

    wire::Scalars fresh;
    CHECK(decode(fresh, want).size == want.size() && fresh.txt == o.txt && fresh.bin == o.bin &&
          sameBits(fresh.f64s, o.f64s) && sameBits(fresh.f32s, o.f32s));
    // The view gives the same bits in place, each float both as it is read
    // one by one and through the bulk copy.
    wire::Scalars::View v;
    CHECK(v.read(want.data(), want.size()).size == want.size() && v.txt() == o.txt &&
          std::equal(v.bin().begin(), v.bin().end(), o.bin.begin(), o.bin.end()));
    const std::vector<double> each64(v.f64s().begin(), v.f64s().end());
    const std::vector<float> each32(v.f32s().begin(), v.f32s().end());
    std::vector<double> bulk64;
    std::vector<float> bulk32;
    v.f64s().copy_to(bulk64);
    v.f32s().copy_to(bulk32);
    CHECK(sameBits(each64, o.f64s) && sameBits(bulk64, o.f64s) && sameBits(each32, o.f32s) &&
          sameBits(bulk32, o.f32s));
    // Into a value that holds texts and lists as long, shorter and longer.
    for (std::size_t m : {n, n / 2, n + 7}) {
      if (n == 0) break;  // absent fields keep what the value holds
      wire::Scalars reused;
      reused.txt.assign(m, '?');
      reused.bin.assign(m, 0x55);
      reused.f64s.assign(m, -1.0);
      reused.f32s.assign(m, 2.0F);
      CHECK(decode(reused, want).size == want.size() && reused.txt == o.txt && reused.bin == o.bin &&
            sameBits(reused.f64s, o.f64s) && sameBits(reused.f32s, o.f32s));
    }
  }
}

void memory() {
  // An element of items is one byte of input and far more than 128 bytes in
  // memory, so that a list passes the budget of 128 bytes a byte read plus
  // 1 MiB long before the list limit.
  static_assert(sizeof(budget::Big) > 256, "a large element");
  auto list = [](std::size_t n) {
    Bytes b = {0x00};
    for (std::size_t v = n;; v >>= 7) {
      b.push_back(static_cast<std::uint8_t>(v >= 0x80 ? (v & 0x7F) | 0x80 : v));
      if (v < 0x80) break;
    }
    b.insert(b.end(), n + 1, 0x7F);
    return b;
  };
  const std::size_t room = (std::size_t{1} << 20) / sizeof(budget::Big);
  budget::Holder a;
  const Bytes fits = list(room);
  CHECK(decode(a, fits).size == fits.size() && a.items.size() == room);
  const std::size_t over = (std::size_t{1} << 20) / (sizeof(budget::Big) - 128) + 16;
  budget::Holder b;
  CHECK(decode(b, list(over)).status == vexlin::Status::limit);
  CHECK(budget::list_max > over);
}

// viewAgrees tells whether the view of T reads b with decode's outcome.
template <typename T>
bool viewAgrees(const Bytes& b, std::size_t len) {
  T o;
  typename T::View v;
  const vexlin::Result d = o.decode(len == 0 ? nullptr : b.data(), len);
  const vexlin::Result r = v.read(len == 0 ? nullptr : b.data(), len);
  return d.status == r.status && d.size == r.size;
}

// The views: a struct that refers to itself, an absent nested struct,
// lists that are present but empty, float lists of both widths through
// every access, the limits, truncated records, and the memory budget.
void views() {
  // A chain of nodes as deep as the limit allows, and one level deeper.
  wire::Node head;
  wire::Node* at = &head;
  for (int i = 0; i < 100; i++) {
    at = &at->next.emplace();
    at->v = static_cast<std::uint8_t>(i + 1);
  }
  Bytes chain = head.encode();
  wire::Node::View node;
  CHECK(node.read(chain.data(), chain.size()).size == chain.size());
  int depth = 0;
  for (std::optional<wire::Node::View> n = node.next(); n; n = n->next()) {
    depth++;
    if (n->v() != depth) break;
  }
  CHECK(depth == 100);
  // One level deeper, written under a raised limit.
  at->next.emplace();
  wire::depth_max = 101;
  chain = head.encode();
  wire::depth_max = 100;
  CHECK(node.read(chain.data(), chain.size()).status == vexlin::Status::limit && !node.next());
  CHECK(viewAgrees<wire::Node>(chain, chain.size()));

  // Absent fields give zero values and empty lists; lists present with no
  // elements are empty too.
  wire::Shape::View shape;
  const Bytes bare = bytes({0x00, 0x05, 0x7F});
  CHECK(shape.read(bare.data(), bare.size()) && shape.id() == 5 && !shape.origin() && shape.path().empty() &&
        shape.path().begin() == shape.path().end() && shape.tags().size() == 0 && shape.name().empty());
  const Bytes empties = bytes({0x0C, 0x00, 0x0D, 0x00, 0x0E, 0x00, 0x11, 0x00, 0x7F});
  wire::Scalars::View empty;
  CHECK(empty.read(empties.data(), empties.size()).size == empties.size());
  CHECK(empty.f64s().empty() && empty.f64s().begin() == empty.f64s().end() && empty.bins().empty() &&
        empty.bins().begin() == empty.bins().end() && empty.txts().empty() && empty.pts().empty() &&
        empty.pts().begin() == empty.pts().end());
  std::vector<double> none = {1, 2};
  empty.f64s().copy_to(none);
  CHECK(none.empty());

  // Float lists of each width: operator[], iterators both ways and from
  // their difference, and both bulk copies, against decode.
  for (std::size_t n : {1U, 3U, 16U, 33U, 1000U}) {
    wire::Scalars o;
    for (std::size_t k = 0; k < n; k++) {
      o.f64s.push_back(static_cast<double>(k) * -1.25 + 0.5);
      o.f32s.push_back(static_cast<float>(k) * 0.75F - 2);
    }
    const Bytes b = o.encode();
    wire::Scalars back;
    wire::Scalars::View v;
    CHECK(decode(back, b) && v.read(b.data(), b.size()));
    const vexlin::PackedList<double> f64s = v.f64s();
    const vexlin::PackedList<float> f32s = v.f32s();
    bool same = f64s.size() == n && f32s.size() == n && static_cast<std::size_t>(f64s.end() - f64s.begin()) == n;
    for (std::size_t k = 0; k < n; k++) {
      same = same && f64s[k] == back.f64s[k] && f32s[k] == back.f32s[k] &&
             *(f64s.begin() + static_cast<std::ptrdiff_t>(k)) == back.f64s[k] &&
             (f32s.end() - static_cast<std::ptrdiff_t>(n - k))[0] == back.f32s[k];
    }
    CHECK(same);
    std::vector<double> d(n + 1, 9);
    std::vector<float> f;
    f64s.copy_to(d.data());
    f32s.copy_to(f);
    CHECK(std::equal(back.f64s.begin(), back.f64s.end(), d.begin()) && d[n] == 9 && f == back.f32s);
    CHECK(std::vector<float>(f32s.begin(), f32s.end()) == back.f32s);
  }

  // The limits, at and past each of them, as decode reads them: one field
  // a record, so that each field's own check decides.
  std::vector<wire::Scalars> one(7);
  one[0].txt.assign(5, 't');
  one[1].bin.assign(5, 1);
  one[2].f64s = {3, 4};
  one[3].f32s = {1, 2};
  one[4].txts = {"a", "b"};
  one[5].bins = {{1}, {2}};
  one[6].pts = {wire::Point{}, wire::Point{1, 0}};
  int agree = 0;
  int breaches = 0;
  std::vector<Bytes> records;
  for (const wire::Scalars& o : one) records.push_back(o.encode());
  for (const Bytes& b : records) {
    for (std::size_t lists : {1U, 2U}) {
      for (std::size_t size : {b.size() - 1, b.size(), std::size_t{5}, std::size_t{4}}) {
        wire::list_max = lists;
        wire::size_max = size;
        agree += viewAgrees<wire::Scalars>(b, b.size()) ? 1 : 0;
        breaches += wire::Scalars::View().read(b.data(), b.size()).status == vexlin::Status::limit ? 1 : 0;
      }
    }
  }
  wire::list_max = 64 * 1024;
  wire::size_max = 16 * 1024 * 1024;
  CHECK(agree == 7 * 8 && breaches > 7 * 4);

  // Truncated at every length, a record with every kind of field gives
  // decode's end of data, and the view gives zero values after it.
  wire::Scalars all;
  all.u32 = 1U << 30;
  all.i64 = -7;
  all.u64 = 1;
  all.u16 = 300;
  all.f32 = 1.5F;
  all.ts = {-5, 7};
  all.f64 = 2.5;
  all.i32 = 9;
  all.u8 = 4;
  all.b = true;
  all.bin = {1, 2};
  all.txt = "text";
  all.f64s = {1};
  all.bins = {{3}};
  all.txts = {"x", ""};
  all.f32s = {2};
  all.pt = wire::Point{1, -1};
  all.pts = {wire::Point{2, 2}};
  const Bytes whole = all.encode();
  bool ends = true;
  for (std::size_t cut = 0; cut < whole.size(); cut++) {
    wire::Scalars::View v;
    const vexlin::Result r = v.read(cut == 0 ? nullptr : whole.data(), cut);
    ends = ends && r.status == vexlin::Status::end_of_data && viewAgrees<wire::Scalars>(whole, cut) && v.u32() == 0 &&
           !v.b() && v.txt().empty() && v.f64s().empty() && !v.pt() && v.pts().empty();
  }
  CHECK(ends);
  wire::Scalars::View v;
  CHECK(v.read(whole.data(), whole.size()).size == whole.size() && v.u16() == 300 && v.ts() == all.ts &&
        v.pt()->y() == -1 && v.pts().begin()->x() == 2 && *v.txts().begin() == "x" && v.bins().begin()->size() == 1);

  // The memory budget: a view refuses what decode refuses, at the same
  // place, though it allocates nothing.
  const std::size_t room = (std::size_t{1} << 20) / sizeof(budget::Big);
  const std::size_t over = (std::size_t{1} << 20) / (sizeof(budget::Big) - 128) + 16;
  for (const std::size_t n : {room, over}) {
    Bytes big = {0x00};
    for (std::size_t x = n;; x >>= 7) {
      big.push_back(static_cast<std::uint8_t>(x >= 0x80 ? (x & 0x7F) | 0x80 : x));
      if (x < 0x80) break;
    }
    big.insert(big.end(), n + 1, 0x7F);
    budget::Holder::View holder;
    const vexlin::Result r = holder.read(big.data(), big.size());
    CHECK(viewAgrees<budget::Holder>(big, big.size()));
    CHECK(n == room ? r.size == big.size() && holder.items().size() == n
                    : r.status == vexlin::Status::limit && holder.items().empty());
  }
}

void names() {
  // The renamed members, and types that refer to each other across the two
  // packages of one run.
  shop::orders::names::Reserved r;
  r.int_ = -1;
  r.class_ = "c";
  r.errno_ = 2;
  r.NULL_ = 3;
  r.EDOM_ = -4;
  r.INT_MAX_ = 5;
  r.uint8_t_ = 6;
  r.size_t_ = {7, 8};
  r.bool_ = true;
  r._ = "_";
  r._1 = true;
  r.course_name = "x";
  r.later.emplace().back.emplace().new_ = {1};
  r.others.emplace_back().owner.emplace().text = "t";
  shop::orders::names::Reserved back;
  const Bytes b = r.encode();
  CHECK(!b.empty() && decode(back, b).size == b.size() && back.encode() == b);
  CHECK(back.int_ == -1 && back.size_t_ == r.size_t_ && back.later->back->new_ == Bytes{1});
  CHECK(back.others.at(0).owner->text == "t");
}

}  // namespace

int main() {
  timestamps();
  copies();
  limits();
  checkedEncode();
  decodeInto();
  floatLists();
  fastPaths();
  memory();
  views();
  names();
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed || passed == 0 ? 1 : 0;
}
