// fuzz.js: a mutation loop over the records of the shared vectors, run against the generated
// module of wire.vexl. Every input is decoded at the default limits or at small ones; the
// decoder may only succeed or fail with one of its documented messages, each input within a
// time and memory bound. A decoded value is encoded again: the encoder may only refuse it
// with a documented message, and its bytes must read back to the same value and encode to
// the same bytes. Inputs with an outcome not seen before join the corpus.
//
// Beside it, random texts (unpaired surrogates and pairs among ASCII and wider units, at
// lengths around the encoder's quick paths) and float32 lists of random bits (NaN payloads
// included) are encoded by the module as Node.js loads it and in realms without Buffer and
// without TextEncoder, and compared with the rule of utf16.js and with the bits.
//
//   node --expose-gc fuzz.js MODULE VECTOR_DIR [-seconds S] [-seed N] [-findings DIR]
//
// It prints the executions, the corpus, the findings and the conversions, and exits 1 on a
// finding.
'use strict';

const fs = require('fs');
const path = require('path');
const vm = require('vm');
const vectors = require('./vectors.js');
const {ruleUTF8, ruleText, varint} = require('./utf16.js');

// What a decoder may say; anything else, and any other exception, is a finding.
const DECODE_ERRORS = [
  /^vexlin: EOF$/,
  /^vexlin: unknown header at byte \d+$/,
  / exceeds \d+ (elements|UTF-8 bytes|bytes|levels of nesting)$/,
  / exceeds (Number\.MAX_SAFE_INTEGER|ECMA Date range)$/,
];
// What an encoder may say of a decoded value: a number that a varint brought beyond a
// uint32 or int32 field, a float32 infinity, and a record that the encoder's longer varints
// make longer than the size limit. Lists and nesting were checked by the decoder already.
function encodeErrors(schema) {
  const out = [/ serial size \d+ exceeds \d+ bytes$/];
  for (const fields of schema.structs.values()) {
    for (const f of fields) {
      const name = vectors.prop(f.name);
      if (f.type === 'uint32' && !f.list) out.push(new RegExp(' field ' + name + ' out of reach: '));
      if ((f.type === 'int32' || f.type === 'float32') && !f.list) {
        out.push(new RegExp(' field ' + name + ' exceeds 32-bit range$'));
      }
      if (f.type === 'float32' && f.list) out.push(new RegExp('\\.' + name + '\\[\\d+\\] exceeds 32-bit range$'));
    }
  }
  return out;
}
const TIME_MS = 2000;
const HEAP_PER_BYTE = 256;
const HEAP_ALLOWANCE = 8 << 20;
const LIMITS = [[16 * 1024 * 1024, 64 * 1024], [64, 4], [7, 1]];

// A small generator with a seed (xorshift32), so that a run can be repeated.
function rng(seed) {
  let x = seed >>> 0 || 1;
  return (n) => {
    x ^= x << 13;
    x >>>= 0;
    x ^= x >>> 17;
    x ^= x << 5;
    x >>>= 0;
    return n === undefined ? x : x % n;
  };
}

function seeds(dir, schema) {
  const files = fs.readdirSync(dir).filter((f) => f.endsWith('.txt')).sort()
    .map((f) => path.join(dir, f));
  const out = [];
  for (const v of vectors.readVectors(files)) {
    if (v.kind !== 'vector' || !schema.structs.has(v.struct)) continue;
    out.push({struct: v.struct, data: vectors.unhex(v.hex)});
  }
  return out;
}

const INTERESTING = [0x00, 0x01, 0x7F, 0x80, 0x81, 0xFF, 0xC0, 0xE0, 0xF0, 0xF8, 0xED, 0x3F];

function mutate(r, data, corpus) {
  let d = Array.from(data);
  for (let rounds = 1 + r(4); rounds > 0; rounds--) {
    const at = d.length ? r(d.length) : 0;
    switch (r(10)) {
      case 0: if (d.length) d[at] ^= 1 << r(8); break;
      case 1: if (d.length) d[at] = INTERESTING[r(INTERESTING.length)]; break;
      case 2: d.splice(at, 0, r(256)); break;
      case 3: if (d.length) d.splice(at, 1 + r(4)); break;
      case 4: d = d.slice(0, at); break;
      case 5: {
        const len = 1 + r(8);
        d.splice(at, 0, ...d.slice(at, at + len));
        break;
      }
      case 6: {
        const other = corpus[r(corpus.length)].data;
        const from = other.length ? r(other.length) : 0;
        d.splice(at, 0, ...Array.from(other.subarray(from, from + 1 + r(16))));
        break;
      }
      case 7: d.splice(at, 0, 0x80 | r(128), 0x80 | r(128), r(128)); break;
      case 8: if (d.length) d[at] |= 0x80; break;
      default: d.splice(at, 0, ...new Array(1 + r(8)).fill(0x7F)); break;
    }
  }
  return Uint8Array.from(d.slice(0, 4096));
}

