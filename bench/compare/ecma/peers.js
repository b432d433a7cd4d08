// peers.js: the peers of compare.js beside protobufjs, on the values of ../VALUES.md.
// Each peer has encode(r) and decode(r) for record r (0 mixed, 1 floats) and read(r, rd),
// which decodes the bytes encoded once and hands every field, in the order of record.vexl,
// to rd: a checksum in a timed decode of a zero-copy format, a list that must equal vexl's
// before timing.
'use strict';

// Reads every field of a decoded value in the shape that vexl, protobufjs and msgpackr
// hand out (plain fields; created as a Date plus nanoseconds where split).
function readPlain(m, rd, seconds, nanos) {
  rd.n(m.id); rd.n(m.account); rd.n(m.kind); rd.n(m.port); rd.n(m.delta); rd.n(m.offset);
  rd.n(m.active ? 1 : 0); rd.n(seconds); rd.n(nanos);
  rd.s(m.name); rd.s(m.note); rd.b(m.blob);
  rd.n(m.tags.length);
  for (const t of m.tags) rd.s(t);
  rd.n(m.samples.length);
  for (const x of m.samples) rd.n(x);
  rd.n(m.origin.lat); rd.n(m.origin.lon); rd.s(m.origin.city);
  rd.n(m.lines.length);
  for (const l of m.lines) {
    rd.s(l.sku); rd.n(l.count); rd.n(l.price); rd.n(l.weight); rd.n(l.ratio);
  }
}

function readValues(values, rd) {
  rd.n(values.length);
  for (let k = 0; k < values.length; k++) rd.n(values[k]);
}

// FlatBuffers (flatc --ts on ../record.fbs, compiled by tsc): encode builds in a Builder
// that is cleared and reused and hands out its bytes as a view; decode reads every field
// once through the accessors (FlatBuffers for ECMAScript has no verifier), float lists
// through their Float64Array view.
function flatbuffersPeer(flatbuffers, fb, v) {
  const b = new flatbuffers.Builder(1024);
  const tagOffsets = new Array(v.tags.length);
  const lineOffsets = new Array(v.lines.length);
  const seconds = BigInt(v.seconds);
  function build(r) {
    b.clear();
    if (r === 1) {
      b.finish(fb.Floats.createFloats(b, fb.Floats.createValuesVector(b, v.floats)));
      return b.asUint8Array();
    }
    const name = b.createString(v.name), note = b.createString(v.note);
    const blob = fb.Mixed.createBlobVector(b, v.blob);
    for (let k = 0; k < v.tags.length; k++) tagOffsets[k] = b.createString(v.tags[k]);
    const tags = fb.Mixed.createTagsVector(b, tagOffsets);
    const samples = fb.Mixed.createSamplesVector(b, v.samples);
    const origin = fb.Place.createPlace(b, v.origin.lat, v.origin.lon, b.createString(v.origin.city));
    for (let k = 0; k < v.lines.length; k++) {
      const l = v.lines[k];
      lineOffsets[k] = fb.Line.createLine(b, b.createString(l.sku), l.count, BigInt(l.price),
        l.weight, l.ratio);
    }
    const lines = fb.Mixed.createLinesVector(b, lineOffsets);
    fb.Mixed.startMixed(b);
    fb.Mixed.addId(b, BigInt(v.id));
    fb.Mixed.addAccount(b, v.account);
    fb.Mixed.addKind(b, v.kind);
    fb.Mixed.addPort(b, v.port);
    fb.Mixed.addDelta(b, v.delta);
    fb.Mixed.addOffset(b, BigInt(v.offset));
    fb.Mixed.addActive(b, v.active);
    fb.Mixed.addCreated(b, fb.Timestamp.createTimestamp(b, seconds, v.nanos));
    fb.Mixed.addName(b, name);
    fb.Mixed.addNote(b, note);
    fb.Mixed.addBlob(b, blob);
    fb.Mixed.addTags(b, tags);
    fb.Mixed.addSamples(b, samples);
    fb.Mixed.addOrigin(b, origin);
    fb.Mixed.addLines(b, lines);
    b.finish(fb.Mixed.endMixed(b));
    return b.asUint8Array();
  }
  const bytes = [build(0).slice(), build(1).slice()];
  const line = new fb.Line(), place = new fb.Place(), ts = new fb.Timestamp();
  function read(r, rd) {
    const bb = new flatbuffers.ByteBuffer(bytes[r]);
    if (r === 1) {
      readValues(fb.Floats.getRootAsFloats(bb).valuesArray(), rd);
      return;
    }
    const m = fb.Mixed.getRootAsMixed(bb);
    rd.n(m.id()); rd.n(m.account()); rd.n(m.kind()); rd.n(m.port()); rd.n(m.delta());
    rd.n(m.offset()); rd.n(m.active() ? 1 : 0);
    m.created(ts);
    rd.n(ts.seconds()); rd.n(ts.nanos());
    rd.s(m.name()); rd.s(m.note()); rd.b(m.blobArray());
    let n = m.tagsLength();
    rd.n(n);
    for (let k = 0; k < n; k++) rd.s(m.tags(k));
    const samples = m.samplesArray();
    rd.n(samples.length);
    for (let k = 0; k < samples.length; k++) rd.n(samples[k]);
    m.origin(place);
    rd.n(place.lat()); rd.n(place.lon()); rd.s(place.city());
    n = m.linesLength();
    rd.n(n);
    for (let k = 0; k < n; k++) {
      m.lines(k, line);
      rd.s(line.sku()); rd.n(line.count()); rd.n(line.price()); rd.n(line.weight());
      rd.n(line.ratio());
    }
  }
  return {name: 'flatbuffers', decodeForm: 'read', bytes, encode: (r) => build(r).length, read};
}

