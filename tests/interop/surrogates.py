#!/usr/bin/env python3
"""surrogates.py VEXL VEXLIN WORK: unpaired surrogates through every encoder.

The struct `surr.R` (a text t and a text list l) is generated for every target and
each encoder writes t = s, l = [s] for a table of UTF-16 strings that hold unpaired
high and low surrogates at every position, at the lengths around the encoders'
quick paths: the 43-unit path of ASCII texts, the 32-byte threshold of the native
writers, and 127/128 bytes, where the byte count takes a second varint byte.

What an encoder that converts UTF-16 must write follows from the rule: a high
surrogate without its partner becomes '?', a lone low surrogate keeps its
three-byte form (ECMAScript) or becomes '?' (Java), a pair is one four-byte code
point. The expected records are worked out here from that rule alone. The ECMAScript
code runs as the classic script and as the module. The Go and C strings hold bytes,
so they are given the UTF-8 of the ECMAScript rule and must write it as it stands.
`vexlin encode` reads JSON with \\ud800-style escapes: it may refuse a line that holds
an unpaired surrogate, but what it writes must be the ECMAScript rule's bytes.
"""
import json
import os
import subprocess
import sys

SCHEMA = "package surr\n\ntype R struct {\n\tt text\n\tl []text\n}\n"

JS_DRIVER = r"""
// Reads a JSON array of strings and writes the record of t = s, l = [s] for each, in hex.
const fs = require('fs');
const path = require('path');
const url = require('url');
(async () => {
  const [kind, dir, input] = process.argv.slice(2);
  const {surr} = kind === 'module' ?
    await import(url.pathToFileURL(path.join(dir, 'Vexlin.mjs'))) :
    require(path.join(dir, 'Vexlin.js'));
  const out = [];
  for (const s of JSON.parse(fs.readFileSync(input, 'utf8'))) {
    out.push(Buffer.from(new surr.R({t: s, l: [s]}).marshal()).toString('hex'));
  }
  fs.writeSync(1, out.join('\n') + '\n');
})();
"""

JAVA_DRIVER = r"""
import java.io.*;
import surr.R;

// Reads lines of UTF-16 code units, four hex digits each, and writes the record of
// t = s, l = [s] for each, in hex.
public final class Main {
	public static void main(String[] args) throws IOException {
		BufferedReader in = new BufferedReader(new InputStreamReader(System.in));
		PrintStream out = new PrintStream(new BufferedOutputStream(System.out), false);
		StringBuilder hex = new StringBuilder();
		for (String line; (line = in.readLine()) != null; ) {
			char[] units = new char[line.length() / 4];
			for (int k = 0; k < units.length; k++)
				units[k] = (char) Integer.parseInt(line.substring(4 * k, 4 * k + 4), 16);
			R o = new R();
			o.t = new String(units);
			o.l = new String[] {o.t};
			byte[] buf = new byte[8 * units.length + 16];
			int n = o.marshal(buf, 0);
			hex.setLength(0);
			for (int k = 0; k < n; k++) hex.append(String.format("%02x", buf[k] & 0xFF));
			out.println(hex);
		}
		out.flush();
	}
}
"""

GO_DRIVER = r"""package main

import (
	"bufio"
	"encoding/hex"
	"fmt"
	"os"

	"s/surr"
)

// Reads lines of UTF-8 in hex and writes the record of T = s, L = [s] for each, in hex.
func main() {
	in := bufio.NewScanner(os.Stdin)
	in.Buffer(make([]byte, 1<<20), 1<<20)
	out := bufio.NewWriter(os.Stdout)
	defer out.Flush()
	for in.Scan() {
		b, err := hex.DecodeString(in.Text())
		if err != nil {
			fmt.Fprintln(os.Stderr, err)
			os.Exit(1)
		}
		o := surr.R{T: string(b), L: []string{string(b)}}
		data, err := o.MarshalBinary()
		if err != nil {
			fmt.Fprintln(os.Stderr, err)
			os.Exit(1)
		}
		fmt.Fprintln(out, hex.EncodeToString(data))
	}
}
"""

