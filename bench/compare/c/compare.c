// compare: the generated C code of bench/compare/record.vexl against its peers,
// with the values of bench/compare/VALUES.md, in one process: protobuf-c on
// record.proto (here), msgpack-c (msgpack.c) and the C++ libraries of
// FlatBuffers and Cap'n Proto on record.fbs and record.capnp (../peers/),
// since C has no maintained package of either.
// ../peers/harness.c times them.
//
// Usage: compare [LABEL [ROUNDS]]. LABEL is the first word of every line.
#define _POSIX_C_SOURCE 200809L

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "Vexlin.h"
#include "harness.h"
#include "reader.h"
#include "record.pb-c.h"
#include "values.h"

// Both the length of the table below and the count that main hands to compare_main. If it exceeds
// the number of initializers, the remaining entries are null pointers, so change the two together.
enum { PEERS = 4 };

extern const compare_peer compare_peer_flatbuffers, compare_peer_capnp, compare_peer_msgpack;
// A tentative definition: the table below needs the address of this peer, while its initializer
// has to wait until the pb_ functions it names are declared.
static const compare_peer compare_peer_protobuf;
static const compare_peer* const peers[PEERS] = {&compare_peer_protobuf, &compare_peer_flatbuffers,
                                                 &compare_peer_capnp, &compare_peer_msgpack};

// The vx_ values own no memory of their own. vx_mixed and vx_floats hold pointers into these
// arrays and into the storage of values.h, so all of it has to stay in place for as long as
// anything is encoded.
static vexlin_text vx_tags[VALUES_TAGS];
static compare_line vx_lines[VALUES_LINES];
static compare_place vx_origin;
static compare_mixed vx_mixed;
static compare_floats vx_floats;

// The INIT macros set the message descriptor that protobuf-c needs for packing. The elements of
// pb_line_values have no such initializer and get theirs in build.
static Compare__Timestamp pb_created = COMPARE__TIMESTAMP__INIT;
static Compare__Place pb_origin = COMPARE__PLACE__INIT;
static Compare__Line pb_line_values[VALUES_LINES];
// protobuf-c takes a repeated message as an array of pointers, so entry i here points to
// pb_line_values[i], which holds the message itself.
static Compare__Line* pb_lines[VALUES_LINES];
static char* pb_tags[VALUES_TAGS];
static Compare__Mixed pb_mixed = COMPARE__MIXED__INIT;
static Compare__Floats pb_floats = COMPARE__FLOATS__INIT;

static vexlin_text vx_text(values_text t) {
	vexlin_text v = {t.p, t.n};
	return v;
}

