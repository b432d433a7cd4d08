// read_vectors.js MODULE SCHEMA [-emit OUT] FILE...: checks every line of the vector files
// with the generated module MODULE (Vexlin.js) of the schema file SCHEMA, and exits 0 only
// when all of them hold. With -emit it writes each decoded value as its own encoding.
'use strict';

const fs = require('fs');
const path = require('path');
const vectors = require('./vectors.js');

function main(argv) {
  if (argv.length < 3) {
    console.error('usage: read_vectors.js MODULE SCHEMA [-emit OUT] FILE...');
    return 2;
  }
  const [modulePath, schemaPath, ...rest] = argv;
  let emitPath = null;
  if (rest[0] === '-emit') {
    emitPath = rest[1];
    rest.splice(0, 2);
  }
  const schema = vectors.parseSchema(fs.readFileSync(schemaPath, 'utf8'));
  const mod = require(path.resolve(modulePath))[schema.pkg];
  if (!mod) {
    console.error(modulePath + ' exports no module ' + schema.pkg);
    return 1;
  }
  const emit = emitPath === null ? null : [];
  const {failures, checked, reports} = vectors.run(mod, schema, vectors.readVectors(rest), emit);
  if (reports.length) process.stdout.write(reports.map((l) => l + '\n').join(''));
  for (const f of failures) console.error(f);
  if (emit) fs.writeFileSync(emitPath, emit.map((l) => l + '\n').join(''));
  if (checked === 0 && reports.length === 0) {
    console.error('no vector line was checked');
    return 1;
  }
  console.error('js: ' + (checked - failures.length) + ' passed, ' + failures.length + ' failed');
  return failures.length ? 1 : 0;
}

process.exitCode = main(process.argv.slice(2));
