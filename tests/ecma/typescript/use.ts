// Every struct of the fixtures through the declarations of Vexlin.d.ts (and, as use.mts with
// the imports of Vexlin.mjs, of Vexlin.d.mts): the types of the
// properties as the code takes and gives them, the init objects, the methods and the limits.
// tsc --strict --noEmit must accept it.
import {demo, other} from './types/Vexlin.js';
import {in_} from './reserved/Vexlin.js';
import {plain} from './plain/Vexlin.js';
import {tree} from './tree/Vexlin.js';
import {wire} from './wire/Vexlin.js';
import {school, shop} from './examples/Vexlin.js';
import {Spot, town} from './hide/Vexlin.js';

const part: demo.Part = new demo.Part({name: 'p', size: 3});
const hop = new other.Hop({n: 1});
const course = new demo.Course({
  flag: true, u8: 1, u16: 2, u32: 3, u64: 4, i32: -5, i64: -6, f32: 0.5, f64: 0.25,
  when: new Date(0), when_ns: 7, title: 'x', blob: new Uint8Array(2),
  f32s: new Float32Array(1), f64s: Float64Array.of(1.5), tags: ['a'], blobs: [new Uint8Array(1)],
  parts: [part], next: null, class_: 'c', in_: null, in__ns: 0, link: hop,
});
hop.back = course;
const when: Date | null = course.when;
const ns: number = course.when_ns + course.in__ns;
const bytes: Uint8Array = course.marshal();
const n: number = new demo.Course().unmarshal(bytes) + new demo.Course().unmarshal(bytes, 1);
const first: demo.Part = course.parts[0];
const link: other.Hop | null = course.link;
demo.vexlinSizeMax = 1024;
demo.vexlinListMax = 16;
other.vexlinDepthMax = demo.vexlinDepthMax;

const item = new in_.Item({class_: 'a', new_: 2, this_: true, typeof_: new Date(), let: -1,
  yield_: ['y'], true: false, null: 'n'});
const pair = new plain.Pair({a: 1, b: 'b'});
plain.vexlinSizeMax = plain.vexlinDepthMax;
const none: plain.None = new plain.None();
const node = new tree.Node({children: [new tree.Node()]});
node.next = node.children[0];

const shape = new wire.Shape({id: 1, delta: -1, closed: true, port: 2, name: 'n', ratio: 0.5,
  seen: null, seen_ns: 0, tags: [], origin: new wire.Point({x: 1, y: 2}), path: []});
const scalars = new wire.Scalars({u32: 1, i64: 2, u64: 3, u16: 4, f32: 5, ts: new Date(),
  ts_ns: 6, f64: 7, i32: 8, u8: 9, b: true, bin: new Uint8Array(0), txt: 't',
  f64s: new Float64Array(0), bins: [], txts: [], f32s: new Float32Array(0), pt: null, pts: []});
const floats = new wire.Floats({v: new Float32Array([1])});
const wnode = new wire.Node({next: null, v: 3});
const empty = new wire.Empty();

const order = new shop.Order({id: 1, placed: new Date(), placed_ns: 0, customer: 'c',
  lines: [new shop.Line({sku: 'X', count: 3, price: 100, discount: 0.5, image: new Uint8Array(0)})],
  notes: ['n'], paid: true, total: 1.5, ship: new school.Address({street: 's', city: 'c', zip: 'z'})});
const student = new school.Student({name: 'n', number: 1, home: null, grades: new Float32Array(0),
  retired: false});
const lesson = new school.Course({title: 't', code: 1, credits: 2, start: null, start_ns: 0,
  students: [student], weights: new Float64Array(0), syllabus: [new Uint8Array(0)]});

// Inside the declarations of town, its struct Spot must not hide package Spot.
const road = new town.Road({to: new Spot.Pin({x: 1}), via: [], stops: [new town.Spot({name: 's'})]});
const pin: Spot.Pin | null = road.to;
const spot: town.Spot = road.stops[0];

const all = [when, ns, n, first, link, item, pair, none, shape, scalars, floats, wnode, empty,
  order, lesson, pin, spot];
export const count: number = all.length + item.marshal().length + pair.marshal().length +
  node.marshal().length + shape.marshal().length + order.marshal().length;
