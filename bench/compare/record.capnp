# The two records of record.vexl in Cap'n Proto, field for field in the same
# order; VALUES.md gives the values every side builds.
@0xc0d5d9a3e8f1b2a4;

struct Timestamp {
  seconds @0 :Int64;
  nanos @1 :Int32;
}

struct Mixed {
  id @0 :UInt64;
  account @1 :UInt32;
  kind @2 :UInt8;
  port @3 :UInt16;
  delta @4 :Int32;
  offset @5 :Int64;
  active @6 :Bool;
  created @7 :Timestamp;
  name @8 :Text;
  note @9 :Text;
  blob @10 :Data;
  tags @11 :List(Text);
  samples @12 :List(Float64);
  origin @13 :Place;
  lines @14 :List(Line);
}

struct Place {
  lat @0 :Float64;
  lon @1 :Float64;
  city @2 :Text;
}

struct Line {
  sku @0 :Text;
  count @1 :UInt32;
  price @2 :Int64;
  weight @3 :Float32;
  ratio @4 :Float64;
}

struct Floats {
  values @0 :List(Float64);
}
