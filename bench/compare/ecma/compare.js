// compare.js VEXLIN PB [ROUNDS]: the generated ECMAScript of bench/compare/record.vexl
// (VEXLIN, Vexlin.js) against protobufjs static code of record.proto (PB), with the values
// of bench/compare/VALUES.md, in one process. Each round times a batch of every contestant
// (protobufjs, vexl, a plain copy) in an order that rotates from round to round; the first
// rounds warm up and are dropped; each line gives the medians of the rest.
'use strict';

const path = require('path');
const {compare: vx} = require(path.resolve(process.argv[2]));
const {compare: pb} = require(path.resolve(process.argv[3]));
const rounds = Math.min(Math.max(Number(process.argv[4] || 31), 1), 101);
const WARMUP = 3;
const FLOATS = 4096;
const LINES = 10;

const note = 'The quick brown fox jumps over the lazy dog. '.repeat(3);
const tags = ['alpha', 'beta', 'gamma', 'delta', 'epsilon'];
const blob = Uint8Array.from({length: 64}, (_, i) => (i * 37 + 11) & 0xFF);
const samples = Array.from({length: 8}, (_, i) => 1.5 + 0.25 * i);
const floats = Array.from({length: FLOATS}, (_, i) => 0.25 + 0.5 * i);
const lines = Array.from({length: LINES}, (_, i) => ({
  sku: 'SKU-000' + i, count: i + 1, price: 1999 + 100 * i, weight: 0.5 + i, ratio: 0.125 * (i + 1),
}));
const origin = {lat: 47.375, lon: 8.5, city: 'Z\u00FCrich'};

// A Date holds milliseconds; the vexl side carries the rest of the nanoseconds in created_ns,
// so both sides hold the same instant.
const vxMixed = new vx.Mixed({
  id: 1234567890123, account: 4242, kind: 7, port: 8080, delta: -12345, offset: -9876543210,
  active: true, created: new Date(1714979289123), created_ns: 456789,
  name: 'a representative mixed record', note, blob, tags: tags.slice(),
  samples: Float64Array.from(samples), origin: new vx.Place(origin),
  lines: lines.map((l) => new vx.Line(l)),
});
const vxFloats = new vx.Floats({values: Float64Array.from(floats)});

const pbMixed = pb.Mixed.create({
  id: 1234567890123, account: 4242, kind: 7, port: 8080, delta: -12345, offset: -9876543210,
  active: true, created: pb.Timestamp.create({seconds: 1714979289, nanos: 123456789}),
  name: 'a representative mixed record', note, blob, tags: tags.slice(), samples: samples.slice(),
  origin: pb.Place.create(origin), lines: lines.map((l) => pb.Line.create(l)),
});
const pbFloats = pb.Floats.create({values: floats.slice()});

function equalBytes(a, b) {
  if (a.length !== b.length) return false;
  for (let k = 0; k < a.length; k++) if (a[k] !== b[k]) return false;
  return true;
}

function fail(what) {
  console.error('compare: ' + what);
  process.exit(1);
}

// The records, encoded once before timing; decode reads these. Each side decodes its own
// bytes back to a value that encodes to the same bytes.
const records = [
  {name: 'mixed', vx: vxMixed, VX: vx.Mixed, pb: pbMixed, PB: pb.Mixed},
  {name: 'floats', vx: vxFloats, VX: vx.Floats, pb: pbFloats, PB: pb.Floats},
];
for (const r of records) {
  r.vxBytes = r.vx.marshal();
  r.pbBytes = r.PB.encode(r.pb).finish();
  const back = new r.VX();
  if (back.unmarshal(r.vxBytes) !== r.vxBytes.length) fail(r.name + ': vexl length');
  if (!equalBytes(back.marshal(), r.vxBytes)) fail(r.name + ': vexl round trip');
  if (!equalBytes(r.PB.encode(r.PB.decode(r.pbBytes)).finish(), r.pbBytes)) {
    fail(r.name + ': protobuf round trip');
  }
}
const m = new vx.Mixed();
m.unmarshal(records[0].vxBytes);
const p = pb.Mixed.decode(records[0].pbBytes);
if (m.origin.city !== p.origin.city || m.lines[9].sku !== p.lines[9].sku ||
    m.samples[7] !== p.samples[7] || m.offset !== Number(p.offset) ||
    m.created.getTime() * 1e6 + m.created_ns !== 1714979289123456789 - 0) {
  fail('the two sides decode different values');
}

let sink = 0;
const out = new Uint8Array(1 << 16);

// The contestants of each operation: [protobuf, vexl, copy], and what a fresh array of the
// result's size takes alone, which every vexl decode or encode of the record must pay.
function contestants(r, op) {
  const vxBytes = r.vxBytes, pbBytes = r.pbBytes, VX = r.VX, PB = r.PB;
  const vxValue = r.vx, pbValue = r.pb;
  const size = vxBytes.length, floats = r.vx.values ? r.vx.values.length : 0;
  if (op === 'encode') {
    return [
      () => { sink += PB.encode(pbValue).finish().length; },
      () => { sink += vxValue.marshal().length; },
      () => { out.set(vxBytes); sink += out[0]; },
      () => { sink += new Uint8Array(size).length; },
    ];
  }
  return [
    () => { sink += PB.decode(pbBytes) === null ? 0 : 1; },
    () => { sink += new VX().unmarshal(vxBytes); },
    () => { sink += vxBytes.slice().length; },
    floats ? () => { sink += new Float64Array(floats).length; } : () => { sink += new VX().id; },
  ];
}

function batch(fn, n) {
  const start = process.hrtime.bigint();
  for (let k = 0; k < n; k++) fn();
  return Number(process.hrtime.bigint() - start) / n;
}

function median(xs) {
  const s = xs.slice().sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
}

console.error('node ' + process.version + '; protobufjs ' +
  require('protobufjs/package.json').version + '; the vexl time keeps its nanoseconds in ' +
  'created_ns beside the Date, as the protobuf Timestamp does in nanos');
for (const r of records) {
  for (const op of ['encode', 'decode']) {
    const fns = contestants(r, op);
    // A batch of vexl operations takes about 2 ms.
    let n = 1;
    while (batch(fns[1], n) * n < 2e6 && n < 1 << 24) n *= 2;
    const times = [[], [], [], []];
    for (let round = 0; round < WARMUP + rounds; round++) {
      for (let k = 0; k < 4; k++) {
        const c = (round + k) % 4;
        const t = batch(fns[c], n);
        if (round >= WARMUP) times[c].push(t);
      }
    }
    const [P, V, C, A] = times.map(median);
    const size = r.vxBytes.length, floats = r.name === 'floats' ? FLOATS : 0;
    console.error('ecma ' + r.name + ' ' + op + ': ' + (op === 'encode' ? 'a fresh Uint8Array of ' +
      size + ' bytes' : floats ? 'a fresh Float64Array of ' + floats : 'a new Mixed') +
      ' alone takes ' + A.toFixed(1) + ' ns');
    console.log('ecma ' + r.name + ' ' + op + ' protobuf_ns=' + P.toFixed(1) + ' vexl_ns=' +
      V.toFixed(1) + ' ratio=' + (P / V).toFixed(2) + ' copy_ns=' + C.toFixed(1) +
      ' vexl_bytes=' + r.vxBytes.length + ' protobuf_bytes=' + r.pbBytes.length);
  }
}
if (sink === 0.5) console.error(sink);
