// Command astdump prints the go/ast tree of each Go file named on standard
// input (one path per line) in the text form that goast_test compares with
// vexl's own tree: every node with every field in go/ast's order, positions
// as byte offsets ("-" for none), texts in hex. It first prints the fields
// that this Go version's go/ast has, one "FIELDS" line per node type, so that
// the comparison also holds with older or newer Go versions.
package main

import (
	"bufio"
	"fmt"
	"go/ast"
	"go/parser"
	"go/token"
	"os"
	"reflect"
)

var nodes = []any{
	ast.Comment{}, ast.CommentGroup{}, ast.Field{}, ast.FieldList{}, ast.BadExpr{}, ast.Ident{},
	ast.Ellipsis{}, ast.BasicLit{}, ast.FuncLit{}, ast.CompositeLit{}, ast.ParenExpr{},
	ast.SelectorExpr{}, ast.IndexExpr{}, ast.IndexListExpr{}, ast.SliceExpr{}, ast.TypeAssertExpr{},
	ast.CallExpr{}, ast.StarExpr{}, ast.UnaryExpr{}, ast.BinaryExpr{}, ast.KeyValueExpr{},
	ast.ArrayType{}, ast.StructType{}, ast.FuncType{}, ast.InterfaceType{}, ast.MapType{},
	ast.ChanType{}, ast.BadStmt{}, ast.DeclStmt{}, ast.EmptyStmt{}, ast.LabeledStmt{},
	ast.ExprStmt{}, ast.SendStmt{}, ast.IncDecStmt{}, ast.AssignStmt{}, ast.GoStmt{},
	ast.DeferStmt{}, ast.ReturnStmt{}, ast.BranchStmt{}, ast.BlockStmt{}, ast.IfStmt{},
	ast.CaseClause{}, ast.SwitchStmt{}, ast.TypeSwitchStmt{}, ast.CommClause{}, ast.SelectStmt{},
	ast.ForStmt{}, ast.RangeStmt{}, ast.ImportSpec{}, ast.ValueSpec{}, ast.TypeSpec{},
	ast.BadDecl{}, ast.GenDecl{}, ast.FuncDecl{}, ast.File{},
}

func skipped(field string) bool {
	switch field {
	case "Obj", "Scope", "Imports", "Unresolved", "FileStart", "FileEnd":
		return true
	}
	return false
}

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
			if skipped(n) {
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
	for _, n := range nodes {
		t := reflect.TypeOf(n)
		fmt.Fprintf(w, "FIELDS %s", t.Name())
		for i := 0; i < t.NumField(); i++ {
			if !skipped(t.Field(i).Name) {
				fmt.Fprintf(w, " %s", t.Field(i).Name)
			}
		}
		w.WriteString("\n")
	}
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
