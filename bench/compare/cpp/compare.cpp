// compare: the generated C++ code of bench/compare/record.vexl against its C++
// peers, with the values of bench/compare/VALUES.md, in one process: protobuf
// C++ on the heap and on an arena (protobuf.cpp), FlatBuffers and Cap'n Proto
// (../peers/), and msgpack-c++ (msgpack.cpp). ../peers/harness.c times them.
//
// Usage: compare [LABEL [ROUNDS]]. LABEL is the first word of every line.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Vexlin.hpp"
#include "harness.h"
#include "plain.hpp"
#include "reader.h"
#include "values.h"

extern "C" const compare_peer compare_peer_protobuf, compare_peer_protobuf_arena, compare_peer_flatbuffers,
    compare_peer_capnp, compare_peer_msgpack_cxx;

namespace {

compare::Mixed mixed;
compare::Floats floats;
std::vector<std::uint8_t> bytes[2];
std::vector<std::uint8_t> out;

void build() {
	plain::build(mixed, mixed.origin.emplace());
	mixed.created.seconds = values_m.seconds;
	mixed.created.nanos = static_cast<std::uint32_t>(values_m.nanos);
	floats.values.assign(values_floats, values_floats + VALUES_FLOATS);
}

template <typename T>
std::size_t encode(const T& v) {
	std::size_t len = v.encoded_size();
	return v.encode_to(out.data()) + len;
}

template <typename T>
std::size_t decode(const std::vector<std::uint8_t>& b) {
	T v;
	vexlin::Result res = v.decode(b.data(), b.size());
	if (!res) compare_fail("vexl", "decode failed");
	return res.size;
}

// encoded_size + encode_to into the reused buffer; decode into a fresh value,
// released when it goes out of scope.
std::size_t run(int record, int op, long n) {
	std::size_t acc = 0;
	for (long i = 0; i < n; i++) {
		switch (op * 2 + record) {
		case 0:
			acc += encode(mixed);
			break;
		case 1:
			acc += encode(floats);
			break;
		case 2:
			acc += decode<compare::Mixed>(bytes[0]);
			break;
		default:
			acc += decode<compare::Floats>(bytes[1]);
		}
	}
	return acc;
}

std::size_t copy(int record, int op, long n) {
	const std::vector<std::uint8_t>& b = bytes[record];
	std::size_t acc = 0;
	for (long i = 0; i < n; i++) {
		if (op == 0) {
			std::memcpy(out.data(), b.data(), b.size());
			acc += out[static_cast<std::size_t>(i) % b.size()];
		} else {
			std::vector<std::uint8_t> fresh(b);
			acc += fresh[static_cast<std::size_t>(i) % b.size()];
		}
	}
	return acc;
}

int read(int record, compare_reader* r) {
	if (record == 1) {
		compare::Floats f;
		if (!f.decode(bytes[1].data(), bytes[1].size())) return 0;
		plain::read_floats(f.values, r);
		return 1;
	}
	compare::Mixed m;
	if (!m.decode(bytes[0].data(), bytes[0].size()) || !m.origin) return 0;
	plain::read(m, *m.origin, m.created.seconds, m.created.nanos, r);
	return 1;
}

// Builds the values, encodes them once and checks vexl's own round trip.
void setup() {
	values_build();
	build();
	bytes[0] = mixed.encode();
	bytes[1] = floats.encode();
	if (bytes[0].empty() || bytes[1].empty()) compare_fail("vexl", "encode failed");
	out.resize(bytes[1].size() + bytes[0].size());
	compare::Mixed m;
	compare::Floats f;
	if (!m.decode(bytes[0].data(), bytes[0].size()) || m.encode() != bytes[0])
		compare_fail("vexl", "mixed round trip differs");
	if (!f.decode(bytes[1].data(), bytes[1].size()) || f.encode() != bytes[1])
		compare_fail("vexl", "floats round trip differs");
}

std::size_t size_of(int record) {
	return bytes[record].size();
}

const compare_peer vexl = {"vexl", "", setup, size_of, run, read};

}  // namespace

int main(int argc, char** argv) {
	static const compare_peer* const peers[] = {&compare_peer_protobuf, &compare_peer_protobuf_arena,
	                                            &compare_peer_flatbuffers, &compare_peer_capnp,
	                                            &compare_peer_msgpack_cxx};
	compare_main(argc > 1 ? argv[1] : "cpp", argc > 2 ? std::atoi(argv[2]) : 31, &vexl, copy, peers,
	             static_cast<int>(sizeof peers / sizeof *peers));
	return 0;
}
