// The generated ECMAScript module at work: constructors and the init merge, the encoder's
// bytes, checks and messages, the decoder's outcomes and messages, the nesting limit, the
// limit properties and the UTF-8 conversions. VEXL_JS_OUT is the folder that generate.sh
// filled; the expected bytes are worked out by hand from the format.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const out = process.env.VEXL_JS_OUT;
if (!out) throw new Error('VEXL_JS_OUT is not set');
const {demo, other} = require(path.join(out, 'types', 'Vexlin.js'));
const prefixed = require(path.join(out, 'prefixed', 'Vexlin.js'));
const reserved = require(path.join(out, 'reserved', 'Vexlin.js'));
const plain = require(path.join(out, 'plain', 'Vexlin.js'));

function bytes(text) {
  const clean = text.replace(/ /g, '');
  return Uint8Array.from(clean.match(/../g) || [], (h) => parseInt(h, 16));
}

function hexOf(a) {
  return Array.from(a, (b) => b.toString(16).padStart(2, '0').toUpperCase()).join(' ');
}

function marshalHex(obj) {
  return hexOf(obj.marshal());
}

function course(init) {
  return new demo.Course(init);
}

function decode(text) {
  const c = course();
  const n = c.unmarshal(bytes(text));
  return {c, n};
}

function throwsMessage(fn, message) {
  assert.throws(fn, (e) => {
    assert.ok(e instanceof Error, 'an Error');
    assert.equal(e.message, message);
    return true;
  });
}

// Every test starts from the default limits.
function withLimits(limits, fn) {
  const saved = [];
  for (const [mod, name, value] of limits) {
    saved.push([mod, name, mod[name]]);
    mod[name] = value;
  }
  try {
    fn();
  } finally {
    for (const [mod, name, value] of saved) mod[name] = value;
  }
}

test('the file loads through require with one module object per package', () => {
  assert.equal(typeof demo.Course, 'function');
  assert.equal(typeof demo.Part, 'function');
  assert.equal(typeof other.Hop, 'function');
  assert.deepEqual(Object.keys(demo), ['Course', 'Part']);
  assert.equal(typeof prefixed.shop_orders_demo.Course, 'function');
  assert.equal(typeof prefixed.shop_orders_other.Hop, 'function');
  assert.equal(typeof reserved.in_.Item, 'function');
  assert.deepEqual(Object.keys(plain.plain), ['Pair', 'None']);
});

test('a new object holds every default', () => {
  const c = course();
  const want = {
    flag: false, u8: 0, u16: 0, u32: 0, u64: 0, i32: 0, i64: 0, f32: 0, f64: 0, when: null,
    when_ns: 0, title: '', blob: new Uint8Array(0), f32s: new Float32Array(0),
    f64s: new Float64Array(0), tags: [], blobs: [], parts: [], next: null, class_: '',
    in_: null, in__ns: 0, link: null,
  };
  assert.deepEqual(Object.keys(c), Object.keys(want));
  for (const k of Object.keys(want)) assert.deepEqual(c[k], want[k], k);
  assert.ok(c.blob instanceof Uint8Array && c.f32s instanceof Float32Array);
  assert.ok(c.f64s instanceof Float64Array && Array.isArray(c.tags));
  const item = new reserved.in_.Item();
  assert.deepEqual(Object.keys(item),
    ['class_', 'new_', 'this_', 'typeof_', 'typeof__ns', 'let', 'yield_', 'true', 'null']);
});

test('init merges every enumerable property but __proto__', () => {
  const c = course({title: 'x', extra: 1});
  assert.equal(c.title, 'x');
  assert.equal(c.extra, 1);
  assert.equal(c.u8, 0);
  const inherited = course(Object.create({u8: 5}));
  assert.equal(inherited.u8, 5);
  // JSON.parse makes __proto__ an own key; merged, it would replace the methods.
  const hostile = course(JSON.parse('{"__proto__": {"marshal": 1, "unmarshal": 2}, "title": "t"}'));
  assert.equal(Object.getPrototypeOf(hostile), demo.Course.prototype);
  assert.equal(typeof hostile.marshal, 'function');
  assert.equal(hostile.title, 't');
  assert.equal(marshalHex(hostile), '0A 01 74 7F');
  assert.equal(marshalHex(course(null)), '7F');
});

