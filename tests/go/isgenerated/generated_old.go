//go:build !go1.21

package main

import (
	"go/ast"
	"regexp"
	"strings"
)

// marker is the convention of "go help generate", which go/ast.IsGenerated
// applies from Go 1.21 on: a line comment before the package clause.
var marker = regexp.MustCompile(`^// Code generated .* DO NOT EDIT\.$`)

// isGenerated applies that convention where go/ast does not have it yet.
func isGenerated(f *ast.File) bool {
	for _, g := range f.Comments {
		if g.Pos() > f.Package {
			break
		}
		for _, c := range g.List {
			if strings.HasPrefix(c.Text, "//") && marker.MatchString(c.Text) {
				return true
			}
		}
	}
	return false
}
