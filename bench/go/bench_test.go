package bench

import (
	"bytes"
	"encoding/gob"
	"encoding/json"
	"testing"
	"time"
)

// sample is the representative record: a dozen mixed fields, a text list
// and a struct list.
func sample() *Record {
	return &Record{
		Id: 123456789012, Seq: 4242, Kind: 7, Port: 8080, Delta: -12345, Offset: -9876543210,
		Ratio: 3.14159, Scale: 2.5, Active: true,
		Created: time.Date(2024, 5, 6, 7, 8, 9, 123456789, time.UTC),
		Name:    "a representative record", Payload: bytes.Repeat([]byte{0xA5}, 64),
		Tags: []string{"alpha", "beta", "gamma", "delta", "epsilon"},
		Items: []*Item{
			{Sku: "SKU-0001", Count: 1, Price: 1999},
			{Sku: "SKU-0002", Count: 12, Price: 250},
			{Sku: "SKU-0003", Count: 3, Price: 100000},
			{Sku: "SKU-0004", Count: 40, Price: 5},
		},
	}
}

func BenchmarkMarshalTo(b *testing.B) {
	r := sample()
	n, err := r.MarshalLen()
	if err != nil {
		b.Fatal(err)
	}
	buf := make([]byte, n)
	b.SetBytes(int64(n))
	b.ReportAllocs()
	b.ResetTimer()
	for i := 0; i < b.N; i++ {
		r.MarshalTo(buf)
	}
}

func BenchmarkMarshalLenTo(b *testing.B) {
	r := sample()
	buf := make([]byte, 1024)
	b.ReportAllocs()
	for i := 0; i < b.N; i++ {
		n, err := r.MarshalLen()
		if err != nil {
			b.Fatal(err)
		}
		r.MarshalTo(buf[:n])
	}
}

func BenchmarkAppendBinary(b *testing.B) {
	r := sample()
	buf := make([]byte, 0, 1024)
	b.ReportAllocs()
	for i := 0; i < b.N; i++ {
		if _, err := r.AppendBinary(buf[:0]); err != nil {
			b.Fatal(err)
		}
	}
}

func BenchmarkMarshalBinary(b *testing.B) {
	r := sample()
	b.ReportAllocs()
	for i := 0; i < b.N; i++ {
		if _, err := r.MarshalBinary(); err != nil {
			b.Fatal(err)
		}
	}
}

func BenchmarkUnmarshal(b *testing.B) {
	data, err := sample().MarshalBinary()
	if err != nil {
		b.Fatal(err)
	}
	b.SetBytes(int64(len(data)))
	b.ReportAllocs()
	b.ResetTimer()
	for i := 0; i < b.N; i++ {
		var r Record
		if _, err := r.Unmarshal(data); err != nil {
			b.Fatal(err)
		}
	}
}

// The standard library's encodings of the same value, for comparison.

func BenchmarkJSONMarshal(b *testing.B) {
	r := sample()
	b.ReportAllocs()
	for i := 0; i < b.N; i++ {
		if _, err := json.Marshal(r); err != nil {
			b.Fatal(err)
		}
	}
}

func BenchmarkJSONUnmarshal(b *testing.B) {
	data, err := json.Marshal(sample())
	if err != nil {
		b.Fatal(err)
	}
	b.ReportAllocs()
	b.ResetTimer()
	for i := 0; i < b.N; i++ {
		var r Record
		if err := json.Unmarshal(data, &r); err != nil {
			b.Fatal(err)
		}
	}
}

// gob keeps a stream: one encoder and decoder carry the type once.
func BenchmarkGobEncode(b *testing.B) {
	r := sample()
	var buf bytes.Buffer
	enc := gob.NewEncoder(&buf)
	b.ReportAllocs()
	for i := 0; i < b.N; i++ {
		buf.Reset()
		if err := enc.Encode(r); err != nil {
			b.Fatal(err)
		}
	}
}

func BenchmarkGobDecode(b *testing.B) {
	var buf bytes.Buffer
	enc := gob.NewEncoder(&buf)
	for i := 0; i < b.N+1; i++ {
		if err := enc.Encode(sample()); err != nil {
			b.Fatal(err)
		}
	}
	dec := gob.NewDecoder(&buf)
	b.ReportAllocs()
	b.ResetTimer()
	for i := 0; i < b.N+1; i++ {
		var r Record
		if err := dec.Decode(&r); err != nil {
			b.Fatal(err)
		}
	}
}
