/*
 * Wraps the C allocators with a shared counter: the nonzero request whose zero-based number equals
 * vt_fail_at returns NULL.
 */
#include "alloc.h"

#include <stdlib.h>

long vt_allocs;
size_t vt_bytes;
long vt_fail_at = -1;
int vt_null_for_zero;

void* vt_malloc(size_t n) {
	if (n == 0) return vt_null_for_zero ? NULL : malloc(0);
	if (vt_allocs++ == vt_fail_at) return NULL;
	vt_bytes += n;
	return malloc(n);
}

void* vt_calloc(size_t n, size_t size) {
	if (n == 0 || size == 0) return vt_null_for_zero ? NULL : calloc(n, size);
	if (vt_allocs++ == vt_fail_at) return NULL;
	vt_bytes += n * size;
	return calloc(n, size);
}

void* vt_realloc(void* p, size_t n) {
	if (n == 0) {
		free(p);
		return vt_null_for_zero ? NULL : malloc(0);
	}
	/* Failing before realloc leaves p allocated and still owned by the caller. */
	if (vt_allocs++ == vt_fail_at) return NULL;
	vt_bytes += n;
	return realloc(p, n);
}
