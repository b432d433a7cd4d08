#!/usr/bin/env python3
"""gen.py N DIR: writes DIR/big.vexl and the equivalent DIR/big.proto, a schema of
N structs (messages) in one package. Each struct has 20 fields of the built-in
types, the four float, text and binary list kinds among them, and two more that
refer to the previous struct once and as a list (the first struct refers to
itself), so that every target resolves, names and writes references."""

import os
import sys

# (vexl type, protobuf type) of the 20 built-in fields, in field order; the
# mapping is that of bench/compare/VALUES.md.
FIELDS = [
    ("bool", "bool"),
    ("uint8", "uint32"),
    ("uint16", "uint32"),
    ("uint32", "uint32"),
    ("uint64", "uint64"),
    ("int32", "sint32"),
    ("int64", "sint64"),
    ("float32", "float"),
    ("float64", "double"),
    ("timestamp", "Timestamp"),
    ("text", "string"),
    ("binary", "bytes"),
    ("[]float32", "repeated float"),
    ("[]float64", "repeated double"),
    ("[]text", "repeated string"),
    ("[]binary", "repeated bytes"),
    ("uint32", "uint32"),
    ("int64", "sint64"),
    ("text", "string"),
    ("float64", "double"),
]
FIELD_NAMES = [
    "flag", "level", "port", "count", "serial", "delta", "offset", "scale",
    "ratio", "created", "name", "digest", "weights", "samples", "tags",
    "chunks", "quantity", "balance", "comment", "price",
]


def write(n, out):
    width = len(str(n - 1))
    with open(os.path.join(out, "big.vexl"), "w", encoding="utf-8") as f:
        f.write(f"// Package big is a generated schema of {n} structs.\n")
        f.write("package big\n")
        for i in range(n):
            prev = max(i - 1, 0)
            f.write(f"\n// Item{i:0{width}d} is struct {i} of {n}.\n")
            f.write(f"type item{i:0{width}d} struct {{\n")
            for name, (vexl, _) in zip(FIELD_NAMES, FIELDS):
                f.write(f"\t{name:<8} {vexl}\n")
            f.write(f"\tprev     item{prev:0{width}d}\n")
            f.write(f"\tprevs    []item{prev:0{width}d}\n")
            f.write("}\n")
    with open(os.path.join(out, "big.proto"), "w", encoding="utf-8") as f:
        f.write(f"// A generated schema of {n} messages.\n")
        f.write('syntax = "proto3";\n\npackage big;\n\n')
        f.write('option java_package = "big";\n')
        f.write("option java_multiple_files = true;\n")
        f.write('option go_package = "big/pb";\n\n')
        f.write("message Timestamp {\n  int64 seconds = 1;\n  int32 nanos = 2;\n}\n")
        for i in range(n):
            prev = max(i - 1, 0)
            f.write(f"\n// Item{i:0{width}d} is message {i} of {n}.\n")
            f.write(f"message Item{i:0{width}d} {{\n")
            number = 1
            for name, (_, pb) in zip(FIELD_NAMES, FIELDS):
                f.write(f"  {pb} {name} = {number};\n")
                number += 1
            f.write(f"  Item{prev:0{width}d} prev = {number};\n")
            f.write(f"  repeated Item{prev:0{width}d} prevs = {number + 1};\n")
            f.write("}\n")


def main():
    if len(sys.argv) != 3 or not sys.argv[1].isdigit() or int(sys.argv[1]) < 1:
        sys.exit("usage: gen.py N DIR (N at least 1)")
    os.makedirs(sys.argv[2], exist_ok=True)
    write(int(sys.argv[1]), sys.argv[2])


if __name__ == "__main__":
    main()
