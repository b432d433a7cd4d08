// ESLint's recommended rules for the generated Vexlin.js files: plain scripts of the 2015
// edition that run in a browser and in Node.js. The three helpers that every module
// carries, whether its structs use them or not, may go unused.
const js = require('@eslint/js');
const globals = require('globals');

module.exports = [
  js.configs.recommended,
  {
    files: ['**/*.js'],
    languageOptions: {
      ecmaVersion: 2015,
      sourceType: 'script',
      globals: {...globals.browser, ...globals.node},
    },
    rules: {
      'no-unused-vars': ['error', {varsIgnorePattern: '^(encodeVarint|encodeUTF8|decodeUTF8)$'}],
    },
  },
];
