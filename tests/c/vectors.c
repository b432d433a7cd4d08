// vectors [-emit OUT] FILE...: checks every line of the shared byte vector
// files against the C code generated from tests/vectors/wire.vexl, both
// ways, and exits 0 only when all of them hold. Every decoded object is
// released again, so a leak checker sees what a decode leaves behind.
// Besides the ok and okx lines, every prefix of their input is decoded too:
// each one is incomplete data and must be released without a leak.
// With -emit, each decoded value is written as its own encoding.
#define _POSIX_C_SOURCE 200809L

#include <errno.h>
#include <inttypes.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "Vexlin.h"

// ---- a growing text, for dumps ----

typedef struct {
	// NULL until the first put allocates it, so a zeroed buf is a valid empty text; whoever
	// declares the buf frees s.
	char* s;
	size_t len, cap;
} buf;

// put appends formatted text, growing the block until it fits. vsnprintf returns the length it
// needs, which must be below room to leave a byte for the NUL. With cap 256, len 250 and 10
// characters to add, room is 6, so cap becomes 256 * 2 + 10 + 64 = 586 and the second pass
// succeeds.
static void put(buf* b, const char* format, ...) {
	va_list ap;
	if (b->s == NULL) {
		b->cap = 256;
		b->s = malloc(b->cap);
		if (b->s == NULL) abort();
	}
	for (;;) {
		size_t room = b->cap - b->len;
		// Each pass starts the arguments anew, because vsnprintf uses up ap.
		va_start(ap, format);
		int n = vsnprintf(b->s + b->len, room, format, ap);
		va_end(ap);
		if (n < 0) abort();
		if ((size_t)n < room) {
			b->len += (size_t)n;
			return;
		}
		b->cap = b->cap * 2 + (size_t)n + 64;
		b->s = realloc(b->s, b->cap);
		if (b->s == NULL) abort();
	}
}

// field opens a name=value pair in a struct dump.
static void field(buf* b, int* n, const char* name) {
	put(b, "%s%s=", (*n)++ ? " " : "", name);
}

static void bytes(buf* b, const void* p, size_t len) {
	put(b, "\"");
	for (size_t i = 0; i < len; i++) put(b, "%02x", ((const uint8_t*)p)[i]);
	put(b, "\"");
}

static void f32(buf* b, float f) {
	uint32_t u;
	// The bits are copied rather than the number printed, so the text shows the exact value, even
	// the sign of a zero: 1.5f gives 0x3fc00000.
	memcpy(&u, &f, 4);
	put(b, "0x%08" PRIx32, u);
}

static void f64(buf* b, double f) {
	uint64_t u;
	memcpy(&u, &f, 8);
	put(b, "0x%016" PRIx64, u);
}

static void stamp(buf* b, struct timespec t) {
	// The nanoseconds are padded to nine digits and count forward from the second: 1 s and 5 ns
	// print as 1.000000005, and half a second before zero, held as -1 and 500000000, as
	// -1.500000000.
	put(b, "%" PRId64 ".%09ld", (int64_t)t.tv_sec, (long)t.tv_nsec);
}

static void dump_point(buf* b, const wire_point* o) {
	int n = 0;
	put(b, "{");
	// The comma operator puts both calls under the if. Zero members are left out, so x = 1 and y =
	// 0 give {x=1} and an all-zero point gives {}.
	if (o->x != 0) field(b, &n, "x"), put(b, "%" PRId32, o->x);
	if (o->y != 0) field(b, &n, "y"), put(b, "%" PRId32, o->y);
	put(b, "}");
}

static void dump_points(buf* b, const wire_point* list, size_t len) {
	put(b, "[");
	for (size_t i = 0; i < len; i++) {
		if (i) put(b, " ");
		dump_point(b, &list[i]);
	}
	put(b, "]");
}

static void dump_texts(buf* b, const vexlin_text* list, size_t len) {
	put(b, "[");
	for (size_t i = 0; i < len; i++) {
		if (i) put(b, " ");
		bytes(b, list[i].utf8, list[i].len);
	}
	put(b, "]");
}

