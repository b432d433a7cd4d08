// unicode: the fields of tests/testdata/c_unicode.vexl keep their names in
// Japanese and Russian, and write the record that the format gives for
// them. It compiles as C and as C++.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "Vexlin.h"

int main(void) {
	static const unsigned char want[] = {0x00, 0x03, 0xE5, 0x90, 0x8D, 0x01, 0x02,
	                                     0xD0, 0xB8, 0x02, 0x07, 0x7F};
	unicode_person o;
	memset(&o, 0, sizeof o);
	o.名前.utf8 = "\xE5\x90\x8D";
	o.名前.len = 3;
	o.имя.utf8 = "\xD0\xB8";
	o.имя.len = 2;
	o.возраст = 7;
	unsigned char buf[sizeof want];
	int ok = unicode_person_marshal_len(&o) == sizeof want && unicode_person_marshal(&o, buf) == sizeof want &&
	         memcmp(buf, want, sizeof want) == 0;
	unicode_person back;
	memset(&back, 0, sizeof back);
	ok = ok && unicode_person_unmarshal(&back, want, sizeof want) == sizeof want && back.名前.len == 3 &&
	     memcmp(back.名前.utf8, o.名前.utf8, 3) == 0 && back.имя.len == 2 &&
	     memcmp(back.имя.utf8, o.имя.utf8, 2) == 0 && back.возраст == 7;
	unicode_person_release(&back);
	printf("%d passed, %d failed\n", ok, !ok);
	return ok ? 0 : 1;
}
