package gotests

import (
	"bytes"
	"errors"
	"io"
	"runtime"
	"testing"

	"vt/tree"
	"vt/wire"
)

// hostileNesting is the input of 100 nested lists that each announce
// 65536 elements (01 80 80 04), then closing bytes up to size bytes.
func hostileNesting(size int) []byte {
	data := bytes.Repeat([]byte{0x01, 0x80, 0x80, 0x04}, 100)
	return append(data, bytes.Repeat([]byte{0x7F}, size-len(data))...)
}

// allocated runs f and tells the bytes that it allocated.
func allocated(f func()) uint64 {
	var before, after runtime.MemStats
	runtime.GC()
	runtime.ReadMemStats(&before)
	f()
	runtime.ReadMemStats(&after)
	return after.TotalAlloc - before.TotalAlloc
}

// A decode allocates at most a constant per byte that it consumes, however
// deeply the lists nest: every element is at least one byte, and a node
// value with its pointer takes 40 bytes, grown in doubling blocks.
func TestNestedListsAllocateAsTheyArrive(t *testing.T) {
	const perByte, constant = 128, 1 << 20
	tests := []struct {
		name string
		size int
		n    int   // length decoded, 0 for end of data
		err  error // io.EOF or nil
	}{
		{"66000 bytes", 66000, 0, io.EOF},
		// Each level is its header and count, one nested record and 65535
		// empty ones, and its closing byte.
		{"the size limit", 16 * 1024 * 1024, 100*(4+65535+1) + 1, nil},
	}
	for _, tt := range tests {
		t.Run(tt.name, func(t *testing.T) {
			data := hostileNesting(tt.size)
			var n int
			var err error
			got := allocated(func() {
				var v tree.Node
				n, err = v.Unmarshal(data)
			})
			if err != tt.err || (tt.err == nil && n == 0) {
				t.Fatalf("got %d, %v; want %v", n, err, tt.err)
			}
			consumed := uint64(len(data))
			if n > 0 {
				consumed = uint64(n)
			}
			if bound := perByte*consumed + constant; got > bound {
				t.Errorf("%d bytes allocated for %d consumed; bound %d", got, consumed, bound)
			}
			t.Logf("%d bytes allocated for %d consumed (%d per byte)", got, consumed, got/consumed)
		})
	}
}

// nest builds a chain of depth nodes below the top one.
func nest(depth int) *wire.Node {
	top := new(wire.Node)
	for v := top; depth > 0; depth-- {
		v.Next = new(wire.Node)
		v = v.Next
	}
	return top
}

// Encoders refuse what the decoders would refuse as too deep, so a value
// that holds itself fails with an error instead of running out of stack.
func TestEncodeDepth(t *testing.T) {
	limits(t, defSize, defList, 100)
	cyclic := new(wire.Node)
	cyclic.Next = cyclic
	cyclicList := new(tree.Node)
	cyclicList.Children = []*tree.Node{new(tree.Node), cyclicList}
	tests := []struct {
		name string
		r    interface {
			MarshalLen() (int, error)
			MarshalBinary() ([]byte, error)
			AppendBinary([]byte) ([]byte, error)
		}
		want string
	}{
		{"too deep", nest(101), "vexlin: struct vt/wire.node exceeds 100 levels of nesting"},
		{"cycle", cyclic, "vexlin: struct vt/wire.node exceeds 100 levels of nesting"},
		{"cycle through a list", cyclicList, "vexlin: struct vt/tree.node exceeds 100 levels of nesting"},
	}
	for _, tt := range tests {
		n, err := tt.r.MarshalLen()
		var wmax wire.VexlinMax
		var tmax tree.VexlinMax
		if n != 0 || !(errors.As(err, &wmax) || errors.As(err, &tmax)) || err.Error() != tt.want {
			t.Errorf("%s: MarshalLen %d, %#v; want 0, %q", tt.name, n, err, tt.want)
		}
		if data, err2 := tt.r.MarshalBinary(); data != nil || err2 != err {
			t.Errorf("%s: MarshalBinary %x, %v", tt.name, data, err2)
		}
		if data, err2 := tt.r.AppendBinary(nil); data != nil || err2 != err {
			t.Errorf("%s: AppendBinary %x, %v", tt.name, data, err2)
		}
	}
	// The deepest record that the decoder takes is written and read back.
	data, err := nest(100).MarshalBinary()
	if err != nil {
		t.Fatal(err)
	}
	var back wire.Node
	if n, err := back.Unmarshal(data); n != len(data) || err != nil {
		t.Errorf("Unmarshal of depth 100: %d, %v", n, err)
	}
	deeper := append(append([]byte{0x00}, data...), 0x7F)
	var max wire.VexlinMax
	if _, err := back.Unmarshal(deeper); !errors.As(err, &max) {
		t.Errorf("Unmarshal of depth 101: %v", err)
	}
}
