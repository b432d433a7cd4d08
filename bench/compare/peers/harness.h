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

void compare_fail(const char* who, const char* what);

#ifdef __cplusplus
}
#endif

#endif
