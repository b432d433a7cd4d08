// Command compare times the Go code that vexl generates for
// bench/compare/record.vexl against protobuf's (google.golang.org/protobuf)
// for record.proto, with the values of bench/compare/VALUES.md, in one
// process, beside FlatBuffers (github.com/google/flatbuffers) and MessagePack
// (github.com/vmihailenco/msgpack/v5) on the same values (peers.go). Each
// round times a batch of every contestant (vexl, a plain copy, each peer) in
// an order that rotates from round to round; the first rounds warm up and are
// dropped; each line gives the medians of the rest.
//
// Usage: compare [LABEL [ROUNDS]]. LABEL is the first word of every line.
package main

import (
	"bytes"
	"fmt"
	"os"
	"sort"
	"strconv"
	"strings"
	"time"

	"google.golang.org/protobuf/proto"

	"bench/compare"
	"bench/pb"
)

const (
	warmup = 3
	floats = 4096
	lines  = 10
)

var (
	vxMixed  compare.Mixed
	vxFloats compare.Floats
	pbMixed  pb.Mixed
	pbFloats pb.Floats
)

func build() {
	note := bytes.Repeat([]byte("The quick brown fox jumps over the lazy dog. "), 3)
	blob := make([]byte, 64)
	for i := range blob {
		blob[i] = byte((i*37 + 11) & 0xFF)
	}
	samples := make([]float64, 8)
	for i := range samples {
		samples[i] = 1.5 + 0.25*float64(i)
	}
	values := make([]float64, floats)
	for i := range values {
		values[i] = 0.25 + 0.5*float64(i)
	}
	tags := []string{"alpha", "beta", "gamma", "delta", "epsilon"}
	created := time.Unix(1714979289, 123456789).UTC()
	const city = "Z\u00fcrich"

	vxMixed = compare.Mixed{
		Id: 1234567890123, Account: 4242, Kind: 7, Port: 8080, Delta: -12345, Offset: -9876543210,
		Active: true, Created: created, Name: "a representative mixed record", Note: string(note),
		Blob: blob, Tags: tags, Samples: samples,
		Origin: &compare.Place{Lat: 47.375, Lon: 8.5, City: city},
	}
	pbMixed = pb.Mixed{
		Id: 1234567890123, Account: 4242, Kind: 7, Port: 8080, Delta: -12345, Offset: -9876543210,
		Active: true, Created: &pb.Timestamp{Seconds: 1714979289, Nanos: 123456789},
		Name: "a representative mixed record", Note: string(note), Blob: blob, Tags: tags,
		Samples: samples, Origin: &pb.Place{Lat: 47.375, Lon: 8.5, City: city},
	}
	for i := 0; i < lines; i++ {
		sku := "SKU-000" + strconv.Itoa(i)
		vxMixed.Lines = append(vxMixed.Lines, &compare.Line{
			Sku: sku, Count: uint32(i + 1), Price: 1999 + 100*int64(i), Weight: 0.5 + float32(i),
			Ratio: 0.125 * float64(i+1),
		})
		pbMixed.Lines = append(pbMixed.Lines, &pb.Line{
			Sku: sku, Count: uint32(i + 1), Price: 1999 + 100*int64(i), Weight: 0.5 + float32(i),
			Ratio: 0.125 * float64(i+1),
		})
	}
	vxFloats.Values = values
	pbFloats.Values = values
}

// The bytes of both sides, encoded once before timing; decode reads these.
var (
	vxBytes [2][]byte
	pbBytes [2][]byte
	out     []byte // the reused output buffer of the encoders and of the copy
	sink    int
	sinkB   []byte
)

func fail(format string, args ...interface{}) {
	fmt.Fprintf(os.Stderr, "compare: "+format+"\n", args...)
	os.Exit(1)
}

func vxRecord(r int) interface {
	MarshalLen() (int, error)
	MarshalTo([]byte) int
} {
	if r == 0 {
		return &vxMixed
	}
	return &vxFloats
}

// batch runs n operations of one contestant (0 vexl, 1 copy, 2 on the peers
// in order) on record r (0 mixed, 1 floats); op 0 encodes, op 1 decodes into
// a fresh value.
func batch(who, r, op, n int) {
	if who >= 2 {
		sink = peers[who-2].run(r, op, n)
		return
	}
	acc := 0
	for k := 0; k < n; k++ {
		switch who*4 + op*2 + r {
		case 0, 1:
			v := vxRecord(r)
			size, err := v.MarshalLen()
			if err != nil {
				fail("vexl encode: %v", err)
			}
			acc += v.MarshalTo(out[:size])
		case 2:
			m := new(compare.Mixed)
			if _, err := m.Unmarshal(vxBytes[0]); err != nil {
				fail("vexl decode: %v", err)
			}
			acc += len(m.Lines)
		case 3:
			m := new(compare.Floats)
			if _, err := m.Unmarshal(vxBytes[1]); err != nil {
				fail("vexl decode: %v", err)
			}
			acc += len(m.Values)
		case 4, 5:
			acc += copy(out, vxBytes[r])
		default:
			b := make([]byte, len(vxBytes[r]))
			acc += copy(b, vxBytes[r])
			sinkB = b
		}
	}
	sink = acc
}

