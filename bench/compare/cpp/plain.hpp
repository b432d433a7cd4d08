// plain.hpp: building and reading the records in C++ types whose fields are
// named as in record.vexl (vexl's own, and msgpack.cpp's), apart from the
// nested place and the time, which each caller hands over in its own form.
#pragma once

#include <cstdint>
#include <string>

#include "reader.h"
#include "values.h"

namespace plain {

inline std::string text(const values_text& t) {
	return std::string(t.p, t.n);
}

// Fills every field of m but created from values_m, origin being m's place.
template <typename M, typename P>
void build(M& m, P& origin) {
	const values_mixed& v = values_m;
	m.id = v.id;
	m.account = v.account;
	m.kind = v.kind;
	m.port = v.port;
	m.delta = v.delta;
	m.offset = v.offset;
	m.active = v.active != 0;
	m.name = text(v.name);
	m.note = text(v.note);
	m.blob.assign(v.blob, v.blob + VALUES_BLOB);
	for (const values_text& t : v.tags) m.tags.push_back(text(t));
	m.samples.assign(v.samples, v.samples + VALUES_SAMPLES);
	origin.lat = v.lat;
	origin.lon = v.lon;
	origin.city = text(v.city);
	for (const values_line& l : v.lines) {
		auto& o = m.lines.emplace_back();
		o.sku = text(l.sku);
		o.count = l.count;
		o.price = l.price;
		o.weight = l.weight;
		o.ratio = l.ratio;
	}
}

inline void read_text(compare_reader* r, const std::string& s) {
	rd_s(r, s.data(), s.size());
}

template <typename V>
void read_floats(const V& values, compare_reader* r) {
	rd_u(r, values.size());
	for (double x : values) rd_f(r, x);
}

// Reads every field of m in the order of reader.h.
template <typename M, typename P>
void read(const M& m, const P& origin, std::int64_t seconds, std::int64_t nanos, compare_reader* r) {
	rd_u(r, m.id);
	rd_u(r, m.account);
	rd_u(r, m.kind);
	rd_u(r, m.port);
	rd_i(r, m.delta);
	rd_i(r, m.offset);
	rd_u(r, m.active);
	rd_i(r, seconds);
	rd_i(r, nanos);
	read_text(r, m.name);
	read_text(r, m.note);
	rd_s(r, m.blob.data(), m.blob.size());
	rd_u(r, m.tags.size());
	for (const std::string& t : m.tags) read_text(r, t);
	read_floats(m.samples, r);
	rd_f(r, origin.lat);
	rd_f(r, origin.lon);
	read_text(r, origin.city);
	rd_u(r, m.lines.size());
	for (const auto& l : m.lines) {
		read_text(r, l.sku);
		rd_u(r, l.count);
		rd_i(r, l.price);
		rd_f(r, l.weight);
		rd_f(r, l.ratio);
	}
}

}  // namespace plain