// Fills both libraries' structs from the one set of values, so that they encode the same content.
// Texts, the blob and the number lists are shared by pointer and not copied.
static void build(void) {
	values_mixed* v = &values_m;
	// Has to come first, since everything below copies from values_m or points into it.
	values_build();
	for (int i = 0; i < VALUES_TAGS; i++) vx_tags[i] = vx_text(v->tags[i]);
	for (int i = 0; i < VALUES_LINES; i++) {
		const values_line* s = &v->lines[i];
		compare_line* l = &vx_lines[i];
		l->sku = vx_text(s->sku);
		l->count = s->count;
		l->price = s->price;
		l->weight = s->weight;
		l->ratio = s->ratio;
	}
	vx_origin.lat = v->lat;
	vx_origin.lon = v->lon;
	vx_origin.city = vx_text(v->city);
	compare_mixed* m = &vx_mixed;
	m->id = v->id;
	m->account = v->account;
	m->kind = v->kind;
	m->port = v->port;
	m->delta = v->delta;
	m->offset = v->offset;
	m->active = v->active;
	m->created.tv_sec = v->seconds;
	m->created.tv_nsec = v->nanos;
	m->name = vx_text(v->name);
	m->note = vx_text(v->note);
	m->blob.octets = v->blob;
	m->blob.len = VALUES_BLOB;
	m->tags.list = vx_tags;
	m->tags.len = VALUES_TAGS;
	m->samples.list = v->samples;
	m->samples.len = VALUES_SAMPLES;
	// A pointer, unlike created, which is embedded in the struct. vx_read takes NULL here as a
	// failed read.
	m->origin = &vx_origin;
	m->lines.list = vx_lines;
	m->lines.len = VALUES_LINES;
	vx_floats.values.list = values_floats;
	vx_floats.values.len = VALUES_FLOATS;

	// The texts of values.h end in NUL, as protobuf-c wants them.
	for (int i = 0; i < VALUES_TAGS; i++) pb_tags[i] = (char*)v->tags[i].p;
	for (int i = 0; i < VALUES_LINES; i++) {
		const values_line* s = &v->lines[i];
		Compare__Line* l = &pb_line_values[i];
		// Resets the whole message and sets its descriptor, so it must precede the assignments;
		// after them it would wipe the fields.
		compare__line__init(l);
		l->sku = (char*)s->sku.p;
		l->count = s->count;
		l->price = s->price;
		l->weight = s->weight;
		l->ratio = s->ratio;
		pb_lines[i] = l;
	}
	pb_origin.lat = v->lat;
	pb_origin.lon = v->lon;
	pb_origin.city = (char*)v->city.p;
	pb_created.seconds = v->seconds;
	pb_created.nanos = v->nanos;
	Compare__Mixed* p = &pb_mixed;
	p->id = v->id;
	p->account = v->account;
	p->kind = v->kind;
	p->port = v->port;
	p->delta = v->delta;
	p->offset = v->offset;
	p->active = v->active;
	// A submessage is present when its pointer is set, and protobuf-c leaves out one that is NULL.
	// pb_read counts on finding both created and origin.
	p->created = &pb_created;
	p->name = (char*)v->name.p;
	p->note = (char*)v->note.p;
	p->blob.data = v->blob;
	p->blob.len = VALUES_BLOB;
	p->n_tags = VALUES_TAGS;
	p->tags = pb_tags;
	p->n_samples = VALUES_SAMPLES;
	p->samples = v->samples;
	p->origin = &pb_origin;
	p->n_lines = VALUES_LINES;
	p->lines = pb_lines;
	pb_floats.n_values = VALUES_FLOATS;
	pb_floats.values = values_floats;
}

// The bytes of both sides, encoded once before timing; decode reads these.
static uint8_t* vx_bytes[2];
// Index 0 is mixed and 1 is floats, here and in the other arrays of two. The sizes also serve as
// the expected return values when the bytes are decoded or encoded again.
static size_t vx_size[2];
static uint8_t* pb_bytes[2];
static size_t pb_size[2];
static uint8_t* out;  // the reused output buffer of the encoders and of the copy

// Takes its arguments in the opposite order to compare_fail. A NULL who stands for a failure that
// is not tied to one library. The callers have no error path of their own after it and count on it
// not returning.
static void fail(const char* what, const char* who) {
	compare_fail(who, what);
}

static void* allocate(size_t n) {
	void* p = malloc(n);
	if (p == NULL) fail("out of memory", NULL);
	return p;
}

// A batch of n vexl operations (or, for who 1, the copy of harness.h) on
// record r (0 mixed, 1 floats). Operation 0 encodes (size, then write into the
// reused buffer), operation 1 decodes into a fresh value and frees what the
// decoder allocated.
static size_t own_batch(int who, int r, int op, long n) {
	// Sums something from every operation and is returned, so that the compiler cannot drop the
	// timed work as unused.
	size_t acc = 0;
	for (long i = 0; i < n; i++) {
		// One number selects the case: 0 to 3 are vexl, 4 and 5 the copy for encode, 6 and 7 the
		// copy for decode. For example who 1, op 1, r 0 gives 4 + 2 + 0 = 6, which lands in
		// default.
		switch (who * 4 + op * 2 + r) {
		case 0: {
			size_t len = compare_mixed_marshal_len(&vx_mixed);
			acc += compare_mixed_marshal(&vx_mixed, out) + len;
			break;
		}
		case 1: {
			size_t len = compare_floats_marshal_len(&vx_floats);
			acc += compare_floats_marshal(&vx_floats, out) + len;
			break;
		}
		case 2: {
			compare_mixed o;
			// The value is cleared inside the loop, so each round starts from an empty one and the
			// clearing is part of the measured time.
			memset(&o, 0, sizeof o);
			acc += compare_mixed_unmarshal(&o, vx_bytes[0], vx_size[0]);
			compare_mixed_release(&o);
			break;
		}
		case 3: {
			compare_floats o;
			memset(&o, 0, sizeof o);
			acc += compare_floats_unmarshal(&o, vx_bytes[1], vx_size[1]);
			compare_floats_release(&o);
			break;
		}
		case 4:
		case 5:
			memcpy(out, vx_bytes[r], vx_size[r]);
			// Reads one byte that moves with i, so the copy has a visible result. The remainder is
			// defined because encode_once rejects a vexl size of 0.
			acc += out[i % vx_size[r]];
			break;
		default: {
			// Allocates and frees a block each round, the least a decoder does when it puts its
			// result into fresh memory.
			uint8_t* b = allocate(vx_size[r]);
			memcpy(b, vx_bytes[r], vx_size[r]);
			acc += b[i % vx_size[r]];
			free(b);
			break;
		}
		}
	}
	return acc;
}

