#!/usr/bin/env python3
"""bench.py VEXLIN OUT [-n RECORDS] [-rounds N] [-instructions N]

Speed of vexlin decode and encode against protoc --decode and --encode on the same
records: the representative record of record.vexl and its twin in record.proto. Both
tools run as commands over one input of many records (vexlin: records one after
another and JSON Lines; protoc: one Batch message and its text format). Rounds are
interleaved and the medians compared; MB/s count the binary bytes of each format, and
the text bytes are shown beside them. With -instructions, the first N records are also
run once under valgrind's callgrind: instruction counts are a ratio that the load of a
shared machine does not move.
"""

import base64
import json
import re
import os
import random
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def records(n, seed=20261221):
  rng = random.Random(seed)
  out = []
  for k in range(n):
    payload = bytes(rng.randrange(256) for _ in range(rng.randint(0, 48)))
    out.append({
        'id': rng.randrange(1, 2**53),
        'seq': k + 1,
        'kind': rng.randrange(1, 256),
        'port': rng.randrange(1, 65536),
        'delta': rng.randrange(-2**31, 2**31),
        'offset': rng.randrange(-2**40, 2**40),
        'ratio': rng.random() * 1000,
        'scale': float(rng.randrange(1, 1 << 20)) / 1024,
        'active': bool(k % 2),
        'created': (rng.randrange(0, 2**31), rng.randrange(0, 10**9)),
        'name': 'record-%d-%s' % (k, 'é' * rng.randint(0, 4)),
        'payload': payload,
        'tags': ['tag%d' % rng.randrange(100) for _ in range(rng.randint(0, 5))],
        'items': [{'sku': 'SKU-%05d' % rng.randrange(10**5), 'count': rng.randrange(1, 1000),
                   'price': rng.randrange(-10**6, 10**9)} for _ in range(rng.randint(0, 4))],
    })
  return out


def rfc3339(s, ns):
  return time.strftime('%Y-%m-%dT%H:%M:%S', time.gmtime(s)) + '.%09dZ' % ns


def json_line(r):
  v = dict(r)
  v['created'] = rfc3339(*r['created'])
  v['payload'] = base64.b64encode(r['payload']).decode()
  for key in ('payload', 'tags', 'items', 'active'):
    if not v[key]:
      del v[key]
  return json.dumps(v, ensure_ascii=False, separators=(',', ':'))


def text_quote(b):
  out = []
  for c in b:
    if c in (0x22, 0x5C):
      out.append('\\' + chr(c))
    elif 0x20 <= c < 0x7F:
      out.append(chr(c))
    else:
      out.append('\\%03o' % c)
  return '"' + ''.join(out) + '"'


def text_record(r):
  parts = ['id: %d' % r['id'], 'seq: %d' % r['seq'], 'kind: %d' % r['kind'],
           'port: %d' % r['port'], 'delta: %d' % r['delta'], 'offset: %d' % r['offset'],
           'ratio: %r' % r['ratio'], 'scale: %r' % r['scale']]
  if r['active']:
    parts.append('active: true')
  parts.append('created { seconds: %d nanos: %d }' % r['created'])
  parts.append('name: %s' % text_quote(r['name'].encode()))
  if r['payload']:
    parts.append('payload: %s' % text_quote(r['payload']))
  parts += ['tags: "%s"' % t for t in r['tags']]
  parts += ['items { sku: "%s" count: %d price: %d }' % (i['sku'], i['count'], i['price'])
            for i in r['items']]
  return 'records { ' + ' '.join(parts) + ' }\n'


def timed(cmd, stdin_path, out_path):
  """Runs cmd from a file to a file, so that no pipe reader is timed with it."""
  with open(stdin_path, 'rb') as f, open(out_path, 'wb') as o:
    start = time.perf_counter()
    p = subprocess.run(cmd, stdin=f, stdout=o, stderr=subprocess.PIPE)
    took = time.perf_counter() - start
  if p.returncode != 0:
    sys.exit('bench: %s failed: %s' % (' '.join(cmd), p.stderr.decode()[-500:]))
  with open(out_path, 'rb') as o:
    return took, o.read()


