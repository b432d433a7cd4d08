// flatbuffers.cpp: the FlatBuffers C++ peer (flatc --cpp on ../record.fbs).
// Encode builds the record in a FlatBufferBuilder that is cleared and reused;
// decode runs the generated verifier over the bytes, then reads every field
// once through the accessors (FlatBuffers has no decode step of its own).
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "reader.h"
#include "record_generated.h"
#include "values.h"

namespace {

namespace fb = compare::fb;

// Builds records with one shared builder and reads them in place from finished bytes. setup builds
// each record and copies it into bytes, which read_fields verifies and then walks for both the
// check and the timed decode. Each build clears the builder, so its result must be copied or
// measured before the next one. Timed encodes leave bytes untouched.
flatbuffers::FlatBufferBuilder builder(1024);
std::vector<uint8_t> bytes[2];

// The result is an offset within the message being built, not a pointer, and means nothing once
// the builder is cleared.
flatbuffers::Offset<flatbuffers::String> text(const values_text& t) {
	return builder.CreateString(t.p, t.n);
}

// Works from the leaves up: a string, vector or table cannot be started while another table is
// open, so every child is finished first and only its offset goes into the parent.
void build_mixed() {
	const values_mixed& v = values_m;
	builder.Clear();
	auto name = text(v.name);
	auto note = text(v.note);
	auto blob = builder.CreateVector(v.blob, VALUES_BLOB);
	flatbuffers::Offset<flatbuffers::String> tag[VALUES_TAGS];
	for (int i = 0; i < VALUES_TAGS; i++) tag[i] = text(v.tags[i]);
	auto tags = builder.CreateVector(tag, VALUES_TAGS);
	auto samples = builder.CreateVector(v.samples, VALUES_SAMPLES);
	// The city string is an argument, so it is complete before CreatePlace opens its table; the
	// sku in CreateLine works the same way.
	auto origin = fb::CreatePlace(builder, v.lat, v.lon, text(v.city));
	flatbuffers::Offset<fb::Line> line[VALUES_LINES];
	for (int i = 0; i < VALUES_LINES; i++) {
		const values_line& l = v.lines[i];
		line[i] = fb::CreateLine(builder, text(l.sku), l.count, l.price, l.weight, l.ratio);
	}
	auto lines = builder.CreateVector(line, VALUES_LINES);
	// A struct, stored inline in the table, so it is passed by address and has no offset of its
	// own.
	fb::Timestamp created(v.seconds, v.nanos);
	builder.Finish(fb::CreateMixed(builder, v.id, v.account, v.kind, v.port, v.delta, v.offset,
	                               v.active != 0, &created, name, note, blob, tags, samples, origin,
	                               lines));
}

void build_floats() {
	builder.Clear();
	builder.Finish(fb::CreateFloats(builder, builder.CreateVector(values_floats, VALUES_FLOATS)));
}

void rd_str(compare_reader* r, const flatbuffers::String* s) {
	rd_s(r, s->data(), s->size());
}

// Returns a pointer into bytes[record], without a copy, or null if the bytes do not verify. T must
// be the root type of that record. The null argument means no file identifier is asked for.
template <typename T>
const T* verified(int record) {
	const std::vector<uint8_t>& b = bytes[record];
	flatbuffers::Verifier verifier(b.data(), b.size());
	if (!verifier.VerifyBuffer<T>(nullptr)) return nullptr;
	return flatbuffers::GetRoot<T>(b.data());
}

COMPARE_INLINE int read_fields(int record, compare_reader* r) {
	if (record == 1) {
		const fb::Floats* f = verified<fb::Floats>(1);
		if (f == nullptr || f->values() == nullptr) return 0;
		const auto* values = f->values();
		rd_u(r, values->size());
		for (double x : *values) rd_f(r, x);
		return 1;
	}
	const fb::Mixed* m = verified<fb::Mixed>(0);
	// A buffer can verify and still lack optional fields, whose accessors then return null, so
	// these are tested before the first use. Scalars need no test: an absent one reads as its
	// default.
	if (m == nullptr || m->created() == nullptr || m->name() == nullptr || m->note() == nullptr ||
	    m->blob() == nullptr || m->tags() == nullptr || m->samples() == nullptr ||
	    m->origin() == nullptr || m->origin()->city() == nullptr || m->lines() == nullptr)
		return 0;
	rd_u(r, m->id());
	rd_u(r, m->account());
	rd_u(r, m->kind());
	rd_u(r, m->port());
	rd_i(r, m->delta());
	rd_i(r, m->offset());
	rd_u(r, m->active());
	rd_i(r, m->created()->seconds());
	rd_i(r, m->created()->nanos());
	rd_str(r, m->name());
	rd_str(r, m->note());
	rd_s(r, m->blob()->data(), m->blob()->size());
	rd_u(r, m->tags()->size());
	for (const flatbuffers::String* t : *m->tags()) rd_str(r, t);
	rd_u(r, m->samples()->size());
	for (double x : *m->samples()) rd_f(r, x);
	rd_f(r, m->origin()->lat());
	rd_f(r, m->origin()->lon());
	rd_str(r, m->origin()->city());
	rd_u(r, m->lines()->size());
	for (const fb::Line* l : *m->lines()) {
		// By now r already holds the fields before this line, so a return of 0 can leave a partial
		// dump or checksum behind.
		if (l->sku() == nullptr) return 0;
		rd_str(r, l->sku());
		rd_u(r, l->count());
		rd_i(r, l->price());
		rd_f(r, l->weight());
		rd_f(r, l->ratio());
	}
	return 1;
}

int read(int record, compare_reader* r) {
	return read_fields(record, r);
}

void setup() {
	values_build();
	build_mixed();
	// This copy has to precede build_floats, which clears the builder and reuses its memory.
	bytes[0].assign(builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize());
	build_floats();
	bytes[1].assign(builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize());
}

size_t size_of(int record) {
	return bytes[record].size();
}

size_t run(int record, int op, long n) {
	compare_reader r = {0, nullptr};
	for (long i = 0; i < n; i++) {
		if (op == 1) {
			// Verification is repeated for every decode and so is part of the time measured.
			if (!read_fields(record, &r)) {
				std::fputs("compare: flatbuffers verify failed\n", stderr);
				std::exit(1);
			}
		} else {
			if (record == 0) build_mixed();
			else build_floats();
			// An encode adds the finished size, which takes the place of the field checksum that a
			// decode adds.
			r.acc += builder.GetSize();
		}
	}
	return r.acc;
}

}  // namespace

extern "C" const compare_peer compare_peer_flatbuffers = {"flatbuffers", "verify+read", setup,
                                                          size_of, run, read};
