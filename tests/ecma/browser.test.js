// The generated file as a plain <script> of a page in headless Chromium: the modules become
// globals without disturbing the page, and they read and write every shared vector exactly
// as they do in Node.js; Vexlin.mjs does the same through <script type="module">, served
// from an http origin, as modules are. VEXL_NPM_DIR holds playwright-core; the browser is
// the system's.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const vectors = require('./vectors.js');

const out = process.env.VEXL_JS_OUT;
const npm = process.env.VEXL_NPM_DIR;
const source = process.env.VEXL_SOURCE_DIR || path.join(__dirname, '..', '..');
if (!out || !npm) throw new Error('VEXL_JS_OUT and VEXL_NPM_DIR must be set');
const {chromium} = require(path.join(npm, 'node_modules', 'playwright-core'));
const executablePath = process.env.VEXL_CHROMIUM || '/usr/bin/chromium';

// What the page runs over each vector: decode, then encode what was decoded.
function runLine(mod, struct, hex) {
  const Ctor = mod[struct.charAt(0).toUpperCase() + struct.slice(1)];
  const data = new Uint8Array(hex === '-' ? 0 : hex.length / 2);
  for (let k = 0; k < data.length; k++) data[k] = parseInt(hex.substr(2 * k, 2), 16);
  const obj = new Ctor();
  try {
    const n = obj.unmarshal(data);
    return {n, bytes: Array.from(obj.marshal())};
  } catch (e) {
    return {error: e.message};
  }
}

function vectorLines() {
  const dir = path.join(source, 'tests', 'vectors');
  const files = fs.readdirSync(dir).filter((f) => f.endsWith('.txt')).sort()
    .map((f) => path.join(dir, f));
  const lines = [];
  let limits = null;
  for (const v of vectors.readVectors(files)) {
    if (v.kind === 'limits') limits = v.size === 'default' ? null : v;
    else if (!v.tags.includes('js')) lines.push({struct: v.struct, hex: v.hex, limits});
  }
  return lines;
}

test('the module works as a plain script in a browser page', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vexl-browser-'));
  const page = path.join(dir, 'index.html');
  const script = (p) => '<script src="' + new URL('file://' + p).href + '"></script>';
  fs.writeFileSync(page, '<!DOCTYPE html>\n<html><head><meta charset="utf-8"><title>vexl</title>\n' +
    script(path.join(out, 'types', 'Vexlin.js')) + '\n' +
    script(path.join(out, 'wire', 'Vexlin.js')) + '\n</head><body></body></html>\n');
  const args = process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [];
  const browser = await chromium.launch({executablePath, args});
  try {
    const tab = await browser.newPage();
    const errors = [];
    tab.on('pageerror', (e) => errors.push(e.message));
    await tab.goto(new URL('file://' + page).href);
    assert.deepEqual(errors, []);
    const seen = await tab.evaluate(() => ({
      href: location.href,
      title: document.title,
      name: window.name,
      demo: typeof demo, other: typeof other, wire: typeof wire,
      exports: typeof exports,
      keys: Object.keys(demo),
      bytes: Array.from(new demo.Course({title: 'abc', link: new other.Hop({n: 2})}).marshal()),
      back: (() => {
        const c = new demo.Course();
        const n = c.unmarshal(Uint8Array.of(0x0A, 0x02, 0xC3, 0xA9, 0x14, 0x01, 0x02, 0x7F, 0x7F));
        return [n, c.title, c.link.n, c.link instanceof other.Hop];
      })(),
      message: (() => {
        try {
          new demo.Course({u16: 65536}).marshal();
        } catch (e) {
          return e.message;
        }
        return null;
      })(),
    }));
    assert.equal(seen.href, new URL('file://' + page).href);
    assert.equal(seen.title, 'vexl');
    assert.equal(seen.name, '');
    assert.deepEqual([seen.demo, seen.other, seen.wire, seen.exports],
      ['object', 'object', 'object', 'undefined']);
    assert.deepEqual(seen.keys, ['Course', 'Part']);
    assert.deepEqual(seen.bytes, [0x0A, 0x03, 0x61, 0x62, 0x63, 0x14, 0x01, 0x02, 0x7F, 0x7F]);
    assert.deepEqual(seen.back, [9, '\u00E9', 2, true]);
    assert.equal(seen.message, 'vexlin: demo/Course field u16 out of reach: 65536');

    // Every vector line gives in the page what it gives in Node.js.
    const lines = vectorLines();
    const inPage = await tab.evaluate(([lines, runLineSource]) => {
      const runLine = eval('(' + runLineSource + ')');
      return lines.map((l) => {
        wire.vexlinSizeMax = l.limits ? Number(l.limits.size) : 16 * 1024 * 1024;
        wire.vexlinListMax = l.limits ? Number(l.limits.list) : 64 * 1024;
        return runLine(wire, l.struct, l.hex);
      });
    }, [lines, runLine.toString()]);
    const {wire} = require(path.join(out, 'wire', 'Vexlin.js'));
    const inNode = lines.map((l) => {
      wire.vexlinSizeMax = l.limits ? Number(l.limits.size) : 16 * 1024 * 1024;
      wire.vexlinListMax = l.limits ? Number(l.limits.list) : 64 * 1024;
      return runLine(wire, l.struct, l.hex);
    });
    assert.ok(lines.length > 50);
    assert.deepEqual(inPage, inNode);
    assert.ok(inPage.some((r) => r.bytes) && inPage.some((r) => r.error));
  } finally {
    await browser.close();
    fs.rmSync(dir, {recursive: true, force: true});
  }
});

