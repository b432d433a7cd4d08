package gotests

import (
	"reflect"
	"testing"
	"time"

	"vt/crossa"
	"vt/crossb"
	"vt/names"
	"vt/reserved"
	vtime "vt/time"
)

type record interface {
	MarshalBinary() ([]byte, error)
	UnmarshalBinary([]byte) error
}

// Every field of these structs is set, so a field that two schema names
// shared would lose one of the values.
func TestRoundTrips(t *testing.T) {
	at := time.Date(2001, 2, 3, 4, 5, 6, 7, time.UTC)
	tests := []struct {
		name string
		v    record
		zero func() record
	}{
		{"reserved words", &reserved.String{
			O: 1, I: -2, Data: []byte{3}, Buf: "4", Header: 500, Limit: []string{"6"},
			Err: [][]byte{{7}}, Level: []float32{8}, E: []float64{9}, N: &reserved.String{O: 10},
			L: []*reserved.String{{I: 11}}, Type_: true, Func_: at, Io: 12, Fmt: -13, Math: 14,
			Clock: &vtime.Clock{Hour: 15},
		}, func() record { return new(reserved.String) }},
		{"predeclared names", &reserved.Nil{Error: &reserved.Error{Len: 1, Copy: 2}},
			func() record { return new(reserved.Nil) }},
		{"names Go would not export", &names.X名前{
			Élan: "a", Xǅemal: 1, X_x: 2, X_: 3, Ünter: []*names.X名前{{X_: 4}},
		}, func() record { return new(names.X名前) }},
		{"across packages", &crossa.Trip{
			Name: "t", Start: &crossb.Place{Label: "a", Next: &crossb.Place{Label: "b"}},
			Stops: []*crossb.Place{{Label: "c"}}, Back: &crossa.Trip{Name: "u"},
		}, func() record { return new(crossa.Trip) }},
	}
	for _, tt := range tests {
		t.Run(tt.name, func(t *testing.T) {
			data, err := tt.v.MarshalBinary()
			if err != nil {
				t.Fatal(err)
			}
			got := tt.zero()
			if err := got.UnmarshalBinary(data); err != nil {
				t.Fatal(err)
			}
			if !reflect.DeepEqual(got, tt.v) {
				t.Errorf("got %+v; want %+v", got, tt.v)
			}
		})
	}
}

// The field indices follow the schema order whatever the names.
func TestReservedFieldOrder(t *testing.T) {
	data, err := (&reserved.String{Clock: &vtime.Clock{Hour: 1}, O: 2}).MarshalBinary()
	if err != nil {
		t.Fatal(err)
	}
	if want := "\x00\x02\x10\x00\x01\x7f\x7f"; string(data) != want {
		t.Errorf("got %X; want %X", data, want)
	}
}
