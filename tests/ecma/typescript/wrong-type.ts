// A property of the wrong type: tsc --strict --noEmit must refuse this program.
import {demo} from './types/Vexlin.js';

const course = new demo.Course();
course.f64s = [1, 2];
export const when: Date = course.when;
