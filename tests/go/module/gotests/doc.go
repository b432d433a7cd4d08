// Package gotests drives the Go code that vexl generates for the fixture
// schemas: exact messages, limits changed at run time, the nesting limit,
// partial results, allocations, and names that Go reserves or would not
// export.
package gotests
