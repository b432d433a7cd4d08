// Reading the shared byte vectors with the generated ECMAScript module: the line format, the
// value dumps and the checks of each outcome, as README.md beside the vectors tells them.
'use strict';

const fs = require('fs');

const KEYWORDS = new Set(('break case catch class const continue debugger default delete do ' +
  'else enum export extends finally for function if import in instanceof new return super ' +
  'switch this throw try typeof var void while with yield').split(' '));

// The property that the generator gives a schema field.
function prop(name) {
  return KEYWORDS.has(name) ? name + '_' : name;
}

// The title case of an ASCII schema name, as the constructors are named.
function title(name) {
  return name.charAt(0).toUpperCase() + name.slice(1);
}

// parseSchema reads the struct declarations of a schema file: enough of the declaration
// syntax for the small fixture files, which declare one field per line.
function parseSchema(text) {
  const structs = new Map();
  let pkg = null;
  let current = null;
  for (let line of text.split('\n')) {
    line = line.replace(/\/\/.*$/, '').trim();
    let m;
    if (current === null && (m = /^package\s+(\w+)/.exec(line))) {
      pkg = m[1];
    } else if (current === null && (m = /^(?:type\s+)?(\w+)\s+struct\s*\{\s*(\}?)$/.exec(line))) {
      current = [];
      structs.set(m[1], current);
      if (m[2]) current = null;
    } else if (current !== null && line === '}') {
      current = null;
    } else if (current !== null && (m = /^(\w+)\s+(\[\])?([\w.]+)$/.exec(line))) {
      current.push({name: m[1], list: m[2] !== undefined, type: m[3]});
    }
  }
  return {pkg, structs};
}

function hex(bytes) {
  let s = '';
  for (const b of bytes) s += (b < 16 ? '0' : '') + b.toString(16);
  return s;
}

function unhex(text) {
  if (text === '-') return new Uint8Array(0);
  if (!/^([0-9A-Fa-f]{2})*$/.test(text)) throw new Error('bad hex ' + text);
  const out = new Uint8Array(text.length / 2);
  for (let k = 0; k < out.length; k++) out[k] = parseInt(text.substr(2 * k, 2), 16);
  return out;
}

// utf8 is the conversion of the module's encoder: a high surrogate without its partner is
// '?', a lone low surrogate keeps its three-byte form.
function utf8(s) {
  const out = [];
  for (let k = 0; k < s.length; k++) {
    let c = s.charCodeAt(k);
    if (c >= 0xD800 && c <= 0xDBFF) {
      const d = k + 1 < s.length ? s.charCodeAt(k + 1) : 0;
      if (d < 0xDC00 || d > 0xDFFF) {
        out.push(0x3F);
        continue;
      }
      c = 0x10000 + ((c & 0x3FF) << 10) + (d & 0x3FF);
      k++;
    }
    if (c < 0x80) out.push(c);
    else if (c < 0x800) out.push(0xC0 | (c >> 6), 0x80 | (c & 0x3F));
    else if (c < 0x10000) out.push(0xE0 | (c >> 12), 0x80 | ((c >> 6) & 0x3F), 0x80 | (c & 0x3F));
    else out.push(0xF0 | (c >> 18), 0x80 | ((c >> 12) & 0x3F), 0x80 | ((c >> 6) & 0x3F), 0x80 | (c & 0x3F));
  }
  return out;
}

function floatBits(v, width) {
  const dv = new DataView(new ArrayBuffer(8));
  if (width === 4) {
    dv.setFloat32(0, v);
    return '0x' + dv.getUint32(0).toString(16).padStart(8, '0');
  }
  dv.setFloat64(0, v);
  return '0x' + dv.getUint32(0).toString(16).padStart(8, '0') +
    dv.getUint32(4).toString(16).padStart(8, '0');
}

// The seconds are the floor of the instant and the nanoseconds the rest, as on the wire.
function timeText(ms, ns) {
  const total = BigInt(ms) * 1000000n + BigInt(ns);
  let s = total / 1000000000n;
  if (s * 1000000000n > total) s -= 1n;
  return s + '.' + String(total - s * 1000000000n).padStart(9, '0');
}

