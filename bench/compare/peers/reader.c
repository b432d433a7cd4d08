// reader.c: the text dump of reader.h.
#include "reader.h"

#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Appends each field as a line of text to a growing buffer, so that two decodes can be compared as
// bytes. The dump functions take space from room, write into it and advance len themselves. A
// zeroed dump is a valid empty one, and freeing returns it to that state.
static char* room(compare_dump* d, size_t n) {
	if (d->len + n + 1 > d->cap) {
		size_t cap = d->cap ? d->cap : 4096;
		while (d->len + n + 1 > cap) cap *= 2;
		char* t = realloc(d->text, cap);
		if (t == NULL) {
			fputs("compare: out of memory\n", stderr);
			exit(1);
		}
		d->text = t;
		d->cap = cap;
	}
	return d->text + d->len;
}

void compare_dump_u(compare_dump* d, uint64_t v) {
	// The longest value has 20 digits, which with newline and terminator makes 22 bytes.
	d->len += (size_t)snprintf(room(d, 24), 24, "%" PRIu64 "\n", v);
}

void compare_dump_i(compare_dump* d, int64_t v) {
	d->len += (size_t)snprintf(room(d, 24), 24, "%" PRId64 "\n", v);
}

// Hexadecimal floating point: exact, so equal dumps mean equal bits.
void compare_dump_f(compare_dump* d, double v) {
	d->len += (size_t)snprintf(room(d, 40), 40, "%a\n", v);
}

void compare_dump_s(compare_dump* d, const void* p, size_t n) {
	static const char hex[] = "0123456789abcdef";
	// Two digits a byte and the newline; room itself adds the byte for the terminator.
	char* o = room(d, 2 * n + 1);
	const unsigned char* b = p;
	for (size_t i = 0; i < n; i++) {
		o[2 * i] = hex[b[i] >> 4];
		o[2 * i + 1] = hex[b[i] & 15];
	}
	o[2 * n] = '\n';
	d->len += 2 * n + 1;
	d->text[d->len] = 0;
}

void compare_dump_free(compare_dump* d) {
	free(d->text);
	d->text = NULL;
	d->len = d->cap = 0;
}
