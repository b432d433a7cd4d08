// behaviour: the contract of the generated C functions beyond the shared
// vectors: every errno outcome, the reading bound at vexlin_size_max, limits
// changed at run time, the nesting limit, timestamp normalisation, sums that
// would overflow, failed allocations and the release of partial objects.
// Vexlin.c is compiled with the allocation hooks of alloc.h.
#define _POSIX_C_SOURCE 200809L

#include <errno.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "Vexlin.h"
#include "alloc.h"

// ---- checking ----

static int passed, failed;

static void expect(int ok, const char* what, ...) {
	if (ok) {
		passed++;
		return;
	}
	va_list ap;
	va_start(ap, what);
	fprintf(stderr, "FAIL: ");
	vfprintf(stderr, what, ap);
	fprintf(stderr, "\n");
	va_end(ap);
	failed++;
}

static size_t unhex(const char* s, uint8_t* out) {
	size_t n = 0;
	for (; s[0] && s[1]; s += 2) {
		unsigned v;
		sscanf(s, "%2x", &v);
		out[n++] = (uint8_t)v;
	}
	return n;
}

static void reset_limits(void) {
	vexlin_size_max = 16 * 1024 * 1024;
	vexlin_list_max = 64 * 1024;
	vexlin_depth_max = 100;
	vt_fail_at = -1;
}

// ---- decoding ----

typedef struct {
	const char* name;
	size_t size_max;  // 0 keeps the default
	size_t list_max;  // 0 keeps the default
	const char* hex;
	size_t datalen;   // bytes passed; SIZE_MAX passes the hex's length
	size_t want;      // the return
	int err;          // errno when want is 0
} decode_case;

// scalars: u32 0, i64 1, u64 2, u16 3, f32 4, ts 5, f64 6, i32 7, u8 8, b 9,
// bin 10, txt 11, f64s 12, bins 13, txts 14, f32s 15, pt 16, pts 17.
static const decode_case scalars_cases[] = {
    {"empty input", 0, 0, "", SIZE_MAX, 0, EWOULDBLOCK},
    {"size limit 0 refuses everything", 0, 0, "7F", SIZE_MAX, 0, 0},
    {"closing byte alone", 0, 0, "7F", SIZE_MAX, 1, 0},
    {"trailing bytes are not read", 0, 0, "00057FFFFF", SIZE_MAX, 3, 0},
    // The bound: datalen below the limit runs out as EWOULDBLOCK, at or
    // above it as EFBIG; a record of exactly the limit is read whole.
    {"record of exactly the limit, more data", 8, 0, "0B05616263646502", SIZE_MAX, 0, EILSEQ},
    {"record of exactly the limit", 8, 0, "0B0561626364657F00", SIZE_MAX, 8, 0},
    {"record of exactly the limit, datalen = limit", 8, 0, "0B0561626364657F", 8, 8, 0},
    {"cut below the limit", 9, 0, "0B056162636465", SIZE_MAX, 0, EWOULDBLOCK},
    {"cut by the limit", 7, 0, "0B0561626364657F", SIZE_MAX, 0, EFBIG},
    {"cut at datalen = limit", 7, 0, "0B056162636465", 7, 0, EFBIG},
    {"cut inside a nested record, below the limit", 0, 0, "1000", SIZE_MAX, 0, EWOULDBLOCK},
    {"cut inside a nested record by the limit", 3, 0, "1000017F7F", SIZE_MAX, 0, EFBIG},
    {"cut inside a struct list element by the limit", 5, 0, "1102000101", SIZE_MAX, 0, EFBIG},
    {"cut inside a struct list element", 0, 0, "1102000101", SIZE_MAX, 0, EWOULDBLOCK},
    // Lengths and counts are tested against their limits before the room.
    {"text one above the size limit, short data", 16, 0, "0B11", SIZE_MAX, 0, EFBIG},
    {"binary one above the size limit", 16, 0, "0A11", SIZE_MAX, 0, EFBIG},
    {"text list element above the size limit", 16, 0, "0E0111", SIZE_MAX, 0, EFBIG},
    {"binary list element above the size limit", 16, 0, "0D0111", SIZE_MAX, 0, EFBIG},
    {"text list one above the list limit", 0, 3, "0E04", SIZE_MAX, 0, EFBIG},
    {"float list one above the list limit", 0, 3, "0F04", SIZE_MAX, 0, EFBIG},
    {"struct list one above the list limit", 0, 3, "1104", SIZE_MAX, 0, EFBIG},
    {"text list of exactly the list limit", 0, 3, "0E030000007F", SIZE_MAX, 6, 0},
    // Counts that the data cannot hold are end of data, not allocations.
    {"huge text list count", 0, SIZE_MAX, "0E80808080808001", SIZE_MAX, 0, EWOULDBLOCK},
    {"huge float64 list count", 0, SIZE_MAX, "0C808080808080808001", SIZE_MAX, 0, EWOULDBLOCK},
    {"huge struct list count", 0, SIZE_MAX, "11FFFFFFFFFFFFFFFFFF01", SIZE_MAX, 0, EWOULDBLOCK},
    {"huge text length", SIZE_MAX, 0, "0BFFFFFFFFFFFFFFFFFF01", SIZE_MAX, 0, EWOULDBLOCK},
    // Varint lengths: a single text's stops at the width of size_t, a
    // binary's runs on to a byte below 0x80.
    {"text length of ten bytes", 0, 0, "0B808080808080808080807F", SIZE_MAX, 12, 0},
    {"binary length of ten bytes runs on", 0, 0, "0A808080808080808080807F", SIZE_MAX, 0,
     EWOULDBLOCK},
    // Values that no encoder writes.
    {"uint32 varint beyond 32 bits", 0, 0, "00FFFFFFFFFFFFFFFFFF017F", SIZE_MAX, 12, 0},
    {"uint64 varint beyond 64 bits", 0, 0, "02FFFFFFFFFFFFFFFFFFFFFF017F", SIZE_MAX, 14, 0},
    {"int32 magnitude ends at its fifth byte", 0, 0, "0780808080817F", SIZE_MAX, 7, 0},
    {"int64 magnitude ends at its ninth byte", 0, 0, "01808080808080808081807F", SIZE_MAX, 0,
     EILSEQ},
    {"flag bit on a bool", 0, 0, "897F", SIZE_MAX, 0, EILSEQ},
    {"header 0x7E", 0, 0, "7E7F", SIZE_MAX, 0, EILSEQ},
};

