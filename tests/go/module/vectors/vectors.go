// Package vectors checks the shared byte vectors against the Go code that
// vexl generates for wire.vexl, and writes them again with the Go encoder
// for the other targets to read.
package vectors

import (
	"bufio"
	"encoding/hex"
	"errors"
	"fmt"
	"io"
	"math"
	"os"
	"reflect"
	"strconv"
	"strings"
	"time"
	"unicode"
	"unicode/utf8"

	"vt/wire"
)

// Record is what every generated struct type offers.
type Record interface {
	MarshalLen() (int, error)
	MarshalTo(buf []byte) int
	MarshalBinary() ([]byte, error)
	AppendBinary(buf []byte) ([]byte, error)
	Unmarshal(data []byte) (int, error)
	UnmarshalBinary(data []byte) error
}

// Structs makes a zero value of each struct of wire.vexl by schema name.
var Structs = map[string]func() Record{
	"point":   func() Record { return new(wire.Point) },
	"shape":   func() Record { return new(wire.Shape) },
	"scalars": func() Record { return new(wire.Scalars) },
	"floats":  func() Record { return new(wire.Floats) },
	"node":    func() Record { return new(wire.Node) },
	"empty":   func() Record { return new(wire.Empty) },
}

// Line is one vector line.
type Line struct {
	File   string
	Number int
	Text   string
	Tags   []string
	Struct string
	Input  []byte
	// Outcome is "ok", "okx", "eof", "mismatch", "limit", or "?" for an
	// outcome to find out (Report) rather than check.
	Outcome string
	Length  int // ok, okx
	Dump    string
	Pos     int // mismatch
}

func (l *Line) String() string { return fmt.Sprintf("%s:%d: %s", l.File, l.Number, l.Text) }

// Item is a vector line or a change of the limits.
type Item struct {
	Line *Line
	// Limits holds SIZE and LIST of a limits line; nil for "limits default".
	Limits   []int
	IsLimits bool
	Text     string
}

// Read parses a vector file.
func Read(file string) ([]Item, error) {
	f, err := os.Open(file)
	if err != nil {
		return nil, err
	}
	defer f.Close()
	var items []Item
	sc := bufio.NewScanner(f)
	sc.Buffer(make([]byte, 1<<20), 1<<24)
	for n := 1; sc.Scan(); n++ {
		text := sc.Text()
		if text == "" || strings.HasPrefix(text, "#") {
			continue
		}
		tok := strings.Split(text, " ")
		if tok[0] == "limits" {
			it := Item{IsLimits: true, Text: text}
			if len(tok) == 2 && tok[1] == "default" {
				items = append(items, it)
				continue
			}
			if len(tok) != 3 {
				return nil, fmt.Errorf("%s:%d: bad limits line", file, n)
			}
			for _, t := range tok[1:] {
				v, err := strconv.Atoi(t)
				if err != nil {
					return nil, fmt.Errorf("%s:%d: %v", file, n, err)
				}
				it.Limits = append(it.Limits, v)
			}
			items = append(items, it)
			continue
		}
		l := &Line{File: file, Number: n, Text: text}
		for len(tok) > 0 && strings.HasPrefix(tok[0], "!") {
			l.Tags = append(l.Tags, tok[0][1:])
			tok = tok[1:]
		}
		if len(tok) < 3 {
			return nil, fmt.Errorf("%s: too few tokens", l)
		}
		l.Struct, l.Outcome = tok[0], tok[2]
		if tok[1] != "-" {
			if l.Input, err = hex.DecodeString(tok[1]); err != nil {
				return nil, fmt.Errorf("%s: %v", l, err)
			}
		}
		switch l.Outcome {
		case "ok", "okx":
			if len(tok) < 5 {
				return nil, fmt.Errorf("%s: no length and dump", l)
			}
			if l.Length, err = strconv.Atoi(tok[3]); err != nil {
				return nil, fmt.Errorf("%s: %v", l, err)
			}
			l.Dump = strings.Join(tok[4:], " ")
		case "mismatch":
			if len(tok) != 4 {
				return nil, fmt.Errorf("%s: no position", l)
			}
			if l.Pos, err = strconv.Atoi(tok[3]); err != nil {
				return nil, fmt.Errorf("%s: %v", l, err)
			}
		case "eof", "limit", "?":
		default:
			return nil, fmt.Errorf("%s: unknown outcome %q", l, l.Outcome)
		}
		items = append(items, Item{Line: l})
	}
	return items, sc.Err()
}

// Skipped reports whether the line is tagged for Go to skip.
func (l *Line) Skipped() bool {
	for _, t := range l.Tags {
		if t == "go" {
			return true
		}
	}
	return false
}

