package gotests

import (
	"encoding/hex"
	"errors"
	"io"
	"math"
	"reflect"
	"runtime"
	"strings"
	"testing"

	"vt/crossa"
	"vt/crossb"
	"vt/wire"
)

func unhex(t *testing.T, s string) []byte {
	t.Helper()
	b, err := hex.DecodeString(strings.ReplaceAll(s, " ", ""))
	if err != nil {
		t.Fatal(err)
	}
	return b
}

// limits sets the limits of package wire for one test and restores them.
func limits(t *testing.T, size, list, depth int) {
	t.Helper()
	s, l, d := wire.VexlinSizeMax, wire.VexlinListMax, wire.VexlinDepthMax
	wire.VexlinSizeMax, wire.VexlinListMax, wire.VexlinDepthMax = size, list, depth
	t.Cleanup(func() { wire.VexlinSizeMax, wire.VexlinListMax, wire.VexlinDepthMax = s, l, d })
}

const (
	defSize  = 16 * 1024 * 1024
	defList  = 64 * 1024
	defDepth = 100
)

// nodes is a chain of n node records, each nested in the one before.
func nodes(n int) []byte {
	return []byte(strings.Repeat("\x00", n-1) + strings.Repeat("\x7f", n))
}

func TestDecodeMessages(t *testing.T) {
	tests := []struct {
		name              string
		size, list, depth int
		in                string
		want              string
		nodes             int
	}{
		{"list too long", defSize, 2, defDepth, "0F 03 3F800000 3F800000 3F800000 7F",
			"vexlin: vt/wire.scalars.f32s length 3 exceeds 2 elements", 0},
		{"list too long before its elements", defSize, 2, defDepth, "0F 03",
			"vexlin: vt/wire.scalars.f32s length 3 exceeds 2 elements", 0},
		{"value too long", 4, defList, defDepth, "0B 05 6162636465 7F",
			"vexlin: vt/wire.scalars.txt size 5 exceeds 4 bytes", 0},
		{"binary too long", 4, defList, defDepth, "0A 05",
			"vexlin: vt/wire.scalars.bin size 5 exceeds 4 bytes", 0},
		{"element too long", 4, defList, defDepth, "0E 02 01 61 05 6162636465 7F",
			"vexlin: vt/wire.scalars.txts element 1 size 5 exceeds 4 bytes", 0},
		{"nested data short", 3, defList, defDepth, "10 00 05",
			"vexlin: vt/wire.scalars size exceeds 3 bytes", 0},
		{"nested list data short", 3, defList, defDepth, "11 01 00",
			"vexlin: vt/wire.scalars size exceeds 3 bytes", 0},
		{"truncated beyond the size", 3, defList, defDepth, "00 80 80",
			"vexlin: struct vt/wire.scalars size exceeds 3 bytes", 0},
		{"complete beyond the size", 7, defList, defDepth, "0B 05 6162636465 7F",
			"vexlin: struct vt/wire.scalars size exceeds 7 bytes", 0},
		{"nested too deep", defSize, defList, 2, "",
			"vexlin: struct vt/wire.node exceeds 2 levels of nesting", 4},
		{"nested too deep by default", defSize, defList, defDepth, "",
			"vexlin: struct vt/wire.node exceeds 100 levels of nesting", 102},
	}
	for _, tt := range tests {
		t.Run(tt.name, func(t *testing.T) {
			limits(t, tt.size, tt.list, tt.depth)
			var r interface{ Unmarshal([]byte) (int, error) } = new(wire.Scalars)
			in := unhex(t, tt.in)
			if tt.nodes > 0 {
				r, in = new(wire.Node), nodes(tt.nodes)
			}
			n, err := r.Unmarshal(in)
			var e wire.VexlinMax
			if n != 0 || !errors.As(err, &e) || err.Error() != tt.want {
				t.Errorf("got %d, %#v; want 0, VexlinMax %q", n, err, tt.want)
			}
		})
	}
}

