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

#include "reader.h"
#include "values.h"

namespace {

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

std::string text(const values_text& t) {
	return std::string(t.p, t.n);
}

void build() {
	const values_mixed& v = values_m;
	mixed.id = v.id;
	mixed.account = v.account;
	mixed.kind = v.kind;
	mixed.port = v.port;
	mixed.delta = v.delta;
	mixed.offset = v.offset;
	mixed.active = v.active != 0;
	mixed.created = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
	    std::chrono::seconds(v.seconds) + std::chrono::nanoseconds(v.nanos)));
	mixed.name = text(v.name);
	mixed.note = text(v.note);
	mixed.blob.assign(v.blob, v.blob + VALUES_BLOB);
	for (const values_text& t : v.tags) mixed.tags.push_back(text(t));
	mixed.samples.assign(v.samples, v.samples + VALUES_SAMPLES);
	mixed.origin = {v.lat, v.lon, text(v.city)};
	for (const values_line& l : v.lines) mixed.lines.push_back({text(l.sku), l.count, l.price, l.weight, l.ratio});
	floats.values.assign(values_floats, values_floats + VALUES_FLOATS);
}

void pack(int record) {
	sbuf.clear();
	if (record == 0) msgpack::pack(sbuf, mixed);
	else msgpack::pack(sbuf, floats);
}

void rd_str(compare_reader* r, const std::string& s) {
	rd_s(r, s.data(), s.size());
}

int read(int record, compare_reader* r) {
	msgpack::object_handle oh = msgpack::unpack(bytes[record].data(), bytes[record].size());
	if (record == 1) {
		MpFloats f;
		oh.get().convert(f);
		rd_u(r, f.values.size());
		for (double x : f.values) rd_f(r, x);
		return 1;
	}
	MpMixed m;
	oh.get().convert(m);
	rd_u(r, m.id);
	rd_u(r, m.account);
	rd_u(r, m.kind);
	rd_u(r, m.port);
	rd_i(r, m.delta);
	rd_i(r, m.offset);
	rd_u(r, m.active);
	auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(m.created.time_since_epoch()).count();
	rd_i(r, ns / 1000000000);
	rd_i(r, ns % 1000000000);
	rd_str(r, m.name);
	rd_str(r, m.note);
	rd_s(r, m.blob.data(), m.blob.size());
	rd_u(r, m.tags.size());
	for (const std::string& t : m.tags) rd_str(r, t);
	rd_u(r, m.samples.size());
	for (double x : m.samples) rd_f(r, x);
	rd_f(r, m.origin.lat);
	rd_f(r, m.origin.lon);
	rd_str(r, m.origin.city);
	rd_u(r, m.lines.size());
	for (const MpLine& l : m.lines) {
		rd_str(r, l.sku);
		rd_u(r, l.count);
		rd_i(r, l.price);
		rd_f(r, l.weight);
		rd_f(r, l.ratio);
	}
	return 1;
}

void setup() {
	values_build();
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

extern "C" const compare_peer compare_peer_msgpack_cxx = {"msgpack-c++", "", setup, size_of, run, read};
