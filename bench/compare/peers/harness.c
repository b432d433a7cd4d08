// harness.c: the timing loop of harness.h.
#define _POSIX_C_SOURCE 200809L

#include "harness.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum { WARMUP = 3, MAX_ROUNDS = 101, MAX_CONTESTANTS = 10 };

static volatile size_t sink;

void compare_fail(const char* who, const char* what) {
	fprintf(stderr, "compare: %s%s%s\n", who ? who : "", who ? ": " : "", what);
	exit(1);
}

static double now(void) {
	struct timespec t;
	clock_gettime(CLOCK_MONOTONIC, &t);
	return (double)t.tv_sec * 1e9 + (double)t.tv_nsec;
}

static int cmp_double(const void* a, const void* b) {
	double x = *(const double*)a, y = *(const double*)b;
	return (x > y) - (x < y);
}

static double median(double* v, int n) {
	qsort(v, (size_t)n, sizeof *v, cmp_double);
	return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Contestant 0 is vexl, 1 the copy, 2 and on the peers.
static const compare_peer* vexl_side;
static compare_copy copy_side;
static const compare_peer* const* peer_sides;

static size_t batch(int who, int r, int op, long n) {
	if (who == 0) return vexl_side->run(r, op, n);
	if (who == 1) return copy_side(r, op, n);
	return peer_sides[who - 2]->run(r, op, n);
}

static double time_batch(int who, int r, int op, long n) {
	double t = now();
	sink = batch(who, r, op, n);
	return (now() - t) / (double)n;
}

// A batch size that makes one vexl batch last about 2 ms.
static long calibrate(int r, int op) {
	long n = 1;
	for (;;) {
		double t = now();
		sink = batch(0, r, op, n);
		if (now() - t >= 2e6 || n >= 1L << 30) return n;
		n *= 2;
	}
}

static void check(const compare_peer* const* peers, int npeers) {
	for (int r = 0; r < 2; r++) {
		compare_dump want = {NULL, 0, 0};
		compare_reader rv = {0, &want};
		if (!vexl_side->read(r, &rv)) compare_fail(vexl_side->name, "decode failed");
		for (int p = 0; p < npeers; p++) {
			compare_dump got = {NULL, 0, 0};
			compare_reader rp = {0, &got};
			if (!peers[p]->read(r, &rp)) compare_fail(peers[p]->name, "decode failed");
			if (got.len != want.len || memcmp(got.text, want.text, got.len) != 0)
				compare_fail(peers[p]->name,
				             r ? "floats values differ from vexl's" : "mixed values differ from vexl's");
			compare_dump_free(&got);
		}
		compare_dump_free(&want);
	}
}

void compare_main(const char* label, int rounds, const compare_peer* vexl, compare_copy copy,
                  const compare_peer* const* peers, int npeers) {
	if (rounds < 1 || rounds > MAX_ROUNDS) compare_fail(NULL, "ROUNDS must be 1 to 101");
	if (npeers + 2 > MAX_CONTESTANTS) compare_fail(NULL, "too many peers");
	vexl_side = vexl;
	copy_side = copy;
	peer_sides = peers;
	vexl->setup();
	for (int p = 0; p < npeers; p++) peers[p]->setup();
	check(peers, npeers);
	static const char* const records[2] = {"mixed", "floats"};
	static const char* const ops[2] = {"encode", "decode"};
	const int contestants = npeers + 2;
	static double ns[MAX_CONTESTANTS][MAX_ROUNDS];
	for (int r = 0; r < 2; r++) {
		for (int op = 0; op < 2; op++) {
			long n = calibrate(r, op);
			for (int k = -WARMUP; k < rounds; k++) {
				for (int j = 0; j < contestants; j++) {
					int who = (j + (k + WARMUP)) % contestants;
					double t = time_batch(who, r, op, n);
					if (k >= 0) ns[who][k] = t;
				}
			}
			double vx = median(ns[0], rounds), cp = median(ns[1], rounds);
			for (int p = 0; p < npeers; p++) {
				double pn = median(ns[p + 2], rounds);
				const char* form = op == 1 ? peers[p]->decode_form : "";
				printf("%s %s %s peer=%s peer_ns=%.1f vexl_ns=%.1f ratio=%.2f copy_ns=%.1f "
				       "vexl_bytes=%zu peer_bytes=%zu%s%s\n",
				       label, records[r], ops[op], peers[p]->name, pn, vx, pn / vx, cp, vexl->bytes(r),
				       peers[p]->bytes(r), *form ? " peer_decode=" : "", form);
			}
			fflush(stdout);
		}
	}
}
