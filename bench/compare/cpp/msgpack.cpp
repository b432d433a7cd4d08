// msgpack.cpp: the msgpack-c++ peer, in the layout of ../VALUES.md: each struct
// is an array of its fields (MSGPACK_DEFINE_ARRAY), the time a
// std::chrono::system_clock::time_point, which msgpack-c++ writes as
// MessagePack's timestamp extension. Encode packs into an sbuffer that is
// emptied and reused; decode unpacks and converts into fresh C++ values
// (std::string, std::vector).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <msgpack.hpp>
#include <string>
#include <vector>

#include "plain.hpp"
#include "reader.h"
#include "values.h"

namespace {

// The arguments of MSGPACK_DEFINE_ARRAY set the order on the wire. The array carries no field
// names, so reordering them changes the bytes.
struct MpLine {
	std::string sku;
	uint32_t count = 0;
	int64_t price = 0;
	float weight = 0;
	double ratio = 0;
	MSGPACK_DEFINE_ARRAY(sku, count, price, weight, ratio)
};

struct MpPlace {
	double lat = 0, lon = 0;
	std::string city;
	MSGPACK_DEFINE_ARRAY(lat, lon, city)
};

struct MpMixed {
	uint64_t id = 0;
	uint32_t account = 0;
	uint8_t kind = 0;
	uint16_t port = 0;
	int32_t delta = 0;
	int64_t offset = 0;
	bool active = false;
	std::chrono::system_clock::time_point created;
	std::string name, note;
	// msgpack-c++ writes a vector of unsigned char as binary data and not as an array of numbers.
	std::vector<unsigned char> blob;
	std::vector<std::string> tags;
	std::vector<double> samples;
	MpPlace origin;
	std::vector<MpLine> lines;
	MSGPACK_DEFINE_ARRAY(id, account, kind, port, delta, offset, active, created, name, note, blob, tags,
	                     samples, origin, lines)
};

struct MpFloats {
	std::vector<double> values;
	MSGPACK_DEFINE_ARRAY(values)
};

MpMixed mixed;
MpFloats floats;
msgpack::sbuffer sbuf;
std::string bytes[2];

void build() {
	plain::build(mixed, mixed.origin);
	// The sum is in nanoseconds. The cast below goes to the clock's own tick and cuts off what is
	// finer: with microsecond ticks, 123456789 ns become 123456000.
	auto since = std::chrono::seconds(values_m.seconds) + std::chrono::nanoseconds(values_m.nanos);
	mixed.created = std::chrono::system_clock::time_point(
	    std::chrono::duration_cast<std::chrono::system_clock::duration>(since));
	floats.values.assign(values_floats, values_floats + VALUES_FLOATS);
}

void pack(int record) {
	sbuf.clear();
	if (record == 0) msgpack::pack(sbuf, mixed);
	else msgpack::pack(sbuf, floats);
}

// Returns 1 or does not return normally: unpack and convert report bad bytes or mismatched types
// by throwing.
int read(int record, compare_reader* r) {
	msgpack::object_handle oh = msgpack::unpack(bytes[record].data(), bytes[record].size());
	if (record == 1) {
		MpFloats f;
		oh.get().convert(f);
		plain::read_floats(f.values, r);
		return 1;
	}
	MpMixed m;
	oh.get().convert(m);
	auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(m.created.time_since_epoch()).count();
	// Splits the count into seconds and the rest, so 5000000007 ns give 5 and 7.
	plain::read(m, m.origin, ns / 1000000000, ns % 1000000000, r);
	return 1;
}

void setup() {
	values_build();
	// Filled lines mark the values as built, so a repeated setup packs them again without building
	// them twice.
	if (mixed.lines.empty()) build();
	for (int record = 0; record < 2; record++) {
		pack(record);
		bytes[record].assign(sbuf.data(), sbuf.size());
	}
}

size_t size_of(int record) {
	return bytes[record].size();
}

size_t run(int record, int op, long n) {
	size_t acc = 0;
	for (long i = 0; i < n; i++) {
		if (op == 0) {
			pack(record);
			acc += sbuf.size();
		} else {
			// The handle owns the object tree, and convert fills a new value from it, so both are
			// built and destroyed in every round.
			msgpack::object_handle oh = msgpack::unpack(bytes[record].data(), bytes[record].size());
			if (record == 0) {
				MpMixed m;
				oh.get().convert(m);
				acc += m.lines.size();
			} else {
				MpFloats f;
				oh.get().convert(f);
				acc += f.values.size();
			}
		}
	}
	return acc;
}

}  // namespace

// A const at namespace scope has internal linkage in C++. extern "C" makes it visible to other
// files under its plain C name.
extern "C" const compare_peer compare_peer_msgpack_cxx = {"msgpack-c++", "", setup, size_of, run, read};