static void dump_shape(buf* b, const wire_shape* o) {
	int n = 0;
	put(b, "{");
	if (o->id != 0) field(b, &n, "id"), put(b, "%" PRIu32, o->id);
	if (o->delta != 0) field(b, &n, "delta"), put(b, "%" PRId64, o->delta);
	if (o->closed) field(b, &n, "closed"), put(b, "true");
	if (o->port != 0) field(b, &n, "port"), put(b, "%u", (unsigned)o->port);
	if (o->name.len != 0) field(b, &n, "name"), bytes(b, o->name.utf8, o->name.len);
	if (o->ratio != 0) field(b, &n, "ratio"), f64(b, o->ratio);
	if (o->seen.tv_sec != 0 || o->seen.tv_nsec != 0) field(b, &n, "seen"), stamp(b, o->seen);
	if (o->tags.len != 0) field(b, &n, "tags"), dump_texts(b, o->tags.list, o->tags.len);
	// Presence is the pointer, not the content: an origin with zero coordinates still prints as
	// origin={}.
	if (o->origin != NULL) field(b, &n, "origin"), dump_point(b, o->origin);
	if (o->path.len != 0) field(b, &n, "path"), dump_points(b, o->path.list, o->path.len);
	put(b, "}");
}

// The order of the fields is part of the result, as check compares dumps with strcmp; a moved line
// breaks the match with the vector files.
static void dump_scalars(buf* b, const wire_scalars* o) {
	int n = 0;
	put(b, "{");
	if (o->u32 != 0) field(b, &n, "u32"), put(b, "%" PRIu32, o->u32);
	if (o->i64 != 0) field(b, &n, "i64"), put(b, "%" PRId64, o->i64);
	if (o->u64 != 0) field(b, &n, "u64"), put(b, "%" PRIu64, o->u64);
	if (o->u16 != 0) field(b, &n, "u16"), put(b, "%u", (unsigned)o->u16);
	// A NaN differs from 0 and is written, while negative zero equals 0 and is left out here,
	// though not within f32s.
	if (o->f32 != 0) field(b, &n, "f32"), f32(b, o->f32);
	if (o->ts.tv_sec != 0 || o->ts.tv_nsec != 0) field(b, &n, "ts"), stamp(b, o->ts);
	if (o->f64 != 0) field(b, &n, "f64"), f64(b, o->f64);
	if (o->i32 != 0) field(b, &n, "i32"), put(b, "%" PRId32, o->i32);
	if (o->u8 != 0) field(b, &n, "u8"), put(b, "%u", (unsigned)o->u8);
	if (o->b) field(b, &n, "b"), put(b, "true");
	if (o->bin.len != 0) field(b, &n, "bin"), bytes(b, o->bin.octets, o->bin.len);
	if (o->txt.len != 0) field(b, &n, "txt"), bytes(b, o->txt.utf8, o->txt.len);
	if (o->f64s.len != 0) {
		field(b, &n, "f64s");
		put(b, "[");
		for (size_t i = 0; i < o->f64s.len; i++) put(b, i ? " " : ""), f64(b, o->f64s.list[i]);
		put(b, "]");
	}
	if (o->bins.len != 0) {
		field(b, &n, "bins");
		put(b, "[");
		for (size_t i = 0; i < o->bins.len; i++) {
			put(b, i ? " " : "");
			bytes(b, o->bins.list[i].octets, o->bins.list[i].len);
		}
		put(b, "]");
	}
	if (o->txts.len != 0) field(b, &n, "txts"), dump_texts(b, o->txts.list, o->txts.len);
	if (o->f32s.len != 0) {
		field(b, &n, "f32s");
		put(b, "[");
		for (size_t i = 0; i < o->f32s.len; i++) put(b, i ? " " : ""), f32(b, o->f32s.list[i]);
		put(b, "]");
	}
	if (o->pt != NULL) field(b, &n, "pt"), dump_point(b, o->pt);
	if (o->pts.len != 0) field(b, &n, "pts"), dump_points(b, o->pts.list, o->pts.len);
	put(b, "}");
}

static void dump_floats(buf* b, const wire_floats* o) {
	put(b, "{");
	if (o->v.len != 0) {
		put(b, "v=[");
		for (size_t i = 0; i < o->v.len; i++) put(b, i ? " " : ""), f32(b, o->v.list[i]);
		put(b, "]");
	}
	put(b, "}");
}

static void dump_node(buf* b, const wire_node* o) {
	int n = 0;
	put(b, "{");
	// Recursion goes one call deeper per node: a node with v = 1 whose next has v = 2 gives
	// {next={v=2} v=1}.
	if (o->next != NULL) field(b, &n, "next"), dump_node(b, o->next);
	if (o->v != 0) field(b, &n, "v"), put(b, "%u", (unsigned)o->v);
	put(b, "}");
}

static void dump_empty(buf* b, const wire_empty* o) {
	(void)o;
	put(b, "{}");
}

