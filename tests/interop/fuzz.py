#!/usr/bin/env python3
"""fuzz.py VECTORS_DIR WORK_DIR [-n COUNT] [-seed SEED] TARGET=READER...

Differential fuzzing of the decoders. The valid records of the vector files (their ok
and okx lines) are mutated with a fixed seed: bit flips, cuts, inserted and deleted bytes,
records spliced into each other, over-long varints, huge counts and lengths, deep nesting
and flag bits. Every input goes to every target's reader in one file, with the outcome "?",
at the default limits and at small ones; each reader prints what its decoder made of it.

Each target's outcome is compared with a model of the format that carries the differences
the targets are allowed to have (how far their varint readers go, the ECMAScript number
range, when the size limit is checked, positions of schema mismatches, timestamp zero and
nanosecond carry, the text replacements of Java and ECMAScript). Each decoded value is
also encoded again by its target: the target's model must read those bytes back to the
same value, and Go, Java and C must write the same bytes for the same value. A target
that differs from its model, crashes or leaves inputs unanswered fails the run; the
differing inputs are listed with every target's outcome.
"""

import os
import random
import re
import resource
import subprocess
import sys

DEFAULT_SIZE = 16 * 1024 * 1024
DEFAULT_LIST = 64 * 1024
DEPTH_MAX = 100
TARGETS = ('go', 'java', 'c', 'js', 'cpp', 'vexlin')
# Readers that decode as another target does: the record tool follows the Go decoders, and
# so does C++, but for its timestamps, which it keeps as C does.
MODELS = {'vexlin': 'go', 'cpp': 'go'}
# Targets whose timestamps are C's: the epoch is the zero value, nanoseconds stay as read.
C_STAMPS = ('c', 'cpp')
# A reader's run over all the inputs, which are a few hundred bytes each, stays far below.
RSS_MAX_KIB = 1024 * 1024

# ---------------------------------------------------------------- the schema


def read_schema(path):
  structs = {}
  current = None
  for line in open(path, encoding='utf-8'):
    line = re.sub(r'//.*', '', line).strip()
    m = re.match(r'^type\s+(\w+)\s+struct\s*\{\s*(\}?)$', line)
    if current is None and m:
      current = structs.setdefault(m.group(1), [])
      if m.group(2):
        current = None
      continue
    if current is not None and line == '}':
      current = None
      continue
    m = re.match(r'^(\w+)\s+(\[\])?(\w+)$', line)
    if current is not None and m:
      current.append((m.group(1), m.group(2) is not None, m.group(3)))
  return structs


# ---------------------------------------------------------------- the model

SCALARS = {'bool', 'uint8', 'uint16', 'uint32', 'uint64', 'int32', 'int64', 'float32',
           'float64', 'timestamp', 'text', 'binary'}
FLAGGED = {'uint16', 'uint32', 'uint64', 'int32', 'int64', 'timestamp'}
MAX_SAFE = 2**53 - 1
# java.time.Instant holds the seconds from -1000000000-01-01 through +1000000000-12-31.
INSTANT_MIN, INSTANT_MAX = -31557014167219200, 31556889864403199
GO_ZERO_SECONDS = -62135596800  # January 1 of year 1, UTC


class Eof(Exception):
  """The data ended. need is the length that Go knows the record needs at least, counted
  from the record's first byte; None when the end came from a nested record."""

  def __init__(self, need):
    super().__init__(need)
    self.need = need


class Mismatch(Exception):
  def __init__(self, pos, rel):
    super().__init__(pos)
    self.pos, self.rel = pos, rel


class Limit(Exception):
  pass


class Range(Exception):
  """A value that the target's native types cannot hold (ECMAScript Numbers and Dates,
  java.time.Instant)."""


def java_text(raw):
  """Java's String from UTF-8, replacement characters for malformed input, as the dump
  writes it again."""
  return raw.decode('utf-8', 'replace').encode('utf-8')


