package gotests

import (
	"bytes"
	"errors"
	"math"
	"testing"
	"time"

	"vt/wire"
)

func TestEncodeMessages(t *testing.T) {
	tests := []struct {
		name       string
		size, list int
		v          wire.Scalars
		n          int
		want       string
	}{
		{"list too long", defSize, 2, wire.Scalars{F32s: []float32{1, 2, 3}}, 0,
			"vexlin: field vt/wire.scalars.f32s exceeds 2 elements"},
		{"value too long", 4, defList, wire.Scalars{Txt: "abcde"}, 0,
			"vexlin: field vt/wire.scalars.txt exceeds 4 bytes"},
		{"element too long", 4, defList, wire.Scalars{Bins: [][]byte{{1}, {1, 2, 3, 4, 5}}}, 0,
			"vexlin: field vt/wire.scalars.bins exceeds 4 bytes"},
		{"record too long after a list", 8, defList, wire.Scalars{Txts: []string{"abc", "abc"}}, 0,
			"vexlin: struct vt/wire.scalars size exceeds 8 bytes"},
		{"record too long after a struct list", 4, defList,
			wire.Scalars{Pts: []*wire.Point{nil, nil, nil}}, 0,
			"vexlin: struct vt/wire.scalars size exceeds 4 bytes"},
		{"record too long", 7, defList, wire.Scalars{Txt: "abcde"}, 8,
			"vexlin: struct vt/wire.scalars exceeds 7 bytes"},
		{"a text of exactly the size", 5, defList, wire.Scalars{Txt: "abcde"}, 8,
			"vexlin: struct vt/wire.scalars exceeds 5 bytes"},
		{"nested record too long", 6, defList,
			wire.Scalars{Pt: &wire.Point{X: math.MinInt32}}, 0,
			"vexlin: struct vt/wire.point exceeds 6 bytes"},
	}
	for _, tt := range tests {
		t.Run(tt.name, func(t *testing.T) {
			limits(t, tt.size, tt.list, defDepth)
			n, err := tt.v.MarshalLen()
			var e wire.VexlinMax
			if n != tt.n || !errors.As(err, &e) || err.Error() != tt.want {
				t.Errorf("got %d, %#v; want %d, %q", n, err, tt.n, tt.want)
			}
			if data, err2 := tt.v.MarshalBinary(); data != nil || err2 != err {
				t.Errorf("MarshalBinary: %x, %v", data, err2)
			}
			buf := []byte{1, 2, 3}
			if got, err2 := tt.v.AppendBinary(buf); !bytes.Equal(got, buf) || err2 != err {
				t.Errorf("AppendBinary: %x, %v", got, err2)
			}
		})
	}
	limits(t, 8, defList, defDepth)
	if n, err := (&wire.Scalars{Txt: "abcde"}).MarshalLen(); n != 8 || err != nil {
		t.Errorf("a record of exactly the size: %d, %v", n, err)
	}
}

func TestEncodeBytes(t *testing.T) {
	tests := []struct {
		name string
		v    wire.Scalars
		want string
	}{
		{"all zero", wire.Scalars{}, "7F"},
		{"most negative int32", wire.Scalars{I32: math.MinInt32}, "87 8080808008 7F"},
		{"most negative int64", wire.Scalars{I64: math.MinInt64}, "81 808080808080808080 7F"},
		{"epoch", wire.Scalars{Ts: time.Unix(0, 0)}, "05 00000000 00000000 7F"},
		{"zero time", wire.Scalars{Ts: time.Time{}}, "7F"},
		{"before 1970", wire.Scalars{Ts: time.Unix(-1, 5)}, "85 FFFFFFFFFFFFFFFF 00000005 7F"},
		{"last narrow second", wire.Scalars{Ts: time.Unix(1<<32-1, 999999999)},
			"05 FFFFFFFF 3B9AC9FF 7F"},
		{"negative zero", wire.Scalars{F32: float32(math.Copysign(0, -1)), F64: math.Copysign(0, -1)}, "7F"},
		{"NaN", wire.Scalars{F64: math.NaN()}, "06 7FF8000000000001 7F"},
		{"uint16 forms", wire.Scalars{U16: 255}, "83 FF 7F"},
		{"uint64 fixed", wire.Scalars{U64: 1 << 49}, "82 0002000000000000 7F"},
		{"empty list entries", wire.Scalars{Txts: []string{"", ""}, Bins: [][]byte{nil}},
			"0D 01 00 0E 02 00 00 7F"},
	}
	for _, tt := range tests {
		t.Run(tt.name, func(t *testing.T) {
			want := unhex(t, tt.want)
			n, err := tt.v.MarshalLen()
			if err != nil || n != len(want) {
				t.Fatalf("MarshalLen %d, %v; want %d", n, err, len(want))
			}
			buf := make([]byte, n+3)
			if w := tt.v.MarshalTo(buf); w != n || !bytes.Equal(buf[:w], want) {
				t.Errorf("MarshalTo %d %X; want %X", w, buf[:w], want)
			}
		})
	}
	if n, _ := (&wire.Point{X: math.MinInt32}).MarshalLen(); n != 7 {
		t.Errorf("MarshalLen of the most negative int32: %d", n)
	}
	if n, _ := (&wire.Scalars{I64: math.MinInt64}).MarshalLen(); n != 11 {
		t.Errorf("MarshalLen of the most negative int64: %d", n)
	}
}

func TestNilEntriesAreReplaced(t *testing.T) {
	v := wire.Shape{Path: []*wire.Point{nil, {X: 3}, nil}}
	n, err := v.MarshalLen()
	if err != nil || n != 8 {
		t.Fatalf("MarshalLen %d, %v", n, err)
	}
	buf := make([]byte, n)
	v.MarshalTo(buf)
	if want := unhex(t, "09 03 7F 00037F 7F 7F"); !bytes.Equal(buf, want) {
		t.Errorf("wrote %X; want %X", buf, want)
	}
	if v.Path[0] == nil || v.Path[2] == nil || *v.Path[0] != (wire.Point{}) {
		t.Errorf("nil entries stay: %v", v.Path)
	}
}

func TestPanicsOnShortBuffer(t *testing.T) {
	v := wire.Scalars{Txt: "abcdef", U32: 1}
	n, _ := v.MarshalLen()
	defer func() {
		if recover() == nil {
			t.Error("MarshalTo into a short buffer did not panic")
		}
	}()
	v.MarshalTo(make([]byte, n-1))
}