// ---- the structs of wire.vexl, by name ----

typedef struct {
	const char* name;
	size_t size;
	size_t (*unmarshal)(void* o, const void* data, size_t len);
	size_t (*arena)(void* o, const void* data, size_t len, vexlin_arena* a);
	size_t (*marshal_len)(const void* o);
	size_t (*marshal)(const void* o, void* buf);
	// Frees what a decode attached to o, not o itself, which the caller frees afterwards.
	void (*release)(void* o);
	void (*dump)(buf* b, const void* o);
} kind;

// KIND wraps the typed functions of one struct in functions over void*, because calling a function
// through a pointer of an incompatible type is undefined in C. KIND(point) makes point_u, which
// calls wire_point_unmarshal, and point_d, which calls dump_point; so a new struct needs its dump
// function above, a KIND line and an ENTRY.
#define KIND(S)                                                                                   \
	static size_t S##_u(void* o, const void* d, size_t n) { return wire_##S##_unmarshal(o, d, n); } \
	static size_t S##_a(void* o, const void* d, size_t n, vexlin_arena* a) {                       \
		return wire_##S##_unmarshal_arena(o, d, n, a);                                                 \
	}                                                                                                 \
	static size_t S##_l(const void* o) { return wire_##S##_marshal_len(o); }                       \
	static size_t S##_m(const void* o, void* b) { return wire_##S##_marshal(o, b); }                \
	static void S##_r(void* o) { wire_##S##_release(o); }                                           \
	static void S##_d(buf* b, const void* o) { dump_##S(b, o); }
KIND(point)
KIND(shape)
KIND(scalars)
KIND(floats)
KIND(node)
KIND(empty)
#define ENTRY(S) {#S, sizeof(wire_##S), S##_u, S##_a, S##_l, S##_m, S##_r, S##_d}
static const kind kinds[] = {ENTRY(point), ENTRY(shape), ENTRY(scalars),
                             ENTRY(floats), ENTRY(node), ENTRY(empty)};

static const kind* find(const char* name) {
	for (size_t i = 0; i < sizeof kinds / sizeof kinds[0]; i++) {
		if (strcmp(kinds[i].name, name) == 0) return &kinds[i];
	}
	return NULL;
}

// ---- lines ----

static int unhex(const char* s, uint8_t** out, size_t* len) {
	*len = 0;
	*out = malloc(strlen(s) / 2 + 1);
	// The block exists before any return, so the caller frees it whether or not the text is good;
	// the added byte keeps the request above zero for empty input.
	if (*out == NULL) abort();
	if (strcmp(s, "-") == 0) return 1;
	size_t n = strlen(s);
	if (n % 2) return 0;
	for (size_t i = 0; i < n; i += 2) {
		unsigned v;
		if (sscanf(s + i, "%2x", &v) != 1) return 0;
		(*out)[(*len)++] = (uint8_t)v;
	}
	return 1;
}

static const char* errname(int e) {
	if (e == EWOULDBLOCK) return "EWOULDBLOCK";
	if (e == EFBIG) return "EFBIG";
	if (e == EILSEQ) return "EILSEQ";
	if (e == ENOMEM) return "ENOMEM";
	return "another errno";
}

static int passed, failed;

static void fail(const char* where, const char* line, const char* format, ...) {
	va_list ap;
	fprintf(stderr, "%s: %s\n\t", where, line);
	va_start(ap, format);
	vfprintf(stderr, format, ap);
	va_end(ap);
	fprintf(stderr, "\n");
	failed++;
}

// decode runs one decode into a fresh object; the caller releases it.
static size_t decode(const kind* k, void* o, const uint8_t* data, size_t len) {
	// Cleared so that the errno a caller reads after a failure stems from this decode and not from
	// an earlier call.
	errno = 0;
	return k->unmarshal(o, data, len);
}

// arena_agrees decodes the data again into an arena and tells whether that
// gives what the decode into single blocks gave: n bytes read, or 0 with
// errno e, and the value that dump shows.
static int arena_agrees(const kind* k, const uint8_t* data, size_t len, size_t n, int e, const char* dump) {
	void* o = calloc(1, k->size);
	vexlin_arena a;
	memset(&a, 0, sizeof a);
	errno = 0;
	size_t got = k->arena(o, data, len, &a);
	int same = got == n && (n != 0 || errno == e);
	if (same && n != 0) {
		buf b = {0};
		k->dump(&b, o);
		same = strcmp(b.s, dump) == 0;
		free(b.s);
	}
	// The arena owns what the decode attached to o, so k->release is not called, and it goes only
	// after the dump has read the value.
	vexlin_arena_release(&a);
	free(o);
	return same;
}

