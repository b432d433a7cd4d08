// utf16.js: the conversion rule of the ECMAScript text encoder, written apart from the
// generated code, and strings that probe it. The rule: a high surrogate without its
// partner becomes '?', a lone low surrogate keeps its three-byte form, a pair is one
// four-byte code point, every other unit its UTF-8.
'use strict';

const utf8 = new TextEncoder();

// ruleUTF8 gives the bytes of s by the rule. A string iterates by code points, and a
// surrogate without its partner comes out alone.
function ruleUTF8(s) {
  const out = [];
  for (const ch of s) {
    const c = ch.charCodeAt(0);
    if (ch.length === 1 && c >= 0xD800 && c <= 0xDBFF) {
      out.push(0x3F);
    } else if (ch.length === 1 && c >= 0xDC00 && c <= 0xDFFF) {
      out.push(0xED, 0x80 | ((c >> 6) & 0x3F), 0x80 | (c & 0x3F));
    } else {
      out.push(...utf8.encode(ch));
    }
  }
  return out;
}

// ruleText is the text that the bytes of ruleUTF8(s) read back to.
function ruleText(s) {
  return Array.from(s, (ch) => {
    const c = ch.charCodeAt(0);
    return ch.length === 1 && c >= 0xD800 && c <= 0xDBFF ? '?' : ch;
  }).join('');
}

// The lengths around the encoder's quick paths: 43 units of ASCII take one count byte, a
// text of more than 32 bytes goes to a native writer, and from 128 bytes the count takes
// two bytes.
const LENGTHS = [...Array(48).keys()].map((k) => k + 1).concat(
  [...Array(13).keys()].map((k) => k + 120));

// surrogateStrings gives strings with an unpaired high or low surrogate at every position
// of those lengths, in ASCII and in two-byte text, and a reversed pair, a high before a
// pair and a pair at every position of some of them.
function surrogateStrings() {
  const out = [];
  for (const n of LENGTHS) {
    for (let p = 0; p < n; p++) {
      for (const u of ['\uD800', '\uDBFF', '\uDC00', '\uDFFF']) {
        out.push('a'.repeat(p) + u + 'a'.repeat(n - p - 1));
      }
    }
  }
  for (const n of [14, 15, 16, 17, 18, 19, 60, 61, 62, 63, 64, 65, 66, 67]) {
    for (let p = 0; p < n; p++) {
      for (const u of ['\uD800', '\uDC00']) out.push('\u00E9'.repeat(p) + u + '\u00E9'.repeat(n - p - 1));
    }
  }
  for (const n of [31, 32, 33, 34, 42, 43, 44, 126, 127, 128, 129]) {
    for (let p = 0; p < n; p++) {
      for (const run of ['\uDC00\uD800', '\uD800\uD800\uDC00', '\uD83D\uDE00']) {
        out.push('a'.repeat(p) + run + 'a'.repeat(n - p));
      }
    }
  }
  return out;
}

// varint gives the bytes of a count below 2^14.
function varint(n) {
  return n < 128 ? [n] : [(n & 127) | 128, n >> 7];
}

module.exports = {ruleUTF8, ruleText, surrogateStrings, varint};
