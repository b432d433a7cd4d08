// values.h: the values of bench/compare/VALUES.md in plain C, from which the
// peers of the C-family harnesses build their records.
#ifndef COMPARE_VALUES_H
#define COMPARE_VALUES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { VALUES_TAGS = 5, VALUES_SAMPLES = 8, VALUES_BLOB = 64, VALUES_LINES = 10, VALUES_FLOATS = 4096 };

typedef struct values_text {
	const char* p;
	size_t n;
} values_text;

typedef struct values_line {
	values_text sku;
	uint32_t count;
	int64_t price;
	float weight;
	double ratio;
} values_line;

typedef struct values_mixed {
	uint64_t id;
	uint32_t account;
	uint8_t kind;
	uint16_t port;
	int32_t delta;
	int64_t offset;
	int active;
	int64_t seconds;
	int32_t nanos;
	values_text name, note;
	uint8_t blob[VALUES_BLOB];
	values_text tags[VALUES_TAGS];
	double samples[VALUES_SAMPLES];
	double lat, lon;
	values_text city;
	values_line lines[VALUES_LINES];
} values_mixed;

extern values_mixed values_m;
extern double values_floats[VALUES_FLOATS];

// Fills values_m and values_floats; idempotent.
void values_build(void);

#ifdef __cplusplus
}
#endif

#endif
