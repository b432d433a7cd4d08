// msgpack.c: the msgpack-c peer of the C harness, in the layout of
// ../VALUES.md (a struct is an array of its fields in order, the timestamp is
// MessagePack's timestamp extension). Encode packs the values into an
// msgpack_sbuffer that is emptied and reused; decode unpacks the bytes into
// msgpack-c's object tree (texts and blobs point into the bytes), checks each
// object's type as a caller must, and reads every field once.
#include <msgpack.h>
#include <stdio.h>
#include <stdlib.h>

#include "reader.h"
#include "values.h"

// pk appends to sbuf through the write callback that setup installs. bytes keeps a finished
// encoding of each record for the decoder, apart from sbuf, which every pack overwrites.
static msgpack_sbuffer sbuf;
static msgpack_packer pk;
static msgpack_sbuffer bytes[2];

static void str(const values_text* t) {
	msgpack_pack_str_with_body(&pk, t->p, t->n);
}

static void pack(int record) {
	// Drops the content but keeps the allocated block, so packing the same record again needs no
	// new memory.
	sbuf.size = 0;
	if (record == 1) {
		msgpack_pack_array(&pk, 1);
		msgpack_pack_array(&pk, VALUES_FLOATS);
		for (int i = 0; i < VALUES_FLOATS; i++) msgpack_pack_double(&pk, values_floats[i]);
		return;
	}
	const values_mixed* v = &values_m;
	// An array header only states how many values follow, and nothing closes the array. The number
	// must therefore match the fields packed below, where a nested array counts as one. read_tree
	// tests for the same 15, and for the 3 and 5 of the inner structs.
	msgpack_pack_array(&pk, 15);
	msgpack_pack_uint64(&pk, v->id);
	msgpack_pack_uint32(&pk, v->account);
	msgpack_pack_uint8(&pk, v->kind);
	msgpack_pack_uint16(&pk, v->port);
	msgpack_pack_int32(&pk, v->delta);
	msgpack_pack_int64(&pk, v->offset);
	if (v->active) msgpack_pack_true(&pk);
	else msgpack_pack_false(&pk);
	msgpack_timestamp ts = {v->seconds, (uint32_t)v->nanos};
	msgpack_pack_timestamp(&pk, &ts);
	str(&v->name);
	str(&v->note);
	msgpack_pack_bin_with_body(&pk, v->blob, VALUES_BLOB);
	msgpack_pack_array(&pk, VALUES_TAGS);
	for (int i = 0; i < VALUES_TAGS; i++) str(&v->tags[i]);
	msgpack_pack_array(&pk, VALUES_SAMPLES);
	for (int i = 0; i < VALUES_SAMPLES; i++) msgpack_pack_double(&pk, v->samples[i]);
	msgpack_pack_array(&pk, 3);
	msgpack_pack_double(&pk, v->lat);
	msgpack_pack_double(&pk, v->lon);
	str(&v->city);
	msgpack_pack_array(&pk, VALUES_LINES);
	for (int i = 0; i < VALUES_LINES; i++) {
		const values_line* l = &v->lines[i];
		msgpack_pack_array(&pk, 5);
		str(&l->sku);
		msgpack_pack_uint32(&pk, l->count);
		msgpack_pack_int64(&pk, l->price);
		msgpack_pack_float(&pk, l->weight);
		msgpack_pack_double(&pk, l->ratio);
	}
}

// Returns the elements only if o is an array of exactly n, otherwise NULL, so callers can index up
// to n - 1 without further tests.
static const msgpack_object* array(const msgpack_object* o, uint32_t n) {
	return o->type == MSGPACK_OBJECT_ARRAY && o->via.array.size == n ? o->via.array.ptr : NULL;
}

static int rd_uint(compare_reader* r, const msgpack_object* o) {
	if (o->type != MSGPACK_OBJECT_POSITIVE_INTEGER) return 0;
	rd_u(r, o->via.u64);
	return 1;
}

// The sign of the value decides the type, not the function that packed it: 12 comes back as a
// positive integer and -12 as a negative one. Both types have to be accepted, and i64 holds
// either, since the values were packed from signed integers.
static int rd_int(compare_reader* r, const msgpack_object* o) {
	if (o->type != MSGPACK_OBJECT_POSITIVE_INTEGER && o->type != MSGPACK_OBJECT_NEGATIVE_INTEGER)
		return 0;
	rd_i(r, o->via.i64);
	return 1;
}

static int rd_float(compare_reader* r, const msgpack_object* o) {
	if (o->type != MSGPACK_OBJECT_FLOAT64 && o->type != MSGPACK_OBJECT_FLOAT32) return 0;
	// msgpack-c widens a 32-bit float to double when unpacking, so f64 is the right member for
	// both types.
	rd_f(r, o->via.f64);
	return 1;
}