test('marshal writes each type in its form', () => {
  const cases = [
    [{}, '7F'],
    [{flag: true}, '00 7F'],
    [{u8: 200}, '01 C8 7F'],
    [{u8: 1.5}, '01 01 7F'],
    [{u16: 255}, '82 FF 7F'],
    [{u16: 256}, '02 01 00 7F'],
    [{u32: 300}, '03 AC 02 7F'],
    [{u32: 16256}, '03 80 7F 7F'],
    [{u32: 16320}, '03 C0 FF 00 7F'],
    [{u32: 2097151}, '03 FF FF FF 00 7F'],
    [{u32: 2097152}, '83 00 20 00 00 7F'],
    [{u32: 4294967295}, '83 FF FF FF FF 7F'],
    [{u64: 2 ** 49}, '84 00 02 00 00 00 00 00 00 7F'],
    [{u64: 2 ** 53 - 1}, '84 00 1F FF FF FF FF FF FF 7F'],
    [{i32: -1}, '85 01 7F'],
    [{i32: -2147483648}, '85 80 80 80 80 08 7F'],
    [{i32: 2147483647}, '05 FF FF FF FF 07 7F'],
    [{i64: -(2 ** 53 - 1)}, '86 FF FF FF FF FF FF FF 0F 7F'],
    [{i64: 5}, '06 05 7F'],
    [{f32: 1}, '07 3F 80 00 00 7F'],
    [{f32: NaN}, '07 7F C0 00 00 7F'],
    [{f32: -0}, '7F'],
    [{f64: 1.5}, '08 3F F8 00 00 00 00 00 00 7F'],
    [{f64: -0}, '7F'],
    [{when: new Date(1500)}, '09 00 00 00 01 1D CD 65 00 7F'],
    [{when: new Date(-1)}, '89 FF FF FF FF FF FF FF FF 3B 8B 87 C0 7F'],
    [{when: new Date(0)}, '7F'],
    [{when: new Date(0), when_ns: 1}, '09 00 00 00 00 00 00 00 01 7F'],
    [{when_ns: 5}, '09 00 00 00 00 00 00 00 05 7F'],
    [{when: new Date(NaN)}, '7F'],
    [{when: new Date(4294967295000)}, '09 FF FF FF FF 00 00 00 00 7F'],
    [{when: new Date(4294967295500)}, '89 00 00 00 00 FF FF FF FF 1D CD 65 00 7F'],
    [{when: new Date(4294967296000)}, '89 00 00 00 01 00 00 00 00 00 00 00 00 7F'],
    [{when: new Date(-1500), when_ns: 7}, '89 FF FF FF FF FF FF FF FE 1D CD 65 07 7F'],
    [{title: 'abc'}, '0A 03 61 62 63 7F'],
    [{blob: Uint8Array.of(1, 2)}, '0B 02 01 02 7F'],
    [{f32s: Float32Array.of(1, 0)}, '0C 02 3F 80 00 00 00 00 00 00 7F'],
    [{f64s: Float64Array.of(1)}, '0D 01 3F F0 00 00 00 00 00 00 7F'],
    [{tags: ['x', '']}, '0E 02 01 78 00 7F'],
    [{blobs: [Uint8Array.of(3)]}, '0F 01 01 03 7F'],
    [{parts: [new demo.Part({name: 'a'}), new demo.Part({size: 1})]},
      '10 02 00 01 61 7F 01 01 7F 7F'],
    [{next: new demo.Part()}, '11 7F 7F'],
    [{class_: 'c'}, '12 01 63 7F'],
    [{in_: new Date(1000)}, '13 00 00 00 01 00 00 00 00 7F'],
    [{link: new other.Hop({n: 2})}, '14 01 02 7F 7F'],
    [{link: new other.Hop({back: course({flag: true})})}, '14 00 00 7F 7F 7F'],
    [{flag: true, u8: 1, title: 'a', link: new other.Hop()}, '00 01 01 0A 01 61 14 7F 7F'],
  ];
  for (const [init, want] of cases) {
    assert.equal(marshalHex(course(init)), want, JSON.stringify(init));
  }
});

test('marshal replaces null list entries in place', () => {
  const c = course({tags: [null, undefined, 'a'], blobs: [null], parts: [null]});
  assert.equal(marshalHex(c), '0E 03 00 00 01 61 0F 01 00 10 01 7F 7F');
  assert.deepEqual(c.tags, ['', '', 'a']);
  assert.ok(c.blobs[0] instanceof Uint8Array && c.blobs[0].length === 0);
  assert.ok(c.parts[0] instanceof demo.Part);
});

