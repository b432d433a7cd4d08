// Command astdump prints the go/ast tree of each Go file named on standard
// input (one path per line) in the text form that goast_test compares with
// vexl's own tree: every node with every field in go/ast's order, positions
// as byte offsets ("-" for none), texts in hex.
package main

import (
	"bufio"
	"fmt"
	"go/parser"
	"go/token"
	"os"
	"reflect"
)

var (
	w       *bufio.Writer
	base    int
	posType = reflect.TypeOf(token.Pos(0))
	tokType = reflect.TypeOf(token.Token(0))
)

func dump(v reflect.Value) {
	switch v.Kind() {
	case reflect.Interface:
		if v.IsNil() {
			w.WriteString("nil")
			return
		}
		dump(v.Elem())
	case reflect.Ptr:
		if v.IsNil() {
			w.WriteString("nil")
			return
		}
		e := v.Elem()
		t := e.Type()
		fmt.Fprintf(w, "(%s", t.Name())
		for i := 0; i < t.NumField(); i++ {
			n := t.Field(i).Name
			switch n {
			case "Obj", "Scope", "Imports", "Unresolved", "FileStart", "FileEnd", "GoVersion":
				continue
			}
			fmt.Fprintf(w, " %s=", n)
			dump(e.Field(i))
		}
		w.WriteString(")")
	case reflect.Slice:
		w.WriteString("[")
		for i := 0; i < v.Len(); i++ {
			if i > 0 {
				w.WriteString(" ")
			}
			dump(v.Index(i))
		}
		w.WriteString("]")
	case reflect.String:
		fmt.Fprintf(w, "%x", v.String())
	case reflect.Bool:
		fmt.Fprintf(w, "%v", v.Bool())
	case reflect.Int:
		switch {
		case v.Type() == posType && v.Int() == 0:
			w.WriteString("-")
		case v.Type() == posType:
			fmt.Fprintf(w, "%d", int(v.Int())-base)
		case v.Type() == tokType:
			w.WriteString(token.Token(v.Int()).String())
		default:
			fmt.Fprintf(w, "%d", v.Int())
		}
	default:
		fmt.Fprintf(w, "?%v", v.Kind())
	}
}

func main() {
	w = bufio.NewWriter(os.Stdout)
	defer w.Flush()
	in := bufio.NewScanner(os.Stdin)
	for in.Scan() {
		name := in.Text()
		src, err := os.ReadFile(name)
		if err != nil {
			fmt.Fprintln(os.Stderr, err)
			os.Exit(1)
		}
		fset := token.NewFileSet()
		f, err := parser.ParseFile(fset, name, src, parser.ParseComments|parser.AllErrors|parser.SkipObjectResolution)
		fmt.Fprintf(w, "FILE %s\n", name)
		if err != nil {
			fmt.Fprintf(w, "ERR %s\n", err)
			continue
		}
		base = fset.File(f.Pos()).Base()
		dump(reflect.ValueOf(f))
		w.WriteString("\n")
	}
}
