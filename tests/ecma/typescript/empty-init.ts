// Init objects of a struct without fields: tsc --strict --noEmit must refuse each of the last
// three lines.
import {wire} from './wire/Vexlin.js';
export const empty = [new wire.Empty(), new wire.Empty({})];
export const number = new wire.Empty(42);
export const text = new wire.Empty('text');
export const bogus = new wire.Empty({bogus: 1});