test('marshal refuses values beyond their types', () => {
  const cases = [
    [{u8: 256}, 'vexlin: demo/Course field u8 out of reach: 256'],
    [{u8: -1}, 'vexlin: demo/Course field u8 out of reach: -1'],
    [{u16: 65536}, 'vexlin: demo/Course field u16 out of reach: 65536'],
    [{u16: -3}, 'vexlin: demo/Course field u16 out of reach: -3'],
    [{u32: 4294967296}, 'vexlin: demo/Course field u32 out of reach: 4294967296'],
    [{u32: -1}, 'vexlin: demo/Course field u32 out of reach: -1'],
    [{u64: -1}, 'vexlin: demo/Course field u64 out of reach: -1'],
    [{u64: 2 ** 53}, 'vexlin: demo/Course field u64 exceeds Number.MAX_SAFE_INTEGER'],
    [{u64: Infinity}, 'vexlin: demo/Course field u64 exceeds Number.MAX_SAFE_INTEGER'],
    [{i32: 2147483648}, 'vexlin: demo/Course field i32 exceeds 32-bit range'],
    [{i32: -2147483649}, 'vexlin: demo/Course field i32 exceeds 32-bit range'],
    [{i64: 2 ** 53}, 'vexlin: demo/Course field i64 exceeds Number.MAX_SAFE_INTEGER'],
    [{i64: -(2 ** 53)}, 'vexlin: demo/Course field i64 exceeds Number.MIN_SAFE_INTEGER'],
    [{f32: Infinity}, 'vexlin: demo/Course field f32 exceeds 32-bit range'],
    [{f32: -Infinity}, 'vexlin: demo/Course field f32 exceeds 32-bit range'],
    [{f32: 3.5e38}, 'vexlin: demo/Course field f32 exceeds 32-bit range'],
    [{when_ns: 1000000}, 'vexlin: demo/Course field when_ns not in range (0, 1ms>'],
    [{when: new Date(5), when_ns: -1}, 'vexlin: demo/Course field when_ns not in range (0, 1ms>'],
    [{in_: new Date(5), in__ns: 1e6}, 'vexlin: demo/Course field in__ns not in range (0, 1ms>'],
    [{f32s: [1, Infinity]}, 'vexlin: demo.course.f32s[1] exceeds 32-bit range'],
    [{next: new demo.Part({size: -1})}, 'vexlin: demo/Part field size out of reach: -1'],
  ];
  for (const [init, message] of cases) {
    throwsMessage(() => course(init).marshal(), message);
  }
  // Values within reach at the edges pass.
  assert.equal(marshalHex(course({i64: -(2 ** 53 - 1)})).slice(0, 2), '86');
  assert.equal(marshalHex(course({f32: 3.4028234663852886e38})), '07 7F 7F FF FF 7F');
});

test('marshal keeps lists and records within the limits', () => {
  withLimits([[demo, 'vexlinListMax', 2]], () => {
    assert.equal(marshalHex(course({tags: ['a', 'b']})), '0E 02 01 61 01 62 7F');
    throwsMessage(() => course({tags: ['a', 'b', 'c']}).marshal(),
      'vexlin: demo.course.tags length exceeds vexlinListMax');
    throwsMessage(() => course({f32s: new Float32Array(3)}).marshal(),
      'vexlin: demo.course.f32s length exceeds vexlinListMax');
    // Refused before any element is looked at: these elements have no marshal.
    throwsMessage(() => course({parts: [1, 2, 3]}).marshal(),
      'vexlin: demo.course.parts length exceeds vexlinListMax');
  });
  withLimits([[demo, 'vexlinSizeMax', 6]], () => {
    assert.equal(course({title: 'abc'}).marshal().length, 6);
    throwsMessage(() => course({title: 'abcd'}).marshal(),
      'vexlin: demo.course serial size 7 exceeds 6 bytes');
  });
  // A nested record keeps the limit of its own package.
  withLimits([[other, 'vexlinSizeMax', 2]], () => {
    throwsMessage(() => course({link: new other.Hop({n: 2})}).marshal(),
      'vexlin: other.hop serial size 3 exceeds 2 bytes');
  });
});