func TestDecodeOutcomes(t *testing.T) {
	tests := []struct {
		name string
		size int
		in   string
		n    int
		err  error
	}{
		{"empty", defSize, "", 0, io.EOF},
		{"value missing", defSize, "00", 0, io.EOF},
		{"closing byte missing", defSize, "00 05", 0, io.EOF},
		{"within the size", 4, "00 80 80", 0, io.EOF},
		{"exactly the size", 3, "00 05 7F", 3, nil},
		{"out of order", defSize, "01 05 00 05 7F", 0, wire.VexlinError(2)},
		{"bad header after a list", defSize, "0E 01 00 0E", 0, wire.VexlinError(3)},
	}
	for _, tt := range tests {
		t.Run(tt.name, func(t *testing.T) {
			limits(t, tt.size, defList, defDepth)
			n, err := new(wire.Scalars).Unmarshal(unhex(t, tt.in))
			if n != tt.n || err != tt.err {
				t.Errorf("got %d, %#v; want %d, %#v", n, err, tt.n, tt.err)
			}
		})
	}
	if got := wire.VexlinError(2).Error(); got != "vexlin: unknown header at byte 2" {
		t.Errorf("VexlinError text %q", got)
	}
	err := new(wire.Scalars).UnmarshalBinary(unhex(t, "00 05 7F 00"))
	if err != wire.VexlinTail(3) || err.Error() != "vexlin: data continuation at byte 3" {
		t.Errorf("UnmarshalBinary: %#v", err)
	}
}

// A mismatch inside a nested record counts from that record's first byte.
func TestNestedMismatchPosition(t *testing.T) {
	in := unhex(t, "00AC0281050283500403616263060000000"+
		"11DCD6500070201780008000305 7F 09027F000381047F7F")
	n, err := new(wire.Shape).Unmarshal(in)
	if n != 0 || err != wire.VexlinError(2) {
		t.Errorf("got %d, %#v; want 0, VexlinError 2", n, err)
	}
}

func TestDepthLimit(t *testing.T) {
	for _, tt := range []struct {
		depth, records int
		ok             bool
	}{
		{0, 1, true}, {0, 2, false}, {3, 4, true}, {3, 5, false}, {defDepth, 101, true},
	} {
		limits(t, defSize, defList, tt.depth)
		n, err := new(wire.Node).Unmarshal(nodes(tt.records))
		if tt.ok != (err == nil) || (tt.ok && n != 2*tt.records-1) {
			t.Errorf("depth %d, %d records: %d, %v", tt.depth, tt.records, n, err)
		}
	}
	// A hostile chain far beyond the limit is refused without running deep.
	limits(t, 1<<30, defList, defDepth)
	if _, err := new(wire.Node).Unmarshal(nodes(1 << 20)); err == nil {
		t.Error("a chain of 1<<20 records decoded")
	}
}

// The depth travels into the other package, whose own limit applies there.
func TestDepthAcrossPackages(t *testing.T) {
	in := unhex(t, "01 01 01 7F 7F 7F 7F") // trip, start, next, next
	d := crossb.VexlinDepthMax
	defer func() { crossb.VexlinDepthMax = d }()
	crossb.VexlinDepthMax = 3
	var trip crossa.Trip
	if n, err := trip.Unmarshal(in); err != nil || n != 7 {
		t.Fatalf("got %d, %v", n, err)
	}
	crossb.VexlinDepthMax = 2
	_, err := new(crossa.Trip).Unmarshal(in)
	if _, ok := err.(crossb.VexlinMax); !ok ||
		err.Error() != "vexlin: struct vt/crossb.place exceeds 2 levels of nesting" {
		t.Errorf("got %#v", err)
	}
}

func TestRunTimeLimits(t *testing.T) {
	rec := unhex(t, "0F 02 3F800000 3F800000 7F")
	for _, tt := range []struct {
		size, list int
		ok         bool
	}{
		{defSize, 2, true}, {defSize, 1, false}, {11, 2, true}, {10, 2, false},
		{defSize, -1, false}, {-1, 2, false},
		{math.MaxInt, math.MaxInt, true},
	} {
		limits(t, tt.size, tt.list, defDepth)
		n, err := new(wire.Scalars).Unmarshal(rec)
		if tt.ok != (err == nil && n == 11) {
			t.Errorf("limits %d %d: %d, %v", tt.size, tt.list, n, err)
		}
		v := wire.Scalars{F32s: []float32{1, 1}}
		if l, err := v.MarshalLen(); tt.ok != (err == nil && l == 11) {
			t.Errorf("limits %d %d: MarshalLen %d, %v", tt.size, tt.list, l, err)
		}
	}
}

