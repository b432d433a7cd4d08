// compare: the generated C++ code of bench/compare/record.vexl against its C++
// peers, with the values of bench/compare/VALUES.md, in one process: protobuf
// C++ on the heap and on an arena (protobuf.cpp), FlatBuffers and Cap'n Proto
// (../peers/), and msgpack-c++ (msgpack.cpp). ../peers/harness.c times them.
// vexl's encode is the single pass encode_to(buf, capacity) into the reused
// buffer, its decode one into a fresh value; the two-pass encode
// (encoded_size, then encode_to(buf)) and the decode into one value reused
// from call to call are timed as vexl's other forms ("sized", "reuse"), and
// so is the view ("view"), which reads the record in place as FlatBuffers
// and Cap'n Proto do: its read checks the record, then every field is read
// once through the accessors.
//
// Usage: compare [LABEL [ROUNDS]]. LABEL is the first word of every line.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "Vexlin.hpp"
#include "harness.h"
#include "plain.hpp"
#include "reader.h"
#include "values.h"

extern "C" const compare_peer compare_peer_protobuf, compare_peer_protobuf_arena, compare_peer_protobuf_reuse,
    compare_peer_flatbuffers, compare_peer_capnp, compare_peer_msgpack_cxx;

namespace {

compare::Mixed mixed;
compare::Floats floats;
std::vector<std::uint8_t> bytes[2];
std::vector<std::uint8_t> out;
std::uint8_t* dst;         // where encode writes, within out
std::uint8_t* copy_to[2];  // where the plain copy of each record goes, within out

void build() {
	plain::build(mixed, mixed.origin.emplace());
	mixed.created.seconds = values_m.seconds;
	mixed.created.nanos = static_cast<std::uint32_t>(values_m.nanos);
	floats.values.assign(values_floats, values_floats + VALUES_FLOATS);
}

template <typename T>
std::size_t encode(const T& v) {
	const std::size_t room = out.size() - static_cast<std::size_t>(dst - out.data());
	const std::size_t len = v.encode_to(dst, room);
	if (len == 0 || len > room) compare_fail("vexl", "encode failed");
	return len;
}

template <typename T>
std::size_t encode_sized(const T& v) {
	std::size_t len = v.encoded_size();
	return v.encode_to(dst) + len;
}

template <typename T>
std::size_t decode(const std::vector<std::uint8_t>& b) {
	T v;
	vexlin::Result res = v.decode(b.data(), b.size());
	if (!res) compare_fail("vexl", "decode failed");
	return res.size;
}

// Values that the "reuse" form decodes into, again and again.
compare::Mixed reused_mixed;
compare::Floats reused_floats;

template <typename T>
std::size_t decode_into(T& v, const std::vector<std::uint8_t>& b) {
	vexlin::Result res = v.decode(b.data(), b.size());
	if (!res) compare_fail("vexl", "decode failed");
	return res.size;
}

// encode_to(buf, capacity) into the reused buffer; decode into a fresh value,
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
			std::memcpy(copy_to[record], b.data(), b.size());
			acc += copy_to[record][static_cast<std::size_t>(i) % b.size()];
		} else {
			std::vector<std::uint8_t> fresh(b);
			acc += fresh[static_cast<std::size_t>(i) % b.size()];
		}
	}
	return acc;
}

// The other forms: encoded_size + encode_to(buf); decode into the values
// above.
std::size_t run_other(int record, int op, long n) {
	std::size_t acc = 0;
	for (long i = 0; i < n; i++) {
		switch (op * 2 + record) {
		case 0:
			acc += encode_sized(mixed);
			break;
		case 1:
			acc += encode_sized(floats);
			break;
		case 2:
			acc += decode_into(reused_mixed, bytes[0]);
			break;
		default:
			acc += decode_into(reused_floats, bytes[1]);
		}
	}
	return acc;
}

int read_values(int record, compare_reader* r, compare::Mixed& m, compare::Floats& f) {
	if (record == 1) {
		if (!f.decode(bytes[1].data(), bytes[1].size())) return 0;
		plain::read_floats(f.values, r);
		return 1;
	}
	if (!m.decode(bytes[0].data(), bytes[0].size()) || !m.origin) return 0;
	plain::read(m, *m.origin, m.created.seconds, m.created.nanos, r);
	return 1;
}

int read(int record, compare_reader* r) {
	compare::Mixed m;
	compare::Floats f;
	return read_values(record, r, m, f);
}

// Decodes twice into the reused values, so that the second read meets the
// blocks of the first.
int read_reused(int record, compare_reader* r) {
	compare_reader ignore = {0, nullptr};
	return read_values(record, &ignore, reused_mixed, reused_floats) &&
	       read_values(record, r, reused_mixed, reused_floats);
}