test('unmarshal reads what the record holds and returns its length', () => {
  let r = decode('03 05 7F');
  assert.equal(r.n, 3);
  assert.equal(r.c.u32, 5);
  r = decode('03 05 7F 00');
  assert.equal(r.n, 3);
  r = decode('7F');
  assert.equal(r.n, 1);
  assert.deepEqual(r.c, course());
  r = decode('85 00 7F');
  assert.ok(Object.is(r.c.i32, -0));
  r = decode('09 00 00 00 01 00 16 E3 60 7F');
  assert.equal(r.c.when.getTime(), 1001);
  assert.equal(r.c.when_ns, 500000);
  r = decode('89 00 00 07 DB A8 21 80 00 00 00 00 00 7F');
  assert.equal(r.c.when.getTime(), 8.64e15);
  r = decode('89 FF FF FF FF FF FF FF FE 1D CD 65 07 7F');
  assert.equal(r.c.when.getTime(), -1500);
  assert.equal(r.c.when_ns, 7);
  r = decode('84 00 1F FF FF FF FF FF FF 7F');
  assert.equal(r.c.u64, 2 ** 53 - 1);
  r = decode('83 00 00 00 05 7F');
  assert.equal(r.n, 6);
  assert.equal(r.c.u32, 5);
  r = decode('02 00 05 7F');
  assert.equal(r.n, 4);
  assert.equal(r.c.u16, 5);
  r = decode('82 00 7F');
  assert.equal(r.n, 3);
  assert.equal(r.c.u16, 0);
  r = decode('0B 02 01 02 10 02 7F 00 01 61 7F 14 00 00 7F 7F 7F');
  assert.equal(r.n, 17);
  assert.deepEqual(Array.from(r.c.blob), [1, 2]);
  assert.equal(r.c.parts.length, 2);
  assert.ok(r.c.parts[0] instanceof demo.Part && r.c.parts[1].name === 'a');
  assert.ok(r.c.link instanceof other.Hop && r.c.link.back.flag === true);
  // A view into a larger buffer reads from its own first byte.
  const big = bytes('AA BB 01 07 7F');
  const c = course();
  assert.equal(c.unmarshal(big.subarray(2)), 3);
  assert.equal(c.u8, 7);
  // A list decoded into an object that holds a longer one keeps exactly the decoded elements.
  const full = course({tags: ['a', 'b', 'c'], parts: [new demo.Part(), new demo.Part()]});
  full.unmarshal(bytes('0E 01 01 78 10 01 7F 7F'));
  assert.deepEqual(full.tags, ['x']);
  assert.equal(full.parts.length, 1);
});

test('unmarshal reports the end of data', () => {
  for (const data of [new Uint8Array(0), null, undefined]) {
    throwsMessage(() => course().unmarshal(data), 'vexlin: EOF');
  }
  for (const text of ['03', '03 05', '03 80 80', '01', '01 05', '02 01', '82', '83 00 00',
    '07 00 00', '09 00 00 00 00 00 00 00', '89 00', '0A 03 61', '0E 02 00', '10 01',
    '10 01 00', '11 00', '14 00 7F']) {
    throwsMessage(() => course().unmarshal(bytes(text)), 'vexlin: EOF');
  }
});

test('unmarshal reports schema mismatches where they are', () => {
  const cases = [
    ['01 05 7E 7F', 'vexlin: unknown header at byte 2'],
    ['00 00 7F', 'vexlin: unknown header at byte 1'],
    ['80 7F', 'vexlin: unknown header at byte 0'],
    ['8A 00 7F', 'vexlin: unknown header at byte 0'],
    ['03 05 02 00 01 7F', 'vexlin: unknown header at byte 2'],
    // A nested record counts from its own first byte.
    ['00 11 00 00 05 7F 7F', 'vexlin: unknown header at byte 2'],
  ];
  for (const [text, message] of cases) {
    throwsMessage(() => course().unmarshal(bytes(text)), message);
  }
});