// prefixes decodes every proper prefix of a record: each must be incomplete
// data, and its partial object must be released whole.
static int prefixes(const kind* k, const uint8_t* data, size_t len, const char** problem) {
	// cut runs from 0 to len - 1: a record of 3 bytes is tried with 0, 1 and 2 bytes, never whole.
	for (size_t cut = 0; cut < len; cut++) {
		void* o = calloc(1, k->size);
		size_t n = decode(k, o, data, cut);
		int e = errno;
		k->release(o);
		free(o);
		if (n != 0 || e != EWOULDBLOCK) {
			*problem = "a cut record is not incomplete data";
			return 0;
		}
	}
	return 1;
}

// check splits line in place, so text must be a separate whole copy for the messages. It decodes
// once into o and once into an arena, then judges the result by the outcome word.
static void check(const char* where, const char* text, char* line, FILE* emit) {
	char* tokens[8];
	int count = 0;
	char* rest = line;
	char tags[64] = "";
	int skip = 0;
	// The dump is the rest of the line after LENGTH: split off at most four tokens.
	while (count < 4 && rest != NULL && *rest) {
		// In "point HEX ok 3 {x=1}" the four tokens are point, HEX, ok and 3, and rest keeps the
		// dump with its spaces unsplit. Words that begin with ! go to tags and use up no token.
		char* sp = strchr(rest, ' ');
		if (sp) *sp = 0;
		if (rest[0] == '!') {
			if (strcmp(rest, "!c") == 0) skip = 1;
			if (strlen(tags) + strlen(rest) + 2 < sizeof tags) strcat(strcat(tags, rest), " ");
		} else {
			tokens[count++] = rest;
		}
		rest = sp ? sp + 1 : NULL;
	}
	if (skip) return;
	if (count < 3) {
		fail(where, text, "malformed line");
		return;
	}
	const kind* k = find(tokens[0]);
	if (k == NULL) {
		fail(where, text, "no struct %s", tokens[0]);
		return;
	}
	uint8_t* data;
	size_t len;
	if (!unhex(tokens[1], &data, &len)) {
		fail(where, text, "bad hex");
		free(data);
		return;
	}
	const char* outcome = tokens[2];
	void* o = calloc(1, k->size);
	size_t n = decode(k, o, data, len);
	int e = errno;
	buf b = {0};
	const char* problem = NULL;
	int want_err = 0;
	// Every record decodes into an arena as it does into single blocks.
	if (n != 0) k->dump(&b, o);
	const int arena = arena_agrees(k, data, len, n, e, b.s ? b.s : "");
	free(b.s);
	// The buffer starts empty again, because the branches below dump into b a second time.
	memset(&b, 0, sizeof b);
	if (!arena) {
		if (strcmp(outcome, "?") == 0) {
			printf("= error the decode into an arena differs\n");
		} else {
			fail(where, text, "the decode into an arena differs");
		}
	} else if (strcmp(outcome, "?") == 0) {
		// An outcome to find out rather than check: it is printed for the caller to compare,
		// with the value's own encoding (or ! and the errno of its refusal) after the length.
		if (n != 0) {
			k->dump(&b, o);
			size_t size = k->marshal_len(o);
			printf("= ok %zu ", n);
			if (size == 0) {
				printf("!%s", errname(errno));
			} else {
				uint8_t* out = malloc(size);
				if (out == NULL) abort();
				size_t wrote = k->marshal(o, out);
				for (size_t j = 0; j < wrote; j++) printf("%02X", out[j]);
				free(out);
			}
			printf(" %s\n", b.s);
		} else if (e == EWOULDBLOCK) printf("= eof\n");
		else if (e == EILSEQ) printf("= mismatch\n");
		else if (e == EFBIG) printf("= limit\n");
		else printf("= error %s\n", errname(e));
		// Printed outcomes count as passed, so a run of nothing but ? lines can still exit 0.
		passed++;
	} else if (strcmp(outcome, "eof") == 0) want_err = EWOULDBLOCK;
	else if (strcmp(outcome, "mismatch") == 0) want_err = EILSEQ;
	else if (strcmp(outcome, "limit") == 0) want_err = EFBIG;
	// want_err is set for eof, mismatch and limit alone; limit, for one, passes just when n is 0
	// and errno was EFBIG.
	if (want_err) {
		if (n != 0 || e != want_err) {
			fail(where, text, "got %zu with %s, want 0 with %s", n, errname(e), errname(want_err));
		} else {
			passed++;
		}
	} else if (strcmp(outcome, "?") == 0) {
	} else if (strcmp(outcome, "ok") == 0 || strcmp(outcome, "okx") == 0) {
		size_t want = count > 3 ? (size_t)strtoull(tokens[3], NULL, 10) : 0;
		const char* dump = rest ? rest : "";
		if (n != want) {
			fail(where, text, "decoded %zu bytes with %s, want %zu", n, n ? "no error" : errname(e), want);
		} else {
			k->dump(&b, o);
			size_t size = k->marshal_len(o);
			uint8_t* out = malloc(size ? size : 1);
			size_t wrote = size ? k->marshal(o, out) : 0;
			// The first test that fails names the problem. ok demands that encoding gives back the
			// first want bytes of the input, with size compared first so that memcmp stays inside
			// out; okx leaves that test out. Input bytes after the record are neither compared nor
			// cut.
			if (strcmp(b.s, dump) != 0) {
				problem = "dump differs";
			} else if (size == 0 || wrote != size) {
				problem = "marshal_len and marshal disagree";
			} else if (strcmp(outcome, "ok") == 0 && (size != want || memcmp(out, data, want) != 0)) {
				problem = "encoding differs";
			} else {
				prefixes(k, data, want, &problem);
			}
			if (problem) {
				fail(where, text, "%s: dump %s, encoded %zu bytes", problem, b.s, size);
			} else {
				passed++;
				if (emit) {
					// The line has the form that check reads, built from the value's own encoding:
					// an okx line comes out as ok with size as its length.
					fprintf(emit, "%s%s ", tags, k->name);
					for (size_t i = 0; i < size; i++) fprintf(emit, "%02X", out[i]);
					fprintf(emit, " ok %zu %s\n", size, b.s);
				}
			}
			free(out);
		}
	} else {
		fail(where, text, "unknown outcome %s", outcome);
	}
	// Runs after failed decodes too, since they may leave blocks attached to o.
	k->release(o);
	free(o);
	free(b.s);
	free(data);
}