def main(argv):
  if len(argv) < 2:
    sys.exit(__doc__)
  vexlin, out = argv[0], argv[1]
  # Enough records that the start of each process is no part of the figures.
  n, rounds = 200000, 5
  counted = 0
  rest = argv[2:]
  while rest:
    a = rest.pop(0)
    if a == '-n':
      n = int(rest.pop(0))
    elif a == '-rounds':
      rounds = int(rest.pop(0))
    elif a == '-instructions':
      counted = int(rest.pop(0))
  os.makedirs(out, exist_ok=True)
  recs = records(n)
  paths = {k: os.path.join(out, k) for k in ('in.jsonl', 'in.txtpb', 'in.vexlin', 'in.pb')}
  with open(paths['in.jsonl'], 'w', encoding='utf-8') as f:
    f.writelines(json_line(r) + '\n' for r in recs)
  with open(paths['in.txtpb'], 'w', encoding='utf-8') as f:
    f.writelines(text_record(r) for r in recs)
  schema = os.path.join(HERE, 'record.vexl')
  protoc = ['protoc', '-I' + HERE, '-I/usr/include', os.path.join(HERE, 'record.proto')]
  cmds = {
      'vexlin encode': ([vexlin, 'encode', 'bench.record', schema], paths['in.jsonl']),
      'protoc --encode': (protoc + ['--encode=bench.Batch'], paths['in.txtpb']),
  }
  result = os.path.join(out, 'out')
  _, vbin = timed(*cmds['vexlin encode'], result)
  _, pbin = timed(*cmds['protoc --encode'], result)
  open(paths['in.vexlin'], 'wb').write(vbin)
  open(paths['in.pb'], 'wb').write(pbin)
  cmds['vexlin decode'] = ([vexlin, 'decode', 'bench.record', schema], paths['in.vexlin'])
  cmds['protoc --decode'] = (protoc + ['--decode=bench.Batch'], paths['in.pb'])
  # The same records both ways: what vexlin decodes, it encodes back to the same bytes.
  _, vjson = timed(*cmds['vexlin decode'], result)
  back = subprocess.run([vexlin, 'encode', 'bench.record', schema], input=vjson,
                        stdout=subprocess.PIPE, check=True).stdout
  if back != vbin:
    sys.exit('bench: vexlin decode and encode do not give the same records back')
  times = {k: [] for k in cmds}
  for _ in range(rounds):
    for k, c in cmds.items():
      times[k].append(timed(*c, result)[0])
  med = {k: statistics.median(v) for k, v in times.items()}
  sizes = {'vexlin': len(vbin), 'protoc': len(pbin)}
  texts = {'vexlin': os.path.getsize(paths['in.jsonl']), 'protoc': os.path.getsize(paths['in.txtpb'])}
  print('bench: %d records; Vexlin %d bytes, protobuf %d bytes; JSON Lines %d bytes, text '
        'format %d bytes; median of %d interleaved rounds' %
        (n, sizes['vexlin'], sizes['protoc'], texts['vexlin'], texts['protoc'], rounds))
  for k in cmds:
    tool = k.split()[0]
    print('  %-16s %8.1f ms  %7.1f MB/s binary  %7.1f MB/s text' %
          (k, med[k] * 1e3, sizes[tool] / med[k] / 1e6, texts[tool] / med[k] / 1e6))
  for op in ('decode', 'encode'):
    ratio = med['protoc --' + op] / med['vexlin ' + op]
    print('  %s: vexlin is %.1fx as fast as protoc (records per second)' % (op, ratio))
  if counted:
    instructions(cmds, recs[:counted], schema, protoc, vexlin, out)


def instructions(cmds, recs, schema, protoc, vexlin, out):
  """Instructions of each command over the same few records, under callgrind."""
  part = {k: os.path.join(out, 'part.' + k) for k in ('jsonl', 'txtpb', 'vexlin', 'pb')}
  with open(part['jsonl'], 'w', encoding='utf-8') as f:
    f.writelines(json_line(r) + '\n' for r in recs)
  with open(part['txtpb'], 'w', encoding='utf-8') as f:
    f.writelines(text_record(r) for r in recs)
  result = os.path.join(out, 'out')
  open(part['vexlin'], 'wb').write(timed(cmds['vexlin encode'][0], part['jsonl'], result)[1])
  open(part['pb'], 'wb').write(timed(cmds['protoc --encode'][0], part['txtpb'], result)[1])
  inputs = {'vexlin encode': 'jsonl', 'protoc --encode': 'txtpb', 'vexlin decode': 'vexlin',
            'protoc --decode': 'pb'}
  counts = {}
  for k, (cmd, _) in cmds.items():
    log = os.path.join(out, 'callgrind.log')
    grind = ['valgrind', '--tool=callgrind', '--callgrind-out-file=/dev/null', '--log-file=' + log]
    timed(grind + cmd, part[inputs[k]], result)
    counts[k] = int(re.search(r'refs:\s+([\d,]+)', open(log).read()).group(1).replace(',', ''))
  print('bench: instructions over %d records (callgrind)' % len(recs))
  for k, c in counts.items():
    print('  %-16s %14d' % (k, c))
  for op in ('decode', 'encode'):
    print('  %s: protoc takes %.1fx the instructions of vexlin' %
          (op, counts['protoc --' + op] / counts['vexlin ' + op]))


if __name__ == '__main__':
  main(sys.argv[1:])