// Counts and lengths near the int range neither overflow nor allocate.
func TestHostileCounts(t *testing.T) {
	huge := "FFFFFFFFFFFFFFFF3F" // varint 2^62-1
	for _, in := range []string{
		"0C" + huge,               // float64 list
		"0F" + huge,               // float32 list
		"0B" + huge,               // text
		"0A" + huge,               // binary
		"0D" + huge,               // binary list
		"0E 01" + huge,            // text list element
		"11" + huge,               // struct list
		"0D FFFFFFFFFFFFFFFFFF01", // count beyond 64 bits
	} {
		limits(t, math.MaxInt, math.MaxInt, defDepth)
		var before, after runtime.MemStats
		runtime.ReadMemStats(&before)
		n, err := new(wire.Scalars).Unmarshal(unhex(t, in))
		runtime.ReadMemStats(&after)
		var e wire.VexlinMax
		if n != 0 || (err != io.EOF && !errors.As(err, &e)) {
			t.Errorf("%s: got %d, %v", in, n, err)
		}
		if grown := after.TotalAlloc - before.TotalAlloc; grown > 1<<16 {
			t.Errorf("%s: allocated %d bytes", in, grown)
		}
	}
	// A list count within the limit but beyond the input allocates
	// nothing in proportion to the count.
	limits(t, defSize, defList, defDepth)
	for _, in := range []string{"11 E0D403 7F", "0E E0D403 00", "0D E0D403 00"} {
		var before, after runtime.MemStats
		runtime.ReadMemStats(&before)
		_, err := new(wire.Scalars).Unmarshal(unhex(t, in))
		runtime.ReadMemStats(&after)
		if err != io.EOF {
			t.Errorf("%s: %v", in, err)
		}
		if grown := after.TotalAlloc - before.TotalAlloc; grown > 4096 {
			t.Errorf("%s: allocated %d bytes for 60000 announced entries", in, grown)
		}
	}
}

// What a failed decode leaves in the value.
func TestPartialState(t *testing.T) {
	old := &wire.Point{X: 7}
	oldPts := []*wire.Point{old}
	tests := []struct {
		name string
		in   string
		want wire.Scalars
	}{
		{"scalar keeps its value", "00 05", wire.Scalars{U32: 9, Pt: old, Pts: oldPts}},
		{"fields before the failure are stored", "00 05 07 02", wire.Scalars{U32: 5, Pt: old, Pts: oldPts}},
		{"text list is stored before its entries", "0E 02 01 61 01",
			wire.Scalars{U32: 9, Txts: []string{"a", ""}, Pt: old, Pts: oldPts}},
		{"struct reference is replaced first", "10 00 05",
			wire.Scalars{U32: 9, Pt: &wire.Point{}, Pts: oldPts}},
		{"struct list is stored only when complete", "11 02 7F 00 05",
			wire.Scalars{U32: 9, Pt: old, Pts: oldPts}},
	}
	for _, tt := range tests {
		t.Run(tt.name, func(t *testing.T) {
			v := wire.Scalars{U32: 9, Pt: old, Pts: oldPts}
			if _, err := v.Unmarshal(unhex(t, tt.in)); err != io.EOF {
				t.Fatalf("got %v; want io.EOF", err)
			}
			if !reflect.DeepEqual(v, tt.want) {
				t.Errorf("got %+v; want %+v", v, tt.want)
			}
		})
	}
	// A second record replaces lists and leaves absent fields alone.
	var v wire.Scalars
	if _, err := v.Unmarshal(unhex(t, "00 05 0E 02 01 61 00 7F")); err != nil {
		t.Fatal(err)
	}
	if _, err := v.Unmarshal(unhex(t, "0E 01 01 62 7F")); err != nil {
		t.Fatal(err)
	}
	if v.U32 != 5 || !reflect.DeepEqual(v.Txts, []string{"b"}) {
		t.Errorf("got %+v", v)
	}
}

// Decoded values own their bytes.
func TestDecodeCopies(t *testing.T) {
	in := unhex(t, "0A 01 05 0B 01 61 0D 01 01 06 7F")
	var v wire.Scalars
	if _, err := v.Unmarshal(in); err != nil {
		t.Fatal(err)
	}
	for i := range in {
		in[i] = 0
	}
	if v.Bin[0] != 5 || v.Txt != "a" || v.Bins[0][0] != 6 {
		t.Errorf("decoded values changed with the input: %+v", v)
	}
}