static int rd_str(compare_reader* r, const msgpack_object* o) {
	if (o->type != MSGPACK_OBJECT_STR) return 0;
	rd_s(r, o->via.str.ptr, o->via.str.size);
	return 1;
}

// Feeds the count, then each element through the callback, and stops at the first element of the
// wrong type.
static int rd_list(compare_reader* r, const msgpack_object* o, int (*each)(compare_reader*, const msgpack_object*)) {
	if (o->type != MSGPACK_OBJECT_ARRAY) return 0;
	rd_u(r, o->via.array.size);
	for (uint32_t i = 0; i < o->via.array.size; i++)
		if (!each(r, &o->via.array.ptr[i])) return 0;
	return 1;
}

static int rd_line(compare_reader* r, const msgpack_object* o) {
	const msgpack_object* f = array(o, 5);
	return f && rd_str(r, &f[0]) && rd_uint(r, &f[1]) && rd_int(r, &f[2]) && rd_float(r, &f[3]) &&
	       rd_float(r, &f[4]);
}

// Indexes follow the packing order, from f[0] for id to f[14] for lines. On a mismatch it returns
// 0, by which time the reader may already have taken in the earlier fields.
static int read_tree(int record, const msgpack_object* root, compare_reader* r) {
	const msgpack_object* f;
	if (record == 1) return (f = array(root, 1)) != NULL && rd_list(r, &f[0], rd_float);
	if ((f = array(root, 15)) == NULL) return 0;
	msgpack_timestamp ts;
	// May be NULL. It is tested only in the final chain, after tags and samples, so that the
	// fields reach the reader in their packed order.
	const msgpack_object* origin = array(&f[13], 3);
	if (!rd_uint(r, &f[0]) || !rd_uint(r, &f[1]) || !rd_uint(r, &f[2]) || !rd_uint(r, &f[3]) ||
	    !rd_int(r, &f[4]) || !rd_int(r, &f[5]) || f[6].type != MSGPACK_OBJECT_BOOLEAN)
		return 0;
	rd_u(r, f[6].via.boolean);
	if (!msgpack_object_to_timestamp(&f[7], &ts)) return 0;
	rd_i(r, ts.tv_sec);
	rd_i(r, ts.tv_nsec);
	if (!rd_str(r, &f[8]) || !rd_str(r, &f[9]) || f[10].type != MSGPACK_OBJECT_BIN) return 0;
	rd_s(r, f[10].via.bin.ptr, f[10].via.bin.size);
	return rd_list(r, &f[11], rd_str) && rd_list(r, &f[12], rd_float) && origin &&
	       rd_float(r, &origin[0]) && rd_float(r, &origin[1]) && rd_str(r, &origin[2]) &&
	       rd_list(r, &f[14], rd_line);
}

static COMPARE_INLINE int read_fields(int record, compare_reader* r) {
	msgpack_unpacked u;
	msgpack_unpacked_init(&u);
	size_t off = 0;
	// Demands one complete object that ends exactly at the end of the bytes, so trailing data
	// fails as well.
	int ok = msgpack_unpack_next(&u, bytes[record].data, bytes[record].size, &off) ==
	             MSGPACK_UNPACK_SUCCESS &&
	         off == bytes[record].size && read_tree(record, &u.data, r);
	// Frees the object tree, so it has to follow read_tree, whose result is kept in ok.
	msgpack_unpacked_destroy(&u);
	return ok;
}

static int read(int record, compare_reader* r) {
	return read_fields(record, r);
}

static void setup(void) {
	values_build();
	msgpack_sbuffer_init(&sbuf);
	// Must precede the first pack, which writes through pk into sbuf.
	msgpack_packer_init(&pk, &sbuf, msgpack_sbuffer_write);
	for (int record = 0; record < 2; record++) {
		pack(record);
		msgpack_sbuffer_init(&bytes[record]);
		// Copies the encoding out, because the next pack starts again at the beginning of sbuf.
		msgpack_sbuffer_write(&bytes[record], sbuf.data, sbuf.size);
	}
}

static size_t size_of(int record) {
	return bytes[record].size;
}

static size_t run(int record, int op, long n) {
	// One reader serves the whole batch, and the sizes from encoding are added to the same sum.
	compare_reader r = {0, NULL};
	for (long i = 0; i < n; i++) {
		if (op == 0) {
			pack(record);
			r.acc += sbuf.size;
		} else if (!read_fields(record, &r)) {
			fputs("compare: msgpack-c read failed\n", stderr);
			exit(1);
		}
	}
	return r.acc;
}

const compare_peer compare_peer_msgpack = {"msgpack-c", "tree+read", setup, size_of, run, read};