func timeBatch(who, r, op, n int) float64 {
	start := time.Now()
	batch(who, r, op, n)
	return float64(time.Since(start).Nanoseconds()) / float64(n)
}

func median(v []float64) float64 {
	sort.Float64s(v)
	n := len(v)
	if n%2 == 1 {
		return v[n/2]
	}
	return (v[n/2-1] + v[n/2]) / 2
}

func encodeOnce() {
	for r := 0; r < 2; r++ {
		v := vxRecord(r)
		size, err := v.MarshalLen()
		if err != nil {
			fail("vexl size: %v", err)
		}
		vxBytes[r] = make([]byte, size)
		if v.MarshalTo(vxBytes[r]) != size {
			fail("vexl wrote another size than announced")
		}
	}
	var err error
	if pbBytes[0], err = proto.Marshal(&pbMixed); err != nil {
		fail("protobuf: %v", err)
	}
	if pbBytes[1], err = proto.Marshal(&pbFloats); err != nil {
		fail("protobuf: %v", err)
	}
	out = make([]byte, 64*1024)
}

// check makes sure that both sides read back what they wrote and that what
// each reads is what the other reads.
func check() {
	var vm compare.Mixed
	var vf compare.Floats
	if n, err := vm.Unmarshal(vxBytes[0]); n != len(vxBytes[0]) || err != nil {
		fail("vexl mixed decode: %d, %v", n, err)
	}
	if n, err := vf.Unmarshal(vxBytes[1]); n != len(vxBytes[1]) || err != nil {
		fail("vexl floats decode: %d, %v", n, err)
	}
	if b, err := vm.MarshalBinary(); err != nil || !bytes.Equal(b, vxBytes[0]) {
		fail("vexl mixed round trip differs")
	}
	if b, err := vf.MarshalBinary(); err != nil || !bytes.Equal(b, vxBytes[1]) {
		fail("vexl floats round trip differs")
	}
	var pm pb.Mixed
	var pf pb.Floats
	if err := proto.Unmarshal(pbBytes[0], &pm); err != nil {
		fail("protobuf mixed decode: %v", err)
	}
	if err := proto.Unmarshal(pbBytes[1], &pf); err != nil {
		fail("protobuf floats decode: %v", err)
	}
	if b, err := proto.Marshal(&pm); err != nil || !bytes.Equal(b, pbBytes[0]) {
		fail("protobuf mixed round trip differs")
	}
	for r := 0; r < 2; r++ {
		var want strings.Builder
		if err := readVexl(r, &reader{dump: &want}); err != nil {
			fail("vexl: %v", err)
		}
		for _, p := range peers {
			var got strings.Builder
			if err := p.read(r, &reader{dump: &got}); err != nil {
				fail("%s: %v", p.name, err)
			}
			if got.String() != want.String() {
				fail("%s: the %s values differ from vexl's", p.name, names[r])
			}
		}
	}
}

var names = [2]string{"mixed", "floats"}

func main() {
	label, rounds := "go", 31
	if len(os.Args) > 1 {
		label = os.Args[1]
	}
	if len(os.Args) > 2 {
		var err error
		if rounds, err = strconv.Atoi(os.Args[2]); err != nil || rounds < 1 {
			fail("bad ROUNDS %q", os.Args[2])
		}
	}
	build()
	encodeOnce()
	setupPeers()
	check()
	ops := [2]string{"encode", "decode"}
	for r := 0; r < 2; r++ {
		for op := 0; op < 2; op++ {
			// A batch of vexl takes about 2 ms.
			n := 1
			for timeBatch(0, r, op, n)*float64(n) < 2e6 && n < 1<<30 {
				n *= 2
			}
			contestants := 2 + len(peers)
			times := make([][]float64, contestants)
			for round := 0; round < warmup+rounds; round++ {
				for j := 0; j < contestants; j++ {
					who := (round + j) % contestants
					t := timeBatch(who, r, op, n)
					if round >= warmup {
						times[who] = append(times[who], t)
					}
				}
			}
			v, c := median(times[0]), median(times[1])
			for k, p := range peers {
				pn := median(times[k+2])
				form := ""
				if op == 1 && p.decodeForm != "" {
					form = " peer_decode=" + p.decodeForm
				}
				fmt.Printf("%s %s %s peer=%s peer_ns=%.1f vexl_ns=%.1f ratio=%.2f copy_ns=%.1f vexl_bytes=%d peer_bytes=%d%s\n",
					label, names[r], ops[op], p.name, pn, v, pn/v, c, len(vxBytes[r]), len(p.bytes[r]), form)
			}
		}
	}
}
