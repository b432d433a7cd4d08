package gotests

import (
	"bytes"
	"errors"
	"testing"

	"vt/tree"
	"vt/wide"
	"vt/wire"
)

// listOf is a list field's header and a count of 65536 (80 80 04), then
// the elements, then the record's closing byte.
func listOf(header byte, element []byte) []byte {
	data := append([]byte{header, 0x80, 0x80, 0x04}, bytes.Repeat(element, 65536)...)
	return append(data, 0x7F)
}

// A decode takes at most 128 bytes of memory per input byte plus 1 MiB,
// whatever the shape: a struct that is large in memory but one byte on the
// wire is refused once its elements outgrow what the input pays for.
func TestMemoryBudget(t *testing.T) {
	type decoder interface{ Unmarshal([]byte) (int, error) }
	tests := []struct {
		name    string
		v       decoder
		data    []byte
		refused bool // a VexlinMax error; otherwise the whole input decodes or ends early
	}{
		{"wide struct list", new(wide.Wide), append(listOf(0x78, []byte{0x7F}), 0x7F), true},
		{"wide struct list cut short", new(wide.Wide), listOf(0x78, []byte{0x7F})[:20000], true},
		{"small struct list", new(wire.Shape), listOf(0x09, []byte{0x7F}), false},
		{"struct list within the budget", new(wide.Mid), listOf(0x01, []byte{0x7F}), false},
		{"empty texts", new(wide.Wide), listOf(0x00, []byte{0x00}), false},
		{"empty binaries", new(wire.Scalars), listOf(0x0D, []byte{0x00}), false},
		{"one-byte texts", new(wide.Wide), listOf(0x00, []byte{0x01, 0x61}), false},
		{"lists in lists", new(tree.Node), hostileNesting(66000), false},
	}
	for _, tt := range tests {
		t.Run(tt.name, func(t *testing.T) {
			var err error
			got := allocated(func() { _, err = tt.v.Unmarshal(tt.data) })
			var max wide.VexlinMax
			var wmax wire.VexlinMax
			var tmax tree.VexlinMax
			if refused := errors.As(err, &max) || errors.As(err, &wmax) || errors.As(err, &tmax); refused != tt.refused {
				t.Errorf("error %v; want a limit breach: %t", err, tt.refused)
			}
			if bound := 128*uint64(len(tt.data)) + 1<<20; got > bound {
				t.Errorf("%d bytes allocated for %d input bytes; bound %d", got, len(tt.data), bound)
			}
			t.Logf("%d bytes allocated for %d input bytes (%.1f per byte)", got, len(tt.data), float64(got)/float64(len(tt.data)))
		})
	}
	// The refusal names the list that outgrew the budget.
	_, err := new(wide.Wide).Unmarshal(listOf(0x78, []byte{0x7F}))
	if want := "vexlin: vt/wide.wide.self exceeds the memory budget of 128 bytes per input byte plus 1 MiB"; err == nil || err.Error() != want {
		t.Errorf("got %v; want %s", err, want)
	}
}
