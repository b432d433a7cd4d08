package gotests

import (
	"bytes"
	"encoding/binary"
	"math"
	"testing"

	"vt/wire"
)

// Float lists of every length around the sixteen-element steps of the
// loops are written as big-endian bits, element by element, and read back
// with the same bits, signalling NaNs and negative zeros included.
func TestFloatListsAtEveryLength(t *testing.T) {
	bits64 := []uint64{0x7FF0000000000001, 0x8000000000000000, 0x3FF0000000000000, 0xFFFFFFFFFFFFFFFF}
	bits32 := []uint32{0x7F800001, 0x80000000, 0x3F800000, 0xFFFFFFFF}
	for n := 1; n <= 50; n++ {
		v := wire.Scalars{F64s: make([]float64, n), F32s: make([]float32, n)}
		want := []byte{0x0C, byte(n)}
		for k := 0; k < n; k++ {
			b := bits64[k%4] ^ uint64(k)<<20
			v.F64s[k] = math.Float64frombits(b)
			want = binary.BigEndian.AppendUint64(want, b)
		}
		want = append(want, 0x0F, byte(n))
		for k := 0; k < n; k++ {
			b := bits32[k%4] ^ uint32(k)<<8
			v.F32s[k] = math.Float32frombits(b)
			want = binary.BigEndian.AppendUint32(want, b)
		}
		want = append(want, 0x7F)
		got, err := v.MarshalBinary()
		if err != nil || !bytes.Equal(got, want) {
			t.Fatalf("%d elements: %x, %v; want %x", n, got, err, want)
		}
		// AppendBinary both grows a buffer and writes into spare capacity
		// that holds other bytes.
		spare := bytes.Repeat([]byte{0xEE}, 1024)[:1]
		for _, buf := range [][]byte{nil, spare} {
			got, err := v.AppendBinary(buf)
			if err != nil || !bytes.Equal(got, append(append([]byte{}, buf...), want...)) {
				t.Fatalf("%d elements: AppendBinary to %d of %d bytes: %x, %v", n, len(buf), cap(buf), got, err)
			}
		}
		var back wire.Scalars
		if err := back.UnmarshalBinary(want); err != nil {
			t.Fatalf("%d elements: %v", n, err)
		}
		for k := 0; k < n; k++ {
			if math.Float64bits(back.F64s[k]) != math.Float64bits(v.F64s[k]) ||
				math.Float32bits(back.F32s[k]) != math.Float32bits(v.F32s[k]) {
				t.Fatalf("%d elements: element %d read back as %x, %x", n, k,
					math.Float64bits(back.F64s[k]), math.Float32bits(back.F32s[k]))
			}
		}
	}
}