static void test_decode_table(void) {
	uint8_t data[64];
	for (size_t i = 0; i < sizeof scalars_cases / sizeof scalars_cases[0]; i++) {
		const decode_case* c = &scalars_cases[i];
		reset_limits();
		if (strcmp(c->name, "size limit 0 refuses everything") == 0) {
			vexlin_size_max = 0;
		} else if (c->size_max) {
			vexlin_size_max = c->size_max;
		}
		if (c->list_max) vexlin_list_max = c->list_max;
		size_t n = unhex(c->hex, data);
		size_t len = c->datalen == SIZE_MAX ? n : c->datalen;
		wire_scalars o;
		memset(&o, 0, sizeof o);
		errno = 0;
		size_t got = wire_scalars_unmarshal(&o, data, len);
		int err = errno;
		int want_err = vexlin_size_max == 0 ? EFBIG : c->err;
		if (c->want) {
			expect(got == c->want && err == 0, "%s: got %zu (errno %d), want %zu", c->name, got, err,
			       c->want);
		} else {
			expect(got == 0 && err == want_err, "%s: got %zu with errno %d, want errno %d", c->name, got,
			       err, want_err);
		}
		wire_scalars_release(&o);
	}
	reset_limits();
}

static void test_decode_values(void) {
	uint8_t data[64];
	wire_scalars o;
	reset_limits();

	// The closing byte alone leaves a filled object as it was.
	memset(&o, 0, sizeof o);
	o.u32 = 7;
	o.f64 = 2.5;
	expect(wire_scalars_unmarshal(&o, "\x7F", 1) == 1 && o.u32 == 7 && o.f64 == 2.5,
	       "7F changes nothing");

	memset(&o, 0, sizeof o);
	size_t n = unhex("00FFFFFFFFFFFFFFFFFF017F", data);
	expect(wire_scalars_unmarshal(&o, data, n) == n && o.u32 == UINT32_MAX,
	       "uint32 groups beyond 32 bits are dropped: %u", (unsigned)o.u32);

	memset(&o, 0, sizeof o);
	n = unhex("0780808080817F", data);
	expect(wire_scalars_unmarshal(&o, data, n) == n && o.i32 == 1 << 28,
	       "int32 fifth byte counts its low 7 bits: %d", (int)o.i32);

	memset(&o, 0, sizeof o);
	n = unhex("0500000001" "59682F00" "7F", data);
	expect(wire_scalars_unmarshal(&o, data, n) == n && o.ts.tv_sec == 1 && o.ts.tv_nsec == 1500000000,
	       "nanoseconds above a second stay as read");

	memset(&o, 0, sizeof o);
	n = unhex("0B03616263" "7F", data);
	expect(wire_scalars_unmarshal(&o, data, n) == n && o.txt.len == 3 && memcmp(o.txt.utf8, "abc", 3) == 0,
	       "text of three bytes");
	wire_scalars_release(&o);
	expect(o.txt.utf8 == NULL && o.txt.len == 0, "release resets the text");
	wire_scalars_release(&o);  // a second release finds nothing to free

	// A flagged int32 with magnitude 0, and the most negative values.
	memset(&o, 0, sizeof o);
	n = unhex("818080808080808080808780808080087F", data);
	expect(wire_scalars_unmarshal(&o, data, n) == n && o.i64 == INT64_MIN && o.i32 == INT32_MIN,
	       "most negative int64 and int32");
}

