// A misspelt property of an init object: tsc --strict --noEmit must refuse this program.
import {shop} from './examples/Vexlin.js';

export const line = new shop.Line({sku: 'X', qyt: 3});