def js_text(raw):
  """The ECMAScript decoder's UTF-8 rules (the following bytes are not checked), then the
  dump's encoding of the string (a high surrogate without a partner is '?')."""
  units = []
  k = 0
  while k < len(raw):
    b = raw[k]
    if b < 0x80:
      units.append(b)
      k += 1
      continue
    if 0xC0 <= b <= 0xDF:
      more, cp = 1, b & 0x1F
    elif 0xE0 <= b <= 0xEF:
      more, cp = 2, b & 0x0F
    elif 0xF0 <= b <= 0xF7:
      more, cp = 3, b & 0x07
    else:
      units.append(0x3F)
      k += 1
      continue
    if k + more >= len(raw):
      units.append(0x3F)
      k += 1
      continue
    for c in raw[k + 1:k + 1 + more]:
      cp = (cp << 6) | (c & 0x3F)
    k += 1 + more
    if cp > 0x10FFFF:
      units.append(0x3F)
    elif cp <= 0xFFFF:
      units.append(cp)
    else:
      cp -= 0x10000
      units += [0xD800 + (cp >> 10), 0xDC00 + (cp & 0x3FF)]
  out = bytearray()
  k = 0
  while k < len(units):
    c = units[k]
    if 0xD800 <= c <= 0xDBFF:
      d = units[k + 1] if k + 1 < len(units) else 0
      if not 0xDC00 <= d <= 0xDFFF:
        out.append(0x3F)
        k += 1
        continue
      c = 0x10000 + ((c & 0x3FF) << 10) + (d & 0x3FF)
      k += 1
    k += 1
    out += chr(c).encode('utf-8', 'surrogatepass')
  return bytes(out)


JS_NAN32 = ('\0NaN+\0', '\0NaN-\0')


def agrees(got, want):
  """Whether a reader's outcome is the model's, where the model may leave a NaN's bits to
  the ECMAScript engine."""
  if '\0' not in want:
    return got == want
  pattern = re.escape(want).replace(re.escape(JS_NAN32[0]), '0x7f[c-f][0-9a-f]{5}')
  pattern = pattern.replace(re.escape(JS_NAN32[1]), '0xff[c-f][0-9a-f]{5}')
  return re.fullmatch(pattern, got) is not None


