// reader.h: how every C and C++ side of the side-by-side benchmark reads a
// decoded record, field by field in the order of record.vexl. In a timed
// decode (dump NULL) each read adds the field to a checksum, so that the work
// of a zero-copy decoder that only looks at the bytes is counted; before any
// timing the same reads write every field as text into a dump, and the
// harness checks that every side's dump equals vexl's.
//
// A mixed record is read as: id, account, kind, port, delta, offset, active,
// the timestamp's seconds and nanoseconds, name, note, blob, the count of tags
// and each tag, the count of samples and each sample, origin's lat, lon and
// city, the count of lines and each line's sku, count, price, weight, ratio.
// A floats record: the count of values and each value.
#ifndef COMPARE_READER_H
#define COMPARE_READER_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct compare_dump {
	char* text;
	size_t len, cap;
} compare_dump;

typedef struct compare_reader {
	size_t acc;
	compare_dump* dump;
} compare_reader;

// Forces a peer's reading function inline into its timed loop, where the
// reader's dump is known to be NULL and every test of it folds away.
#define COMPARE_INLINE __attribute__((always_inline)) inline

void compare_dump_u(compare_dump* d, uint64_t v);
void compare_dump_i(compare_dump* d, int64_t v);
void compare_dump_f(compare_dump* d, double v);
void compare_dump_s(compare_dump* d, const void* p, size_t n);
void compare_dump_free(compare_dump* d);

static inline void rd_u(compare_reader* r, uint64_t v) {
	if (r->dump) compare_dump_u(r->dump, v);
	else r->acc += (size_t)v;
}

static inline void rd_i(compare_reader* r, int64_t v) {
	if (r->dump) compare_dump_i(r->dump, v);
	else r->acc += (size_t)v;
}

// A float goes into the checksum by its bits: an integer sum, so that the
// checksum costs no chain of floating-point additions.
static inline void rd_f(compare_reader* r, double v) {
	if (r->dump) {
		compare_dump_f(r->dump, v);
	} else {
		uint64_t bits;
		memcpy(&bits, &v, sizeof bits);
		r->acc += (size_t)bits;
	}
}

// Texts and blobs: what a decoder hands out is a pointer and a length.
static inline void rd_s(compare_reader* r, const void* p, size_t n) {
	if (r->dump) compare_dump_s(r->dump, p, n);
	else r->acc += n + (n ? *(const unsigned char*)p : 0u);
}

// One peer as a C-family harness drives it. run times nothing itself: it does
// n operations on record (0 mixed, 1 floats), op 0 encode, 1 decode, and
// returns a checksum.
typedef struct compare_peer {
	const char* name;
	// How decode is timed where it is not a decode into the peer's own
	// value types: "verify+read", "read", "tree+read".
	const char* decode_form;
	void (*setup)(void);
	size_t (*bytes)(int record);
	size_t (*run)(int record, int op, long n);
	// Decodes the bytes made in setup and reads every field into r.
	int (*read)(int record, compare_reader* r);
} compare_peer;

#ifdef __cplusplus
}
#endif

#endif