// protobuf-c as a peer: get_packed_size + pack into the reused buffer; unpack
// into a fresh message and free it.
static size_t pb_run(int r, int op, long n) {
	size_t acc = 0;
	for (long i = 0; i < n; i++) {
		// The same numbering as in own_batch without who: op 1 on floats gives 2 + 1 = 3 and
		// reaches default.
		switch (op * 2 + r) {
		case 0: {
			size_t len = compare__mixed__get_packed_size(&pb_mixed);
			acc += compare__mixed__pack(&pb_mixed, out) + len;
			break;
		}
		case 1: {
			size_t len = compare__floats__get_packed_size(&pb_floats);
			acc += compare__floats__pack(&pb_floats, out) + len;
			break;
		}
		case 2: {
			// The NULL allocator selects protobuf-c's default one, and the matching free_unpacked
			// has to be given the same.
			Compare__Mixed* m = compare__mixed__unpack(NULL, pb_size[0], pb_bytes[0]);
			acc += m->n_lines;
			compare__mixed__free_unpacked(m, NULL);
			break;
		}
		default: {
			Compare__Floats* m = compare__floats__unpack(NULL, pb_size[1], pb_bytes[1]);
			acc += m->n_values;
			compare__floats__free_unpacked(m, NULL);
			break;
		}
		}
	}
	return acc;
}

static void pb_read_text(compare_reader* r, const char* s) {
	// protobuf-c hands out strings as plain char pointers without a length, so it is measured up
	// to the NUL. The blob carries its own length and is read without strlen.
	rd_s(r, s, strlen(s));
}

// Decodes the protobuf-c bytes and feeds every field to the reader in the same sequence as
// vx_read, with each list's count before its elements. A field added to one function belongs at
// the same place in the other. Returns 0 if the message cannot be read.
static int pb_read(int record, compare_reader* r) {
	if (record == 1) {
		Compare__Floats* f = compare__floats__unpack(NULL, pb_size[1], pb_bytes[1]);
		if (f == NULL) return 0;
		rd_u(r, f->n_values);
		for (size_t i = 0; i < f->n_values; i++) rd_f(r, f->values[i]);
		compare__floats__free_unpacked(f, NULL);
		return 1;
	}
	Compare__Mixed* p = compare__mixed__unpack(NULL, pb_size[0], pb_bytes[0]);
	// An absent submessage is a NULL pointer after unpacking, so both are tested before the reads
	// below go through them.
	if (p == NULL || p->created == NULL || p->origin == NULL) return 0;
	rd_u(r, p->id);
	rd_u(r, p->account);
	rd_u(r, p->kind);
	rd_u(r, p->port);
	rd_i(r, p->delta);
	rd_i(r, p->offset);
	rd_u(r, p->active);
	rd_i(r, p->created->seconds);
	rd_i(r, p->created->nanos);
	pb_read_text(r, p->name);
	pb_read_text(r, p->note);
	rd_s(r, p->blob.data, p->blob.len);
	rd_u(r, p->n_tags);
	for (size_t i = 0; i < p->n_tags; i++) pb_read_text(r, p->tags[i]);
	rd_u(r, p->n_samples);
	for (size_t i = 0; i < p->n_samples; i++) rd_f(r, p->samples[i]);
	rd_f(r, p->origin->lat);
	rd_f(r, p->origin->lon);
	pb_read_text(r, p->origin->city);
	rd_u(r, p->n_lines);
	for (size_t i = 0; i < p->n_lines; i++) {
		const Compare__Line* l = p->lines[i];
		pb_read_text(r, l->sku);
		rd_u(r, l->count);
		rd_i(r, l->price);
		rd_f(r, l->weight);
		rd_f(r, l->ratio);
	}
	compare__mixed__free_unpacked(p, NULL);
	return 1;
}

