// compare.js VEXLIN PB FB CAPNP MODULES [ROUNDS]: the generated ECMAScript of
// bench/compare/record.vexl (VEXLIN, Vexlin.js) against protobufjs static code of record.proto
// (PB), FlatBuffers (FB, flatc --ts compiled to CommonJS), Cap'n Proto (CAPNP, capnp-es's
// record.js) and msgpackr, with the values of bench/compare/VALUES.md, in one process
// (peers.js). MODULES is the node_modules folder of the peers. Each round times a batch of
// every contestant (vexl, a plain copy, each peer) in an order that rotates from round to
// round; the first rounds warm up and are dropped; each line gives the medians of the rest.
'use strict';

const path = require('path');
const {pathToFileURL} = require('url');
const {compare: vx} = require(path.resolve(process.argv[2]));
const {compare: pb} = require(path.resolve(process.argv[3]));
const fb = require(path.resolve(process.argv[4]));
const modules = path.resolve(process.argv[6]);
const rounds = Math.min(Math.max(Number(process.argv[7] || 31), 1), 101);
const {readPlain, readValues, flatbuffersPeer, capnpPeer, msgpackrPeer} = require('./peers.js');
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

// The plain values every peer builds from.
const plain = {
  id: 1234567890123, account: 4242, kind: 7, port: 8080, delta: -12345, offset: -9876543210,
  active: true, seconds: 1714979289, nanos: 123456789, name: 'a representative mixed record',
  note, blob, tags, samples, origin, lines, floats: Float64Array.from(floats),
};

// The records, encoded once before timing; decode reads these. vexl and protobufjs decode
// their own bytes back to a value that encodes to the same bytes.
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

function readVexl(r, rd) {
  const m = new records[r].VX();
  m.unmarshal(records[r].vxBytes);
  if (r === 1) return readValues(m.values, rd);
  const ms = m.created.getTime();
  readPlain(m, rd, Math.floor(ms / 1000), (ms % 1000) * 1e6 + m.created_ns);
}

const protobufjs = {
  name: 'protobufjs', decodeForm: '', bytes: records.map((r) => r.pbBytes),
  encode: (r) => records[r].PB.encode(records[r].pb).finish().length,
  decode: (r) => records[r].PB.decode(records[r].pbBytes),
  read(r, rd) {
    const m = records[r].PB.decode(records[r].pbBytes);
    if (r === 1) return readValues(m.values, rd);
    readPlain(m, rd, m.created.seconds, m.created.nanos);
  },
};

// Takes every field as text before timing: each peer's list must equal vexl's.
class Dump {
  constructor() { this.out = []; }
  n(x) { this.out.push(String(x)); }
  s(x) { this.out.push(JSON.stringify(x)); }
  b(x) { this.out.push(Buffer.from(x).toString('hex')); }
  text() { return this.out.join('\n'); }
}

// Takes every field in a timed decode of a zero-copy format, so that no read can be left
// out: numbers into a Float64Array (a plain number property would box each double), the
// 64-bit integers some peers hand out as BigInt into a property, texts by their length.
const sum = new Float64Array(1);
const take = {
  big: 0n, len: 0,
  n(x) {
    if (typeof x === 'number') sum[0] += x;
    else this.big = x;
  },
  s(x) { this.len += x.length; },
  b(x) { this.len += x.length + x[0]; },
};

let sink = 0;
const out = new Uint8Array(1 << 16);

async function main() {
  const flatbuffers = require(path.join(modules, 'flatbuffers'));
  const msgpackr = require(path.join(modules, 'msgpackr'));
  const $ = await import(pathToFileURL(path.join(modules, 'capnp-es/dist/index.mjs')).href);
  const cp = await import(pathToFileURL(path.resolve(process.argv[5])).href);
  const peers = [protobufjs, flatbuffersPeer(flatbuffers, fb, plain), capnpPeer($, cp, plain),
    msgpackrPeer(msgpackr, plain)];
  for (const p of peers) {
    if (!p.decode) p.decode = (r) => p.read(r, take);
  }
  for (let r = 0; r < 2; r++) {
    const want = new Dump();
    readVexl(r, want);
    for (const p of peers) {
      const got = new Dump();
      p.read(r, got);
      if (got.text() !== want.text()) {
        fail(p.name + ': the ' + records[r].name + ' values differ from vexl\'s');
      }
    }
  }

  console.error('node ' + process.version + '; protobufjs ' +
    require('protobufjs/package.json').version + ', flatbuffers ' +
    require(path.join(modules, 'flatbuffers/package.json')).version + ', capnp-es ' +
    require(path.join(modules, 'capnp-es/package.json')).version + ', msgpackr ' +
    require(path.join(modules, 'msgpackr/package.json')).version +
    '; the vexl time keeps its nanoseconds in created_ns beside the Date');
  for (let ri = 0; ri < 2; ri++) {
    const r = records[ri];
    for (const op of ['encode', 'decode']) {
      const size = r.vxBytes.length, VX = r.VX, vxValue = r.vx, vxBytes = r.vxBytes;
      const fns = op === 'encode' ?
        [() => { sink += vxValue.marshal().length; }, () => { out.set(vxBytes); sink += out[0]; }] :
        [() => { sink += new VX().unmarshal(vxBytes); }, () => { sink += vxBytes.slice().length; }];
      for (const p of peers) {
        fns.push(op === 'encode' ? () => { sink += p.encode(ri); } : () => { p.decode(ri); });
      }
      // What a fresh array of the result's size takes alone, which every vexl encode or
      // decode of the record must pay (on standard error).
      const floats = ri === 1 ? r.vx.values.length : 0;
      fns.push(op === 'encode' ? () => { sink += new Uint8Array(size).length; } :
        floats ? () => { sink += new Float64Array(floats).length; } : () => { sink += new VX().id; });
      // A batch of each contestant takes about 2 ms (or one operation, where that takes
      // longer: some peers are hundreds of times slower than vexl here).
      const n = fns.map((fn) => {
        let k = 1;
        while (batch(fn, k) * k < 2e6 && k < 1 << 24) k *= 2;
        return k;
      });
      const times = fns.map(() => []);
      for (let round = 0; round < WARMUP + rounds; round++) {
        for (let k = 0; k < fns.length; k++) {
          const c = (round + k) % fns.length;
          const t = batch(fns[c], n[c]);
          if (round >= WARMUP) times[c].push(t);
        }
      }
      const medians = times.map(median);
      const [V, C] = medians;
      console.error('ecma ' + r.name + ' ' + op + ': ' + (op === 'encode' ? 'a fresh Uint8Array of ' +
        size + ' bytes' : floats ? 'a fresh Float64Array of ' + floats : 'a new Mixed') +
        ' alone takes ' + medians[medians.length - 1].toFixed(1) + ' ns');
      peers.forEach((p, k) => {
        const P = medians[k + 2];
        console.log('ecma ' + r.name + ' ' + op + ' peer=' + p.name + ' peer_ns=' + P.toFixed(1) +
          ' vexl_ns=' + V.toFixed(1) + ' ratio=' + (P / V).toFixed(2) + ' copy_ns=' +
          C.toFixed(1) + ' vexl_bytes=' + size + ' peer_bytes=' + p.bytes[ri].byteLength +
          (op === 'decode' && p.decodeForm ? ' peer_decode=' + p.decodeForm : ''));
      });
    }
  }
  if (sink === 0.5 || sum[0] === 0.5) console.error(sink, take.big, take.len);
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

main().catch((e) => fail(e.stack || String(e)));