test('unmarshal refuses numbers and dates that ECMAScript cannot hold', () => {
  const cases = [
    ['03 80 80 80 80 80 80 80 80 01 7F', 'vexlin: demo/Course field u32 exceeds Number.MAX_SAFE_INTEGER'],
    ['04 80 80 80 80 80 80 80 10 7F', 'vexlin: demo/Course field u64 exceeds Number.MAX_SAFE_INTEGER'],
    ['84 00 20 00 00 00 00 00 00 7F', 'vexlin: demo/Course field u64 exceeds Number.MAX_SAFE_INTEGER'],
    ['86 80 80 80 80 80 80 80 10 7F', 'vexlin: demo/Course field i64 exceeds Number.MAX_SAFE_INTEGER'],
    ['05 80 80 80 80 80 80 80 80 7F', 'vexlin: demo/Course field i32 exceeds Number.MAX_SAFE_INTEGER'],
    ['89 40 00 00 00 00 00 00 00 00 00 00 00 7F', 'vexlin: demo/Course field when exceeds ECMA Date range'],
    ['89 00 00 07 DB A8 21 80 01 00 00 00 00 7F', 'vexlin: demo/Course field when exceeds ECMA Date range'],
    ['89 FF FF F8 24 57 DE 7F FF 00 00 00 00 7F', 'vexlin: demo/Course field when exceeds ECMA Date range'],
    ['0A 80 80 80 80 80 80 80 80', 'vexlin: demo.course.title size exceeds Number.MAX_SAFE_INTEGER'],
    ['0B 80 80 80 80 80 80 80 80', 'vexlin: demo.course.blob size exceeds Number.MAX_SAFE_INTEGER'],
    ['0C 80 80 80 80 80 80 80 80', 'vexlin: demo.course.f32s length exceeds Number.MAX_SAFE_INTEGER'],
    ['0E 80 80 80 80 80 80 80 80', 'vexlin: demo.course.tags length exceeds Number.MAX_SAFE_INTEGER'],
    ['0E 01 80 80 80 80 80 80 80 80', 'vexlin: demo.course.tags element 0 size exceeds Number.MAX_SAFE_INTEGER'],
    ['0F 02 00 80 80 80 80 80 80 80 80', 'vexlin: demo.course.blobs element 1 size exceeds Number.MAX_SAFE_INTEGER'],
  ];
  for (const [text, message] of cases) {
    throwsMessage(() => course().unmarshal(bytes(text)), message);
  }
  // A varint of 2^53 - 1 in 8 bytes is the largest that passes.
  assert.equal(decode('03 FF FF FF FF FF FF FF 0F 7F').c.u32, 2 ** 53 - 1);
});

test('unmarshal keeps lists, values and records within the limits', () => {
  withLimits([[demo, 'vexlinListMax', 2], [demo, 'vexlinSizeMax', 4]], () => {
    const cases = [
      ['0E 03', 'vexlin: demo.course.tags length 3 exceeds 2 elements'],
      ['0C 03', 'vexlin: demo.course.f32s length 3 exceeds 2 elements'],
      ['0D 03', 'vexlin: demo.course.f64s length 3 exceeds 2 elements'],
      ['0F 03', 'vexlin: demo.course.blobs length 3 exceeds 2 elements'],
      ['10 03', 'vexlin: demo.course.parts length 3 exceeds 2 elements'],
      ['0E 02 00 05', 'vexlin: demo.course.tags element 1 size 5 exceeds 4 UTF-8 bytes'],
      ['0F 01 05', 'vexlin: demo.course.blobs element 0 size 5 exceeds 4 bytes'],
      ['0A 05', 'vexlin: demo.course.title size 5 exceeds 4 UTF-8 bytes'],
      ['0B 05', 'vexlin: demo.course.blob size 5 exceeds 4 bytes'],
      ['0A 03 61 62 63 7F', 'vexlin: demo.course serial size 6 exceeds 4 bytes'],
    ];
    for (const [text, message] of cases) {
      throwsMessage(() => course().unmarshal(bytes(text)), message);
    }
    // Exactly at the limits passes; a too long record keeps what was stored.
    assert.equal(decode('0E 01 00 7F').n, 4);
    assert.equal(decode('0A 01 61 7F').n, 4);
    const c = course();
    assert.throws(() => c.unmarshal(bytes('0A 03 61 62 63 7F')));
    assert.equal(c.title, 'abc');
    // Truncated input is the end of data however long the record would be.
    throwsMessage(() => course().unmarshal(bytes('0A 04 61 62 63')), 'vexlin: EOF');
  });
  withLimits([[demo, 'vexlinListMax', 2]], () => {
    assert.deepEqual(decode('0E 02 00 00 7F').c.tags, ['', '']);
  });
});

// course -> hop -> course ...: each course holds its hop in field link (header 14), each hop
// its course in field back (header 00); the innermost record is empty.
function chain(records) {
  const head = [];
  for (let k = 0; k < records - 1; k++) head.push(k % 2 === 0 ? 0x14 : 0x00);
  return Uint8Array.from([...head, ...new Array(records).fill(0x7F)]);
}