static void test_depth(void) {
	// node: next 0, v 1. Level k holds a nested record at level k + 1.
	uint8_t data[64];
	const struct {
		size_t depth_max;
		const char* hex;
		size_t want;
	} cases[] = {
	    {0, "01057F", 3},
	    {0, "007F7F", 0},
	    {2, "00007F7F7F", 5},
	    {2, "0000007F7F7F7F", 0},
	    {2, "000000", 0},  // the breach is known before the data runs out
	    {SIZE_MAX, "0000007F7F7F7F", 7},
	};
	for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
		reset_limits();
		vexlin_depth_max = cases[i].depth_max;
		size_t n = unhex(cases[i].hex, data);
		wire_node o;
		memset(&o, 0, sizeof o);
		errno = 0;
		size_t got = wire_node_unmarshal(&o, data, n);
		expect(got == cases[i].want && (got != 0 || errno == EFBIG), "depth case %zu: got %zu errno %d", i,
		       got, errno);
		wire_node_release(&o);
	}
	reset_limits();
}

// Every allocation of a decode fails in turn: the call reports ENOMEM and
// the release frees what was allocated before (the leak checker watches).
static void test_enomem(void) {
	uint8_t data[128];
	const char* hex =
	    "000581030209831004BF80000005000000020000000A064000000000000000870208FF090A0201020B0268690C01C00"
	    "00000000000000D020001030E020161000F01404000001000017F11027F00027F7F";
	size_t n = unhex(hex, data);
	reset_limits();
	wire_scalars o;
	memset(&o, 0, sizeof o);
	vt_allocs = 0;
	expect(wire_scalars_unmarshal(&o, data, n) == n, "the full record decodes");
	wire_scalars_release(&o);
	long total = vt_allocs;
	expect(total > 5, "the record allocates (%ld)", total);
	for (long k = 0; k < total; k++) {
		memset(&o, 0, sizeof o);
		vt_allocs = 0;
		vt_fail_at = k;
		errno = 0;
		size_t got = wire_scalars_unmarshal(&o, data, n);
		expect(got == 0 && errno == ENOMEM, "allocation %ld fails: got %zu errno %d", k, got, errno);
		wire_scalars_release(&o);
	}
	reset_limits();

	// Into an arena the same record takes one block, of a single allocation: when it
	// fails the call reports ENOMEM, and the release of the arena leaves nothing behind.
	vexlin_arena arena;
	memset(&arena, 0, sizeof arena);
	for (long k = -1; k < 1; k++) {
		memset(&o, 0, sizeof o);
		vt_allocs = 0;
		vt_fail_at = k;
		errno = 0;
		size_t got = wire_scalars_unmarshal_arena(&o, data, n, &arena);
		expect(k < 0 ? got == n && vt_allocs == 1 : got == 0 && errno == ENOMEM,
		       "into an arena, allocation %ld fails: got %zu errno %d, %ld allocations", k, got, errno,
		       vt_allocs);
		vexlin_arena_release(&arena);
		expect(arena.block == NULL && arena.used == 0 && arena.size == 0, "a released arena is empty");
	}
	reset_limits();

	// Values beyond the first block take further ones, each value whole and in place.
	static char big[10000];
	memset(big, 'x', sizeof big);
	vexlin_text many[3] = {{big, 5000}, {big, 0}, {big, sizeof big}};
	wire_scalars in;
	memset(&in, 0, sizeof in);
	in.txt.utf8 = big;
	in.txt.len = 3000;
	in.txts.list = many;
	in.txts.len = 3;
	size_t len = wire_scalars_marshal_len(&in);
	uint8_t* rec = malloc(len);
	if (rec == NULL) abort();
	wire_scalars_marshal(&in, rec);
	memset(&o, 0, sizeof o);
	expect(wire_scalars_unmarshal_arena(&o, rec, len, &arena) == len && o.txt.len == 3000 &&
	           memcmp(o.txt.utf8, big, 3000) == 0 && o.txts.len == 3 && o.txts.list[0].len == 5000 &&
	           o.txts.list[1].len == 0 && o.txts.list[1].utf8 == NULL && o.txts.list[2].len == sizeof big &&
	           memcmp(o.txts.list[2].utf8, big, sizeof big) == 0,
	       "texts beyond the first block decode into an arena");
	vexlin_arena_release(&arena);
	free(rec);

	// A zero-length text or list may come from malloc(0) as NULL: no failure.
	memset(&o, 0, sizeof o);
	vt_null_for_zero = 1;
	n = unhex("0A000B000C000D000E000F00"
	          "1100"
	          "7F",
	          data);
	expect(wire_scalars_unmarshal(&o, data, n) == n, "empty values decode when malloc(0) is NULL");
	vt_null_for_zero = 0;
	wire_scalars_release(&o);

	// Counts that the input cannot hold allocate nothing.
	vexlin_list_max = SIZE_MAX;
	n = unhex("0E8080808001", data);
	vt_allocs = 0;
	memset(&o, 0, sizeof o);
	expect(wire_scalars_unmarshal(&o, data, n) == 0 && errno == EWOULDBLOCK && vt_allocs == 0,
	       "a count beyond the input allocates nothing");
	reset_limits();
}

