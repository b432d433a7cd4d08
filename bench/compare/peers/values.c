// values.c: the values of bench/compare/VALUES.md.
#include "values.h"

#include <stdio.h>
#include <string.h>

// Holds the values that the sides encode, filled in by values_build. The texts in values_m own
// nothing: they point at string literals or the static arrays below, so they stay valid for the
// whole run. Every call writes the same values, so several setups may each make one.
values_mixed values_m;
double values_floats[VALUES_FLOATS];

// Three sentences of 45 characters and the terminator.
static char note[136];
static char skus[VALUES_LINES][9];
static const char* const tags[VALUES_TAGS] = {"alpha", "beta", "gamma", "delta", "epsilon"};

static values_text text(const char* s) {
	values_text t = {s, strlen(s)};
	return t;
}

void values_build(void) {
	values_mixed* m = &values_m;
	const char* sentence = "The quick brown fox jumps over the lazy dog. ";
	strcpy(note, sentence);
	strcat(note, sentence);
	strcat(note, sentence);
	m->id = 1234567890123u;
	m->account = 4242;
	m->kind = 7;
	m->port = 8080;
	m->delta = -12345;
	m->offset = -9876543210;
	m->active = 1;
	m->seconds = 1714979289;
	m->nanos = 123456789;
	m->name = text("a representative mixed record");
	m->note = text(note);
	// Yields 11, 48, 85 and so on, wrapping at 256: byte 7 is 270 - 256 = 14.
	for (int i = 0; i < VALUES_BLOB; i++) m->blob[i] = (uint8_t)((i * 37 + 11) & 0xFF);
	for (int i = 0; i < VALUES_TAGS; i++) m->tags[i] = text(tags[i]);
	for (int i = 0; i < VALUES_SAMPLES; i++) m->samples[i] = 1.5 + 0.25 * i;
	m->lat = 47.375;
	m->lon = 8.5;
	// The u with umlaut is two bytes in UTF-8, so the length is 7.
	m->city = text("Z\xc3\xbcrich");
	for (int i = 0; i < VALUES_LINES; i++) {
		snprintf(skus[i], sizeof skus[i], "SKU-000%d", i);
		values_line* l = &m->lines[i];
		l->sku = text(skus[i]);
		l->count = (uint32_t)(i + 1);
		l->price = 1999 + 100 * i;
		l->weight = 0.5f + (float)i;
		l->ratio = 0.125 * (i + 1);
	}
	for (int i = 0; i < VALUES_FLOATS; i++) values_floats[i] = 0.25 + 0.5 * i;
}
