// Every line of the shared byte vectors, both ways, with the ECMAScript module of wire.vexl
// (VEXL_JS_OUT/wire/Vexlin.js). With VEXL_EMIT_JS set, the values are also written there
// as this target's own encoding, for the cross-target matrix.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vectors = require('./vectors.js');

const source = process.env.VEXL_SOURCE_DIR || path.join(__dirname, '..', '..');
const out = process.env.VEXL_JS_OUT;
if (!out) throw new Error('VEXL_JS_OUT is not set');
const dir = path.join(source, 'tests', 'vectors');
const schema = vectors.parseSchema(fs.readFileSync(path.join(dir, 'wire.vexl'), 'utf8'));
const mod = require(path.join(out, 'wire', 'Vexlin.js'))[schema.pkg];
const files = fs.readdirSync(dir).filter((f) => f.endsWith('.txt')).sort()
  .map((f) => path.join(dir, f));

test('every vector line holds', async (t) => {
  assert.ok(files.length >= 2, 'the vector files are there');
  const emit = process.env.VEXL_EMIT_JS ? [] : null;
  const results = [];
  const {checked} = vectors.run(mod, schema, vectors.readVectors(files), emit,
    (v, problem) => results.push([v, problem]));
  assert.ok(checked > 50, 'most lines are checked');
  for (const [v, problem] of results) {
    await t.test(v.where + ' ' + v.struct + ' ' + v.outcome, () => {
      assert.equal(problem, null, v.text);
    });
  }
  if (emit) {
    fs.mkdirSync(path.dirname(process.env.VEXL_EMIT_JS), {recursive: true});
    fs.writeFileSync(process.env.VEXL_EMIT_JS, emit.map((l) => l + '\n').join(''));
  }
});