// A struct list whose element fails keeps list and len, so the release
// frees the block and what its elements hold.
static void test_partial_release(void) {
	uint8_t data[64];
	reset_limits();
	wire_shape o;
	memset(&o, 0, sizeof o);
	size_t n = unhex("070201780008000381047F0902" "7F" "0003", data);
	errno = 0;
	expect(wire_shape_unmarshal(&o, data, n) == 0 && errno == EWOULDBLOCK, "cut struct list");
	expect(o.path.len == 2 && o.path.list != NULL && o.tags.len == 2 && o.origin != NULL,
	       "the partial object holds what was allocated");
	wire_shape_release(&o);
	expect(o.path.list == NULL && o.path.len == 0 && o.origin == NULL && o.tags.list == NULL,
	       "release resets the members");

	// A text list cut after its first element: the rest are {NULL, 0}.
	memset(&o, 0, sizeof o);
	n = unhex("07030178056162", data);
	expect(wire_shape_unmarshal(&o, data, n) == 0 && errno == EWOULDBLOCK, "cut text list");
	expect(o.tags.len == 3 && o.tags.list[0].len == 1 && o.tags.list[2].utf8 == NULL &&
	           o.tags.list[2].len == 0,
	       "entries after the failing one are empty");
	wire_shape_release(&o);
}