// Cap'n Proto (capnp-es, its compiler on ../record.capnp): encode builds a new Message and
// serializes it with toArrayBuffer; decode opens a Message on the bytes (no copy: an
// ArrayBuffer) and reads every field once (capnp-es checks pointers as it follows them).
function capnpPeer($, cp, v) {
  const id = BigInt(v.id), offset = BigInt(v.offset), seconds = BigInt(v.seconds);
  function build(r) {
    const msg = new $.Message();
    if (r === 1) {
      const values = msg.initRoot(cp.Floats)._initValues(v.floats.length);
      for (let k = 0; k < v.floats.length; k++) values.set(k, v.floats[k]);
      return msg.toArrayBuffer();
    }
    const m = msg.initRoot(cp.Mixed);
    m.id = id; m.account = v.account; m.kind = v.kind; m.port = v.port; m.delta = v.delta;
    m.offset = offset; m.active = v.active;
    const created = m._initCreated();
    created.seconds = seconds;
    created.nanos = v.nanos;
    m.name = v.name;
    m.note = v.note;
    m._initBlob(v.blob.length).copyBuffer(v.blob);
    const tags = m._initTags(v.tags.length);
    for (let k = 0; k < v.tags.length; k++) tags.set(k, v.tags[k]);
    const samples = m._initSamples(v.samples.length);
    for (let k = 0; k < v.samples.length; k++) samples.set(k, v.samples[k]);
    const origin = m._initOrigin();
    origin.lat = v.origin.lat; origin.lon = v.origin.lon; origin.city = v.origin.city;
    const lines = m._initLines(v.lines.length);
    for (let k = 0; k < v.lines.length; k++) {
      const l = v.lines[k], o = lines.get(k);
      o.sku = l.sku; o.count = l.count; o.price = BigInt(l.price); o.weight = l.weight;
      o.ratio = l.ratio;
    }
    return msg.toArrayBuffer();
  }
  const bytes = [build(0), build(1)];
  function read(r, rd) {
    const msg = new $.Message(bytes[r], false);
    if (r === 1) {
      const values = msg.getRoot(cp.Floats).values;
      rd.n(values.length);
      for (let k = 0; k < values.length; k++) rd.n(values.get(k));
      return;
    }
    const m = msg.getRoot(cp.Mixed);
    rd.n(m.id); rd.n(m.account); rd.n(m.kind); rd.n(m.port); rd.n(m.delta); rd.n(m.offset);
    rd.n(m.active ? 1 : 0);
    const created = m.created;
    rd.n(created.seconds); rd.n(created.nanos);
    rd.s(m.name); rd.s(m.note); rd.b(m.blob.toUint8Array());
    const tags = m.tags;
    rd.n(tags.length);
    for (let k = 0; k < tags.length; k++) rd.s(tags.get(k));
    const samples = m.samples;
    rd.n(samples.length);
    for (let k = 0; k < samples.length; k++) rd.n(samples.get(k));
    const origin = m.origin;
    rd.n(origin.lat); rd.n(origin.lon); rd.s(origin.city);
    const lines = m.lines;
    rd.n(lines.length);
    for (let k = 0; k < lines.length; k++) {
      const l = lines.get(k);
      rd.s(l.sku); rd.n(l.count); rd.n(l.price); rd.n(l.weight); rd.n(l.ratio);
    }
  }
  return {name: 'capnp', decodeForm: 'read', bytes, encode: (r) => build(r).byteLength, read};
}

// MessagePack (msgpackr): the record as a plain object, packed with msgpackr's records
// (an object's keys written once per shape within a message) by a reused Packr; decode
// unpacks into plain objects. The time is a Date (MessagePack's timestamp extension) with
// the rest of its nanoseconds beside it, as on the vexl side.
function msgpackrPeer(msgpackr, v) {
  const packr = new msgpackr.Packr({useRecords: true});
  const mixed = {
    id: v.id, account: v.account, kind: v.kind, port: v.port, delta: v.delta, offset: v.offset,
    active: v.active, created: new Date(v.seconds * 1000 + Math.floor(v.nanos / 1e6)),
    created_ns: v.nanos % 1e6, name: v.name, note: v.note, blob: v.blob, tags: v.tags,
    samples: v.samples, origin: v.origin, lines: v.lines,
  };
  // msgpackr packs a Float64Array as raw bytes (bin); a list of floats is an array.
  const floats = {values: Array.from(v.floats)};
  const values = [mixed, floats];
  const bytes = [packr.pack(mixed).slice(), packr.pack(floats).slice()];
  function read(r, rd) {
    const m = packr.unpack(bytes[r]);
    if (r === 1) {
      readValues(m.values, rd);
      return;
    }
    const ms = m.created.getTime();
    readPlain(m, rd, Math.floor(ms / 1000), (ms % 1000) * 1e6 + m.created_ns);
  }
  return {
    name: 'msgpackr', decodeForm: '', bytes,
    encode: (r) => packr.pack(values[r]).length,
    decode: (r) => packr.unpack(bytes[r]),
    read,
  };
}

module.exports = {readPlain, readValues, flatbuffersPeer, capnpPeer, msgpackrPeer};
