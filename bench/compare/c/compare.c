// compare: the generated C code of bench/compare/record.vexl against protobuf-c
// on record.proto, with the values of bench/compare/VALUES.md, in one process.
// Each round times a batch of every contestant (protobuf-c, vexl, a plain copy)
// in an order that rotates from round to round; the first rounds warm up and
// are dropped; each line gives the medians of the rest.
//
// Usage: compare [LABEL [ROUNDS]]. LABEL is the first word of every line.
#define _POSIX_C_SOURCE 200809L

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "Vexlin.h"
#include "record.pb-c.h"

enum { WARMUP = 3, MAX_ROUNDS = 101, FLOATS = 4096, LINES = 10 };

static const char* const note_sentence = "The quick brown fox jumps over the lazy dog. ";
static const char* const tag_texts[5] = {"alpha", "beta", "gamma", "delta", "epsilon"};
static const char* const city = "Z\xc3\xbcrich";

// The values, built once per side.
static char note[136];
static uint8_t blob[64];
static double samples[8];
static double floats[FLOATS];
static char skus[LINES][9];

static vexlin_text vx_tags[5];
static compare_line vx_lines[LINES];
static compare_place vx_origin;
static compare_mixed vx_mixed;
static compare_floats vx_floats;

static Compare__Timestamp pb_created = COMPARE__TIMESTAMP__INIT;
static Compare__Place pb_origin = COMPARE__PLACE__INIT;
static Compare__Line pb_line_values[LINES];
static Compare__Line* pb_lines[LINES];
static char* pb_tags[5];
static Compare__Mixed pb_mixed = COMPARE__MIXED__INIT;
static Compare__Floats pb_floats = COMPARE__FLOATS__INIT;

static vexlin_text text_of(const char* s) {
	vexlin_text t = {s, strlen(s)};
	return t;
}

static void build(void) {
	strcpy(note, note_sentence);
	strcat(note, note_sentence);
	strcat(note, note_sentence);
	for (int i = 0; i < 64; i++) blob[i] = (uint8_t)((i * 37 + 11) & 0xFF);
	for (int i = 0; i < 8; i++) samples[i] = 1.5 + 0.25 * i;
	for (int i = 0; i < FLOATS; i++) floats[i] = 0.25 + 0.5 * i;
	for (int i = 0; i < LINES; i++) snprintf(skus[i], sizeof skus[i], "SKU-000%d", i);

	for (int i = 0; i < 5; i++) vx_tags[i] = text_of(tag_texts[i]);
	for (int i = 0; i < LINES; i++) {
		compare_line* l = &vx_lines[i];
		l->sku = text_of(skus[i]);
		l->count = (uint32_t)(i + 1);
		l->price = 1999 + 100 * i;
		l->weight = 0.5f + (float)i;
		l->ratio = 0.125 * (i + 1);
	}
	vx_origin.lat = 47.375;
	vx_origin.lon = 8.5;
	vx_origin.city = text_of(city);
	compare_mixed* m = &vx_mixed;
	m->id = 1234567890123u;
	m->account = 4242;
	m->kind = 7;
	m->port = 8080;
	m->delta = -12345;
	m->offset = -9876543210;
	m->active = 1;
	m->created.tv_sec = 1714979289;
	m->created.tv_nsec = 123456789;
	m->name = text_of("a representative mixed record");
	m->note = text_of(note);
	m->blob.octets = blob;
	m->blob.len = sizeof blob;
	m->tags.list = vx_tags;
	m->tags.len = 5;
	m->samples.list = samples;
	m->samples.len = 8;
	m->origin = &vx_origin;
	m->lines.list = vx_lines;
	m->lines.len = LINES;
	vx_floats.values.list = floats;
	vx_floats.values.len = FLOATS;

	for (int i = 0; i < 5; i++) pb_tags[i] = (char*)tag_texts[i];
	for (int i = 0; i < LINES; i++) {
		Compare__Line* l = &pb_line_values[i];
		compare__line__init(l);
		l->sku = skus[i];
		l->count = (uint32_t)(i + 1);
		l->price = 1999 + 100 * i;
		l->weight = 0.5f + (float)i;
		l->ratio = 0.125 * (i + 1);
		pb_lines[i] = l;
	}
	pb_origin.lat = 47.375;
	pb_origin.lon = 8.5;
	pb_origin.city = (char*)city;
	pb_created.seconds = 1714979289;
	pb_created.nanos = 123456789;
	Compare__Mixed* p = &pb_mixed;
	p->id = 1234567890123u;
	p->account = 4242;
	p->kind = 7;
	p->port = 8080;
	p->delta = -12345;
	p->offset = -9876543210;
	p->active = 1;
	p->created = &pb_created;
	p->name = "a representative mixed record";
	p->note = note;
	p->blob.data = blob;
	p->blob.len = sizeof blob;
	p->n_tags = 5;
	p->tags = pb_tags;
	p->n_samples = 8;
	p->samples = samples;
	p->origin = &pb_origin;
	p->n_lines = LINES;
	p->lines = pb_lines;
	pb_floats.n_values = FLOATS;
	pb_floats.values = floats;
}

