// ESLint's recommended rules for the generated files: Vexlin.js, a plain script of the 2015
// edition that runs in a browser and in Node.js, and Vexlin.mjs, the same module body as an
// ES module. The helpers that every module carries, whether its structs use them or not,
// may go unused.
const js = require('@eslint/js');
const globals = require('globals');

const rules = {
  'no-unused-vars': ['error', {varsIgnorePattern: '^(encodeVarint|encodeUTF8|decodeUTF8)$'}],
};

module.exports = [
  js.configs.recommended,
  {
    files: ['**/*.js'],
    languageOptions: {
      ecmaVersion: 2015,
      sourceType: 'script',
      globals: {...globals.browser, ...globals.node},
    },
    rules,
  },
  {
    files: ['**/*.mjs'],
    languageOptions: {
      ecmaVersion: 2015,
      sourceType: 'module',
      // Node.js's Buffer, where there is one, swaps the bytes of long float lists.
      globals: {...globals.browser, Buffer: 'readonly'},
    },
    rules,
  },
];