// ---- encoding ----

static size_t encode(const wire_scalars* o, uint8_t* out, size_t cap) {
	errno = 0;
	size_t n = wire_scalars_marshal_len(o);
	if (n == 0 || n > cap) return 0;
	size_t w = wire_scalars_marshal(o, out);
	return w == n ? n : 0;
}

static int bytes_are(const uint8_t* got, size_t n, const char* hex) {
	uint8_t want[64];
	size_t m = unhex(hex, want);
	return n == m && memcmp(got, want, n) == 0;
}

static void test_timestamps(void) {
	const struct {
		long long sec;
		long nsec;
		const char* hex;
	} cases[] = {
	    {0, 0, "7F"},
	    {1, 0, "0500000001000000007F"},
	    {-1, 0, "85FFFFFFFFFFFFFFFF000000007F"},
	    {0, -1, "85FFFFFFFFFFFFFFFF3B9AC9FF7F"},
	    {0, 1500000000, "05000000011DCD65007F"},
	    {-1, 1000000000, "0500000000000000007F"},  // not (0, 0): written, in the narrow form
	    {4294967295LL, 999999999, "05FFFFFFFF3B9AC9FF7F"},
	    {4294967296LL, 0, "850000000100000000000000007F"},
	};
	reset_limits();
	for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
		wire_scalars o;
		uint8_t out[64];
		memset(&o, 0, sizeof o);
		o.ts.tv_sec = (time_t)cases[i].sec;
		o.ts.tv_nsec = cases[i].nsec;
		size_t n = encode(&o, out, sizeof out);
		expect(bytes_are(out, n, cases[i].hex), "timestamp case %zu", i);
	}
}

// Float lists of every length around the blocks that the byte shuffles take
// at a time: the bytes are those of each value's bits shifted out from the
// top, and they decode to the same bits.
static void test_float_lists(void) {
	enum { MAX = 40 };
	double d[MAX];
	float f[MAX];
	uint8_t out[2 + 8 * MAX + 1];
	for (size_t i = 0; i < MAX; i++) {
		d[i] = -1.0 / (double)(i + 3) + (double)i;
		f[i] = (float)i * 0.375f - 7.0f;
	}
	reset_limits();
	for (size_t n = 1; n <= MAX; n++) {
		for (int wide = 0; wide < 2; wide++) {
			wire_scalars o;
			memset(&o, 0, sizeof o);
			const size_t w = wide ? 8 : 4;
			if (wide) {
				o.f64s.list = d;
				o.f64s.len = n;
			} else {
				o.f32s.list = f;
				o.f32s.len = n;
			}
			size_t got = encode(&o, out, sizeof out);
			int ok = got == 3 + w * n && out[0] == (wide ? 0x0C : 0x0F) && out[1] == n && out[got - 1] == 0x7F;
			for (size_t i = 0; ok && i < n; i++) {
				uint64_t bits = 0;
				if (wide) {
					memcpy(&bits, &d[i], 8);
				} else {
					uint32_t b32;
					memcpy(&b32, &f[i], 4);
					bits = b32;
				}
				for (size_t k = 0; k < w; k++) ok = ok && out[2 + w * i + k] == (uint8_t)(bits >> (8 * (w - 1 - k)));
			}
			wire_scalars back;
			memset(&back, 0, sizeof back);
			ok = ok && wire_scalars_unmarshal(&back, out, got) == got;
			if (ok && wide) ok = back.f64s.len == n && memcmp(back.f64s.list, d, 8 * n) == 0;
			if (ok && !wide) ok = back.f32s.len == n && memcmp(back.f32s.list, f, 4 * n) == 0;
			expect(ok, "a list of %zu float%s", n, wide ? "64" : "32");
			wire_scalars_release(&back);
		}
	}
}