// SetLimits applies a limits line; nil restores the defaults.
func SetLimits(limits []int) {
	if limits == nil {
		wire.VexlinSizeMax, wire.VexlinListMax = 16*1024*1024, 64*1024
		return
	}
	wire.VexlinSizeMax, wire.VexlinListMax = limits[0], limits[1]
}

// Check runs one line: it decodes the input and, for canonical lines,
// encodes the value again. It returns the bytes that the encoder wrote.
func Check(l *Line) ([]byte, error) {
	mk, ok := Structs[l.Struct]
	if !ok {
		return nil, fmt.Errorf("unknown struct %q", l.Struct)
	}
	r := mk()
	n, err := r.Unmarshal(l.Input)
	switch l.Outcome {
	case "eof":
		if n != 0 || err != io.EOF {
			return nil, fmt.Errorf("got %d, %v; want 0, io.EOF", n, err)
		}
		return nil, nil
	case "mismatch":
		var e wire.VexlinError
		if n != 0 || !errors.As(err, &e) || int(e) != l.Pos {
			return nil, fmt.Errorf("got %d, %v; want 0, VexlinError %d", n, err, l.Pos)
		}
		return nil, nil
	case "limit":
		var e wire.VexlinMax
		if n != 0 || !errors.As(err, &e) {
			return nil, fmt.Errorf("got %d, %v; want 0, VexlinMax", n, err)
		}
		return nil, nil
	}
	if err != nil || n != l.Length {
		return nil, fmt.Errorf("got %d, %v; want %d, nil", n, err, l.Length)
	}
	if got := Dump(r); got != l.Dump {
		return nil, fmt.Errorf("dump %s; want %s", got, l.Dump)
	}
	err = r.UnmarshalBinary(l.Input)
	var tail wire.VexlinTail
	if len(l.Input) > l.Length {
		if !errors.As(err, &tail) || int(tail) != l.Length {
			return nil, fmt.Errorf("UnmarshalBinary: %v; want VexlinTail %d", err, l.Length)
		}
	} else if err != nil {
		return nil, fmt.Errorf("UnmarshalBinary: %v", err)
	}
	size, err := r.MarshalLen()
	if err != nil {
		return nil, fmt.Errorf("MarshalLen: %v", err)
	}
	out, err := r.MarshalBinary()
	if err != nil || len(out) != size {
		return nil, fmt.Errorf("MarshalBinary: %d bytes, %v; MarshalLen %d", len(out), err, size)
	}
	buf := make([]byte, size)
	if w := r.MarshalTo(buf); w != size || string(buf) != string(out) {
		return nil, fmt.Errorf("MarshalTo wrote %d bytes %X; MarshalBinary %X", w, buf[:w], out)
	}
	// The one-pass form appends the same bytes after what the buffer holds.
	prefix := []byte{0xA5, 0x5A}
	if app, err := r.AppendBinary(prefix[:2:2]); err != nil || string(app) != string(prefix)+string(out) {
		return nil, fmt.Errorf("AppendBinary: %X, %v; MarshalBinary %X", app, err, out)
	}
	if l.Outcome == "ok" && string(out) != string(l.Input[:l.Length]) {
		return nil, fmt.Errorf("encoded %X; want %X", out, l.Input[:l.Length])
	}
	return out, nil
}

// Report decodes the input of a line and tells the outcome in the words
// of the vector lines: "ok LENGTH ENCODING DUMP", "eof", "mismatch POS" or
// "limit", ENCODING being the value encoded again.
func Report(l *Line) string {
	mk, ok := Structs[l.Struct]
	if !ok {
		return "error unknown struct " + l.Struct
	}
	r := mk()
	n, err := r.Unmarshal(l.Input)
	var mismatch wire.VexlinError
	var limit wire.VexlinMax
	switch {
	case err == nil:
		// The value's own encoding follows the length, or ! when it is refused.
		enc := "!limit"
		out, err := r.MarshalBinary()
		if err == nil {
			enc = fmt.Sprintf("%X", out)
		}
		if app, err2 := r.AppendBinary(nil); string(app) != string(out) || err2 != err {
			return fmt.Sprintf("error AppendBinary %X, %v; MarshalBinary %X, %v", app, err2, out, err)
		}
		return fmt.Sprintf("ok %d %s %s", n, enc, Dump(r))
	case err == io.EOF:
		return "eof"
	case errors.As(err, &mismatch):
		return fmt.Sprintf("mismatch %d", int(mismatch))
	case errors.As(err, &limit):
		return "limit"
	}
	return "error " + strings.ReplaceAll(err.Error(), "\n", " ")
}

