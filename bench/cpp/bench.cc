// bench: ns/op of the generated C++ code for the representative record
// (bench/c/record.vexl) beside the generated C code of the same record, in
// interleaved rounds of one process; each figure is the median of the
// rounds, with the lowest and highest beside it. Encoding is sizing plus
// writing into a reused buffer; decoding reads into a fresh value (C++) or
// a zeroed struct that is released afterwards (C), and, for C++, into one
// value reused across calls. A memcpy of the record is the floor.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "c/Vexlin.h"
#include "cpp/Vexlin.hpp"

namespace {

volatile std::size_t sink;

bench::Record cppRecord() {
  bench::Record r;
  r.id = 123456789012U;
  r.seq = 4242;
  r.kind = 7;
  r.port = 8080;
  r.delta = -12345;
  r.offset = -9876543210;
  r.ratio = 3.14159;
  r.scale = 2.5F;
  r.active = true;
  r.created = {1714979289, 123456789};
  r.name = "a representative record";
  r.payload.assign(64, 0xA5);
  r.tags = {"alpha", "beta", "gamma", "delta", "epsilon"};
  r.items = {{"SKU-0001", 1, 1999}, {"SKU-0002", 12, 250}, {"SKU-0003", 3, 100000}, {"SKU-0004", 40, 5}};
  return r;
}

struct Case {
  const char* name;
  std::function<void()> op;
  std::vector<double> ns;
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 11;
  const long per = 200000;

  const bench::Record r = cppRecord();
  const std::vector<std::uint8_t> record = r.encode();
  std::vector<std::uint8_t> buf(record.size());
  std::vector<std::uint8_t> copy(record.size());

  static std::uint8_t payload[64];
  std::memset(payload, 0xA5, sizeof payload);
  vexlin_text tags[5] = {{"alpha", 5}, {"beta", 4}, {"gamma", 5}, {"delta", 5}, {"epsilon", 7}};
  bench_item items[4] = {{{"SKU-0001", 8}, 1, 1999}, {{"SKU-0002", 8}, 12, 250},
                         {{"SKU-0003", 8}, 3, 100000}, {{"SKU-0004", 8}, 40, 5}};
  bench_record c{};
  c.id = 123456789012U;
  c.seq = 4242;
  c.kind = 7;
  c.port = 8080;
  c.delta = -12345;
  c.offset = -9876543210;
  c.ratio = 3.14159;
  c.scale = 2.5F;
  c.active = 1;
  c.created.tv_sec = 1714979289;
  c.created.tv_nsec = 123456789;
  c.name = {"a representative record", 23};
  c.payload = {payload, sizeof payload};
  c.tags = {tags, 5};
  c.items = {items, 4};
  std::vector<std::uint8_t> cbuf(bench_record_marshal_len(&c));
  bench_record_marshal(&c, cbuf.data());
  if (cbuf != record) {
    std::fprintf(stderr, "bench: the C and C++ records differ\n");
    return 1;
  }

  bench::Record reused;
  std::vector<Case> cases;
  cases.push_back({"C++ encode", [&] { sink = sink + r.encode_to(buf.data()) + r.encoded_size(); }, {}});
  cases.push_back({"C encode", [&] { sink = sink + bench_record_marshal(&c, cbuf.data()) + bench_record_marshal_len(&c); }, {}});
  cases.push_back({"C++ decode", [&] {
                     bench::Record o;
                     sink = sink + o.decode(record.data(), record.size()).size;
                   }, {}});
  cases.push_back({"C++ decode, reused value", [&] { sink = sink + reused.decode(record.data(), record.size()).size; }, {}});
  cases.push_back({"C decode and release", [&] {
                     bench_record o{};
                     sink = sink + bench_record_unmarshal(&o, record.data(), record.size());
                     bench_record_release(&o);
                   }, {}});
  cases.push_back({"memcpy of the record", [&] {
                     std::memcpy(copy.data(), record.data(), record.size());
                     sink = sink + copy[0];
                   }, {}});

  for (int round = 0; round < rounds; round++) {
    for (Case& k : cases) {
      const auto start = std::chrono::steady_clock::now();
      for (long i = 0; i < per; i++) k.op();
      const auto took = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start);
      k.ns.push_back(took.count() / per);
    }
  }
  std::printf("record of %zu bytes, %d rounds of %ld ops\n", record.size(), rounds, per);
  for (Case& k : cases) {
    std::sort(k.ns.begin(), k.ns.end());
    std::printf("%-28s %8.1f ns/op  (%.1f .. %.1f)\n", k.name, k.ns[k.ns.size() / 2], k.ns.front(), k.ns.back());
  }
  return 0;
}
