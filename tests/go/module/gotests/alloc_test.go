package gotests

import (
	"testing"

	"vt/wire"
)

func TestAllocations(t *testing.T) {
	v := wire.Shape{
		Id: 300, Name: "abc", Tags: []string{"x", "y"},
		Origin: &wire.Point{X: 3}, Path: []*wire.Point{{}, {X: 1}, {Y: 2}},
	}
	buf := make([]byte, 64)
	if n := testing.AllocsPerRun(100, func() { v.MarshalTo(buf) }); n != 0 {
		t.Errorf("MarshalTo allocates %v times", n)
	}
	// A struct list takes two allocations however long it is.
	for _, in := range []string{"09 01 7F 7F", "09 05 7F 7F 7F 7F 7F 7F"} {
		data := unhex(t, in)
		n := testing.AllocsPerRun(100, func() {
			var s wire.Shape
			if _, err := s.Unmarshal(data); err != nil {
				t.Fatal(err)
			}
		})
		if n != 2 {
			t.Errorf("%s: Unmarshal allocates %v times; want 2", in, n)
		}
	}
}