function dumpElement(schema, type, v) {
  if (type === 'float32') return floatBits(v, 4);
  if (type === 'float64') return floatBits(v, 8);
  if (type === 'text') return '"' + hex(utf8(v)) + '"';
  if (type === 'binary') return '"' + hex(v) + '"';
  return v === null || v === undefined ? '{}' : dump(schema, type, v);
}

// dump writes a decoded object in the canonical text of the vector files: the fields that
// the encoder would write, in field order.
function dump(schema, struct, obj) {
  const fields = schema.structs.get(struct);
  if (!fields) throw new Error('no struct ' + struct);
  const parts = [];
  for (const f of fields) {
    const v = obj[prop(f.name)];
    let text = null;
    if (f.list) {
      if (v && v.length) {
        text = '[' + Array.from(v, (e) => dumpElement(schema, f.type, e)).join(' ') + ']';
      }
    } else if (f.type === 'bool') {
      if (v) text = 'true';
    } else if (/^u?int(8|16|32|64)$/.test(f.type)) {
      if (v) text = String(v);
    } else if (f.type === 'float32' || f.type === 'float64') {
      if (v || v !== v) text = floatBits(v, f.type === 'float32' ? 4 : 8);
    } else if (f.type === 'timestamp') {
      const ms = v ? v.getTime() : 0;
      const ns = obj[prop(f.name) + '_ns'] || 0;
      if (ms || ns) text = timeText(ms, ns);
    } else if (f.type === 'text') {
      if (v) text = '"' + hex(utf8(v)) + '"';
    } else if (f.type === 'binary') {
      if (v && v.length) text = '"' + hex(v) + '"';
    } else if (v) {
      text = dump(schema, f.type, v);
    }
    if (text !== null) parts.push(f.name + '=' + text);
  }
  return '{' + parts.join(' ') + '}';
}

// readVectors parses vector files into lines: {file, line, tags, kind, ...}.
function readVectors(files) {
  const out = [];
  for (const file of files) {
    const lines = fs.readFileSync(file, 'utf8').split('\n');
    lines.forEach((text, n) => {
      if (text.trim() === '' || text.startsWith('#')) return;
      const tokens = text.split(' ');
      const tags = [];
      while (tokens.length && tokens[0].startsWith('!')) tags.push(tokens.shift().slice(1));
      const where = file + ':' + (n + 1);
      if (tokens[0] === 'limits') {
        out.push({where, tags, kind: 'limits', size: tokens[1], list: tokens[2]});
        return;
      }
      const [struct, hexText, outcome, ...rest] = tokens;
      const v = {where, tags, kind: 'vector', text, struct, hex: hexText, outcome};
      if (outcome === 'ok' || outcome === 'okx') {
        v.length = Number(rest[0]);
        v.dump = rest.slice(1).join(' ');
      } else if (outcome === 'mismatch') {
        v.pos = Number(rest[0]);
      } else if (outcome !== 'eof' && outcome !== 'limit' && outcome !== '?') {
        throw new Error(where + ': unknown outcome ' + outcome);
      }
      out.push(v);
    });
  }
  return out;
}

const DEFAULT_SIZE = 16 * 1024 * 1024;
const DEFAULT_LIST = 64 * 1024;

function setLimits(mod, line) {
  if (line.size === 'default') {
    mod.vexlinSizeMax = DEFAULT_SIZE;
    mod.vexlinListMax = DEFAULT_LIST;
  } else {
    mod.vexlinSizeMax = Number(line.size);
    mod.vexlinListMax = Number(line.list);
  }
}

// The messages of a limit breach, decoding: list, text and binary sizes, records, nesting.
const LIMIT = / exceeds \d+ (elements|UTF-8 bytes|bytes|levels of nesting)$/;