test('unmarshal bounds the nesting, each package by its own limit', () => {
  // Levels 0 to 100 decode by default; a record at level 101 is refused.
  assert.equal(course().unmarshal(chain(101)), 201);
  throwsMessage(() => course().unmarshal(chain(102)),
    'vexlin: other.hop exceeds 100 levels of nesting');
  // A long hostile chain is refused, not a stack overflow.
  throwsMessage(() => course().unmarshal(chain(200001)),
    'vexlin: other.hop exceeds 100 levels of nesting');
  withLimits([[demo, 'vexlinDepthMax', 2]], () => {
    assert.equal(course().unmarshal(chain(3)), 5);
    assert.equal(course().unmarshal(chain(4)), 7);
    throwsMessage(() => course().unmarshal(chain(5)), 'vexlin: demo.course exceeds 2 levels of nesting');
  });
  withLimits([[other, 'vexlinDepthMax', 0]], () => {
    throwsMessage(() => course().unmarshal(chain(2)), 'vexlin: other.hop exceeds 0 levels of nesting');
    // A hop as the top record is level 0.
    assert.equal(new other.Hop().unmarshal(bytes('7F')), 1);
  });
  withLimits([[demo, 'vexlinDepthMax', 1000], [other, 'vexlinDepthMax', 1000]], () => {
    assert.equal(course().unmarshal(chain(1001)), 2001);
  });
  // Elements of a struct list are one level deeper too.
  withLimits([[demo, 'vexlinDepthMax', 0]], () => {
    throwsMessage(() => course().unmarshal(bytes('10 01 7F 7F')),
      'vexlin: demo.part exceeds 0 levels of nesting');
    assert.equal(new demo.Part().unmarshal(bytes('7F')), 1);
  });
  // Nothing of a failed decode stays behind for the next one.
  assert.equal(course().unmarshal(chain(3)), 5);
});

test('the limits change through their properties, to numbers only', () => {
  assert.equal(demo.vexlinSizeMax, 16 * 1024 * 1024);
  assert.equal(demo.vexlinListMax, 64 * 1024);
  assert.equal(demo.vexlinDepthMax, 100);
  assert.equal(plain.plain.vexlinListMax, undefined);
  assert.equal(plain.plain.vexlinDepthMax, 100);
  for (const [name, bad, shown] of [['vexlinSizeMax', 'x', 'x'], ['vexlinListMax', NaN, 'NaN'],
    ['vexlinDepthMax', -1, '-1'], ['vexlinSizeMax', undefined, 'undefined'],
    ['vexlinListMax', '5', '5']]) {
    const before = demo[name];
    throwsMessage(() => { demo[name] = bad; },
      'vexlin: demo.' + name + ' takes a number from 0 up, not ' + shown);
    assert.equal(demo[name], before);
  }
  withLimits([[demo, 'vexlinSizeMax', Infinity]], () => {
    assert.equal(decode('0A 01 61 7F').n, 4);
  });
  // Each package has limits of its own.
  withLimits([[demo, 'vexlinSizeMax', 1]], () => {
    assert.equal(other.vexlinSizeMax, 16 * 1024 * 1024);
  });
});

test('encodeUTF8 converts UTF-16 as the format says', () => {
  const cases = [
    ['\uD800', '3F'],
    ['a\uDC00', '61 ED B0 80'],
    ['\uD800x', '3F 78'],
    ['\uD800\uD800\uDC00', '3F F0 90 80 80'],
    ['\uD83D\uDE00', 'F0 9F 98 80'],
    ['\u00E9', 'C3 A9'],
    ['\u07FF', 'DF BF'],
    ['\u0800', 'E0 A0 80'],
    ['\u20AC', 'E2 82 AC'],
    ['\uFFFF', 'EF BF BF'],
    ['\u0000', '00'],
  ];
  for (const [s, want] of cases) {
    const n = bytes(want).length;
    assert.equal(marshalHex(course({title: s})),
      '0A ' + n.toString(16).padStart(2, '0').toUpperCase() + ' ' + want + ' 7F', JSON.stringify(s));
  }
});

test('decodeUTF8 replaces malformed input with ?', () => {
  const cases = [
    ['E2 82', '??'],
    ['C3 41', '\u00C1'],
    ['F8', '?'],
    ['80', '?'],
    ['BF 61', '?a'],
    ['F7 BF BF BF', '?'],
    ['F4 8F BF BF', '\uDBFF\uDFFF'],
    ['F0 9F 98 80', '\uD83D\uDE00'],
    ['ED A0 80', '\uD800'],
    ['C0 80', '\u0000'],
    ['E2 41', '?A'],
    ['F0 9F 98', '???'],
    ['61 E2 82 AC 62', 'a\u20ACb'],
  ];
  for (const [text, want] of cases) {
    const data = bytes(text);
    const record = Uint8Array.from([0x0A, data.length, ...data, 0x7F]);
    const c = course();
    assert.equal(c.unmarshal(record), data.length + 3);
    assert.equal(c.title, want, text);
  }
});

