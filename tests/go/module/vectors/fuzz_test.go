package vectors

import (
	"bytes"
	"errors"
	"io"
	"os"
	"path/filepath"
	"sort"
	"testing"

	"vt/wire"
)

// fuzzStructs are the struct names of wire.vexl in a fixed order: the first
// byte of a fuzz input picks one of them, the rest is the record.
var fuzzStructs = func() []string {
	var names []string
	for name := range Structs {
		names = append(names, name)
	}
	sort.Strings(names)
	return names
}()

// FuzzRoundTrip decodes any bytes as any struct of wire.vexl. A decode
// either fails with one of the documented errors, or its value encodes,
// and that encoding decodes whole to the same value and encodes to the
// same bytes again. The seeds are the inputs of the shared vectors.
func FuzzRoundTrip(f *testing.F) {
	index := map[string]byte{}
	for i, name := range fuzzStructs {
		index[name] = byte(i)
	}
	files, _ := filepath.Glob(filepath.Join(os.Getenv("VEXL_VECTORS"), "*.txt"))
	if len(files) == 0 {
		f.Fatal("VEXL_VECTORS names no folder of vector files")
	}
	for _, file := range files {
		items, err := Read(file)
		if err != nil {
			f.Fatal(err)
		}
		for _, it := range items {
			if it.Line != nil && !it.Line.Skipped() {
				f.Add(append([]byte{index[it.Line.Struct]}, it.Line.Input...))
			}
		}
	}
	f.Fuzz(func(t *testing.T, data []byte) {
		if len(data) == 0 {
			return
		}
		name := fuzzStructs[int(data[0])%len(fuzzStructs)]
		data = data[1:]
		v := Structs[name]()
		n, err := v.Unmarshal(data)
		if err != nil {
			var mismatch wire.VexlinError
			var limit wire.VexlinMax
			if n != 0 || !(err == io.EOF || errors.As(err, &mismatch) || errors.As(err, &limit)) {
				t.Fatalf("%s %X: Unmarshal %d, %v", name, data, n, err)
			}
			return
		}
		if n < 1 || n > len(data) {
			t.Fatalf("%s %X: Unmarshal length %d of %d bytes", name, data, n, len(data))
		}
		// Fuzz inputs stay far below the size limit, and the decoder has
		// checked every count and the depth, so the value must encode.
		enc, err := v.MarshalBinary()
		if err != nil {
			t.Fatalf("%s %X: MarshalBinary of %s: %v", name, data, Dump(v), err)
		}
		if app, err := v.AppendBinary(data[:0:0]); err != nil || !bytes.Equal(app, enc) {
			t.Fatalf("%s %X: AppendBinary %X, %v; MarshalBinary %X", name, data, app, err, enc)
		}
		w := Structs[name]()
		if m, err := w.Unmarshal(enc); m != len(enc) || err != nil {
			t.Fatalf("%s %X: Unmarshal of the encoding %X: %d, %v", name, data, enc, m, err)
		}
		if Dump(w) != Dump(v) {
			t.Fatalf("%s %X: decodes to %s, its encoding to %s", name, data, Dump(v), Dump(w))
		}
		again, err := w.MarshalBinary()
		if err != nil || !bytes.Equal(again, enc) {
			t.Fatalf("%s %X: encoded %X, then %X, %v", name, data, enc, again, err)
		}
	})
}
