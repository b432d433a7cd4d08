// ESLint's recommended rules and its strict rule for the generated files: Vexlin.js, a plain
// script of the 2015 edition that runs in a browser and in Node.js, whose module functions
// run in strict mode while each package stays a variable of the page, and Vexlin.mjs, the
// same module body as an ES module, which is strict without a directive. The helpers that
// every module carries, whether its structs use them or not, may go unused. The TypeScript
// declarations, Vexlin.d.ts and Vexlin.d.mts, take typescript-eslint's strict-type-checked
// rules, with the types of the tsconfig.json beside them.
const js = require('@eslint/js');
const globals = require('globals');
const tseslint = require('typescript-eslint');

const rules = {
  'no-unused-vars': ['error', {varsIgnorePattern: '^(encodeVarint|encodeUTF8|decodeUTF8)$'}],
  'strict': 'error',
};

module.exports = [
  {...js.configs.recommended, files: ['**/*.js', '**/*.mjs']},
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
  ...tseslint.configs.strictTypeChecked.map((c) => ({...c, files: ['**/*.d.ts', '**/*.d.mts']})),
  {
    files: ['**/*.d.ts', '**/*.d.mts'],
    languageOptions: {parserOptions: {project: './tsconfig.json', tsconfigRootDir: __dirname}},
  },
];
