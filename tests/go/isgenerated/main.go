// Command isgenerated tells whether Go's tools take each file for generated
// code: it exits 1 naming every file for which go/ast.IsGenerated is false.
//
//	isgenerated FILE...
package main

import (
	"fmt"
	"go/parser"
	"go/token"
	"os"
)

func main() {
	if len(os.Args) < 2 {
		fmt.Fprintln(os.Stderr, "usage: isgenerated FILE...")
		os.Exit(2)
	}
	status := 0
	for _, name := range os.Args[1:] {
		f, err := parser.ParseFile(token.NewFileSet(), name, nil, parser.ParseComments|parser.PackageClauseOnly)
		if err != nil {
			fmt.Fprintln(os.Stderr, err)
			status = 1
			continue
		}
		if !isGenerated(f) {
			fmt.Fprintf(os.Stderr, "%s: go/ast.IsGenerated is false\n", name)
			status = 1
		}
	}
	os.Exit(status)
}