// Reads every field through views, in the order of reader.h, each loop
// written out here as flatbuffers.cpp writes its own, so that it is inlined
// with the rest.
COMPARE_INLINE int read_view(int record, compare_reader* r) {
	if (record == 1) {
		compare::Floats::View f;
		if (!f.read(bytes[1].data(), bytes[1].size())) return 0;
		const vexlin::PackedList<double> values = f.values();
		rd_u(r, values.size());
		for (double x : values) rd_f(r, x);
		return 1;
	}
	compare::Mixed::View m;
	if (!m.read(bytes[0].data(), bytes[0].size())) return 0;
	const std::optional<compare::Place::View> origin = m.origin();
	if (!origin) return 0;
	rd_u(r, m.id());
	rd_u(r, m.account());
	rd_u(r, m.kind());
	rd_u(r, m.port());
	rd_i(r, m.delta());
	rd_i(r, m.offset());
	rd_u(r, m.active());
	rd_i(r, m.created().seconds);
	rd_i(r, m.created().nanos);
	rd_s(r, m.name().data(), m.name().size());
	rd_s(r, m.note().data(), m.note().size());
	rd_s(r, m.blob().data(), m.blob().size());
	const vexlin::SizedList<std::string_view> tags = m.tags();
	rd_u(r, tags.size());
	for (std::string_view t : tags) rd_s(r, t.data(), t.size());
	const vexlin::PackedList<double> samples = m.samples();
	rd_u(r, samples.size());
	for (double x : samples) rd_f(r, x);
	rd_f(r, origin->lat());
	rd_f(r, origin->lon());
	rd_s(r, origin->city().data(), origin->city().size());
	const vexlin::RecordList<compare::Line::View> lines = m.lines();
	rd_u(r, lines.size());
	for (const compare::Line::View& l : lines) {
		rd_s(r, l.sku().data(), l.sku().size());
		rd_u(r, l.count());
		rd_i(r, l.price());
		rd_f(r, l.weight());
		rd_f(r, l.ratio());
	}
	return 1;
}

int read_through_view(int record, compare_reader* r) {
	return read_view(record, r);
}

std::size_t run_view(int record, int, long n) {
	compare_reader r = {0, nullptr};
	for (long i = 0; i < n; i++) {
		if (!read_view(record, &r)) compare_fail("vexl", "view read failed");
	}
	return r.acc;
}

// Builds the values, encodes them once and checks vexl's own round trip.
void setup() {
	values_build();
	build();
	bytes[0] = mixed.encode();
	bytes[1] = floats.encode();
	if (bytes[0].empty() || bytes[1].empty()) compare_fail("vexl", "encode failed");
	// The float list, and each plain copy, is written half a page away from
	// its source (see compare_apart), as protobuf.cpp places its own.
	out.resize(bytes[1].size() + bytes[0].size() + 4096);
	const std::size_t head = bytes[1].size() - floats.values.size() * sizeof(double);
	dst = compare_apart(out.data(), head, floats.values.data());
	for (int r = 0; r < 2; r++) copy_to[r] = compare_apart(out.data(), 0, bytes[r].data());
	compare::Mixed m;
	compare::Floats f;
	if (!m.decode(bytes[0].data(), bytes[0].size()) || m.encode() != bytes[0])
		compare_fail("vexl", "mixed round trip differs");
	if (!f.decode(bytes[1].data(), bytes[1].size()) || f.encode() != bytes[1])
		compare_fail("vexl", "floats round trip differs");
	// The single pass writes the same bytes as the two passes.
	for (int r = 0; r < 2; r++) {
		const std::size_t room = out.size() - static_cast<std::size_t>(dst - out.data());
		const std::size_t len = r == 0 ? mixed.encode_to(dst, room) : floats.encode_to(dst, room);
		if (len != bytes[r].size() || !std::equal(bytes[r].begin(), bytes[r].end(), dst))
			compare_fail("vexl", "encode_to(buf, capacity) differs");
	}
}

std::size_t size_of(int record) {
	return bytes[record].size();
}

const compare_peer vexl = {"vexl", "", setup, size_of, run, read};
const compare_peer vexl_sized = {"sized", "", setup, size_of, run_other, read};
const compare_peer vexl_reuse = {"reuse", "", setup, size_of, run_other, read_reused};
const compare_peer vexl_view = {"view", "", setup, size_of, run_view, read_through_view};

}  // namespace

int main(int argc, char** argv) {
	static const compare_peer* const peers[] = {&compare_peer_protobuf, &compare_peer_protobuf_arena,
	                                            &compare_peer_protobuf_reuse, &compare_peer_flatbuffers,
	                                            &compare_peer_capnp, &compare_peer_msgpack_cxx};
	compare_variant(0, &vexl_sized);
	compare_variant(1, &vexl_reuse);
	compare_variant(1, &vexl_view);
	compare_main(argc > 1 ? argv[1] : "cpp", argc > 2 ? std::atoi(argv[2]) : 31, &vexl, copy, peers,
	             static_cast<int>(sizeof peers / sizeof *peers));
	return 0;
}