class Model:
  """One target's decoder, as the format and that target's decoder define it."""

  def __init__(self, schema, target, size, lists):
    self.schema, self.size, self.lists = schema, size, lists
    self.t = MODELS.get(target, target)
    self.stamps = 'c' if target in C_STAMPS else self.t

  def decode(self, struct, data):
    """The outcome in the words of the readers: ok LENGTH DUMP, eof, mismatch [POS],
    limit, or range (a value beyond the target's native types)."""
    self.data = data
    # ECMAScript stores an integer as read, even beyond its field's type, and a float32
    # infinity; its encoder refuses both.
    self.beyond_type = False
    # C never reads beyond the first size-limit bytes.
    self.end = min(len(data), self.size) if self.t == 'c' else len(data)
    try:
      n, dump = self.record(struct, 0, 0)
      return 'ok %d %s' % (n, dump)
    except Eof:
      # Go has settled it where the data ran out; ECMAScript never makes it a breach.
      if self.t in ('go', 'js'):
        return 'eof'
      return 'limit' if len(data) >= self.size else 'eof'
    except Mismatch as e:
      if self.t == 'c':
        return 'mismatch'
      return 'mismatch %d' % (e.pos if self.t == 'java' else e.rel)
    except Limit:
      return 'limit'
    except Range:
      return 'range'

  def byte(self, at, start):
    if at >= self.end:
      raise Eof(at - start)
    return self.data[at]

  def need(self, at, n, start, header=True):
    """The n bytes at at and one byte after them (the next header at least) must be there;
    Go then knows that the record holds at least the bytes up to at + n. ECMAScript (and
    Java for a time) meet the missing header only when they read it, after the range test
    of the value."""
    if n + (1 if header else 0) > self.end - at:
      raise Eof(at + n - start)

  def varint(self, kind, at, start):
    """A varint of the kind u32, i32, u64, i64, textlen (single text) or len (every other
    count and length), read as far as the target's reader goes."""
    t = self.t
    if t == 'js':
      v = 0
      for pos in range(8):
        b = self.byte(at + pos, start)
        v += (b & 0x7F) * 128**pos
        if b < 0x80:
          if v > MAX_SAFE:
            raise Range()
          return v, at + pos + 1
      raise Range()
    rule64 = kind == 'i64' or (kind == 'u64' and t != 'c')
    width = 32 if kind in ('u32', 'i32') else 64
    cap = None
    if t == 'java' and kind in ('u32', 'i32', 'textlen', 'len'):
      cap = 5
    elif t == 'c' and kind == 'i32':
      cap = 5
    elif t == 'c' and kind == 'textlen':
      cap = 10
    v, shift, pos = 0, 0, at
    while True:
      b = self.byte(pos, start)
      pos += 1
      if rule64 and shift == 56:
        v |= b << 56
        break
      v |= (b & 0x7F) << shift
      if b < 0x80 or pos - at == cap:
        break
      shift += 7
    if t == 'java' and kind in ('textlen', 'len'):
      v &= 0xFFFFFFFF
      if v >= 2**31:
        raise Limit()  # a negative int
    return v & ((1 << width) - 1), pos

  def record(self, struct, start, level):
    if level > DEPTH_MAX:
      raise Limit()
    t = self.t
    i = start
    if t == 'go' and start >= self.end:
      raise Eof(None)  # Go opens with end of data for no data, whatever the limit
    try:
      h = self.byte(i, start)
      i += 1
      parts = []
      for idx, (name, is_list, typ) in enumerate(self.schema[struct]):
        flagged = typ in FLAGGED and not is_list
        if not (h == idx or (flagged and h == idx | 0x80)):
          continue
        value, i = self.field(typ, is_list, h & 0x80 != 0, i, start, level)
        if value is not None:
          parts.append('%s=%s' % (name, value))
        h = self.byte(i, start)
        i += 1
      if h != 0x7F:
        raise Mismatch(i - 1, i - 1 - start)
      if i - start > self.size:
        raise Limit()
      return i - start, '{' + ' '.join(parts) + '}'
    except Eof as e:
      # Go: the end of data comes with how long the record is known to be at least.
      if t == 'go' and e.need is not None and e.need >= self.size:
        raise Limit() from None
      raise
    except (Mismatch, Range):
      # Java's final step finds a record longer than the limit however the reading ended.
      if t == 'java' and i - start > self.size:
        raise Limit() from None
      raise

  def nested(self, typ, at, start, level):
    """The nested record at at; returns the index after it and its dump."""
    try:
      n, dump = self.record(typ, at, level + 1)
    except Eof:
      # Go: end of data in a nested record is a breach when the enclosing record's data
      # already holds the size limit.
      if self.t == 'go' and len(self.data) - start >= self.size:
        raise Limit() from None
      raise Eof(None) from None
    except (Mismatch, Range):
      if self.t == 'java' and at - start > self.size:
        raise Limit() from None
      raise
    return at + n, dump

  def field(self, typ, is_list, flag, i, start, level):
    """Reads the value of a field at i; returns its dump (None when zero) and the index
    after it."""
    t = self.t
    if is_list:
      count, i = self.varint('len', i, start)
      if count > self.lists:
        raise Limit()
      elems = []
      if typ in ('float32', 'float64'):
        w = 4 if typ == 'float32' else 8
        self.need(i, w * count, start)
        for k in range(count):
          elems.append(self.float_text(self.data[i + w * k:i + w * k + w]))
        i += w * count
      elif typ in ('text', 'binary'):
        for _ in range(count):
          n, i = self.varint('len', i, start)
          if n > self.size:
            raise Limit()
          self.need(i, n, start)
          elems.append('"%s"' % self.text(typ, self.data[i:i + n]).hex())
          i += n
      else:
        for _ in range(count):
          i, dump = self.nested(typ, i, start, level)
          elems.append(dump)
      return ('[' + ' '.join(elems) + ']' if elems else None), i
    if typ in SCALARS:
      return self.scalar(typ, flag, i, start)
    i, dump = self.nested(typ, i, start, level)
    return dump, i

  def scalar(self, typ, flag, i, start):
    t = self.t
    if typ == 'bool':
      return 'true', i
    if typ == 'uint8':
      self.need(i, 1, start)
      return (str(self.data[i]) if self.data[i] else None), i + 1
    if typ == 'uint16':
      w = 1 if flag else 2
      self.need(i, w, start)
      v = int.from_bytes(self.data[i:i + w], 'big')
      return (str(v) if v else None), i + w
    if typ in ('uint32', 'uint64'):
      if flag:
        w = 4 if typ == 'uint32' else 8
        self.need(i, w, start, t != 'js')
        v = int.from_bytes(self.data[i:i + w], 'big')
        if t == 'js' and v > MAX_SAFE:
          raise Range()
        return (str(v) if v else None), i + w
      # Go steps past a value's first varint byte before it looks for more data.
      if t == 'go' and i + 1 >= self.end:
        raise Eof(i + 1 - start)
      v, i = self.varint('u32' if typ == 'uint32' else 'u64', i, start)
      if typ == 'uint32' and v >= 2**32:
        self.beyond_type = True
      return (str(v) if v else None), i
    if typ in ('int32', 'int64'):
      w = 32 if typ == 'int32' else 64
      if t == 'go' and i + 1 >= self.end:
        raise Eof(i + 1 - start)
      m, i = self.varint('i32' if w == 32 else 'i64', i, start)
      v = -m if flag else m
      if not -2**(w - 1) <= v < 2**(w - 1):
        self.beyond_type = True
      if t != 'js':
        v %= 2**w
        if v >= 2**(w - 1):
          v -= 2**w
      return (str(v) if v else None), i
    if typ in ('float32', 'float64'):
      w = 4 if typ == 'float32' else 8
      self.need(i, w, start)
      bits = self.data[i:i + w]
      zero = int.from_bytes(bits, 'big') & ~(1 << (8 * w - 1)) == 0
      return (None if zero else self.float_text(bits)), i + w
    if typ == 'timestamp':
      w = 8 if flag else 4
      self.need(i, w + 4, start, t not in ('js', 'java'))
      s = int.from_bytes(self.data[i:i + w], 'big', signed=flag)
      ns = int.from_bytes(self.data[i + w:i + w + 4], 'big')
      try:
        return self.stamp(s, ns, flag), i + w + 4
      except Range:
        # Java has read the time when the Instant refuses it.
        if t == 'java' and i + w + 4 - start > self.size:
          raise Limit() from None
        raise
    n, i = self.varint('textlen' if typ == 'text' else 'len', i, start)
    if n > self.size:
      raise Limit()
    self.need(i, n, start)
    raw = self.data[i:i + n]
    return ('"%s"' % self.text(typ, raw).hex() if n else None), i + n

  def float_text(self, bits):
    """An ECMAScript Number holds a float32 as a float64, and the engine picks the bits
    of a NaN that goes back into a float32 (a signalling NaN is quieted; Node.js keeps the
    payload, Chromium may not): any quiet NaN of the same sign is right there."""
    v = int.from_bytes(bits, 'big')
    if len(bits) == 4 and v & 0x7FFFFFFF == 0x7F800000:
      self.beyond_type = True
    if self.t == 'js' and len(bits) == 4 and v & 0x7F800000 == 0x7F800000 and v & 0x7FFFFF:
      return JS_NAN32[v >> 31]
    return '0x' + bits.hex()

  def text(self, typ, raw):
    if typ == 'text' and self.t == 'java':
      return java_text(raw)
    if typ == 'text' and self.t == 'js':
      return js_text(raw)
    return raw

  def stamp(self, s, ns, wide):
    t = self.t
    if self.stamps == 'c':
      # The nanoseconds stay as read.
      return None if s == 0 and ns == 0 else '%d.%09d' % (s, ns)
    if t == 'js':
      # Whole milliseconds of the nanoseconds go into the Date; the rest stays beside it.
      ms = s * 1000 + ns // 1000000
      if wide and abs(ms) > 864 * 10**13:
        raise Range()
      if ms == 0 and ns % 1000000 == 0:
        return None
      total = ms * 1000000 + ns % 1000000
      return '%d.%09d' % (total // 10**9, total % 10**9)
    s, ns = s + ns // 10**9, ns % 10**9
    if t == 'java':
      if not INSTANT_MIN <= s <= INSTANT_MAX:
        raise Range()
      return None if s == 0 and ns == 0 else '%d.%09d' % (s, ns)
    # Go's zero time is the empty one; it is year 1, not the Unix epoch.
    return None if s == GO_ZERO_SECONDS and ns == 0 else '%d.%09d' % (s, ns)


# ---------------------------------------------------------------- the vector files


def read_vectors(files):
  """The lines of vector files as (tags, struct, bytes, outcome text, limits) tuples."""
  out = []
  for path in files:
    limits = (DEFAULT_SIZE, DEFAULT_LIST)
    for text in open(path, encoding='utf-8'):
      text = text.rstrip('\n')
      if not text or text.startswith('#'):
        continue
      tok = text.split(' ')
      if tok[0] == 'limits':
        limits = (DEFAULT_SIZE, DEFAULT_LIST) if tok[1] == 'default' else (int(tok[1]),
                                                                           int(tok[2]))
        continue
      tags = set()
      while tok[0].startswith('!'):
        tags.add(tok.pop(0)[1:])
      data = b'' if tok[1] == '-' else bytes.fromhex(tok[1])
      out.append((tags, tok[0], data, ' '.join(tok[2:]), limits))
  return out


def expected(outcome, target):
  """A vector line's outcome as a reader reports it."""
  if outcome.startswith('okx '):
    outcome = 'ok ' + outcome[4:]
  if target == 'c' and outcome.startswith('mismatch'):
    return 'mismatch'
  return outcome


def self_check(schema, files):
  """The model must agree with every line of the vector files."""
  bad = 0
  for tags, struct, data, outcome, (size, lists) in read_vectors(files):
    for t in TARGETS:
      # A reader whose model is another target's whole has no lines of its own.
      if t in tags or (t in MODELS and t not in C_STAMPS):
        continue
      got = Model(schema, t, size, lists).decode(struct, data)
      if got != expected(outcome, t):
        print('model %s: %s %s: %s, the line says %s' % (t, struct, data.hex().upper() or '-',
                                                        got, outcome))
        bad += 1
  return bad


# ---------------------------------------------------------------- the mutations

# Varints that no encoder writes: over-long forms, the widest values, negative ints in
# Java's reading, values beyond 2^53.
ODD_VARINTS = [
    '8000', '808000', '8080808000', 'FFFFFFFF0F', 'FFFFFFFF1F', 'FFFFFFFF7F', '8080808008',
    '8080808010', 'FFFFFFFFFF01', '80808080808080808001', 'FFFFFFFFFFFFFFFF7F',
    'FFFFFFFFFFFFFFFFFF01', 'FFFFFFFFFFFFFFFF0F', '8080808080808010', 'FFFFFFFFFFFFFF7F',
    '808080808080808080808001', '81808080808080808080808000', '8180808080808080808001',
    '0380', '818080', 'FFFF03', '808004', '81808004', '8180800400',
]


def mutate(rng, struct, data, seeds):
  d = bytearray(data)
  op = rng.randrange(12)
  if op == 0 and d:  # flip bits
    for _ in range(rng.randint(1, 3)):
      k = rng.randrange(len(d))
      d[k] ^= 1 << rng.randrange(8)
  elif op == 1 and d:  # cut
    d = d[:rng.randrange(len(d))]
  elif op == 2:  # insert bytes
    k = rng.randint(0, len(d))
    d[k:k] = bytes(rng.choice([0x00, 0x7F, 0x80, 0xFF, rng.randrange(256)])
                   for _ in range(rng.randint(1, 3)))
  elif op == 3 and d:  # delete bytes
    k = rng.randrange(len(d))
    del d[k:k + rng.randint(1, 3)]
  elif op == 4:  # splice two records of the struct
    other = rng.choice([s for s in seeds if s[0] == struct])[1]
    d = d[:rng.randint(0, len(d))] + other[rng.randint(0, len(other)):]
  elif op == 5:  # a record of another struct inside
    other = rng.choice(seeds)[1]
    k = rng.randint(0, len(d))
    d[k:k] = other
  elif op in (6, 7) and d:  # an odd varint in place of a byte
    k = rng.randrange(len(d))
    d[k:k + rng.randint(0, 2)] = bytes.fromhex(rng.choice(ODD_VARINTS))
  elif op == 8 and d:  # the flag bit of a byte
    k = rng.randrange(len(d))
    d[k] ^= 0x80
  elif op == 9:  # a field header with bytes that may not fit it
    k = rng.randint(0, len(d))
    h = rng.randrange(len_fields(struct) + 2) | rng.choice([0, 0x80])
    d[k:k] = bytes([h]) + bytes.fromhex(rng.choice(ODD_VARINTS + ['00', '7F', '01']))
  elif op == 10:  # deep nesting of the self-referring struct
    depth = rng.choice([99, 100, 101, 102, rng.randint(0, 120)])
    inner = bytes.fromhex(rng.choice(['7F', '01057F', '0180', '']))
    d = bytearray(b'\0' * depth + inner + b'\x7f' * depth)
    if rng.random() < 0.5:
      d = d[:rng.randint(0, len(d))]
    return 'node', bytes(d)
  else:  # repeat a part
    if d:
      a = rng.randrange(len(d))
      b = rng.randint(a, min(len(d), a + 8))
      d[a:a] = d[a:b]
  return struct, bytes(d)


FIELD_COUNTS = {}


def len_fields(struct):
  return FIELD_COUNTS.get(struct, 2)


def varint(n):
  out = bytearray()
  while n >= 0x80:
    out.append(n & 0x7F | 0x80)
    n >>= 7
  out.append(n)
  return bytes(out)


def large_inputs():
  """Lists at the default list limit and one beyond, a binary of the default size limit
  with little data behind it, and nesting far beyond the depth limit."""
  return [
      ('scalars', b'\x11' + varint(DEFAULT_LIST) + b'\x7f' * (DEFAULT_LIST + 1)),
      ('scalars', b'\x11' + varint(DEFAULT_LIST + 1) + b'\x7f' * (DEFAULT_LIST + 2)),
      ('floats', b'\x00' + varint(DEFAULT_LIST) + b'\x3f\x80\x00\x00' * DEFAULT_LIST + b'\x7f'),
      ('scalars', b'\x0a' + varint(DEFAULT_SIZE) + b'\x61' * 100),
      ('scalars', b'\x0a' + varint(DEFAULT_SIZE + 1) + b'\x61' * 100),
      ('node', b'\x00' * 100000),
  ]


def inputs(schema, files, count, seed):
  """The seeds (ok and okx lines) and count mutations of them, in a fixed order."""
  FIELD_COUNTS.update({k: len(v) for k, v in schema.items()})
  seeds = []
  for _, struct, data, outcome, _ in read_vectors(files):
    if outcome.startswith('ok') and (struct, data) not in seeds:
      seeds.append((struct, data))
  rng = random.Random(seed)
  out = list(seeds) + large_inputs()
  while len(out) < len(seeds) + count:
    struct, data = rng.choice(seeds)
    for _ in range(rng.choice([1, 1, 1, 2, 3])):
      struct, data = mutate(rng, struct, data, seeds)
    out.append((struct, data))
  return out


# ---------------------------------------------------------------- the run

# The limits of the run: the defaults, small ones that records, texts and lists reach, and
# the smallest, where every record is a breach.
LIMITS = [(DEFAULT_SIZE, DEFAULT_LIST), (40, 8), (24, 3), (9, 1), (2, 1), (0, 0)]


def write_inputs(path, cases):
  with open(path, 'w', encoding='utf-8') as f:
    f.write('# Generated by fuzz.py: every input, decoded at each of the limits.\n')
    for size, lists in LIMITS:
      f.write('limits %d %d\n' % (size, lists))
      for struct, data in cases:
        f.write('%s %s ?\n' % (struct, data.hex().upper() or '-'))
    f.write('limits default\n')


def run_reader(target, reader, path, timeout):
  env = dict(os.environ)
  env['JAVA_TOOL_OPTIONS'] = '-Xmx256m -Xss2m'
  env['ASAN_OPTIONS'] = 'detect_leaks=1:allocator_may_return_null=1:max_allocation_size_mb=16'
  p = subprocess.Popen([reader, path], stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
  try:
    out, err = p.communicate(timeout=timeout)
  except subprocess.TimeoutExpired:
    p.kill()
    out, err = p.communicate()
    return None, 'timed out after %d s' % timeout
  lines = [l[2:] for l in out.decode('utf-8', 'replace').split('\n') if l.startswith('= ')]
  problem = None
  if p.returncode != 0:
    problem = 'exit status %d: %s' % (p.returncode, err.decode('utf-8', 'replace')[-2000:])
  # The peak over every child so far: the first run above the bar is the one to blame.
  rss = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
  print('fuzz: %s: %d answers, peak memory of the readers so far %d MiB' %
        (target, len(lines), rss // 1024), file=sys.stderr)
  if rss > RSS_MAX_KIB and problem is None:
    problem = 'the reader took %d MiB' % (rss // 1024)
  return lines, problem


def split_encoding(answer):
  """Takes the encoding out of an ok answer: ('ok LENGTH DUMP', ENCODING)."""
  tok = answer.split(' ', 3)
  if tok[0] != 'ok' or len(tok) < 4:
    return answer, None
  return ' '.join([tok[0], tok[1], tok[3]]), tok[2]


def normal_c_stamps(dump):
  """C keeps a time's nanoseconds as read, and its encoder carries them into the seconds."""
  def carry(m):
    s, ns = int(m.group(2)), int(m.group(3))
    s, ns = s + ns // 10**9, ns % 10**9
    return '' if s == 0 and ns == 0 else '%s%d.%09d' % (m.group(1), s, ns)
  return re.sub(r'( ?\w+=)?(-?\d+)\.(\d{10,})', lambda m: carry(m), dump)


def answer_input(answers):
  """The input of the answers, in hex."""
  return answers['input'][1]


def check_encodings(schema, size, lists, struct, answers):
  """Each value that a target decoded, encoded again by that target: its model reads it
  back to the same value, and Go, Java and C write the same bytes for the same value.
  Returns the problems by target."""
  problems = {}
  canonical = {}
  for t, (answer, enc) in answers.items():
    if t == 'input' or enc is None:
      continue
    dump = answer.split(' ', 2)[2]
    if enc.startswith('!'):
      # The encoding may be longer than the record read: Java and ECMAScript write texts
      # with their replacements, ECMAScript its longer varints, and a time whose
      # nanoseconds are carried may need the wide form. With small limits, that may be a
      # breach; at the defaults, only ECMAScript's integers beyond their type are refused.
      model = Model(schema, t, size, lists)
      model.decode(struct, bytes.fromhex(answer_input(answers)))
      beyond = t == 'js' and model.beyond_type
      if not (beyond or (enc in ('!limit', '!EFBIG') and size < DEFAULT_SIZE)):
        problems[t] = 'refused'
      continue
    back = Model(schema, t, size, lists).decode(struct, bytes.fromhex(enc))
    if t in C_STAMPS:
      dump = normal_c_stamps(dump).replace('{ ', '{')
    if not agrees('ok %d %s' % (len(enc) // 2, dump), back):
      problems[t] = 'reads back as %s' % back
    elif t != 'js':
      canonical.setdefault(dump, {})[t] = enc
  for by in canonical.values():
    if len(set(by.values())) > 1:
      for t in by:
        problems.setdefault(t, 'the targets write different bytes')
  return problems


def main(argv):
  args = list(argv)
  count, seed = 3000, 20261221
  if len(args) < 2:
    print(__doc__, file=sys.stderr)
    return 2
  vectors_dir, work = args[0], args[1]
  readers = {}
  rest = args[2:]
  while rest:
    a = rest.pop(0)
    if a == '-n':
      count = int(rest.pop(0))
    elif a == '-seed':
      seed = int(rest.pop(0))
    else:
      t, _, reader = a.partition('=')
      readers[t] = reader
  files = sorted(os.path.join(vectors_dir, f) for f in os.listdir(vectors_dir)
                 if f.endswith('.txt'))
  schema = read_schema(os.path.join(vectors_dir, 'wire.vexl'))
  failures = self_check(schema, files)
  if failures:
    print('fuzz: the model disagrees with %d vector lines' % failures, file=sys.stderr)
    return 1
  cases = inputs(schema, files, count, seed)
  os.makedirs(work, exist_ok=True)
  path = os.path.join(work, 'fuzz-inputs.txt')
  write_inputs(path, cases)
  runs = [(lim, c) for lim in LIMITS for c in cases]
  got = {}
  for t in TARGETS:
    if t not in readers:
      print('fuzz: no reader for %s' % t, file=sys.stderr)
      failures += 1
      continue
    lines, problem = run_reader(t, readers[t], path, 120)
    if problem:
      print('fuzz: %s: %s' % (t, problem), file=sys.stderr)
      failures += 1
    if lines is not None and len(lines) != len(runs):
      print('fuzz: %s answered %d of %d inputs' % (t, len(lines), len(runs)), file=sys.stderr)
      failures += 1
    got[t] = lines or []
  differing = 0
  encodings = {}
  for t in got:
    got[t], encodings[t] = zip(*map(split_encoding, got[t])) if got[t] else ((), ())
  for k, ((size, lists), (struct, data)) in enumerate(runs):
    want = {t: Model(schema, t, size, lists).decode(struct, data) for t in TARGETS}
    wrong = [t for t in got if k < len(got[t]) and not agrees(got[t][k], want[t])]
    problems = {}
    if not wrong:
      answers = {t: (got[t][k], encodings[t][k]) for t in got}
      answers['input'] = (None, data.hex())
      problems = check_encodings(schema, size, lists, struct, answers)
      wrong = sorted(problems)
    if wrong:
      differing += 1
      if differing <= 40:
        print('fuzz: limits %d %d: %s %s' % (size, lists, struct, data.hex().upper() or '-'),
              file=sys.stderr)
        for t in TARGETS:
          mark = 'WRONG' if t in wrong else 'ok   '
          print('  %s %-4s %s' % (mark, t, got[t][k] if k < len(got.get(t, [])) else '?'),
                file=sys.stderr)
          if t in problems:
            print('             encoded %s: %s' % (encodings[t][k], problems[t]), file=sys.stderr)
          elif t in wrong:
            print('             model: %s' % want[t].replace('\0', ''), file=sys.stderr)
  print('fuzz: %d inputs at %d limits, %d targets: %d outcomes differ from the model' %
        (len(cases), len(LIMITS), len(got), differing), file=sys.stderr)
  return 1 if failures or differing else 0


if __name__ == '__main__':
  sys.exit(main(sys.argv[1:]))