// The units of random texts: ASCII most often, then wider units, surrogates alone and
// pairs, U+FFFD (the native converters' replacement) and NUL.
function randomText(r) {
  const around = [[1, 8], [26, 24], [108, 28], [1, 300]][r(4)];
  const n = around[0] + r(around[1] + 1);
  let s = '';
  while (s.length < n) {
    const pick = r(16);
    if (pick < 8) s += String.fromCharCode(0x20 + r(0x5F));
    else if (pick === 8) s += String.fromCharCode(0x80 + r(0x780));
    else if (pick === 9) s += String.fromCharCode(0x800 + r(0xD000));
    else if (pick === 10 || pick === 11) s += String.fromCharCode(0xD800 + r(0x400));
    else if (pick === 12 || pick === 13) s += String.fromCharCode(0xDC00 + r(0x400));
    else if (pick === 14) s += String.fromCharCode(0xD800 + r(0x400), 0xDC00 + r(0x400));
    else s += r(2) ? '\uFFFD' : '\u0000';
  }
  return s;
}

// The module of the same file in a realm of its own with the given globals, and the
// Float32Array of that realm.
function realm(modulePath, pkg, globals) {
  const context = vm.createContext({...globals});
  vm.runInContext(fs.readFileSync(modulePath, 'utf8'), context, {filename: modulePath});
  return {mod: context[pkg], Float32Array: vm.runInContext('Float32Array', context)};
}

function hexOf(a) {
  return Array.from(a, (b) => b.toString(16).padStart(2, '0')).join('');
}

// textRun encodes a random text as the name and the tags of a shape and reads it back;
// null, or what went wrong.
function textRun(r, {mod}) {
  const s = randomText(r);
  const t = ruleUTF8(s);
  const want = [0x04, ...varint(t.length), ...t, 0x07, 1, ...varint(t.length), ...t, 0x7F];
  const got = new mod.Shape({name: s, tags: [s]}).marshal();
  if (hexOf(got) !== hexOf(want)) {
    return {hex: hexOf(want), problem: 'text ' + JSON.stringify(s) + ' written as ' + hexOf(got)};
  }
  const back = new mod.Shape();
  back.unmarshal(got);
  if (back.name !== ruleText(s) || back.tags[0] !== ruleText(s)) {
    return {hex: hexOf(want), problem: 'text ' + JSON.stringify(s) + ' read as ' +
      JSON.stringify(back.name) + ', ' + JSON.stringify(back.tags[0])};
  }
  return null;
}

// floatRun encodes a float32 list of random bits, NaNs half the time, and reads it back.
function floatRun(r, {mod, Float32Array: F32}) {
  const n = [1 + r(8), 120 + r(16), 1 + r(400)][r(3)];
  const list = new F32(n);
  const words = new Uint32Array(list.buffer);
  for (let k = 0; k < n; k++) {
    words[k] = r(2) ? (r(2) << 31 | 0x7F800000 | (1 + r(0x7FFFFF))) >>> 0 : r();
    // The encoder refuses an infinity: its bits become a finite float's.
    if ((words[k] & 0x7F800000) === 0x7F800000 && (words[k] & 0x7FFFFF) === 0) words[k] ^= 1 << 23;
  }
  const want = [0x00, ...varint(n)];
  for (const w of words) want.push(w >>> 24, (w >>> 16) & 255, (w >>> 8) & 255, w & 255);
  want.push(0x7F);
  const got = new mod.Floats({v: list}).marshal();
  if (hexOf(got) !== hexOf(want)) return {hex: hexOf(want), problem: 'float32 list written as ' + hexOf(got)};
  const back = new mod.Floats();
  back.unmarshal(got);
  const bits = new Uint32Array(back.v.buffer, back.v.byteOffset, n);
  for (let k = 0; k < n; k++) {
    if (bits[k] !== words[k]) {
      return {hex: hexOf(want), problem: 'float32 list element ' + k + ' read as ' + bits[k].toString(16)};
    }
  }
  return null;
}

function matches(list, message) {
  return list.some((re) => re.test(message));
}

