#!/usr/bin/env python3
"""budget.py VEXLIN WORKDIR: the memory of vexlin decode per input byte over
the shapes that cost a decoder most for their bytes: elements of a list of a
wide struct (121 lists), lists in lists, empty texts and empty binaries. Each
shape is decoded at the list limit; the figure is the peak resident set
(from /usr/bin/time) above that of an empty record, over the input bytes,
with the outcome (ok, or the budget's refusal).
"""
import os
import subprocess
import sys

vexlin, work = sys.argv[1], sys.argv[2]
os.makedirs(work, exist_ok=True)
schema = os.path.join(work, 'm.vexl')
with open(schema, 'w') as f:
    f.write('package m\n\ntype wide struct {\n')
    for k in range(120):
        f.write('\tt%d []text\n' % k)
    f.write('\tself []wide\n}\n\n')
    f.write('type tree struct {\n\tkids []tree\n\tnames []text\n\tblobs []binary\n}\n')

N = 65536
count = b'\x80\x80\x04'
shapes = {
    'wide struct elements': ('m.wide', b'\x78' + count + b'\x7f' * (N + 1)),
    'lists in lists': ('m.tree', b'\x00' + count + b'\x00\x01\x7f\x7f' * N + b'\x7f'),
    'empty texts': ('m.tree', b'\x01' + count + b'\x00' * N + b'\x7f'),
    'empty binaries': ('m.tree', b'\x02' + count + b'\x00' * N + b'\x7f'),
}


def peak(name, data):
    path = os.path.join(work, 'in.bin')
    with open(path, 'wb') as f:
        f.write(data)
    with open(path, 'rb') as stdin:
        r = subprocess.run(['/usr/bin/time', '-f', '%M', vexlin, 'decode', name, schema],
                           stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    lines = r.stderr.decode().strip().split('\n')
    return int(lines[-1]) * 1024, (lines[0] if len(lines) > 1 else 'ok')


base, _ = peak('m.tree', b'\x7f')
worst = 0
for shape, (name, data) in shapes.items():
    rss, outcome = peak(name, data)
    ratio = max(0, rss - base) / len(data)
    worst = max(worst, ratio)
    print('%-22s %8d bytes in, %6.1f bytes per input byte: %s' % (shape, len(data), ratio, outcome))
print('worst: %.1f bytes per input byte' % worst)
