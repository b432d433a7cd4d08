// nested: what a decode allocates for lists that nest as deep as the
// nesting limit lets them, each announcing more elements than the input
// holds, and for wide structs and empty list entries, measured by the
// counting allocator of alloc.c; and the nesting limit while encoding,
// also for a cyclic object graph.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "Vexlin.h"
#include "alloc.h"

static int passed, failed;

static void expect(int ok, const char* what) {
	if (ok) {
		passed++;
	} else {
		failed++;
		fprintf(stderr, "nested: %s\n", what);
	}
}

// hostile builds levels times the header of children and the count
// (count as a varint of three bytes), then closing bytes up to len.
static unsigned char* hostile(size_t len, int levels, unsigned char top) {
	unsigned char* b = malloc(len);
	if (b == NULL) abort();
	memset(b, 0x7F, len);
	for (int i = 0; i < levels; i++) {
		b[4 * i] = 0x01;
		b[4 * i + 1] = 0x80;
		b[4 * i + 2] = 0x80;
		b[4 * i + 3] = top;
	}
	return b;
}

// decodes checks the outcome of decoding the hostile input and that the
// decode allocated at most four elements' worth per byte of it.
static void decodes(size_t len, unsigned char top, int want, const char* what) {
	unsigned char* in = hostile(len, 100, top);
	nested_node o;
	memset(&o, 0, sizeof o);
	vt_bytes = 0;
	errno = 0;
	size_t n = nested_node_unmarshal(&o, in, len);
	const size_t bound = 4 * sizeof(nested_node) * len + 4096;
	if (vt_bytes > bound) {
		fprintf(stderr, "nested: %s: %zu bytes of input made the decoder allocate %zu bytes, more than %zu\n",
		        what, len, vt_bytes, bound);
	}
	expect(n == 0 && errno == want, what);
	expect(vt_bytes <= bound, what);
	nested_node_release(&o);
	free(in);
}

// within decodes len bytes of in as a wide struct and checks the outcome
// (the bytes read, or 0 and the errno) and that the decode allocated at
// most the documented bound of 128 bytes per byte of input plus 1 MiB.
static void within(const unsigned char* in, size_t len, size_t want, int err, const char* what) {
	nested_wide o;
	memset(&o, 0, sizeof o);
	vt_bytes = 0;
	errno = 0;
	size_t n = nested_wide_unmarshal(&o, in, len);
	const size_t bound = 128 * len + (1 << 20);
	printf("nested: %s: %zu bytes allocated for %zu bytes of input (%.1f a byte)\n", what, vt_bytes, len,
	       (double)vt_bytes / (double)len);
	expect(n == want && (want != 0 || errno == err), what);
	expect(vt_bytes <= bound, what);
	nested_wide_release(&o);
}

// wides decodes the shapes that cost the most memory per input byte.
static void wides(void) {
	const size_t len = 4 + 65537;
	unsigned char* in = malloc(len + 100 * 4);
	if (in == NULL) abort();
	// 65536 empty elements of more, each a whole struct in memory.
	memset(in, 0x7F, len);
	memcpy(in, "\x78\x80\x80\x04", 4);
	within(in, len, 0, EFBIG, "a list of empty wide structs");
	// The same list nested in its first element, 100 levels deep.
	memset(in, 0x7F, len + 400);
	for (int i = 0; i < 100; i++) memcpy(in + 4 * i, "\x78\x80\x80\x04", 4);
	within(in, len + 400, 0, EFBIG, "nested lists of empty wide structs");
	// 65536 empty texts, then as many empty binaries.
	memset(in, 0, len);
	memcpy(in, "\x00\x80\x80\x04", 4);
	in[len - 1] = 0x7F;
	within(in, len, len, 0, "a list of empty texts");
	in[0] = 0x3C;
	within(in, len, len, 0, "a list of empty binaries");
	free(in);
}

// chain links count nodes through next, the last one at level count - 1.
static nested_node* chain(size_t count) {
	nested_node* c = calloc(count, sizeof *c);
	if (c == NULL) abort();
	for (size_t i = 0; i + 1 < count; i++) c[i].next = &c[i + 1];
	return c;
}

static void encodes(void) {
	nested_node self;
	memset(&self, 0, sizeof self);
	self.next = &self;
	errno = 0;
	expect(nested_node_marshal_len(&self) == 0 && errno == EFBIG, "a cycle through next is a breach");
	nested_node parent;
	memset(&parent, 0, sizeof parent);
	parent.children.list = &parent;
	parent.children.len = 1;
	errno = 0;
	expect(nested_node_marshal_len(&parent) == 0 && errno == EFBIG, "a cycle through a list is a breach");

	// Level 100 is the deepest that the decoder reads: 101 nodes.
	nested_node* c = chain(102);
	size_t n = nested_node_marshal_len(&c[1]);
	unsigned char* buf = malloc(n == 0 ? 1 : n);
	if (buf == NULL) abort();
	expect(n == 2 * 101 - 1 && nested_node_marshal(&c[1], buf) == n, "101 nested nodes encode");
	nested_node back;
	memset(&back, 0, sizeof back);
	expect(nested_node_unmarshal(&back, buf, n) == n, "and decode");
	nested_node_release(&back);
	errno = 0;
	expect(nested_node_marshal_len(&c[0]) == 0 && errno == EFBIG, "102 nested nodes are a breach");
	vexlin_depth_max = 101;
	expect(nested_node_marshal_len(&c[0]) == n + 2, "below a raised limit they encode");
	vexlin_depth_max = 100;
	free(buf);
	free(c);
}

int main(void) {
	// The 66,000 bytes of four-byte levels that each announce 65536 elements.
	decodes(66000, 0x04, EWOULDBLOCK, "nested lists at the default limits");
	// The same with a million elements a level, in a record of the size limit.
	vexlin_size_max = 1 << 20;
	vexlin_list_max = 1 << 20;
	decodes(1 << 20, 0x40, EFBIG, "nested lists in a record of the size limit");
	vexlin_size_max = 16 * 1024 * 1024;
	vexlin_list_max = 64 * 1024;
	encodes();
	wides();
	printf("%d passed, %d failed\n", passed, failed);
	return failed == 0 ? 0 : 1;
}