// run checks one input and returns null, or what went wrong, and the outcome's signature.
function run(mod, schema, struct, data, ENCODE_ERRORS) {
  const Ctor = mod[vectors.title(struct)];
  global.gc && data.length > 512 && global.gc();
  const heap = process.memoryUsage().heapUsed;
  const start = Date.now();
  const obj = new Ctor();
  let n;
  try {
    n = obj.unmarshal(data);
  } catch (e) {
    if (!(e instanceof Error) || !matches(DECODE_ERRORS, e.message)) {
      return {problem: 'decoding threw ' + (e instanceof Error ? e.stack : String(e))};
    }
    return {signature: struct + ' ' + e.message.replace(/\d+/g, 'N')};
  } finally {
    if (Date.now() - start > TIME_MS) return {problem: 'decoding took ' + (Date.now() - start) + ' ms'};
    const grown = process.memoryUsage().heapUsed - heap;
    if (grown > HEAP_PER_BYTE * data.length + HEAP_ALLOWANCE) {
      return {problem: 'decoding grew the heap by ' + grown + ' bytes'};
    }
  }
  if (!(n >= 1 && n <= data.length)) return {problem: 'decoded length ' + n};
  const dump = vectors.dump(schema, struct, obj);
  let bytes;
  try {
    bytes = obj.marshal();
  } catch (e) {
    if (!(e instanceof Error) || !matches(ENCODE_ERRORS, e.message)) {
      return {problem: 'encoding ' + dump + ' threw ' + (e instanceof Error ? e.stack : String(e))};
    }
    return {signature: struct + ' ok, encoder: ' + e.message.replace(/\d+/g, 'N')};
  }
  const again = new Ctor();
  let m;
  try {
    m = again.unmarshal(bytes);
  } catch (e) {
    return {problem: 'own encoding of ' + dump + ' fails to decode: ' + e.message};
  }
  if (m !== bytes.length) return {problem: 'own encoding read as ' + m + ' of ' + bytes.length};
  if (vectors.dump(schema, struct, again) !== dump) {
    return {problem: 'own encoding reads back as ' + vectors.dump(schema, struct, again)};
  }
  const third = again.marshal();
  if (vectors.hex(third) !== vectors.hex(bytes)) return {problem: 'encoding is not stable'};
  return {signature: struct + ' ok ' + Object.keys(obj).filter((k) => {
    const v = obj[k];
    return v && (typeof v !== 'object' || v.length === undefined || v.length);
  }).join(',')};
}

function main(argv) {
  const [modulePath, vectorDir, ...rest] = argv;
  if (!modulePath || !vectorDir) {
    console.error('usage: fuzz.js MODULE VECTOR_DIR [-seconds S] [-seed N] [-findings DIR]');
    return 2;
  }
  const opt = {seconds: 3, seed: 1, findings: null};
  for (let k = 0; k < rest.length; k += 2) opt[rest[k].slice(1)] = rest[k + 1];
  const schema = vectors.parseSchema(fs.readFileSync(path.join(vectorDir, 'wire.vexl'), 'utf8'));
  const mod = require(path.resolve(modulePath))[schema.pkg];
  const r = rng(Number(opt.seed));
  const allowed = encodeErrors(schema);
  const corpus = seeds(vectorDir, schema);
  const seen = new Set();
  const findings = [];
  const deadline = Date.now() + Number(opt.seconds) * 1000;
  const realms = [{mod, Float32Array}, realm(modulePath, schema.pkg, {TextEncoder, TextDecoder}),
    realm(modulePath, schema.pkg, {})];
  let executions = 0, conversions = 0;
  while (Date.now() < deadline && findings.length < 20) {
    mod.vexlinSizeMax = 16 * 1024 * 1024;
    mod.vexlinListMax = 64 * 1024;
    for (let batch = 0; batch < 50; batch++, conversions++) {
      const where = realms[r(realms.length)];
      const found = batch % 10 === 0 ? floatRun(r, where) : textRun(r, where);
      if (found) findings.push({struct: batch % 10 === 0 ? 'floats' : 'shape', size: 16777216, list: 65536, ...found});
    }
    for (let batch = 0; batch < 100; batch++) {
      const base = corpus[r(corpus.length)];
      const data = mutate(r, base.data, corpus);
      const [size, list] = LIMITS[r(LIMITS.length)];
      mod.vexlinSizeMax = size;
      mod.vexlinListMax = list;
      const {problem, signature} = run(mod, schema, base.struct, data, allowed);
      executions++;
      if (problem) {
        findings.push({struct: base.struct, hex: vectors.hex(data).toUpperCase(), size, list,
          problem});
      } else if (!seen.has(signature)) {
        seen.add(signature);
        corpus.push({struct: base.struct, data});
      }
    }
  }
  mod.vexlinSizeMax = 16 * 1024 * 1024;
  mod.vexlinListMax = 64 * 1024;
  for (const f of findings) {
    console.error('finding: limits ' + f.size + ' ' + f.list + ' ' + f.struct + ' ' + f.hex +
      '\n\t' + f.problem);
  }
  if (opt.findings && findings.length) {
    fs.mkdirSync(opt.findings, {recursive: true});
    fs.writeFileSync(path.join(opt.findings, 'findings-' + opt.seed + '.txt'),
      findings.map((f) => 'limits ' + f.size + ' ' + f.list + '\n' + f.struct + ' ' + f.hex +
        ' ?\n# ' + f.problem.split('\n')[0] + '\n').join(''));
  }
  console.log('js fuzz: seed ' + opt.seed + ', ' + executions + ' executions, corpus ' +
    corpus.length + ' (' + seen.size + ' outcomes), ' + findings.length + ' findings, ' +
    conversions + ' conversions');
  return findings.length ? 1 : 0;
}

if (require.main === module) process.exitCode = main(process.argv.slice(2));
module.exports = {main};
