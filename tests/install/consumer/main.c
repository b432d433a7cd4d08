/* Prints the record of the point (3, -4) in hex and checks that it reads back. */
#include <stdio.h>
#include <stdlib.h>

#include "Vexlin.h"

int main(void) {
	demo_point p = {0};
	p.x = 3;
	p.y = -4;
	size_t n = demo_point_marshal_len(&p);
	unsigned char* buf = malloc(n ? n : 1);
	if (n == 0 || buf == NULL || demo_point_marshal(&p, buf) != n) return 1;
	for (size_t i = 0; i < n; i++) printf(i ? " %02X" : "%02X", buf[i]);
	printf("\n");

	demo_point back = {0};
	if (demo_point_unmarshal(&back, buf, n) != n || back.x != 3 || back.y != -4) return 1;
	demo_point_release(&back);
	free(buf);
	return 0;
}