// vexl's setup (encode_once) has encoded protobuf-c's bytes too.
static void pb_setup(void) {}

// pb_size is filled by encode_once, which runs in vexl's setup, so this and the two functions that
// read pb_bytes give results only after that setup.
static size_t pb_bytes_of(int record) {
	return pb_size[record];
}

static const compare_peer compare_peer_protobuf = {"protobuf-c", "", pb_setup, pb_bytes_of, pb_run,
                                                   pb_read};

static void vx_read_text(compare_reader* r, vexlin_text t) {
	rd_s(r, t.utf8, t.len);
}

// vexl's side of the check: decodes its bytes and reads every field.
static int vx_read(int record, compare_reader* r) {
	if (record == 1) {
		compare_floats f;
		memset(&f, 0, sizeof f);
		// Success means that the decoder consumed exactly the whole encoding; a shorter count is
		// treated as a failure too.
		if (compare_floats_unmarshal(&f, vx_bytes[1], vx_size[1]) != vx_size[1]) return 0;
		rd_u(r, f.values.len);
		for (size_t i = 0; i < f.values.len; i++) rd_f(r, f.values.list[i]);
		compare_floats_release(&f);
		return 1;
	}
	compare_mixed m;
	memset(&m, 0, sizeof m);
	if (compare_mixed_unmarshal(&m, vx_bytes[0], vx_size[0]) != vx_size[0] || m.origin == NULL)
		return 0;
	rd_u(r, m.id);
	rd_u(r, m.account);
	rd_u(r, m.kind);
	rd_u(r, m.port);
	rd_i(r, m.delta);
	rd_i(r, m.offset);
	rd_u(r, m.active);
	rd_i(r, m.created.tv_sec);
	rd_i(r, m.created.tv_nsec);
	vx_read_text(r, m.name);
	vx_read_text(r, m.note);
	rd_s(r, m.blob.octets, m.blob.len);
	rd_u(r, m.tags.len);
	for (size_t i = 0; i < m.tags.len; i++) vx_read_text(r, m.tags.list[i]);
	rd_u(r, m.samples.len);
	for (size_t i = 0; i < m.samples.len; i++) rd_f(r, m.samples.list[i]);
	rd_f(r, m.origin->lat);
	rd_f(r, m.origin->lon);
	vx_read_text(r, m.origin->city);
	rd_u(r, m.lines.len);
	for (size_t i = 0; i < m.lines.len; i++) {
		const compare_line* l = &m.lines.list[i];
		vx_read_text(r, l->sku);
		rd_u(r, l->count);
		rd_i(r, l->price);
		rd_f(r, l->weight);
		rd_f(r, l->ratio);
	}
	// Comes after the last read, since the texts and lists above are reached through m.
	compare_mixed_release(&m);
	return 1;
}

// This and copy_run fix who and so give own_batch the signature that compare_peer expects. Both go
// through the same loop and switch, which puts the same overhead on vexl and on the copy.
static size_t vx_run(int r, int op, long n) {
	return own_batch(0, r, op, n);
}

static size_t copy_run(int r, int op, long n) {
	return own_batch(1, r, op, n);
}

