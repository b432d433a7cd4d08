// fuzz: a libFuzzer target for the decoder of one generated struct, named
// by -DSTRUCT=S when compiling. Whatever the input, the decoder either
// fails with one of its errno values or reads a record; the value it reads
// then encodes to bytes that decode again to a value that encodes to the
// same bytes; the decode into an arena reads the same value, or fails the
// same. Every decoded value is released, on every path, so the leak check
// sees anything that a decode leaves behind.
#define _POSIX_C_SOURCE 200809L

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "Vexlin.h"

#define CAT(a, b) a##b
#define FN(s, f) CAT(s, f)

static void stop(const char* what) {
	fprintf(stderr, "fuzz: %s\n", what);
	abort();
}

// encode returns a new block with the record of o and its length in *n,
// or NULL when the value breaches a limit (a nanosecond count carried into
// the seconds may make a record read at the size limit longer).
static uint8_t* encode(const STRUCT* o, size_t* n) {
	errno = 0;
	*n = FN(STRUCT, _marshal_len)(o);
	if (*n == 0) {
		if (errno != EFBIG) stop("size failed without EFBIG");
		return NULL;
	}
	uint8_t* b = malloc(*n);
	if (b == NULL) stop("out of memory");
	if (FN(STRUCT, _marshal)(o, b) != *n) stop("encoding wrote another size than announced");
	return b;
}

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	STRUCT a;
	memset(&a, 0, sizeof a);
	errno = 0;
	size_t n = FN(STRUCT, _unmarshal)(&a, data, size);
	const int e = errno;
	// The decode into an arena reads the same, or fails the same.
	STRUCT c;
	memset(&c, 0, sizeof c);
	vexlin_arena arena;
	memset(&arena, 0, sizeof arena);
	errno = 0;
	if (FN(STRUCT, _unmarshal_arena)(&c, data, size, &arena) != n || (n == 0 && errno != e)) {
		stop("the decode into an arena differs");
	}
	if (n == 0) {
		if (e != EWOULDBLOCK && e != EFBIG && e != EILSEQ) stop("a failure without its errno");
		FN(STRUCT, _release)(&a);
		vexlin_arena_release(&arena);
		return 0;
	}
	if (n > size || data[n - 1] != 0x7F) stop("a record that does not end at its closing byte");
	size_t m;
	uint8_t* first = encode(&a, &m);
	size_t mc;
	uint8_t* arenas = encode(&c, &mc);
	if ((first == NULL) != (arenas == NULL) || (first != NULL && (mc != m || memcmp(first, arenas, m) != 0))) {
		stop("the value decoded into an arena encodes to other bytes");
	}
	free(arenas);
	vexlin_arena_release(&arena);
	if (first != NULL) {
		STRUCT b;
		memset(&b, 0, sizeof b);
		if (FN(STRUCT, _unmarshal)(&b, first, m) != m) stop("the encoding of a decoded value does not decode");
		size_t m2;
		uint8_t* second = encode(&b, &m2);
		if (second == NULL || m2 != m || memcmp(first, second, m) != 0) {
			stop("a value read back from its encoding encodes to other bytes");
		}
		free(second);
		FN(STRUCT, _release)(&b);
		free(first);
	}
	FN(STRUCT, _release)(&a);
	return 0;
}
