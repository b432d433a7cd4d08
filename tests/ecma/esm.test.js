// Vexlin.mjs imported by a program of a package with "type": "module", Node.js's modern
// default: the named exports are the modules of the packages, and they read and write every
// shared vector exactly as Vexlin.js does through require.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const {execFileSync} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const vectors = require('./vectors.js');

const out = process.env.VEXL_JS_OUT;
const source = process.env.VEXL_SOURCE_DIR || path.join(__dirname, '..', '..');
if (!out) throw new Error('VEXL_JS_OUT is not set');

// The program of the package: decode each line, encode what was decoded.
const program = `import * as types from './types/Vexlin.mjs';
import {demo, other} from './types/Vexlin.mjs';
import {wire} from './wire/Vexlin.mjs';
import {readFileSync} from 'node:fs';

const lines = JSON.parse(readFileSync(process.argv[2], 'utf8'));
const results = lines.map((l) => {
  wire.vexlinSizeMax = l.size;
  wire.vexlinListMax = l.list;
  const Ctor = wire[l.struct.charAt(0).toUpperCase() + l.struct.slice(1)];
  const data = Uint8Array.from(l.hex === '-' ? [] : l.hex.match(/../g), (h) => parseInt(h, 16));
  const obj = new Ctor();
  try {
    const n = obj.unmarshal(data);
    return {n, bytes: Array.from(obj.marshal())};
  } catch (e) {
    return {error: e.message};
  }
});
const course = new demo.Course({title: 'abc', link: new other.Hop({n: 2})});
process.stdout.write(JSON.stringify({
  exports: Object.keys(types).sort(),
  bytes: Array.from(course.marshal()),
  results,
}));
`;

test('a "type": "module" package imports Vexlin.mjs', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vexl-esm-'));
  try {
    fs.writeFileSync(path.join(dir, 'package.json'), '{"type": "module"}\n');
    for (const pkg of ['types', 'wire']) {
      fs.mkdirSync(path.join(dir, pkg));
      fs.copyFileSync(path.join(out, pkg, 'Vexlin.mjs'), path.join(dir, pkg, 'Vexlin.mjs'));
    }
    fs.writeFileSync(path.join(dir, 'main.js'), program);
    const vdir = path.join(source, 'tests', 'vectors');
    const files = fs.readdirSync(vdir).filter((f) => f.endsWith('.txt')).sort()
      .map((f) => path.join(vdir, f));
    const lines = [];
    let size = 16 * 1024 * 1024, list = 64 * 1024;
    for (const v of vectors.readVectors(files)) {
      if (v.kind === 'limits') {
        [size, list] = v.size === 'default' ? [16 * 1024 * 1024, 64 * 1024] :
          [Number(v.size), Number(v.list)];
      } else if (!v.tags.includes('js')) {
        lines.push({struct: v.struct, hex: v.hex, size, list});
      }
    }
    fs.writeFileSync(path.join(dir, 'lines.json'), JSON.stringify(lines));
    const got = JSON.parse(execFileSync(process.execPath, ['main.js', 'lines.json'],
      {cwd: dir, encoding: 'utf8'}));
    assert.deepEqual(got.exports, ['demo', 'other']);
    assert.deepEqual(got.bytes, [0x0A, 0x03, 0x61, 0x62, 0x63, 0x14, 0x01, 0x02, 0x7F, 0x7F]);

    const {wire} = require(path.join(out, 'wire', 'Vexlin.js'));
    const want = lines.map((l) => {
      wire.vexlinSizeMax = l.size;
      wire.vexlinListMax = l.list;
      const obj = new wire[vectors.title(l.struct)]();
      try {
        const n = obj.unmarshal(vectors.unhex(l.hex));
        return {n, bytes: Array.from(obj.marshal())};
      } catch (e) {
        return {error: e.message};
      }
    });
    wire.vexlinSizeMax = 16 * 1024 * 1024;
    wire.vexlinListMax = 64 * 1024;
    assert.ok(lines.length > 50);
    assert.deepEqual(got.results, want);
    assert.ok(want.some((r) => r.bytes) && want.some((r) => r.error));
  } finally {
    fs.rmSync(dir, {recursive: true, force: true});
  }
});
