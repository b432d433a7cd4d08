// bench.js MODULE: ns/op of marshal and unmarshal of the representative record with the
// generated module MODULE (vexl -b DIR js record.vexl), next to JSON.stringify and
// JSON.parse of the same value, the built-in alternative.
'use strict';

const path = require('path');
const {bench} = require(path.resolve(process.argv[2]));

// The value of the Go benchmark's record.
function record() {
  const items = [['SKU-0001', 1, 1999], ['SKU-0002', 12, 250], ['SKU-0003', 3, 100000],
    ['SKU-0004', 40, 5]].map(([sku, count, price]) => new bench.Item({sku, count, price}));
  return new bench.Record({
    id: 123456789012, seq: 4242, kind: 7, port: 8080, delta: -12345, offset: -9876543210,
    ratio: 3.14159, scale: 2.5, active: true,
    created: new Date(Date.UTC(2024, 4, 6, 7, 8, 9, 123)), created_ns: 456789,
    name: 'a representative record', payload: new Uint8Array(64).fill(0xA5),
    tags: ['alpha', 'beta', 'gamma', 'delta', 'epsilon'], items,
  });
}

// measure runs fn in rounds of n calls and gives the median ns per call.
function measure(fn, n) {
  for (let k = 0; k < n; k++) fn();
  const rounds = [];
  for (let r = 0; r < 7; r++) {
    const start = process.hrtime.bigint();
    for (let k = 0; k < n; k++) fn();
    rounds.push(Number(process.hrtime.bigint() - start) / n);
  }
  rounds.sort((a, b) => a - b);
  return rounds[3];
}

const value = record();
const bytes = value.marshal();
const json = JSON.stringify(value);
const n = 100000;
let sink = 0;
const rows = [
  ['marshal', () => { sink += value.marshal().length; }, bytes.length],
  ['unmarshal', () => { sink += new bench.Record().unmarshal(bytes); }, bytes.length],
  ['JSON.stringify', () => { sink += JSON.stringify(value).length; }, json.length],
  ['JSON.parse', () => { sink += JSON.parse(json).seq; }, json.length],
];
console.log('node ' + process.version + ', record of ' + bytes.length + ' bytes (JSON ' +
  json.length + ' characters)');
for (const [name, fn, size] of rows) {
  console.log(name.padEnd(16) + measure(fn, n).toFixed(0).padStart(8) + ' ns/op  ' +
    String(size).padStart(4) + ' bytes');
}
if (sink === 0) console.log('');
