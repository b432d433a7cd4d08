// names: the renamed members of tests/testdata/c_names.vexl exist under
// their C names and round-trip. It compiles as C and as C++, so it also
// proves the header in C++.
#ifndef __cplusplus
#define _POSIX_C_SOURCE 200809L
#endif
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "Vexlin.h"

// Fills an object with a nonzero value in each member it later compares, encodes it and decodes
// the bytes into a zeroed second object, so a member lost on the way reads 0 and fails. It then
// gives a list element an owner and decodes the new record under two nesting limits, expecting a
// refusal and then success. Both results are counted at the end; a failed encoding ends the run
// early with 1.
int main(void) {
	shop_orders_names_reserved o, back;
	memset(&o, 0, sizeof o);
	memset(&back, 0, sizeof back);
	o.int_ = -1;
	o.auto_ = 1;
	o.double_ = 1.5;
	o.inline_ = 2;
	o.restrict_ = 300;
	o.class_.utf8 = "c";
	o.class_.len = 1;
	o.public_ = 2.5f;
	o.errno_ = 4;
	o.NULL_ = 5;
	o.EDOM_ = -6;
	o.INT_MAX_ = 7;
	o.uint8_t_ = 8;
	o.size_t_.tv_sec = 9;
	o.bool_ = 1;
	o._.utf8 = "_";
	o._.len = 1;
	o._1 = 1;
	o.text.utf8 = "t";
	o.text.len = 1;
	o.course_name.utf8 = "cn";
	o.course_name.len = 2;
	o.shop_orders_names_reserved_ = 11;
	o.größe = 12;
	shop_orders_names_later later;
	memset(&later, 0, sizeof later);
	o.later = &later;
	shop_orders_other_thing things[1];
	memset(things, 0, sizeof things);
	things[0].v = 10;
	o.others.list = things;
	o.others.len = 1;
	shop_orders_names_blank blank;
	memset(&blank, 0, sizeof blank);
	(void)blank.unused;

	size_t n = shop_orders_names_reserved_marshal_len(&o);
	unsigned char* buf = (unsigned char*)malloc(n);
	if (n == 0 || buf == NULL || shop_orders_names_reserved_marshal(&o, buf) != n) return 1;
	size_t got = shop_orders_names_reserved_unmarshal(&back, buf, n);
	// The floats can be compared with == because 1.5 and 2.5 have exact binary forms. Texts are
	// compared by length.
	int ok = got == n && back.int_ == -1 && back.auto_ == 1 && back.double_ == 1.5 && back.inline_ == 2 &&
	         back.restrict_ == 300 && back.class_.len == 1 && back.public_ == 2.5f && back.errno_ == 4 &&
	         back.NULL_ == 5 && back.EDOM_ == -6 && back.INT_MAX_ == 7 && back.uint8_t_ == 8 &&
	         back.size_t_.tv_sec == 9 && back.bool_ == 1 && back._.len == 1 && back._1 == 1 &&
	         back.text.len == 1 && back.course_name.len == 2 && back.shop_orders_names_reserved_ == 11 && back.größe == 12 && back.later != NULL &&
	         back.others.len == 1 && back.others.list[0].v == 10;
	shop_orders_names_reserved_release(&back);

	// The nesting level travels into the other package: things[0] is at level
	// 1, and its owner at level 2.
	shop_orders_names_reserved owner;
	memset(&owner, 0, sizeof owner);
	things[0].owner = &owner;
	o.later = NULL;
	free(buf);
	// The record is encoded before the limit is lowered, since the encoder obeys vexlin_depth_max
	// as well.
	n = shop_orders_names_reserved_marshal_len(&o);
	buf = (unsigned char*)malloc(n);
	if (n == 0 || buf == NULL || shop_orders_names_reserved_marshal(&o, buf) != n) return 1;
	vexlin_depth_max = 1;
	memset(&back, 0, sizeof back);
	errno = 0;
	int deep = shop_orders_names_reserved_unmarshal(&back, buf, n) == 0 && errno == EFBIG;
	// The refused decode may have filled part of back, so it is released before the next memset
	// clears its pointers.
	shop_orders_names_reserved_release(&back);
	vexlin_depth_max = 2;
	memset(&back, 0, sizeof back);
	deep = deep && shop_orders_names_reserved_unmarshal(&back, buf, n) == n &&
	       back.others.list[0].owner != NULL;
	shop_orders_names_reserved_release(&back);
	free(buf);
	// Both flags are 0 or 1, so two successes print 2 passed, 0 failed.
	printf("%d passed, %d failed\n", ok + deep, !ok + !deep);
	return ok && deep ? 0 : 1;
}
