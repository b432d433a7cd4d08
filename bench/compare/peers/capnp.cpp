// capnp.cpp: the Cap'n Proto C++ peer (capnp compile -oc++ on ../record.capnp).
// Encode builds the record in a MallocMessageBuilder over a reused first
// segment (one segment, no copy out: the segment is the message); decode
// opens a FlatArrayMessageReader on the bytes, which checks every pointer as
// it is followed (Cap'n Proto has no separate verifier), and reads every
// field once.
#include <capnp/message.h>
#include <capnp/serialize.h>

#include <cstdio>
#include <cstdlib>

#include "reader.h"
#include "record.capnp.h"
#include "values.h"

namespace {

// Room for the floats record in the first segment, so that each message is
// one segment built without allocating.
constexpr size_t SCRATCH_WORDS = VALUES_FLOATS + 64;
capnp::word scratch[SCRATCH_WORDS];
kj::Array<capnp::word> bytes[2];

capnp::Text::Reader text(const values_text& t) {
	return capnp::Text::Reader(t.p, t.n);
}

void build_mixed(Mixed::Builder m) {
	const values_mixed& v = values_m;
	m.setId(v.id);
	m.setAccount(v.account);
	m.setKind(v.kind);
	m.setPort(v.port);
	m.setDelta(v.delta);
	m.setOffset(v.offset);
	m.setActive(v.active != 0);
	auto created = m.initCreated();
	created.setSeconds(v.seconds);
	created.setNanos(v.nanos);
	m.setName(text(v.name));
	m.setNote(text(v.note));
	m.setBlob(capnp::Data::Reader(v.blob, VALUES_BLOB));
	auto tags = m.initTags(VALUES_TAGS);
	for (unsigned i = 0; i < VALUES_TAGS; i++) tags.set(i, text(v.tags[i]));
	auto samples = m.initSamples(VALUES_SAMPLES);
	for (unsigned i = 0; i < VALUES_SAMPLES; i++) samples.set(i, v.samples[i]);
	auto origin = m.initOrigin();
	origin.setLat(v.lat);
	origin.setLon(v.lon);
	origin.setCity(text(v.city));
	auto lines = m.initLines(VALUES_LINES);
	for (unsigned i = 0; i < VALUES_LINES; i++) {
		const values_line& l = v.lines[i];
		auto o = lines[i];
		o.setSku(text(l.sku));
		o.setCount(l.count);
		o.setPrice(l.price);
		o.setWeight(l.weight);
		o.setRatio(l.ratio);
	}
}

void build_floats(Floats::Builder f) {
	auto values = f.initValues(VALUES_FLOATS);
	for (unsigned i = 0; i < VALUES_FLOATS; i++) values.set(i, values_floats[i]);
}

// Builds record into msg and returns its size in words, segment table included.
size_t build(int record, capnp::MallocMessageBuilder& msg) {
	if (record == 0) build_mixed(msg.initRoot<Mixed>());
	else build_floats(msg.initRoot<Floats>());
	return capnp::computeSerializedSizeInWords(msg);
}

void rd_text(compare_reader* r, capnp::Text::Reader t) {
	rd_s(r, t.begin(), t.size());
}

COMPARE_INLINE int read_fields(int record, compare_reader* r) {
	capnp::FlatArrayMessageReader reader(bytes[record]);
	if (record == 1) {
		auto values = reader.getRoot<Floats>().getValues();
		rd_u(r, values.size());
		for (double x : values) rd_f(r, x);
		return 1;
	}
	Mixed::Reader m = reader.getRoot<Mixed>();
	rd_u(r, m.getId());
	rd_u(r, m.getAccount());
	rd_u(r, m.getKind());
	rd_u(r, m.getPort());
	rd_i(r, m.getDelta());
	rd_i(r, m.getOffset());
	rd_u(r, m.getActive());
	auto created = m.getCreated();
	rd_i(r, created.getSeconds());
	rd_i(r, created.getNanos());
	rd_text(r, m.getName());
	rd_text(r, m.getNote());
	auto blob = m.getBlob();
	rd_s(r, blob.begin(), blob.size());
	auto tags = m.getTags();
	rd_u(r, tags.size());
	for (auto t : tags) rd_text(r, t);
	auto samples = m.getSamples();
	rd_u(r, samples.size());
	for (double x : samples) rd_f(r, x);
	auto origin = m.getOrigin();
	rd_f(r, origin.getLat());
	rd_f(r, origin.getLon());
	rd_text(r, origin.getCity());
	auto lines = m.getLines();
	rd_u(r, lines.size());
	for (auto l : lines) {
		rd_text(r, l.getSku());
		rd_u(r, l.getCount());
		rd_i(r, l.getPrice());
		rd_f(r, l.getWeight());
		rd_f(r, l.getRatio());
	}
	return 1;
}

int read(int record, compare_reader* r) {
	return read_fields(record, r);
}

void setup() {
	values_build();
	for (int record = 0; record < 2; record++) {
		capnp::MallocMessageBuilder msg(SCRATCH_WORDS);
		build(record, msg);
		if (msg.getSegmentsForOutput().size() != 1) {
			std::fputs("compare: capnp message of more than one segment\n", stderr);
			std::exit(1);
		}
		bytes[record] = capnp::messageToFlatArray(msg);
	}
}

size_t size_of(int record) {
	return bytes[record].asBytes().size();
}

size_t run(int record, int op, long n) {
	compare_reader r = {0, nullptr};
	for (long i = 0; i < n; i++) {
		if (op == 1) {
			read_fields(record, &r);
		} else {
			// The builder zeroes what it used of the first segment when it
			// goes, so the next one starts from a clean segment.
			capnp::MallocMessageBuilder msg(kj::arrayPtr(scratch, SCRATCH_WORDS));
			r.acc += build(record, msg);
		}
	}
	return r.acc;
}

}  // namespace

extern "C" const compare_peer compare_peer_capnp = {"capnp", "read", setup, size_of, run, read};
