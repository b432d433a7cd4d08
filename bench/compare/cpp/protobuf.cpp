// protobuf.cpp: the protobuf C++ peers (protoc --cpp_out on ../record.proto, its
// package renamed compare.pb so that it cannot meet vexl's namespace compare).
// Encode: ByteSizeLong, then SerializeWithCachedSizesToArray into the reused
// output buffer. Decode: ParseFromArray into a fresh message on the heap
// ("protobuf"), into one created on a fresh Arena ("protobuf-arena"), or
// Clear and ParseFromArray into one message reused from call to call, which
// keeps the blocks of its strings and repeated fields ("protobuf-reuse").
#include <google/protobuf/arena.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "harness.h"
#include "reader.h"
#include "record.pb.h"
#include "values.h"

namespace {

namespace pb = compare::pb;

// Fills one message per record from the shared values, serializes each once, then runs encodes
// from those messages and decodes from those bytes. setup has to come first: size_of and the
// decodes need bytes, and encode writes through dst. The three peers share setup, size_of and
// encode, and differ in where a decoded message lives and whether it is kept. Index 0 is the mixed
// record and 1 the floats, in bytes as in every record argument.
pb::Mixed mixed;
pb::Floats floats;
std::string bytes[2];
std::vector<uint8_t> out;
// Points into out's storage, so it is set after the resize in setup, and any later resize of out
// would leave it dangling.
uint8_t* dst;  // where encode writes, within out

// The add_ calls append to what the messages already hold, so a second run would double the tags,
// samples, lines and floats; setup guards against that.
void build() {
	const values_mixed& v = values_m;
	mixed.set_id(v.id);
	mixed.set_account(v.account);
	mixed.set_kind(v.kind);
	mixed.set_port(v.port);
	mixed.set_delta(v.delta);
	mixed.set_offset(v.offset);
	mixed.set_active(v.active != 0);
	mixed.mutable_created()->set_seconds(v.seconds);
	mixed.mutable_created()->set_nanos(v.nanos);
	mixed.set_name(v.name.p, v.name.n);
	mixed.set_note(v.note.p, v.note.n);
	mixed.set_blob(v.blob, VALUES_BLOB);
	for (const values_text& t : v.tags) mixed.add_tags(t.p, t.n);
	for (double x : v.samples) mixed.add_samples(x);
	mixed.mutable_origin()->set_lat(v.lat);
	mixed.mutable_origin()->set_lon(v.lon);
	mixed.mutable_origin()->set_city(v.city.p, v.city.n);
	for (const values_line& l : v.lines) {
		pb::Line* o = mixed.add_lines();
		o->set_sku(l.sku.p, l.sku.n);
		o->set_count(l.count);
		o->set_price(l.price);
		o->set_weight(l.weight);
		o->set_ratio(l.ratio);
	}
	for (double x : values_floats) floats.add_values(x);
}

void rd_str(compare_reader* r, const std::string& s) {
	rd_s(r, s.data(), s.size());
}

// The order of these calls is the order of reader.h, because the harness compares the dumps byte
// for byte. Both read and read_reuse go through here.
void read_mixed(const pb::Mixed& m, compare_reader* r) {
	rd_u(r, m.id());
	rd_u(r, m.account());
	rd_u(r, m.kind());
	rd_u(r, m.port());
	rd_i(r, m.delta());
	rd_i(r, m.offset());
	rd_u(r, m.active());
	rd_i(r, m.created().seconds());
	rd_i(r, m.created().nanos());
	rd_str(r, m.name());
	rd_str(r, m.note());
	rd_str(r, m.blob());
	rd_u(r, static_cast<uint64_t>(m.tags_size()));
	for (const std::string& t : m.tags()) rd_str(r, t);
	rd_u(r, static_cast<uint64_t>(m.samples_size()));
	for (double x : m.samples()) rd_f(r, x);
	rd_f(r, m.origin().lat());
	rd_f(r, m.origin().lon());
	rd_str(r, m.origin().city());
	rd_u(r, static_cast<uint64_t>(m.lines_size()));
	for (const pb::Line& l : m.lines()) {
		rd_str(r, l.sku());
		rd_u(r, l.count());
		rd_i(r, l.price());
		rd_f(r, l.weight());
		rd_f(r, l.ratio());
	}
}

// Parses into a message on the stack and returns 0 on a failed parse, which lets the harness name
// the peer, where the timed paths exit through fail.
int read(int record, compare_reader* r) {
	if (record == 1) {
		pb::Floats f;
		if (!f.ParseFromString(bytes[1])) return 0;
		rd_u(r, static_cast<uint64_t>(f.values_size()));
		for (double x : f.values()) rd_f(r, x);
		return 1;
	}
	pb::Mixed m;
	if (!m.ParseFromString(bytes[0])) return 0;
	read_mixed(m, r);
	return 1;
}

void setup() {
	values_build();
	// The three peers share this function, so it can run more than once. A message with no field
	// set has size 0, which marks the first run; later runs keep the messages and only serialize
	// them again.
	if (mixed.ByteSizeLong() == 0) build();
	bytes[0] = mixed.SerializeAsString();
	bytes[1] = floats.SerializeAsString();
	// Encoding floats is one memcpy of the doubles, written half a page
	// away from their source (see compare_apart).
	out.resize(bytes[1].size() + bytes[0].size() + 4096);
	// The bytes ahead of the doubles, that is the field's tag and length: if 1000 values took 8003
	// bytes in all, head would be 3.
	const size_t head = bytes[1].size() - static_cast<size_t>(floats.values_size()) * sizeof(double);
	// The doubles, not the start of the message, are what must land half a page from their source.
	// With the source at page offset 16 and out.data() + head at 3, the shift is 2061, which puts
	// the doubles at 2064. The shift is at most 4095, hence the 4096 spare bytes in out.
	dst = compare_apart(out.data(), head, floats.values().data());
}

size_t size_of(int record) {
	return bytes[record].size();
}

void fail() {
	std::fputs("compare: protobuf parse failed\n", stderr);
	std::exit(1);
}

size_t encode(int record, long n) {
	size_t acc = 0;
	// The two message types have no common type of their own for the conditional, so one is cast
	// to the base class and the other converts to it.
	const google::protobuf::MessageLite& m =
	    record == 0 ? static_cast<const google::protobuf::MessageLite&>(mixed) : floats;
	for (long i = 0; i < n; i++) {
		// Must come before the serialize call, which relies on the sizes this one computes and
		// caches in the message.
		size_t len = m.ByteSizeLong();
		// The serializer returns the end of what it wrote, so each turn adds the length twice,
		// once as written and once as computed: 200 for a message of 100 bytes.
		acc += static_cast<size_t>(m.SerializeWithCachedSizesToArray(dst) - dst) + len;
	}
	return acc;
}

// Overloads of count let parse and parse_into serve both message types; the element count is their
// contribution to the checksum.
size_t count(const pb::Mixed& m) {
	return static_cast<size_t>(m.lines_size());
}

size_t count(const pb::Floats& f) {
	return static_cast<size_t>(f.values_size());
}

// With a null arena the message comes from the heap and belongs to this function; otherwise the
// arena owns it.
template <typename T>
size_t parse(const std::string& b, google::protobuf::Arena* arena) {
	T* m = google::protobuf::Arena::CreateMessage<T>(arena);
	if (!m->ParseFromArray(b.data(), static_cast<int>(b.size()))) fail();
	size_t k = count(*m);
	// Deleting a message that lives on an arena would be an error: the arena releases it when it
	// is destroyed.
	if (arena == nullptr) delete m;
	return k;
}

size_t run(int record, int op, long n) {
	if (op == 0) return encode(record, n);
	size_t acc = 0;
	for (long i = 0; i < n; i++)
		acc += record == 0 ? parse<pb::Mixed>(bytes[0], nullptr) : parse<pb::Floats>(bytes[1], nullptr);
	return acc;
}

size_t run_arena(int record, int op, long n) {
	if (op == 0) return encode(record, n);
	size_t acc = 0;
	for (long i = 0; i < n; i++) {
		// Made anew on each turn, so that setting up and releasing the arena is part of every
		// decode's time.
		google::protobuf::Arena arena;
		acc += record == 0 ? parse<pb::Mixed>(bytes[0], &arena) : parse<pb::Floats>(bytes[1], &arena);
	}
	return acc;
}

pb::Mixed reused_mixed;
pb::Floats reused_floats;

// The message stays filled after the call, which is how read_reuse gets at the fields, and is
// overwritten by the next parse into it.
template <typename T>
size_t parse_into(T& m, const std::string& b) {
	m.Clear();
	if (!m.ParseFromArray(b.data(), static_cast<int>(b.size()))) fail();
	return count(m);
}

size_t run_reuse(int record, int op, long n) {
	if (op == 0) return encode(record, n);
	size_t acc = 0;
	for (long i = 0; i < n; i++)
		acc += record == 0 ? parse_into(reused_mixed, bytes[0]) : parse_into(reused_floats, bytes[1]);
	return acc;
}

// Decodes through parse_into, as run_reuse does, so the values checked come from the same reused
// messages that are timed. A failed parse exits there, so this returns 1 whenever it returns.
int read_reuse(int record, compare_reader* r) {
	if (record == 1) {
		parse_into(reused_floats, bytes[1]);
		rd_u(r, static_cast<uint64_t>(reused_floats.values_size()));
		for (double x : reused_floats.values()) rd_f(r, x);
		return 1;
	}
	parse_into(reused_mixed, bytes[0]);
	read_mixed(reused_mixed, r);
	return 1;
}

}  // namespace

extern "C" const compare_peer compare_peer_protobuf = {"protobuf", "", setup, size_of, run, read};
extern "C" const compare_peer compare_peer_protobuf_arena = {"protobuf-arena", "", setup, size_of,
                                                             run_arena, read};
extern "C" const compare_peer compare_peer_protobuf_reuse = {"protobuf-reuse", "", setup, size_of,
                                                             run_reuse, read_reuse};