// check runs one vector line; it returns null when the line holds, else what went wrong.
// With emit, a decoded value's own encoding is pushed as an ok line.
function check(mod, schema, v, emit) {
  const Ctor = mod[title(v.struct)];
  if (!Ctor) return 'no constructor for ' + v.struct;
  const data = unhex(v.hex);
  const obj = new Ctor();
  let n;
  let err = null;
  try {
    n = obj.unmarshal(data);
  } catch (e) {
    err = e;
  }
  const failed = err === null ? 'decoded ' + n + ' bytes as ' + dump(schema, v.struct, obj) :
    'failed with ' + (err instanceof Error ? JSON.stringify(err.message) : String(err));
  if (err !== null && !(err instanceof Error)) return failed;
  switch (v.outcome) {
    case 'eof':
      return err !== null && err.message === 'vexlin: EOF' ? null : failed;
    case 'limit':
      return err !== null && LIMIT.test(err.message) ? null : failed;
    case 'mismatch':
      return err !== null && err.message === 'vexlin: unknown header at byte ' + v.pos ? null :
        failed;
  }
  if (err !== null) return failed;
  if (n !== v.length) return 'length ' + n + ', want ' + v.length;
  const got = dump(schema, v.struct, obj);
  if (got !== v.dump) return 'dump ' + got + ', want ' + v.dump;
  let bytes;
  try {
    bytes = obj.marshal();
  } catch (e) {
    return 'encoding failed with ' + JSON.stringify(e.message);
  }
  if (v.outcome === 'ok' && hex(bytes) !== hex(data.subarray(0, v.length))) {
    return 'encoded ' + hex(bytes).toUpperCase() + ', want the first ' + v.length + ' bytes';
  }
  // The encoding reads back to the same value.
  const again = new Ctor();
  if (again.unmarshal(bytes) !== bytes.length || dump(schema, v.struct, again) !== v.dump) {
    return 'own encoding ' + hex(bytes).toUpperCase() + ' reads back differently';
  }
  if (emit) {
    const tags = v.tags.map((t) => '!' + t + ' ').join('');
    emit.push(tags + v.struct + ' ' + hex(bytes).toUpperCase() + ' ok ' + bytes.length + ' ' +
      v.dump);
  }
  return null;
}

// report decodes the input of a line whose outcome is '?' and tells the outcome in the words
// of the vector lines: 'ok LENGTH ENCODING DUMP' (the value encoded again), 'eof', 'mismatch
// POS' or 'limit', or 'range' for a number or date beyond what the module takes.
function report(mod, schema, v) {
  const obj = new (mod[title(v.struct)])();
  try {
    const n = obj.unmarshal(unhex(v.hex));
    // The value's own encoding follows the length, or ! when it is refused.
    let enc;
    try {
      enc = hex(obj.marshal()).toUpperCase();
    } catch (e) {
      enc = LIMIT.test(e.message) ? '!limit' : '!error';
    }
    return 'ok ' + n + ' ' + enc + ' ' + dump(schema, v.struct, obj);
  } catch (e) {
    const m = e instanceof Error ? e.message : String(e);
    if (m === 'vexlin: EOF') return 'eof';
    if (LIMIT.test(m)) return 'limit';
    if (/ exceeds (Number\.MAX_SAFE_INTEGER|ECMA Date range)$/.test(m)) return 'range';
    const at = /^vexlin: unknown header at byte (\d+)$/.exec(m);
    return at ? 'mismatch ' + at[1] : 'error ' + JSON.stringify(m);
  }
}

// run checks the lines in order, keeping the limits lines in force for what follows; lines
// tagged js are skipped. It returns the failures and the number of lines checked.
function run(mod, schema, lines, emit, onResult) {
  const failures = [];
  const reports = [];
  let checked = 0;
  setLimits(mod, {size: 'default'});
  for (const v of lines) {
    if (v.kind === 'limits') {
      setLimits(mod, v);
      continue;
    }
    if (v.tags.includes('js')) continue;
    if (v.outcome === '?') {
      reports.push('= ' + report(mod, schema, v));
      continue;
    }
    const problem = check(mod, schema, v, emit);
    checked++;
    if (problem !== null) failures.push(v.where + ': ' + v.text + '\n\t' + problem);
    if (onResult) onResult(v, problem);
  }
  setLimits(mod, {size: 'default'});
  return {failures, checked, reports};
}

module.exports = {prop, title, parseSchema, hex, unhex, utf8, floatBits, timeText, dump,
  readVectors, check, report, run};
