#!/usr/bin/env python3
"""inputs.py VECTORS OUT [PREFIXES]: writes the input of every line of the
vector files VECTORS/*.txt to a file of its own in OUT (the seeds of the
fuzzers), once behind each byte below PREFIXES when that is given."""
import os
import sys

vectors, out = sys.argv[1], sys.argv[2]
prefixes = [bytes([p]) for p in range(int(sys.argv[3]))] if len(sys.argv) > 3 else [b'']
n = 0
for name in sorted(os.listdir(vectors)):
    if not name.endswith('.txt'):
        continue
    for line in open(os.path.join(vectors, name)):
        tok = line.split()
        while tok and tok[0].startswith('!'):
            tok.pop(0)
        if len(tok) < 3 or tok[0].startswith('#') or tok[0] == 'limits':
            continue
        data = b'' if tok[1] == '-' else bytes.fromhex(tok[1])
        for prefix in prefixes:
            with open(os.path.join(out, '%06d' % n), 'wb') as f:
                f.write(prefix + data)
            n += 1