// Module scripts load from an http origin only; the page's requests are answered from the
// build folder, with no server and no port.
test('the ES module works through <script type="module"> in a browser page', async () => {
  const origin = 'http://vexl.test/';
  const files = {
    'index.html': ['text/html', '<!DOCTYPE html>\n<html><head><meta charset="utf-8">' +
      '<title>vexl module</title>\n<script type="module">\n' +
      'import {demo, other} from "./types/Vexlin.mjs";\n' +
      'import {wire} from "./wire/Vexlin.mjs";\n' +
      'window.vexl = {demo, other, wire};\n</script>\n</head><body></body></html>\n'],
    'types/Vexlin.mjs': ['text/javascript', fs.readFileSync(path.join(out, 'types', 'Vexlin.mjs'))],
    'wire/Vexlin.mjs': ['text/javascript', fs.readFileSync(path.join(out, 'wire', 'Vexlin.mjs'))],
  };
  const args = process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [];
  const browser = await chromium.launch({executablePath, args});
  try {
    const tab = await browser.newPage();
    const errors = [];
    tab.on('pageerror', (e) => errors.push(e.message));
    await tab.route(origin + '**', (route) => {
      const file = files[new URL(route.request().url()).pathname.slice(1)];
      if (!file) return route.fulfill({status: 404, body: 'not found'});
      return route.fulfill({status: 200, contentType: file[0], body: file[1]});
    });
    await tab.goto(origin + 'index.html');
    await tab.waitForFunction(() => window.vexl !== undefined);
    assert.deepEqual(errors, []);
    const seen = await tab.evaluate(() => {
      const {demo, other} = window.vexl;
      return {
        // A module declares no globals.
        globals: [typeof window.demo, typeof window.other, typeof window.wire],
        keys: Object.keys(demo),
        bytes: Array.from(new demo.Course({title: 'abc', link: new other.Hop({n: 2})}).marshal()),
      };
    });
    assert.deepEqual(seen.globals, ['undefined', 'undefined', 'undefined']);
    assert.deepEqual(seen.keys, ['Course', 'Part']);
    assert.deepEqual(seen.bytes, [0x0A, 0x03, 0x61, 0x62, 0x63, 0x14, 0x01, 0x02, 0x7F, 0x7F]);

    const lines = vectorLines();
    const inPage = await tab.evaluate(([lines, runLineSource]) => {
      const runLine = eval('(' + runLineSource + ')');
      const {wire} = window.vexl;
      return lines.map((l) => {
        wire.vexlinSizeMax = l.limits ? Number(l.limits.size) : 16 * 1024 * 1024;
        wire.vexlinListMax = l.limits ? Number(l.limits.list) : 64 * 1024;
        return runLine(wire, l.struct, l.hex);
      });
    }, [lines, runLine.toString()]);
    const {wire} = require(path.join(out, 'wire', 'Vexlin.js'));
    const inNode = lines.map((l) => {
      wire.vexlinSizeMax = l.limits ? Number(l.limits.size) : 16 * 1024 * 1024;
      wire.vexlinListMax = l.limits ? Number(l.limits.list) : 64 * 1024;
      return runLine(wire, l.struct, l.hex);
    });
    wire.vexlinSizeMax = 16 * 1024 * 1024;
    wire.vexlinListMax = 64 * 1024;
    assert.ok(lines.length > 50);
    assert.deepEqual(inPage, inNode);
  } finally {
    await browser.close();
  }
});