test('messages name the stamped package', () => {
  const {shop_orders_demo: p} = prefixed;
  throwsMessage(() => new p.Course({u8: 256}).marshal(),
    'vexlin: shop_orders_demo/Course field u8 out of reach: 256');
  withLimits([[p, 'vexlinListMax', 0], [p, 'vexlinSizeMax', 3]], () => {
    throwsMessage(() => new p.Course({tags: ['a']}).marshal(),
      'vexlin: shop/orders/demo.course.tags length exceeds vexlinListMax');
    throwsMessage(() => new p.Course({title: 'ab'}).marshal(),
      'vexlin: shop/orders/demo.course serial size 5 exceeds 3 bytes');
    throwsMessage(() => new p.Course().unmarshal(bytes('0E 01')),
      'vexlin: shop/orders/demo.course.tags length 1 exceeds 0 elements');
  });
  throwsMessage(() => new p.Course().unmarshal(chain(102)),
    'vexlin: shop/orders/other.hop exceeds 100 levels of nesting');
  withLimits([[p, 'vexlinDepthMax', 0]], () => {
    throwsMessage(() => new p.Course().unmarshal(chain(3)),
      'vexlin: shop/orders/demo.course exceeds 0 levels of nesting');
  });
});

test('reserved words become properties with an underscore', () => {
  const item = new reserved.in_.Item({class_: 'a', new_: 2, this_: true, let: -1, yield_: ['y'],
    typeof_: new Date(1000), true: true, null: 'n'});
  const data = item.marshal();
  assert.equal(hexOf(data),
    '00 01 61 01 02 02 03 00 00 00 01 00 00 00 00 84 01 05 01 01 79 06 07 01 6E 7F');
  const back = new reserved.in_.Item();
  assert.equal(back.unmarshal(data), data.length);
  assert.deepEqual(back, item);
});

test('long texts pass through the decoder in chunks', () => {
  const texts = ['a'.repeat(4096), 'b'.repeat(4097), 'x\u00E9\u20AC\uD83D\uDE00'.repeat(3000)];
  for (const s of texts) {
    const back = course();
    const data = course({title: s}).marshal();
    assert.equal(back.unmarshal(data), data.length);
    assert.equal(back.title, s);
  }
  // E2 leads a three-byte sequence whatever follows: 0x2861 from E2 61 61.
  const raw = new Uint8Array(6000).fill(0x61);
  raw[4095] = 0xE2;
  raw[5999] = 0xF0;
  const record = Uint8Array.from([0x0A, 0xF0, 0x2E, ...raw, 0x7F]);
  const c = course();
  assert.equal(c.unmarshal(record), 6004);
  assert.equal(c.title, 'a'.repeat(4095) + '\u2861' + 'a'.repeat(5999 - 4098) + '?');
});

test('long float lists go over in bulk with the bytes and values of one at a time', () => {
  const lists = [
    ['f32s', Float32Array, 4, 0x0C, [0, -0, 1.5, -2.5e-40, 1e-45, 3e38, -3e38, NaN]],
    ['f64s', Float64Array, 8, 0x0D, [0, -0, 1.5, -2.25e-300, 5e-324, 1e300, -Infinity, NaN]],
  ];
  for (const [prop, Type, width, header, special] of lists) {
    for (const n of [1, 127, 128, 129, 1000]) {
      const values = Array.from({length: n}, (_, k) => k < special.length ? special[k] : k * 0.75 - 100);
      // The list lies at a byte offset that no float width divides.
      const store = new Type(n + 3);
      const typed = new Type(store.buffer, 3 * width, n);
      typed.set(values);
      const expected = [header];
      for (let x = n; ; x = Math.floor(x / 128)) {
        if (x < 128) {
          expected.push(x);
          break;
        }
        expected.push((x & 127) | 128);
      }
      const body = new DataView(new ArrayBuffer(width * n));
      for (let k = 0; k < n; k++) {
        if (width === 4) body.setFloat32(4 * k, typed[k]);
        else body.setFloat64(8 * k, typed[k]);
      }
      expected.push(...new Uint8Array(body.buffer), 0x7F);
      const fromTyped = course({[prop]: typed}).marshal();
      assert.equal(hexOf(fromTyped), hexOf(expected), prop + ' of ' + n + ' from a typed array');
      assert.equal(hexOf(course({[prop]: Array.from(typed)}).marshal()), hexOf(expected),
        prop + ' of ' + n + ' from an Array');
      // The record starts at an odd offset of a larger buffer.
      const shifted = new Uint8Array(fromTyped.length + 5);
      shifted.set(fromTyped, 1);
      const back = course();
      assert.equal(back.unmarshal(shifted.subarray(1, 1 + fromTyped.length)), fromTyped.length);
      assert.ok(back[prop] instanceof Type && back[prop].length === n);
      for (let k = 0; k < n; k++) assert.ok(Object.is(back[prop][k], typed[k]), prop + '[' + k + ']');
      assert.equal(back[prop].buffer.byteLength, width * n, 'the list owns its buffer alone');
      assert.equal(shifted[1], fromTyped[0], 'unmarshal leaves its input as it was');
      assert.equal(hexOf(shifted.subarray(1, 1 + fromTyped.length)), hexOf(fromTyped));
    }
  }
});

