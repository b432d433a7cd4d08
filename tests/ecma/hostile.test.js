// Hostile records and object graphs: what a decode allocates for lists of records nested in
// each other (tree.node of ecma_tree.vexl: next is field 0, children field 1), and encoders
// that stop at the nesting limit, so that a cyclic graph fails with the limit's message.
// Runs with --expose-gc: the heap is measured from a collected start to the moment the
// decode has ended, with everything it allocated still there.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const out = process.env.VEXL_JS_OUT;
if (!out) throw new Error('VEXL_JS_OUT is not set');
if (typeof global.gc !== 'function') throw new Error('run with node --expose-gc');
const {tree} = require(path.join(out, 'tree', 'Vexlin.js'));
const {demo, other} = require(path.join(out, 'types', 'Vexlin.js'));
const {wide} = require(path.join(out, 'wide', 'Vexlin.js'));

// Bytes allocated per byte of input at most, beyond a fixed allowance: each record of the
// input, be it one byte, becomes an object with an empty list, some 90 bytes in V8.
const PER_BYTE = 128;
const ALLOWANCE = 1 << 20;

// (01 80 80 04) x 100: a hundred levels of children lists that each announce 65536
// elements, the first of which opens the next level; then closing bytes up to size.
function nested(size) {
  const data = new Uint8Array(size).fill(0x7F);
  for (let k = 0; k < 100; k++) data.set([0x01, 0x80, 0x80, 0x04], 4 * k);
  return data;
}

function measure(fn) {
  global.gc();
  const before = process.memoryUsage();
  let outcome;
  try {
    outcome = fn();
  } catch (e) {
    outcome = e.message;
  }
  const after = process.memoryUsage();
  return {outcome, bytes: after.heapUsed + after.arrayBuffers -
    before.heapUsed - before.arrayBuffers};
}

test('a nested hostile record allocates at most a small multiple of its size', () => {
  const data = nested(66000);
  const {outcome, bytes} = measure(() => new tree.Node().unmarshal(data));
  assert.equal(outcome, 'vexlin: EOF');
  assert.ok(bytes <= PER_BYTE * data.length + ALLOWANCE,
    bytes + ' bytes allocated for ' + data.length + ' bytes of input');
});

test('the same built to the size limit decodes within the bound', () => {
  const data = nested(16 * 1024 * 1024);
  let node = null;
  const {outcome, bytes} = measure(() => {
    node = new tree.Node();
    return node.unmarshal(data);
  });
  // 100 lists of 65536 elements: the first element of each opens the next level (the last
  // one is the empty record at byte 400), the others are empty records; 100 records close.
  assert.equal(outcome, 100 * 4 + 100 * 65535 + 1 + 100);
  assert.ok(bytes <= PER_BYTE * outcome + ALLOWANCE, bytes + ' bytes for ' + outcome);
  let levels = 0;
  for (let n = node; n.children.length; n = n.children[0]) levels++;
  assert.equal(levels, 100);
});

// Bytes: the varint of n.
function varint(n) {
  const out = [];
  for (; n > 127; n = Math.floor(n / 128)) out.push((n & 127) | 128);
  out.push(n);
  return out;
}

// A record of one list (its header given) of count elements, each the bytes of element.
function listOf(header, count, element) {
  const head = [header, ...varint(count)];
  const data = new Uint8Array(head.length + count * element.length + 1);
  data.set(head);
  for (let k = 0; k < count; k++) data.set(element, head.length + k * element.length);
  data[data.length - 1] = 0x7F;
  return data;
}

// Records that are short on the wire and large in memory, built to some 65 KB: lists of empty
// records of wide structs (120 text lists, 40 float lists: each a new Array or typed array),
// of empty texts and binaries, of records that hold an empty binary or a one-element list.
const SHAPES = [
  ['120 text lists', wide.Texts, listOf(120, 65536, [0x7F])],
  ['40 float32 lists', wide.Floats, listOf(40, 65536, [0x7F])],
  ['empty texts', wide.Items, listOf(0, 65536, [0x00])],
  ['empty binaries', wide.Items, listOf(1, 65536, [0x00])],
  ['records with an empty binary', wide.Items, listOf(3, 21845, [0x02, 0x00, 0x7F])],
  ['records with a list of one text', wide.Items, listOf(3, 16384, [0x00, 0x01, 0x00, 0x7F])],
  ['records with a list of one binary', wide.Items, listOf(3, 16384, [0x01, 0x01, 0x00, 0x7F])],
];