C_DRIVER = r"""#include <stdio.h>
#include <string.h>
#include "Vexlin.h"

/* Reads lines of UTF-8 in hex and writes the record of t = s, l = [s] for each, in hex. */
int main(void) {
	static char line[8192];
	static char text[4096];
	static unsigned char out[8300];
	while (fgets(line, sizeof line, stdin)) {
		size_t n = strcspn(line, "\n") / 2;
		for (size_t k = 0; k < n; k++) {
			unsigned v;
			if (sscanf(line + 2 * k, "%2x", &v) != 1) return 1;
			text[k] = (char) v;
		}
		surr_R o;
		memset(&o, 0, sizeof o);
		o.t.utf8 = text;
		o.t.len = n;
		vexlin_text l = o.t;
		o.l.list = &l;
		o.l.len = 1;
		size_t m = surr_R_marshal_len(&o);
		if (m == 0 || m > sizeof out) return 1;
		surr_R_marshal(&o, out);
		for (size_t k = 0; k < m; k++) printf("%02x", out[k]);
		printf("\n");
	}
	return 0;
}
"""

HIGH = (0xD800, 0xDBFF)
LOW = (0xDC00, 0xDFFF)


def table():
    """The UTF-16 strings, each a list of code units."""
    out = []
    a, e = ord("a"), 0xE9
    for n in list(range(1, 49)) + list(range(120, 133)):
        for p in range(n):
            for u in HIGH + LOW:
                s = [a] * n
                s[p] = u
                out.append(s)
    # Two-byte units put the byte count across 32 and 128 at other lengths.
    for n in list(range(14, 20)) + list(range(60, 68)):
        for p in range(n):
            for u in (HIGH[0], LOW[0]):
                s = [e] * n
                s[p] = u
                out.append(s)
    # A low before a high, a high before a pair, and a pair, at every position.
    for n in (31, 32, 33, 34, 42, 43, 44, 126, 127, 128, 129):
        for p in range(n):
            for run in ([0xDC00, 0xD800], [0xD800, 0xD800, 0xDC00], [0xD83D, 0xDE00]):
                out.append([a] * p + run + [a] * (n - p))
    return out


def utf8(units, lone_low):
    """The bytes of the rule; lone_low is what a low surrogate without a high one becomes."""
    out = bytearray()
    k = 0
    while k < len(units):
        c = units[k]
        d = units[k + 1] if k + 1 < len(units) else 0
        if HIGH[0] <= c <= HIGH[1] and LOW[0] <= d <= LOW[1]:
            out += chr(0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00)).encode("utf-8")
            k += 2
            continue
        if HIGH[0] <= c <= HIGH[1]:
            out += b"?"
        elif LOW[0] <= c <= LOW[1]:
            out += lone_low(c)
        else:
            out += chr(c).encode("utf-8")
        k += 1
    return bytes(out)


def three_bytes(c):
    return chr(c).encode("utf-8", "surrogatepass")


def question(c):
    return b"?"


def varint(n):
    out = bytearray()
    while n > 127:
        out.append(n & 127 | 128)
        n >>= 7
    out.append(n)
    return bytes(out)


def record(text):
    """The record of t = text, l = [text]."""
    n = varint(len(text))
    return (b"\x00" + n + text + b"\x01\x01" + n + text + b"\x7f").hex()


def run(cmd, stdin=None, cwd=None, env=None):
    r = subprocess.run(cmd, input=stdin, cwd=cwd, env=env, capture_output=True, text=True)
    if r.returncode != 0:
        raise RuntimeError(" ".join(cmd) + " exited with " + str(r.returncode) + ":\n" + r.stderr)
    return r.stdout


def shown(units):
    """The code units in hex, a run of one unit as unit*count."""
    out = []
    for u in units:
        if out and out[-1][0] == u:
            out[-1][1] += 1
        else:
            out.append([u, 1])
    return " ".join("%04x" % u + ("*%d" % n if n > 1 else "") for u, n in out)


def compare(name, strings, got, want):
    """Counts the records of got that differ from want and prints the first few."""
    bad = 0
    if len(got) != len(want):
        print("surrogates: %s wrote %d records for %d strings" % (name, len(got), len(want)),
              file=sys.stderr)
        return max(1, len(want))
    for s, g, w in zip(strings, got, want):
        if g != w:
            bad += 1
            if bad <= 5:
                print("surrogates: %s of [%s]\n\twrote %s\n\t want %s" % (name, shown(s), g, w),
                      file=sys.stderr)
    print("surrogates: %s: %d strings, %d differ" % (name, len(strings), bad), file=sys.stderr)
    return bad


