//go:build go1.21

package main

import "go/ast"

// isGenerated is go/ast's own test.
func isGenerated(f *ast.File) bool { return ast.IsGenerated(f) }