// Run checks every line of the files and reports the failures; with emit
// set it also writes the canonical lines, as encoded by Go, to emit.
func Run(files []string, emit io.Writer) []error {
	var failures []error
	defer SetLimits(nil)
	for _, file := range files {
		items, err := Read(file)
		if err != nil {
			failures = append(failures, err)
			continue
		}
		SetLimits(nil)
		for _, it := range items {
			if it.IsLimits {
				SetLimits(it.Limits)
				if emit != nil {
					fmt.Fprintln(emit, it.Text)
				}
				continue
			}
			l := it.Line
			if l.Skipped() {
				continue
			}
			if l.Outcome == "?" {
				fmt.Println("= " + Report(l))
				continue
			}
			out, err := Check(l)
			if err != nil {
				failures = append(failures, fmt.Errorf("%s: %v", l, err))
				continue
			}
			if emit != nil && (l.Outcome == "ok" || l.Outcome == "okx") {
				tags := ""
				for _, t := range l.Tags {
					tags += "!" + t + " "
				}
				fmt.Fprintf(emit, "%s%s %X ok %d %s\n", tags, l.Struct, out, len(out), l.Dump)
			}
		}
		if emit != nil {
			fmt.Fprintln(emit, "limits default")
		}
	}
	return failures
}

// Dump gives the canonical text of a decoded value.
func Dump(v interface{}) string {
	var b strings.Builder
	dumpStruct(&b, reflect.ValueOf(v))
	return b.String()
}

func dumpStruct(b *strings.Builder, p reflect.Value) {
	if p.Kind() == reflect.Ptr {
		if p.IsNil() {
			b.WriteString("{}")
			return
		}
		p = p.Elem()
	}
	b.WriteString("{")
	first := true
	t := p.Type()
	for i := 0; i < p.NumField(); i++ {
		f := p.Field(i)
		if isZero(f) {
			continue
		}
		if !first {
			b.WriteString(" ")
		}
		first = false
		b.WriteString(schemaName(t.Field(i).Name))
		b.WriteString("=")
		dumpValue(b, f)
	}
	b.WriteString("}")
}

// schemaName undoes the title case of the wire.vexl names.
func schemaName(goName string) string {
	r, w := utf8.DecodeRuneInString(goName)
	return string(unicode.ToLower(r)) + goName[w:]
}

var timeType = reflect.TypeOf(time.Time{})

func isZero(f reflect.Value) bool {
	if f.Type() == timeType {
		return f.Interface().(time.Time).IsZero()
	}
	switch f.Kind() {
	case reflect.Bool:
		return !f.Bool()
	case reflect.Uint8, reflect.Uint16, reflect.Uint32, reflect.Uint64:
		return f.Uint() == 0
	case reflect.Int32, reflect.Int64:
		return f.Int() == 0
	case reflect.Float32, reflect.Float64:
		return f.Float() == 0
	case reflect.String, reflect.Slice:
		return f.Len() == 0
	case reflect.Ptr:
		return f.IsNil()
	}
	panic("unexpected field kind " + f.Kind().String())
}

func dumpValue(b *strings.Builder, f reflect.Value) {
	if f.Type() == timeType {
		t := f.Interface().(time.Time)
		fmt.Fprintf(b, "%d.%09d", t.Unix(), t.Nanosecond())
		return
	}
	switch f.Kind() {
	case reflect.Bool:
		b.WriteString("true")
	case reflect.Uint8, reflect.Uint16, reflect.Uint32, reflect.Uint64:
		b.WriteString(strconv.FormatUint(f.Uint(), 10))
	case reflect.Int32, reflect.Int64:
		b.WriteString(strconv.FormatInt(f.Int(), 10))
	case reflect.Float32:
		// Not through float64, which would quiet a signalling NaN.
		fmt.Fprintf(b, "0x%08x", math.Float32bits(f.Interface().(float32)))
	case reflect.Float64:
		fmt.Fprintf(b, "0x%016x", math.Float64bits(f.Float()))
	case reflect.String:
		fmt.Fprintf(b, "%q", hex.EncodeToString([]byte(f.String())))
	case reflect.Ptr:
		dumpStruct(b, f)
	case reflect.Slice:
		if f.Type().Elem().Kind() == reflect.Uint8 {
			fmt.Fprintf(b, "%q", hex.EncodeToString(f.Bytes()))
			return
		}
		b.WriteString("[")
		for i := 0; i < f.Len(); i++ {
			if i > 0 {
				b.WriteString(" ")
			}
			dumpValue(b, f.Index(i))
		}
		b.WriteString("]")
	default:
		panic("unexpected field kind " + f.Kind().String())
	}
}