// The bytes of both sides, encoded once before timing; decode reads these.
static uint8_t* vx_bytes[2];
static size_t vx_size[2];
static uint8_t* pb_bytes[2];
static size_t pb_size[2];
static uint8_t* out;  // the reused output buffer of the encoders and of the copy

static volatile size_t sink;

static void fail(const char* what) {
	fprintf(stderr, "compare: %s\n", what);
	exit(1);
}

// One contestant's batch of n operations on record r (0 mixed, 1 floats).
// Operation 0 encodes (size, then write into the reused buffer), operation 1
// decodes into a fresh value and frees what the decoder allocated. The copy
// stands for the least either can do: encode copies the record's bytes into
// the reused buffer, decode allocates a block of that size, copies and frees.
static void batch(int who, int r, int op, long n) {
	size_t acc = 0;
	for (long i = 0; i < n; i++) {
		switch (who * 4 + op * 2 + r) {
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
			Compare__Mixed* m = compare__mixed__unpack(NULL, pb_size[0], pb_bytes[0]);
			acc += m->n_lines;
			compare__mixed__free_unpacked(m, NULL);
			break;
		}
		case 3: {
			Compare__Floats* m = compare__floats__unpack(NULL, pb_size[1], pb_bytes[1]);
			acc += m->n_values;
			compare__floats__free_unpacked(m, NULL);
			break;
		}
		case 4: {
			size_t len = compare_mixed_marshal_len(&vx_mixed);
			acc += compare_mixed_marshal(&vx_mixed, out) + len;
			break;
		}
		case 5: {
			size_t len = compare_floats_marshal_len(&vx_floats);
			acc += compare_floats_marshal(&vx_floats, out) + len;
			break;
		}
		case 6: {
			compare_mixed o;
			memset(&o, 0, sizeof o);
			acc += compare_mixed_unmarshal(&o, vx_bytes[0], vx_size[0]);
			compare_mixed_release(&o);
			break;
		}
		case 7: {
			compare_floats o;
			memset(&o, 0, sizeof o);
			acc += compare_floats_unmarshal(&o, vx_bytes[1], vx_size[1]);
			compare_floats_release(&o);
			break;
		}
		case 8:
		case 9:
			memcpy(out, vx_bytes[r], vx_size[r]);
			acc += out[i % vx_size[r]];
			break;
		default: {
			uint8_t* b = malloc(vx_size[r]);
			if (b == NULL) fail("out of memory");
			memcpy(b, vx_bytes[r], vx_size[r]);
			acc += b[i % vx_size[r]];
			free(b);
			break;
		}
		}
	}
	sink = acc;
}

static double now(void) {
	struct timespec t;
	clock_gettime(CLOCK_MONOTONIC, &t);
	return (double)t.tv_sec * 1e9 + (double)t.tv_nsec;
}