static void test_encode_limits(void) {
	static char text[300];
	wire_scalars o;
	uint8_t out[400];
	reset_limits();

	memset(&o, 0, sizeof o);
	expect(encode(&o, out, sizeof out) == 1 && out[0] == 0x7F, "zero object is 7F");

	o.txt.utf8 = text;
	o.txt.len = 127;
	expect(wire_scalars_marshal_len(&o) == 130, "text of 127 takes 129 bytes");
	o.txt.len = 128;
	expect(wire_scalars_marshal_len(&o) == 132, "text of 128 takes 131 bytes");

	vexlin_size_max = 130;
	expect(wire_scalars_marshal_len(&o) == 0 && errno == EFBIG, "record one above the limit");
	o.txt.len = 127;
	expect(wire_scalars_marshal_len(&o) == 130, "record of exactly the limit");
	vexlin_size_max = 126;
	errno = 0;
	expect(wire_scalars_marshal_len(&o) == 0 && errno == EFBIG, "text above the size limit");
	o.txt.len = 0;
	vexlin_size_max = 0;
	expect(wire_scalars_marshal_len(&o) == 0 && errno == EFBIG, "even the empty record is above 0");
	reset_limits();

	float floats[4] = {1, 2, 3, 4};
	memset(&o, 0, sizeof o);
	o.f32s.list = floats;
	o.f32s.len = 4;
	vexlin_list_max = 4;
	expect(wire_scalars_marshal_len(&o) == 1 + 2 + 16, "list of exactly the list limit");
	vexlin_list_max = 3;
	expect(wire_scalars_marshal_len(&o) == 0 && errno == EFBIG, "list one above the list limit");
	reset_limits();

	// A nested record that breaches a limit fails the outer one.
	wire_point pt = {1, -1};
	memset(&o, 0, sizeof o);
	o.pt = &pt;
	vexlin_size_max = 4;
	expect(wire_scalars_marshal_len(&o) == 0 && errno == EFBIG, "nested record above the limit");
	wire_point pts[2] = {{0, 0}, {300, 300}};
	memset(&o, 0, sizeof o);
	o.pts.list = pts;
	o.pts.len = 2;
	vexlin_size_max = 5;
	expect(wire_scalars_marshal_len(&o) == 0 && errno == EFBIG, "struct list element above the limit");
	reset_limits();

	// Negative zero is left out, NaN is written.
	memset(&o, 0, sizeof o);
	o.f64 = -0.0;
	o.f32 = -0.0f;
	expect(encode(&o, out, sizeof out) == 1, "negative zero is not written");
	{
		uint64_t nan = UINT64_C(0x7FF8000000000000);
		memcpy(&o.f64, &nan, 8);
	}
	expect(bytes_are(out, encode(&o, out, sizeof out), "067FF80000000000007F"), "NaN is written");
}

// Sizes that do not fit a size_t are breaches, whatever the limits.
static void test_overflow(void) {
	wire_scalars o;
	reset_limits();
	vexlin_size_max = SIZE_MAX;
	vexlin_list_max = SIZE_MAX;
	memset(&o, 0, sizeof o);
	o.txt.len = SIZE_MAX;
	expect(wire_scalars_marshal_len(&o) == 0 && errno == EFBIG, "text of SIZE_MAX");
	o.txt.len = SIZE_MAX / 2;
	o.bin.len = SIZE_MAX / 2;
	expect(wire_scalars_marshal_len(&o) == 0 && errno == EFBIG, "two halves of SIZE_MAX");
	memset(&o, 0, sizeof o);
	o.f64s.len = SIZE_MAX / 8 + 1;
	expect(wire_scalars_marshal_len(&o) == 0 && errno == EFBIG, "float list beyond SIZE_MAX bytes");
	vexlin_text big[2] = {{NULL, SIZE_MAX - 1}, {NULL, SIZE_MAX - 1}};
	memset(&o, 0, sizeof o);
	o.txts.list = big;
	o.txts.len = 2;
	expect(wire_scalars_marshal_len(&o) == 0 && errno == EFBIG, "text list beyond SIZE_MAX bytes");
	reset_limits();
}

int main(void) {
	test_decode_table();
	test_decode_values();
	test_depth();
	test_enomem();
	test_partial_release();
	test_timestamps();
	test_float_lists();
	test_encode_limits();
	test_overflow();
	printf("%d passed, %d failed\n", passed, failed);
	return failed ? 1 : 0;
}
