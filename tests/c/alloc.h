#ifndef VEXL_TEST_ALLOC_H
#define VEXL_TEST_ALLOC_H
// The test programs compile Vexlin.c with malloc, calloc and realloc
// renamed to these, so that any allocation can be made to fail and what a
// call allocates can be counted.
#include <stddef.h>

void* vt_malloc(size_t n);
void* vt_calloc(size_t n, size_t size);
void* vt_realloc(void* p, size_t n);

// vt_allocs counts the allocations of more than zero bytes.
extern long vt_allocs;
// vt_bytes sums the bytes of every allocation, each growth by realloc
// counted at its new size.
extern size_t vt_bytes;
// vt_fail_at is the count at which an allocation fails; -1 for none.
extern long vt_fail_at;
// vt_null_for_zero makes allocations of zero bytes return NULL.
extern int vt_null_for_zero;

#endif