static double time_batch(int who, int r, int op, long n) {
	double t = now();
	batch(who, r, op, n);
	return (now() - t) / (double)n;
}

static int cmp_double(const void* a, const void* b) {
	double x = *(const double*)a, y = *(const double*)b;
	return (x > y) - (x < y);
}

static double median(double* v, int n) {
	qsort(v, (size_t)n, sizeof *v, cmp_double);
	return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

static void encode_once(void) {
	vx_size[0] = compare_mixed_marshal_len(&vx_mixed);
	vx_size[1] = compare_floats_marshal_len(&vx_floats);
	pb_size[0] = compare__mixed__get_packed_size(&pb_mixed);
	pb_size[1] = compare__floats__get_packed_size(&pb_floats);
	size_t most = 0;
	for (int r = 0; r < 2; r++) {
		if (vx_size[r] == 0) fail("vexl size failed");
		vx_bytes[r] = malloc(vx_size[r]);
		pb_bytes[r] = malloc(pb_size[r]);
		if (vx_bytes[r] == NULL || pb_bytes[r] == NULL) fail("out of memory");
		if (vx_size[r] > most) most = vx_size[r];
		if (pb_size[r] > most) most = pb_size[r];
	}
	if (compare_mixed_marshal(&vx_mixed, vx_bytes[0]) != vx_size[0] ||
	    compare_floats_marshal(&vx_floats, vx_bytes[1]) != vx_size[1] ||
	    compare__mixed__pack(&pb_mixed, pb_bytes[0]) != pb_size[0] ||
	    compare__floats__pack(&pb_floats, pb_bytes[1]) != pb_size[1])
		fail("encoding wrote another size than announced");
	out = malloc(most);
	if (out == NULL) fail("out of memory");
}

static int text_is(vexlin_text t, const char* s) {
	return t.len == strlen(s) && memcmp(t.utf8, s, t.len) == 0;
}

// same tells whether the two decoded mixed values hold the same values, field
// for field, so that both sides are known to have been given the same work.
static int same(const compare_mixed* v, const Compare__Mixed* p) {
	if (v->id != p->id || v->account != p->account || v->kind != p->kind || v->port != p->port ||
	    v->delta != p->delta || v->offset != p->offset || !v->active != !p->active ||
	    p->created == NULL || v->created.tv_sec != p->created->seconds ||
	    v->created.tv_nsec != p->created->nanos || !text_is(v->name, p->name) ||
	    !text_is(v->note, p->note) || v->blob.len != p->blob.len ||
	    memcmp(v->blob.octets, p->blob.data, v->blob.len) != 0 || v->tags.len != p->n_tags ||
	    v->samples.len != p->n_samples || v->lines.len != p->n_lines || v->origin == NULL ||
	    p->origin == NULL || v->origin->lat != p->origin->lat || v->origin->lon != p->origin->lon ||
	    !text_is(v->origin->city, p->origin->city))
		return 0;
	for (size_t i = 0; i < v->tags.len; i++)
		if (!text_is(v->tags.list[i], p->tags[i])) return 0;
	for (size_t i = 0; i < v->samples.len; i++)
		if (v->samples.list[i] != p->samples[i]) return 0;
	for (size_t i = 0; i < v->lines.len; i++) {
		const compare_line* a = &v->lines.list[i];
		const Compare__Line* b = p->lines[i];
		if (!text_is(a->sku, b->sku) || a->count != b->count || a->price != b->price ||
		    a->weight != b->weight || a->ratio != b->ratio)
			return 0;
	}
	return 1;
}

// Both sides must read back what they wrote (decode, encode again, same bytes),
// and what each reads must be what the other reads.
static void check(void) {
	compare_mixed vm;
	memset(&vm, 0, sizeof vm);
	compare_floats vf;
	memset(&vf, 0, sizeof vf);
	if (compare_mixed_unmarshal(&vm, vx_bytes[0], vx_size[0]) != vx_size[0] ||
	    compare_floats_unmarshal(&vf, vx_bytes[1], vx_size[1]) != vx_size[1])
		fail("vexl decode failed");
	if (compare_mixed_marshal_len(&vm) != vx_size[0] || compare_mixed_marshal(&vm, out) != vx_size[0] ||
	    memcmp(out, vx_bytes[0], vx_size[0]) != 0 || vm.lines.len != LINES ||
	    vm.origin == NULL || vm.origin->city.len != 7 || vm.created.tv_nsec != 123456789)
		fail("vexl mixed round trip differs");
	if (compare_floats_marshal(&vf, out) != vx_size[1] || memcmp(out, vx_bytes[1], vx_size[1]) != 0 ||
	    vf.values.len != FLOATS || vf.values.list[FLOATS - 1] != 0.25 + 0.5 * (FLOATS - 1))
		fail("vexl floats round trip differs");

	Compare__Mixed* pm = compare__mixed__unpack(NULL, pb_size[0], pb_bytes[0]);
	Compare__Floats* pf = compare__floats__unpack(NULL, pb_size[1], pb_bytes[1]);
	if (pm == NULL || pf == NULL) fail("protobuf-c unpack failed");
	if (compare__mixed__pack(pm, out) != pb_size[0] || memcmp(out, pb_bytes[0], pb_size[0]) != 0 ||
	    pm->n_lines != LINES || strcmp(pm->origin->city, city) != 0)
		fail("protobuf-c mixed round trip differs");
	if (compare__floats__pack(pf, out) != pb_size[1] || memcmp(out, pb_bytes[1], pb_size[1]) != 0)
		fail("protobuf-c floats round trip differs");
	if (!same(&vm, pm)) fail("the two sides hold different mixed values");
	if (pf->n_values != vf.values.len) fail("the two sides hold different floats values");
	for (size_t i = 0; i < pf->n_values; i++)
		if (pf->values[i] != vf.values.list[i]) fail("the two sides hold different floats values");
	compare__mixed__free_unpacked(pm, NULL);
	compare__floats__free_unpacked(pf, NULL);
	compare_mixed_release(&vm);
	compare_floats_release(&vf);
}

// A batch size that makes one vexl batch last about 2 ms.
static long calibrate(int r, int op) {
	long n = 1;
	for (;;) {
		double t = now();
		batch(1, r, op, n);
		if (now() - t >= 2e6 || n >= 1L << 30) return n;
		n *= 2;
	}
}

int main(int argc, char** argv) {
	const char* label = argc > 1 ? argv[1] : "c";
	int rounds = argc > 2 ? atoi(argv[2]) : 31;
	if (rounds < 1 || rounds > MAX_ROUNDS) fail("ROUNDS must be 1 to 101");
	build();
	encode_once();
	check();
	static const char* const records[2] = {"mixed", "floats"};
	static const char* const ops[2] = {"encode", "decode"};
	for (int r = 0; r < 2; r++) {
		for (int op = 0; op < 2; op++) {
			long n = calibrate(r, op);
			double ns[3][MAX_ROUNDS];
			for (int k = -WARMUP; k < rounds; k++) {
				for (int j = 0; j < 3; j++) {
					int who = (j + (k + WARMUP)) % 3;
					double t = time_batch(who, r, op, n);
					if (k >= 0) ns[who][k] = t;
				}
			}
			double pb = median(ns[0], rounds), vx = median(ns[1], rounds), cp = median(ns[2], rounds);
			printf("%s %s %s protobuf_ns=%.1f vexl_ns=%.1f ratio=%.2f copy_ns=%.1f "
			       "vexl_bytes=%zu protobuf_bytes=%zu\n",
			       label, records[r], ops[op], pb, vx, pb / vx, cp, vx_size[r], pb_size[r]);
			fflush(stdout);
		}
	}
	return 0;
}
