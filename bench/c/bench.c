// bench: ns/op and bytes/s of the generated C code for the representative
// record (bench/c/record.vexl, the record of the Go benchmark): sizing plus
// encoding into a reused buffer, and decoding with the release of what the
// decoder allocated, into single blocks and into an arena. A memcpy of the
// record's bytes is the floor.
#define _POSIX_C_SOURCE 200809L

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "Vexlin.h"

static double now(void) {
	struct timespec t;
	clock_gettime(CLOCK_MONOTONIC, &t);
	return (double)t.tv_sec * 1e9 + (double)t.tv_nsec;
}

static void report(const char* name, double ns, long n, size_t bytes) {
	double per = ns / (double)n;
	printf("%-28s %10.1f ns/op %10.1f MB/s\n", name, per, (double)bytes / per * 1e3);
}

static volatile size_t sink;

int main(int argc, char** argv) {
	long n = argc > 1 ? atol(argv[1]) : 2000000;
	static uint8_t payload[64];
	memset(payload, 0xA5, sizeof payload);
	vexlin_text tags[5] = {{"alpha", 5}, {"beta", 4}, {"gamma", 5}, {"delta", 5}, {"epsilon", 7}};
	bench_item items[4] = {
	    {{"SKU-0001", 8}, 1, 1999}, {{"SKU-0002", 8}, 12, 250},
	    {{"SKU-0003", 8}, 3, 100000}, {{"SKU-0004", 8}, 40, 5}};
	bench_record r;
	memset(&r, 0, sizeof r);
	r.id = 123456789012u;
	r.seq = 4242;
	r.kind = 7;
	r.port = 8080;
	r.delta = -12345;
	r.offset = -9876543210;
	r.ratio = 3.14159;
	r.scale = 2.5f;
	r.active = 1;
	r.created.tv_sec = 1714979289;  // 2024-05-06T07:08:09Z
	r.created.tv_nsec = 123456789;
	r.name.utf8 = "a representative record";
	r.name.len = strlen(r.name.utf8);
	r.payload.octets = payload;
	r.payload.len = sizeof payload;
	r.tags.list = tags;
	r.tags.len = 5;
	r.items.list = items;
	r.items.len = 4;

	size_t size = bench_record_marshal_len(&r);
	uint8_t* buf = malloc(size);
	uint8_t* copy = malloc(size);
	if (size == 0 || buf == NULL || copy == NULL || bench_record_marshal(&r, buf) != size) return 1;
	printf("record: %zu bytes, %ld rounds\n", size, n);

	double t = now();
	for (long i = 0; i < n; i++) {
		size_t m = bench_record_marshal_len(&r);
		sink = bench_record_marshal(&r, buf) + m;
	}
	report("marshal_len + marshal", now() - t, n, size);

	t = now();
	for (long i = 0; i < n; i++) {
		bench_record o;
		memset(&o, 0, sizeof o);
		sink = bench_record_unmarshal(&o, buf, size);
		bench_record_release(&o);
	}
	report("unmarshal + release", now() - t, n, size);

	t = now();
	for (long i = 0; i < n; i++) {
		bench_record o;
		memset(&o, 0, sizeof o);
		vexlin_arena a;
		memset(&a, 0, sizeof a);
		sink = bench_record_unmarshal_arena(&o, buf, size, &a);
		vexlin_arena_release(&a);
	}
	report("unmarshal_arena + release", now() - t, n, size);

	t = now();
	for (long i = 0; i < n; i++) {
		memcpy(copy, buf, size);
		sink = copy[i % size];
	}
	report("memcpy of the bytes (floor)", now() - t, n, size);
	free(buf);
	free(copy);
	return 0;
}
