// harness.h: the timing loop of the C and C++ side-by-side harnesses.
#ifndef COMPARE_HARNESS_H
#define COMPARE_HARNESS_H

#include "reader.h"

#ifdef __cplusplus
extern "C" {
#endif

// The least any side can do, as vexl's bytes of the record: op 0 copies them
// into a reused buffer, op 1 allocates a block of their size, copies them
// and frees it. A batch of n; returns a checksum.
typedef size_t (*compare_copy)(int record, int op, long n);

// compare_main sets every side up, checks that each peer reads the same
// values as vexl (exiting non-zero where one does not), then, for each
// record and operation, times batches of vexl, the copy and every peer in an
// order that rotates from round to round, drops the first rounds and prints
// one line per peer with the medians. rounds: 1 to 101.
void compare_main(const char* label, int rounds, const compare_peer* vexl, compare_copy copy,
                  const compare_peer* const* peers, int npeers);

// Registers, before compare_main, another form of one of vexl's operations
// (op 0 encode, 1 decode), such as a decode into an arena: it is timed as a
// contestant of its own beside vexl's first form, and every peer gets a
// second line for that operation, against it, ending in vexl_form=NAME
// (side->name). Before timing, side->read (which decodes with that form
// where op is 1) must give the same values as vexl's. side->setup is not
// called: vexl's setup makes what the form needs.
void compare_variant(int op, const compare_peer* side);

void compare_fail(const char* who, const char* what);

// compare_apart is where, at or after at and less than 4 KiB on, a write
// should begin so that its byte skip lands half a page from src in its
// 4 KiB page: a destination a few bytes above its source makes loads wait
// on the stores before them (4K aliasing), and glibc's memcpy (rep movsb on
// AMD processors) take over ten times as long, so where a buffer happens to
// land would decide a figure. The caller's buffer holds 4 KiB to spare.
static inline unsigned char* compare_apart(unsigned char* at, size_t skip, const void* src) {
	const uintptr_t from = (uintptr_t)src, to = (uintptr_t)at + skip;
	return at + ((from + 2048 - to) & 4095);
}

#ifdef __cplusplus
}
#endif

#endif