def vexlin_lines(vexlin, schema, strings, want):
    """Runs vexlin encode over JSON lines, again after each refusal; returns the failures."""
    lines = [json.dumps({"t": "".join(map(chr, s)), "l": ["".join(map(chr, s))]}) for s in strings]
    bad = refused = 0
    at = 0
    while at < len(lines):
        r = subprocess.run([vexlin, "encode", "-x", "surr.R", schema],
                           input="\n".join(lines[at:]) + "\n", capture_output=True, text=True)
        out = r.stdout.split()
        for k, g in enumerate(out):
            if g != want[at + k]:
                bad += 1
                print("surrogates: vexlin of [%s]\n\twrote %s\n\t want %s" %
                      (shown(strings[at + k]), g, want[at + k]), file=sys.stderr)
        at += len(out)
        if r.returncode == 0:
            break
        # A refusal names the line and the surrogate.
        if ("line %d:" % (len(out) + 1)) not in r.stderr or "surrogate" not in r.stderr:
            print("surrogates: vexlin refused with: " + r.stderr.strip(), file=sys.stderr)
            return bad + 1
        refused += 1
        at += 1
    print("surrogates: vexlin: %d strings, %d refused, %d differ" % (len(lines), refused, bad),
          file=sys.stderr)
    return bad


def main(argv):
    if len(argv) != 4:
        print(__doc__.splitlines()[0], file=sys.stderr)
        return 2
    vexl, vexlin, work = argv[1:]
    os.makedirs(work, exist_ok=True)
    schema = os.path.join(work, "surr.vexl")
    with open(schema, "w") as f:
        f.write(SCHEMA)
    strings = table()
    js_want = [record(utf8(s, three_bytes)) for s in strings]
    java_want = [record(utf8(s, question)) for s in strings]
    env = dict(os.environ, PATH=os.environ.get("PATH", "") + ":/usr/local/go/bin")
    failed = 0

    # ECMAScript, as the classic script and as the module.
    js = os.path.join(work, "js")
    run([vexl, "-b", js, "js", schema])
    with open(os.path.join(work, "encode.js"), "w") as f:
        f.write(JS_DRIVER)
    with open(os.path.join(work, "strings.json"), "w") as f:
        json.dump(["".join(map(chr, s)) for s in strings], f)
    for kind in ("script", "module"):
        got = run(["node", os.path.join(work, "encode.js"), kind, js,
                   os.path.join(work, "strings.json")]).split()
        failed += compare("js " + kind, strings, got, js_want)

    # Java.
    java = os.path.join(work, "java")
    run([vexl, "-b", java, "java", schema])
    with open(os.path.join(java, "Main.java"), "w") as f:
        f.write(JAVA_DRIVER)
    run(["javac", "-d", os.path.join(java, "classes"), "-sourcepath", java,
         os.path.join(java, "Main.java")])
    got = run(["java", "-cp", os.path.join(java, "classes"), "Main"],
              stdin="".join("".join("%04x" % u for u in s) + "\n" for s in strings)).split()
    failed += compare("java", strings, got, java_want)

    # The record tool, on one string of each length and surrogate, at the ends and the middle.
    picked = [k for k, s in enumerate(strings)
              if len(s) in (1, 31, 32, 33, 42, 43, 44, 126, 127, 128, 129) and
              any(s[p] >= 0xD800 and s[p] <= 0xDFFF for p in {0, len(s) // 2, len(s) - 1})]
    failed += vexlin_lines(vexlin, schema, [strings[k] for k in picked],
                           [js_want[k] for k in picked])

    # Go and C write the bytes their strings hold: the UTF-8 of the ECMAScript rule.
    texts = "".join(utf8(s, three_bytes).hex() + "\n" for s in strings)
    go = os.path.join(work, "go")
    run([vexl, "-b", go, "go", schema])
    with open(os.path.join(go, "go.mod"), "w") as f:
        f.write("module s\n\ngo 1.19\n")
    with open(os.path.join(go, "main.go"), "w") as f:
        f.write(GO_DRIVER)
    genv = dict(env, GOFLAGS="-mod=mod")
    run(["go", "build", "-o", "encode", "."], cwd=go, env=genv)
    failed += compare("go", strings, run([os.path.join(go, "encode")], stdin=texts).split(),
                      js_want)
    c = os.path.join(work, "c")
    run([vexl, "-b", c, "c", schema])
    with open(os.path.join(c, "main.c"), "w") as f:
        f.write(C_DRIVER)
    run(["cc", "-std=c99", "-Wall", "-Werror", "-I", c, os.path.join(c, "main.c"),
         os.path.join(c, "Vexlin.c"), "-o", os.path.join(c, "encode")])
    failed += compare("c", strings, run([os.path.join(c, "encode")], stdin=texts).split(),
                      js_want)

    print("surrogates: %d strings, %s" % (len(strings), "%d failures" % failed if failed else "ok"),
          file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
