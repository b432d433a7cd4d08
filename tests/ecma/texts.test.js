// Texts and float lists through each path of the generated module, compared with the rules
// written in the test: the module runs as Node.js loads it (its native UTF-8 writer and
// byte swap), in a realm with TextEncoder and TextDecoder but no Buffer (as a browser has
// them), and in a realm with neither, where everything goes by hand. VEXL_JS_OUT is the
// folder that generate.sh filled.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const {ruleUTF8, ruleText, surrogateStrings, varint} = require('./utf16.js');

const out = process.env.VEXL_JS_OUT;
if (!out) throw new Error('VEXL_JS_OUT is not set');
const file = path.join(out, 'types', 'Vexlin.js');

// Each realm's module, with the typed array constructors of that realm, which the module's
// instanceof tests recognise.
function realm(globals) {
  const context = vm.createContext({...globals});
  vm.runInContext(fs.readFileSync(file, 'utf8'), context, {filename: file});
  return {demo: context.demo, ...vm.runInContext('({Float32Array, Float64Array, Uint8Array})', context)};
}

const realms = [
  ['Node.js', {demo: require(file).demo, Float32Array, Float64Array, Uint8Array}],
  ['TextEncoder without Buffer', realm({TextEncoder, TextDecoder})],
  ['by hand', realm({})],
];

function hexOf(a) {
  return Array.from(a, (b) => b.toString(16).padStart(2, '0')).join('');
}

// A Course holds title (field 10) and tags (field 14): its record of title s and tags [s].
function textRecord(s) {
  const text = ruleUTF8(s);
  return [0x0A, ...varint(text.length), ...text, 0x0E, 1, ...varint(text.length), ...text, 0x7F];
}

test('unpaired surrogates become the bytes of the rule on every path', () => {
  const strings = surrogateStrings();
  for (const [name, {demo, Uint8Array: Bytes}] of realms) {
    for (const s of strings) {
      const want = textRecord(s);
      assert.equal(hexOf(new demo.Course({title: s, tags: [s]}).marshal()), hexOf(want),
        name + ': ' + JSON.stringify(s));
      const back = new demo.Course();
      assert.equal(back.unmarshal(Bytes.from(want)), want.length);
      assert.equal(back.title, ruleText(s), name + ': ' + JSON.stringify(s) + ' reads back');
      assert.equal(back.tags[0], ruleText(s));
    }
  }
});

// The bits of each float: signalling and quiet NaNs with payloads, the largest float32 (its
// infinity is refused), zeros, subnormals, ordinary numbers.
const FLOAT32_BITS = [0x7F800001, 0x7FBFFFFF, 0xFF800001, 0x7FC00001, 0xFFFFFFFF, 0x7F7FFFFF,
  0x80000000, 0x00000001, 0x3FC00000];
const little = new Uint8Array(new Uint16Array([1]).buffer)[0] === 1;
const FLOAT64_BITS = [[0x7FF00000, 1], [0x7FF7FFFF, 0xFFFFFFFF], [0xFFF00000, 1],
  [0x7FF80000, 0x12345], [0x80000000, 0], [0, 1], [0x3FF80000, 0]];

test('float lists keep the bits of every float, NaN payloads included, at every length', () => {
  for (const [name, realmOf] of realms) {
    const {demo} = realmOf;
    for (const [prop, width, header] of [['f32s', 4, 0x0C], ['f64s', 8, 0x0D]]) {
      const Type = width === 4 ? realmOf.Float32Array : realmOf.Float64Array;
      const special = width === 4 ? FLOAT32_BITS.map((b) => [b]) : FLOAT64_BITS;
      for (const n of [1, 2, 9, 127, 128, 129, 300]) {
        // The words of each float, big-endian as the record holds them.
        const words = Array.from({length: n}, (_, k) => special[k % special.length]);
        const want = [header, ...varint(n)];
        for (const w of words) {
          for (const x of w) want.push(x >>> 24, (x >>> 16) & 255, (x >>> 8) & 255, x & 255);
        }
        want.push(0x7F);
        // The list holds the same floats in the host's byte order.
        const body = want.slice(1 + varint(n).length, -1);
        const list = new Type(n);
        const mem = new Uint8Array(list.buffer);
        for (let k = 0; k < body.length; k++) mem[k] = body[little ? k - k % width + width - 1 - k % width : k];
        const what = name + ': ' + prop + ' of ' + n;
        const got = new demo.Course({[prop]: list}).marshal();
        assert.equal(hexOf(got), hexOf(want), what + ' written');
        const back = new demo.Course();
        assert.equal(back.unmarshal(realmOf.Uint8Array.from(want)), want.length);
        assert.equal(hexOf(new Uint8Array(back[prop].buffer)), hexOf(new Uint8Array(list.buffer)),
          what + ' read');
      }
    }
  }
});