test('texts of every length convert alike, whichever converter takes them', () => {
  const utf8 = new TextEncoder();
  for (const unit of ['a', '\u00E9', '\u20AC', '\uD83D\uDE00', 'ab\u00E9']) {
    for (let n = 1; n <= 70; n++) {
      const s = unit.repeat(n);
      const text = utf8.encode(s);
      const data = course({title: s}).marshal();
      // The title's header, its varint byte count, its bytes and the end mark.
      const count = text.length < 128 ? [text.length] : [(text.length & 127) | 128, text.length >> 7];
      assert.equal(hexOf(data), hexOf([0x0A, ...count, ...text, 0x7F]), JSON.stringify(s));
      const back = course();
      assert.equal(back.unmarshal(data), data.length);
      assert.equal(back.title, s);
    }
  }
  // Malformed bytes of any length become '?' as the hand-written conversion makes them.
  for (let n = 1; n <= 70; n++) {
    const raw = new Uint8Array(n).fill(0x62);
    raw[n - 1] = 0xC3;
    const c = course();
    c.unmarshal(Uint8Array.from([0x0A, n, ...raw, 0x7F]));
    assert.equal(c.title, 'b'.repeat(n - 1) + '?', 'length ' + n);
  }
});

test('the script runs in strict mode, as the module does', () => {
  // A frozen object cannot take the decoded field: strict code says so.
  const c = Object.freeze(course());
  assert.throws(() => c.unmarshal(bytes('0A 01 61 7F')), TypeError);
  assert.equal(c.title, '');
  assert.throws(() => Object.freeze(new plain.plain.Pair()).unmarshal(bytes('00 00 05 7F')), TypeError);
});

test('marshal grows its buffer as records need and gives each record bytes of its own', () => {
  // Texts around the size of the first buffer (1024 bytes) and of the largest that a module
  // keeps for the next record (64 KiB), in a course and in a part of it, in turns.
  const count = (n) => n < 128 ? [n] : n < 16384 ? [(n & 127) | 128, n >> 7] :
    [(n & 127) | 128, ((n >> 7) & 127) | 128, n >> 14];
  const records = [];
  for (const n of [1, 300, 990, 1000, 1010, 1024, 3000, 65000, 65536, 70000, 10, 2000]) {
    const s = 'x'.repeat(n);
    const data = course({title: s, parts: [new demo.Part({name: s})]}).marshal();
    const text = Array(n).fill(0x78);
    const want = [0x0A, ...count(n), ...text, 0x10, 0x01, 0x00, ...count(n), ...text, 0x7F, 0x7F];
    assert.equal(data.length, want.length, 'text of ' + n);
    assert.ok(data.every((b, k) => b === want[k]), 'text of ' + n);
    assert.equal(data.buffer.byteLength, data.length, 'the record owns its buffer');
    records.push([data, Uint8Array.from(data)]);
  }
  for (const [data, copy] of records) assert.deepEqual(data, copy, 'a later marshal left it alone');
  // A record of another module nested in it grows the same buffer.
  const far = course({link: new other.Hop({back: course({title: 'y'.repeat(5000)}), n: 3})});
  const back = course();
  const data = far.marshal();
  assert.equal(back.unmarshal(data), data.length);
  assert.equal(back.link.back.title, 'y'.repeat(5000));
  assert.equal(back.link.n, 3);
  // A marshal inside another, from a getter, writes into a buffer of its own.
  const inner = course({title: 'in'});
  const outer = course();
  Object.defineProperty(outer, 'title', {get: () => 'out' + inner.marshal().length});
  assert.equal(marshalHex(outer), '0A 04 6F 75 74 35 7F');
  assert.equal(marshalHex(inner), '0A 02 69 6E 7F');
});
