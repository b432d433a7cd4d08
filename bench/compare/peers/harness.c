// harness.c: the timing loop of harness.h.
#define _POSIX_C_SOURCE 200809L

#include "harness.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

// Times vexl, a plain copy, the peers and vexl's other forms against each other and prints
// medians. compare_main stores the sides in file-level variables, sets them up, checks their
// values, then for each record and operation fills a table of nanoseconds by contestant and round.
// A contestant is a number that batch turns into a call and that also picks its row in the table.
// Other forms must be registered before compare_main counts them.
enum { WARMUP = 3, MAX_ROUNDS = 101, MAX_CONTESTANTS = 11, MAX_VARIANTS = 3 };

// Being volatile, it forces each checksum to be stored, so the compiler cannot drop the work that
// produced it.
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

// Gives -1, 0 or 1. Returning the difference as an int would cut 0.25 down to 0 and call unequal
// times equal.
static int cmp_double(const void* a, const void* b) {
	double x = *(const double*)a, y = *(const double*)b;
	return (x > y) - (x < y);
}

// Sorts v in place, so the order of rounds is lost, but taking the median of the same row again
// gives the same result. n must be at least 1. For 1, 2, 3, 10 the result is 2.5.
static double median(double* v, int n) {
	qsort(v, (size_t)n, sizeof *v, cmp_double);
	return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Contestant 0 is vexl, 1 the copy, 2 and on the peers, then vexl's other
// forms of the operation timed.
static const compare_peer* vexl_side;
static compare_copy copy_side;
static const compare_peer* const* peer_sides;
static int peer_count;
static const compare_peer* variant_sides[MAX_VARIANTS];
static int variant_ops[MAX_VARIANTS];
static int variant_count;

// Keeps the pointer, so side must stay valid until compare_main is done.
void compare_variant(int op, const compare_peer* side) {
	if (variant_count == MAX_VARIANTS) compare_fail(NULL, "too many forms of vexl");
	variant_ops[variant_count] = op;
	variant_sides[variant_count++] = side;
}

// With three peers, 0 is vexl, 1 the copy, 2 to 4 the peers, and 5 onwards the other forms in
// order of registration.
static size_t batch(int who, int r, int op, long n) {
	if (who == 0) return vexl_side->run(r, op, n);
	if (who == 1) return copy_side(r, op, n);
	if (who < peer_count + 2) return peer_sides[who - 2]->run(r, op, n);
	return variant_sides[who - peer_count - 2]->run(r, op, n);
}

static double time_batch(int who, int r, int op, long n) {
	double t = now();
	sink = batch(who, r, op, n);
	return (now() - t) / (double)n;
}

// A batch size that makes one vexl batch last about 2 ms.
static long calibrate(int r, int op) {
	// Doubles n until a batch is long enough. At 300 ns an operation, 4096 take about 1.2 ms and
	// 8192 about 2.5 ms, so 8192 is returned. The cap at 2^30 ends the loop for an operation that
	// takes almost no time. All contestants then use vexl's n.
	long n = 1;
	for (;;) {
		double t = now();
		sink = batch(0, r, op, n);
		if (now() - t >= 2e6 || n >= 1L << 30) return n;
		n *= 2;
	}
}

// Compares lengths before contents, so memcmp stays within both dumps.
static void check_side(int r, const compare_dump* want, const compare_peer* side) {
	compare_dump got = {NULL, 0, 0};
	compare_reader rp = {0, &got};
	if (!side->read(r, &rp)) compare_fail(side->name, "decode failed");
	if (got.len != want->len || memcmp(got.text, want->text, got.len) != 0)
		compare_fail(side->name, r ? "floats values differ from vexl's" : "mixed values differ from vexl's");
	compare_dump_free(&got);
}

static void check(void) {
	for (int r = 0; r < 2; r++) {
		compare_dump want = {NULL, 0, 0};
		compare_reader rv = {0, &want};
		if (!vexl_side->read(r, &rv)) compare_fail(vexl_side->name, "decode failed");
		for (int p = 0; p < peer_count; p++) check_side(r, &want, peer_sides[p]);
		for (int v = 0; v < variant_count; v++) check_side(r, &want, variant_sides[v]);
		compare_dump_free(&want);
	}
}

// vx is the median of the vexl form being compared, the first or another one. A ratio above 1
// means the peer is slower: 300 ns against 200 prints 1.50.
static void print_lines(const char* label, int r, int op, double vx, double cp, const char* vexl_form,
                        double ns[][MAX_ROUNDS], int rounds) {
	static const char* const records[2] = {"mixed", "floats"};
	static const char* const ops[2] = {"encode", "decode"};
	for (int p = 0; p < peer_count; p++) {
		const compare_peer* peer = peer_sides[p];
		double pn = median(ns[p + 2], rounds);
		const char* form = op == 1 ? peer->decode_form : "";
		printf("%s %s %s peer=%s peer_ns=%.1f vexl_ns=%.1f ratio=%.2f copy_ns=%.1f "
		       "vexl_bytes=%zu peer_bytes=%zu%s%s%s%s\n",
		       label, records[r], ops[op], peer->name, pn, vx, pn / vx, cp, vexl_side->bytes(r),
		       peer->bytes(r), *form ? " peer_decode=" : "", form, *vexl_form ? " vexl_form=" : "",
		       vexl_form);
	}
}

void compare_main(const char* label, int rounds, const compare_peer* vexl, compare_copy copy,
                  const compare_peer* const* peers, int npeers) {
	if (rounds < 1 || rounds > MAX_ROUNDS) compare_fail(NULL, "ROUNDS must be 1 to 101");
	// Keeps every contestant number within who_of and the rows of ns.
	if (npeers + 2 + variant_count > MAX_CONTESTANTS) compare_fail(NULL, "too many peers");
	vexl_side = vexl;
	copy_side = copy;
	peer_sides = peers;
	peer_count = npeers;
	vexl->setup();
	for (int p = 0; p < npeers; p++) peers[p]->setup();
	check();
	static double ns[MAX_CONTESTANTS][MAX_ROUNDS];
	for (int r = 0; r < 2; r++) {
		for (int op = 0; op < 2; op++) {
			// The contestants of this operation: vexl, the copy, the peers and
			// vexl's other forms of it.
			int who_of[MAX_CONTESTANTS], contestants = 0;
			// Leaves out forms registered for the other operation. The rest keep their numbers, so
			// the row of a contestant does not depend on who takes part.
			for (int w = 0; w < npeers + 2 + variant_count; w++)
				if (w < npeers + 2 || variant_ops[w - npeers - 2] == op) who_of[contestants++] = w;
			long n = calibrate(r, op);
			// Negative rounds are the warm-up: they run like the others but are not recorded.
			for (int k = -WARMUP; k < rounds; k++) {
				for (int j = 0; j < contestants; j++) {
					// Each round starts one contestant later, so none has a fixed place after
					// another. With four of them, round 0 runs 3, 0, 1, 2. Adding WARMUP keeps the
					// operand of % from going negative.
					int who = who_of[(j + (k + WARMUP)) % contestants];
					double t = time_batch(who, r, op, n);
					if (k >= 0) ns[who][k] = t;
				}
			}
			double cp = median(ns[1], rounds);
			print_lines(label, r, op, median(ns[0], rounds), cp, "", ns, rounds);
			// Each form of this operation gets its own set of peer lines. The peers' rows are
			// already sorted by now, which does not change their medians.
			for (int v = 0; v < variant_count; v++)
				if (variant_ops[v] == op)
					print_lines(label, r, op, median(ns[npeers + 2 + v], rounds), cp, variant_sides[v]->name,
					            ns, rounds);
			fflush(stdout);
		}
	}
}