static void encode_once(void) {
	// Sizes come first, because each buffer is allocated at exactly the announced length.
	vx_size[0] = compare_mixed_marshal_len(&vx_mixed);
	vx_size[1] = compare_floats_marshal_len(&vx_floats);
	pb_size[0] = compare__mixed__get_packed_size(&pb_mixed);
	pb_size[1] = compare__floats__get_packed_size(&pb_floats);
	// Finds the largest of the four encodings, so that the one output buffer holds any of them.
	// With sizes of 300 and 900 for vexl and 280 and 910 for protobuf-c, out would get 910 bytes.
	size_t most = 0;
	for (int r = 0; r < 2; r++) {
		if (vx_size[r] == 0) fail("size failed", "vexl");
		vx_bytes[r] = allocate(vx_size[r]);
		pb_bytes[r] = allocate(pb_size[r]);
		if (vx_size[r] > most) most = vx_size[r];
		if (pb_size[r] > most) most = pb_size[r];
	}
	// Compares what each encoder wrote with what it announced. From here on the sizes are taken as
	// the exact lengths of these buffers.
	if (compare_mixed_marshal(&vx_mixed, vx_bytes[0]) != vx_size[0] ||
	    compare_floats_marshal(&vx_floats, vx_bytes[1]) != vx_size[1] ||
	    compare__mixed__pack(&pb_mixed, pb_bytes[0]) != pb_size[0] ||
	    compare__floats__pack(&pb_floats, pb_bytes[1]) != pb_size[1])
		fail("encoding wrote another size than announced", NULL);
	out = allocate(most);
}

// vexl and protobuf-c must read back what they wrote and encode it to the
// same bytes again.
static void check(void) {
	compare_mixed vm;
	memset(&vm, 0, sizeof vm);
	compare_floats vf;
	memset(&vf, 0, sizeof vf);
	if (compare_mixed_unmarshal(&vm, vx_bytes[0], vx_size[0]) != vx_size[0] ||
	    compare_floats_unmarshal(&vf, vx_bytes[1], vx_size[1]) != vx_size[1])
		fail("decode failed", "vexl");
	// The lengths are compared before memcmp, so the bytes are only looked at when out was filled
	// to exactly that length. The decoded values must stay alive up to here, as encoding reads
	// from them.
	if (compare_mixed_marshal_len(&vm) != vx_size[0] || compare_mixed_marshal(&vm, out) != vx_size[0] ||
	    memcmp(out, vx_bytes[0], vx_size[0]) != 0)
		fail("mixed round trip differs", "vexl");
	if (compare_floats_marshal(&vf, out) != vx_size[1] || memcmp(out, vx_bytes[1], vx_size[1]) != 0)
		fail("floats round trip differs", "vexl");
	compare_mixed_release(&vm);
	compare_floats_release(&vf);

	Compare__Mixed* pm = compare__mixed__unpack(NULL, pb_size[0], pb_bytes[0]);
	Compare__Floats* pf = compare__floats__unpack(NULL, pb_size[1], pb_bytes[1]);
	if (pm == NULL || pf == NULL) fail("unpack failed", "protobuf-c");
	if (compare__mixed__pack(pm, out) != pb_size[0] || memcmp(out, pb_bytes[0], pb_size[0]) != 0)
		fail("mixed round trip differs", "protobuf-c");
	if (compare__floats__pack(pf, out) != pb_size[1] || memcmp(out, pb_bytes[1], pb_size[1]) != 0)
		fail("floats round trip differs", "protobuf-c");
	compare__mixed__free_unpacked(pm, NULL);
	compare__floats__free_unpacked(pf, NULL);
}

// vexl's side: builds both sides' values, encodes them once and checks the
// round trips of vexl and protobuf-c.
static void vx_setup(void) {
	// The order is fixed: encode_once reads the structs that build fills, and check needs the
	// bytes and the out buffer that encode_once allocates.
	build();
	encode_once();
	check();
}

static size_t vx_bytes_of(int record) {
	return vx_size[record];
}

static const compare_peer vexl = {"vexl", "", vx_setup, vx_bytes_of, vx_run, vx_read};

int main(int argc, char** argv) {
	// Without arguments the label is "c" and the rounds are 31. atoi turns a ROUNDS that is not a
	// number into 0.
	compare_main(argc > 1 ? argv[1] : "c", argc > 2 ? atoi(argv[2]) : 31, &vexl, copy_run, peers, PEERS);
	return 0;
}
