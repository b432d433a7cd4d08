// Command vectors checks vector files with the Go code of wire.vexl:
//
//	vectors [-emit FILE] FILE...
//
// It exits 0 only when every line passes. With -emit it writes every
// canonical line again, with the bytes that the Go encoder wrote.
package main

import (
	"bufio"
	"flag"
	"fmt"
	"io"
	"os"

	"vt/vectors"
)

func main() {
	emit := flag.String("emit", "", "write the canonical lines, as encoded by Go, to `file`")
	flag.Parse()
	if flag.NArg() == 0 {
		fmt.Fprintln(os.Stderr, "usage: vectors [-emit FILE] FILE...")
		os.Exit(2)
	}
	var out io.Writer
	var w *bufio.Writer
	if *emit != "" {
		f, err := os.Create(*emit)
		if err != nil {
			fmt.Fprintln(os.Stderr, err)
			os.Exit(1)
		}
		defer f.Close()
		w = bufio.NewWriter(f)
		out = w
	}
	failures := vectors.Run(flag.Args(), out)
	if w != nil {
		if err := w.Flush(); err != nil {
			failures = append(failures, err)
		}
	}
	for _, err := range failures {
		fmt.Fprintln(os.Stderr, err)
	}
	if len(failures) > 0 {
		fmt.Fprintf(os.Stderr, "%d vector lines failed\n", len(failures))
		os.Exit(1)
	}
}