test('records of wide structs and empty elements keep within the memory budget', (t) => {
  // The first is 78 80 80 04 and 65537 closing bytes.
  assert.equal(SHAPES[0][2].length, 65541);
  assert.deepEqual(Array.from(SHAPES[0][2].subarray(0, 5)), [0x78, 0x80, 0x80, 0x04, 0x7F]);
  const budget = / memory \d+ exceeds \d+ bytes$/;
  global.gc();
  const base = process.memoryUsage().heapUsed + process.memoryUsage().arrayBuffers;
  for (const [name, Ctor, data] of SHAPES) {
    // What stays live: the object is kept, filled or partly filled, and the garbage of the
    // decode collected.
    let obj = null;
    const {outcome} = measure(() => (obj = new Ctor()).unmarshal(data));
    global.gc();
    const bytes = process.memoryUsage().heapUsed + process.memoryUsage().arrayBuffers - base;
    t.diagnostic(name + ': ' + (typeof outcome === 'number' ? 'read' : outcome) + ', ' +
      (bytes / data.length).toFixed(1) + ' bytes per input byte');
    assert.ok(outcome === data.length || budget.test(outcome), name + ': ' + outcome);
    assert.ok(bytes <= PER_BYTE * data.length + ALLOWANCE,
      name + ': ' + bytes + ' bytes live for ' + data.length + ' bytes of input');
    assert.ok(obj !== null);
    obj = null;
  }
  // The budget stops the wide record early, naming the list.
  assert.throws(() => new wide.Texts().unmarshal(SHAPES[0][2]),
    {message: /^vexlin: wide\.texts\.more memory \d+ exceeds \d+ bytes$/});
});

test('the budget grows with the bytes read', () => {
  // An empty record of texts takes some 4.9 KB: 1 MiB and 128 bytes per byte read hold some
  // 220 of them, and no more.
  for (const [count, ok] of [[200, true], [220, true], [222, false], [400, false]]) {
    const data = listOf(120, count, [0x7F]);
    let outcome;
    try {
      outcome = new wide.Texts().unmarshal(data);
    } catch (e) {
      outcome = e.message;
    }
    assert.equal(outcome === data.length, ok, count + ': ' + outcome);
  }
});

// A chain of levels records: level 0 on top.
function chain(levels, link) {
  const top = new tree.Node();
  let n = top;
  for (let k = 1; k < levels; k++) n = link(n);
  return top;
}

test('encoders refuse records nested beyond the limit, and cyclic graphs', () => {
  const byNext = (n) => (n.next = new tree.Node());
  const byList = (n) => (n.children = [new tree.Node()])[0];
  for (const link of [byNext, byList]) {
    // Levels 0 to 100 are written and read back; a record at level 101 is refused.
    const data = chain(101, link).marshal();
    assert.equal(new tree.Node().unmarshal(data), data.length);
    assert.throws(() => chain(102, link).marshal(),
      {message: 'vexlin: tree.node exceeds 100 levels of nesting'});
  }
  const self = new tree.Node();
  self.next = self;
  assert.throws(() => self.marshal(), {message: 'vexlin: tree.node exceeds 100 levels of nesting'});
  const ring = new tree.Node();
  ring.children = [new tree.Node(), ring];
  assert.throws(() => ring.marshal(), {message: 'vexlin: tree.node exceeds 100 levels of nesting'});
  // The limit is the package's own and changes at run time.
  tree.vexlinDepthMax = 2;
  try {
    assert.equal(chain(3, byNext).marshal().length, 5);
    assert.throws(() => chain(4, byNext).marshal(),
      {message: 'vexlin: tree.node exceeds 2 levels of nesting'});
  } finally {
    tree.vexlinDepthMax = 100;
  }
});

test('a cycle across packages meets the limit of the package where it breaks', () => {
  const course = new demo.Course();
  course.link = new other.Hop({back: course});
  assert.throws(() => course.marshal(), {message: 'vexlin: other.hop exceeds 100 levels of nesting'});
  other.vexlinDepthMax = 1000;
  try {
    assert.throws(() => course.marshal(),
      {message: 'vexlin: demo.course exceeds 100 levels of nesting'});
  } finally {
    other.vexlinDepthMax = 100;
  }
});
