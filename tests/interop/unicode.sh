#!/bin/sh
# unicode.sh VEXL SOURCE WORK: the struct of tests/testdata/c_unicode.vexl, whose fields are
# named in Japanese and Russian, generated for every target: each target's program reads
# the record that the format gives for 名前 "名", имя "и" and возраст 7, checks the three
# fields under their names, and writes the same value again; every target must write
# exactly those bytes, so each reads what every other writes.
set -u
vexl=$1 src=$2 work=$3
want=0003e5908d0102d0b802077f
schema=$src/tests/testdata/c_unicode.vexl
PATH=$PATH:/usr/local/go/bin
rm -rf "$work"
mkdir -p "$work"
passed=0 failed=0

check() {
  name=$1
  shift
  got=$("$@" 2>"$work/$name.err")
  if [ "$got" = "$want" ]; then
    passed=$((passed + 1))
  else
    echo "unicode: $name wrote '$got', want $want" >&2
    sed 's/^/    /' "$work/$name.err" >&2
    failed=$((failed + 1))
  fi
}

# C
"$vexl" -b "$work/c" c "$schema"
cat >"$work/c/main.c" <<'C'
#include <stdio.h>
#include <string.h>
#include "Vexlin.h"
int main(void) {
	static const unsigned char in[] = {0x00, 0x03, 0xE5, 0x90, 0x8D, 0x01, 0x02, 0xD0, 0xB8, 0x02, 0x07, 0x7F};
	unicode_person o;
	memset(&o, 0, sizeof o);
	if (unicode_person_unmarshal(&o, in, sizeof in) != sizeof in || o.名前.len != 3 ||
	    memcmp(o.名前.utf8, "\xE5\x90\x8D", 3) != 0 || o.имя.len != 2 || memcmp(o.имя.utf8, "\xD0\xB8", 2) != 0 ||
	    o.возраст != 7)
		return 1;
	unsigned char out[32];
	size_t n = unicode_person_marshal(&o, out);
	for (size_t i = 0; i < n; i++) printf("%02x", out[i]);
	printf("\n");
	unicode_person_release(&o);
	return 0;
}
C
cc -std=c99 -Wall -Wextra -Wpedantic -Werror -I"$work/c" "$work/c/main.c" "$work/c/Vexlin.c" -o "$work/c/main" &&
  check c "$work/c/main" || failed=$((failed + 1))

# Go
"$vexl" -b "$work/go" go "$schema"
printf 'module u\n\ngo 1.19\n' >"$work/go/go.mod"
cat >"$work/go/main.go" <<'GO'
package main

import (
	"encoding/hex"
	"fmt"
	"os"

	"u/unicode"
)

func main() {
	in, _ := hex.DecodeString("0003e5908d0102d0b802077f")
	var o unicode.Person
	if n, err := o.Unmarshal(in); err != nil || n != len(in) || o.X名前 != "名" || o.Имя != "и" || o.Возраст != 7 {
		fmt.Fprintln(os.Stderr, "decoded", o, err)
		os.Exit(1)
	}
	out, err := o.MarshalBinary()
	if err != nil {
		os.Exit(1)
	}
	fmt.Println(hex.EncodeToString(out))
}
GO
check go sh -c "cd '$work/go' && GOFLAGS=-mod=mod GOCACHE='$work/gocache' go run ."

# Java
"$vexl" -b "$work/java" java "$schema"
mkdir -p "$work/java/main"
cat >"$work/java/main/Main.java" <<'JAVA'
package main;

import unicode.Person;

public final class Main {
	public static void main(String[] args) {
		byte[] in = {0x00, 0x03, (byte) 0xE5, (byte) 0x90, (byte) 0x8D, 0x01, 0x02, (byte) 0xD0, (byte) 0xB8, 0x02, 0x07, 0x7F};
		Person o = new Person();
		if (o.unmarshal(in, 0) != in.length || !o.名前.equals("名") || !o.имя.equals("и") || o.возраст != 7) System.exit(1);
		byte[] out = new byte[64];
		int n = o.marshal(out, 0);
		StringBuilder s = new StringBuilder();
		for (int i = 0; i < n; i++) s.append(String.format("%02x", out[i] & 0xFF));
		System.out.println(s);
	}
}
JAVA
javac -encoding UTF-8 -d "$work/java/classes" -sourcepath "$work/java" "$work/java/main/Main.java" \
  2>"$work/javac.err" && check java java -Dfile.encoding=UTF-8 -cp "$work/java/classes" main.Main ||
  { failed=$((failed + 1)); cat "$work/javac.err" >&2; }

# ECMAScript
"$vexl" -b "$work/js" ecmascript "$schema"
cat >"$work/js/main.js" <<'JS'
const { unicode } = require('./Vexlin.js');
const o = new unicode.Person();
const input = Uint8Array.from(Buffer.from('0003e5908d0102d0b802077f', 'hex'));
if (o.unmarshal(input) !== input.length || o.名前 !== '名' || o.имя !== 'и' || o.возраст !== 7) process.exit(1);
console.log(Buffer.from(o.marshal()).toString('hex'));
JS
check js node "$work/js/main.js"

# C++
"$vexl" -b "$work/cpp" cpp "$schema"
cat >"$work/cpp/main.cpp" <<'CPP'
#include <cstdio>
#include "Vexlin.hpp"
int main() {
  static const std::uint8_t in[] = {0x00, 0x03, 0xE5, 0x90, 0x8D, 0x01, 0x02, 0xD0, 0xB8, 0x02, 0x07, 0x7F};
  unicode::Person o;
  const vexlin::Result r = o.decode(in, sizeof in);
  if (!r || r.size != sizeof in || o.名前 != "\xE5\x90\x8D" || o.имя != "\xD0\xB8" || o.возраст != 7) return 1;
  for (std::uint8_t b : o.encode()) std::printf("%02x", b);
  std::printf("\n");
  return 0;
}
CPP
c++ -std=c++17 -Wall -Wextra -Wpedantic -Werror -I"$work/cpp" "$work/cpp/main.cpp" "$work/cpp/Vexlin.cpp" \
  -o "$work/cpp/main" && check cpp "$work/cpp/main" || failed=$((failed + 1))

echo "unicode: $passed passed, $failed failed" >&2
[ $failed -eq 0 ]