// Sets the decoder's global limits. Both numbers must parse before either is stored; other text
// leaves the limits as they are.
static void limits(const char* args) {
	unsigned long long size, list;
	if (strcmp(args, "default") == 0) {
		vexlin_size_max = 16 * 1024 * 1024;
		vexlin_list_max = 64 * 1024;
	} else if (sscanf(args, "%llu %llu", &size, &list) == 2) {
		vexlin_size_max = (size_t)size;
		vexlin_list_max = (size_t)list;
	}
}

static void run(const char* path, FILE* emit) {
	FILE* f = fopen(path, "r");
	if (f == NULL) {
		fprintf(stderr, "cannot open %s\n", path);
		failed++;
		return;
	}
	// The limits are global, so each file starts from the defaults and a limits line in one cannot
	// reach the next.
	limits("default");
	char* line = NULL;
	size_t cap = 0;
	ssize_t got;
	int number = 0;
	while ((got = getline(&line, &cap, f)) >= 0) {
		number++;
		while (got > 0 && (line[got - 1] == '\n' || line[got - 1] == '\r')) line[--got] = 0;
		if (got == 0 || line[0] == '#') continue;
		char where[512];
		snprintf(where, sizeof where, "%s:%d", path, number);
		if (strncmp(line, "limits ", 7) == 0) {
			limits(line + 7);
			continue;
		}
		char* text = strdup(line);
		check(where, text, line, emit);
		free(text);
	}
	free(line);
	fclose(f);
	limits("default");
}

int main(int argc, char** argv) {
	FILE* emit = NULL;
	int i = 1;
	if (argc > 2 && strcmp(argv[1], "-emit") == 0) {
		emit = fopen(argv[2], "w");
		if (emit == NULL) {
			fprintf(stderr, "cannot create %s\n", argv[2]);
			return 1;
		}
		i = 3;
	}
	if (i >= argc) {
		fprintf(stderr, "usage: vectors [-emit OUT] FILE...\n");
		return 2;
	}
	for (; i < argc; i++) run(argv[i], emit);
	// Closing flushes the last output, so a write error such as a full disk may show only here.
	if (emit && fclose(emit) != 0) failed++;
	printf("%d passed, %d failed\n", passed, failed);
	// A run in which nothing passed is a failure too, so files without test lines do not exit 0.
	return failed || passed == 0 ? 1 : 0;
}
