package main

import (
	"bytes"
	"fmt"
	"math"
	"strings"
	"time"

	flatbuffers "github.com/google/flatbuffers/go"
	"github.com/vmihailenco/msgpack/v5"
	"google.golang.org/protobuf/proto"

	"bench/compare"
	"bench/compare/fb"
	"bench/pb"
)

// A peer as the harness drives it: run does n operations on record r (0
// mixed, 1 floats), op 0 encode and op 1 decode, and returns a checksum;
// read decodes the bytes encoded once and reads every field into a reader.
type peer struct {
	name string
	// How decode is timed where it is not a decode into the peer's own Go
	// types: "read" (FlatBuffers for Go has no verifier).
	decodeForm string
	bytes      [2][]byte
	run        func(r, op, n int) int
	read       func(r int, rd *reader) error
}

// reader takes every field of a decoded record in the order of record.vexl
// (see ../peers/reader.h): into a checksum in a timed decode, or as text into
// dump before timing, where every peer's dump must equal vexl's.
type reader struct {
	acc  uint64
	dump *strings.Builder
}

func (r *reader) u(v uint64) {
	if r.dump != nil {
		fmt.Fprintf(r.dump, "%d\n", v)
	} else {
		r.acc += v
	}
}

func (r *reader) i(v int64) { r.u(uint64(v)) }

func (r *reader) f(v float64) {
	if r.dump != nil {
		fmt.Fprintf(r.dump, "%x\n", v)
	} else {
		r.acc += math.Float64bits(v)
	}
}

func (r *reader) s(b []byte) {
	if r.dump != nil {
		fmt.Fprintf(r.dump, "%x\n", b)
	} else if len(b) > 0 {
		r.acc += uint64(len(b)) + uint64(b[0])
	}
}

func (r *reader) t(s string) {
	if r.dump != nil {
		fmt.Fprintf(r.dump, "%x\n", s)
	} else if len(s) > 0 {
		r.acc += uint64(len(s)) + uint64(s[0])
	}
}

func (r *reader) b(v bool) {
	if v {
		r.u(1)
	} else {
		r.u(0)
	}
}

func (r *reader) time(t time.Time) {
	r.i(t.Unix())
	r.i(int64(t.Nanosecond()))
}

func readVexl(rec int, rd *reader) error {
	if rec == 1 {
		var f compare.Floats
		if _, err := f.Unmarshal(vxBytes[1]); err != nil {
			return err
		}
		rd.floats(f.Values)
		return nil
	}
	var m compare.Mixed
	if _, err := m.Unmarshal(vxBytes[0]); err != nil {
		return err
	}
	rd.mixed(&m)
	return nil
}

func (r *reader) floats(values []float64) {
	r.u(uint64(len(values)))
	for _, x := range values {
		r.f(x)
	}
}

// mixed reads a mixed record held in vexl's types.
func (r *reader) mixed(m *compare.Mixed) {
	r.u(m.Id)
	r.u(uint64(m.Account))
	r.u(uint64(m.Kind))
	r.u(uint64(m.Port))
	r.i(int64(m.Delta))
	r.i(m.Offset)
	r.b(m.Active)
	r.time(m.Created)
	r.t(m.Name)
	r.t(m.Note)
	r.s(m.Blob)
	r.u(uint64(len(m.Tags)))
	for _, t := range m.Tags {
		r.t(t)
	}
	r.floats(m.Samples)
	r.f(m.Origin.Lat)
	r.f(m.Origin.Lon)
	r.t(m.Origin.City)
	r.u(uint64(len(m.Lines)))
	for _, l := range m.Lines {
		r.t(l.Sku)
		r.u(uint64(l.Count))
		r.i(l.Price)
		r.f(float64(l.Weight))
		r.f(l.Ratio)
	}
}

// protobuf: MarshalAppend into the reused buffer; Unmarshal into a fresh message.
var protobufPeer = &peer{
	name: "protobuf",
	run: func(r, op, n int) int {
		acc := 0
		for k := 0; k < n; k++ {
			switch op*2 + r {
			case 0, 1:
				b, err := proto.MarshalOptions{}.MarshalAppend(out[:0], pbRecord(r))
				if err != nil {
					fail("protobuf encode: %v", err)
				}
				acc += len(b)
			case 2:
				m := new(pb.Mixed)
				if err := proto.Unmarshal(pbBytes[0], m); err != nil {
					fail("protobuf decode: %v", err)
				}
				acc += len(m.Lines)
			default:
				m := new(pb.Floats)
				if err := proto.Unmarshal(pbBytes[1], m); err != nil {
					fail("protobuf decode: %v", err)
				}
				acc += len(m.Values)
			}
		}
		return acc
	},
	read: func(rec int, rd *reader) error {
		if rec == 1 {
			var f pb.Floats
			if err := proto.Unmarshal(pbBytes[1], &f); err != nil {
				return err
			}
			rd.floats(f.Values)
			return nil
		}
		var m pb.Mixed
		if err := proto.Unmarshal(pbBytes[0], &m); err != nil {
			return err
		}
		rd.u(m.Id)
		rd.u(uint64(m.Account))
		rd.u(uint64(m.Kind))
		rd.u(uint64(m.Port))
		rd.i(int64(m.Delta))
		rd.i(m.Offset)
		rd.b(m.Active)
		rd.i(m.Created.GetSeconds())
		rd.i(int64(m.Created.GetNanos()))
		rd.t(m.Name)
		rd.t(m.Note)
		rd.s(m.Blob)
		rd.u(uint64(len(m.Tags)))
		for _, t := range m.Tags {
			rd.t(t)
		}
		rd.floats(m.Samples)
		rd.f(m.Origin.GetLat())
		rd.f(m.Origin.GetLon())
		rd.t(m.Origin.GetCity())
		rd.u(uint64(len(m.Lines)))
		for _, l := range m.Lines {
			rd.t(l.Sku)
			rd.u(uint64(l.Count))
			rd.i(l.Price)
			rd.f(float64(l.Weight))
			rd.f(l.Ratio)
		}
		return nil
	},
}

func pbRecord(r int) proto.Message {
	if r == 0 {
		return &pbMixed
	}
	return &pbFloats
}

// FlatBuffers (flatc --go on ../record.fbs): encode builds the record in a
// Builder that is reset and reused; decode reads every field once through
// the accessors.
var (
	fbBytes   [2][]byte
	fbBuilder = flatbuffers.NewBuilder(1024)
	fbTags    [5]flatbuffers.UOffsetT
	fbLines   [lines]flatbuffers.UOffsetT
)

func fbBuild(r int) []byte {
	b := fbBuilder
	b.Reset()
	if r == 1 {
		v := vxFloats.Values
		fb.FloatsStartValuesVector(b, len(v))
		for k := len(v) - 1; k >= 0; k-- {
			b.PrependFloat64(v[k])
		}
		values := b.EndVector(len(v))
		fb.FloatsStart(b)
		fb.FloatsAddValues(b, values)
		b.Finish(fb.FloatsEnd(b))
		return b.FinishedBytes()
	}
	m := &vxMixed
	name := b.CreateString(m.Name)
	note := b.CreateString(m.Note)
	blob := b.CreateByteVector(m.Blob)
	for k, t := range m.Tags {
		fbTags[k] = b.CreateString(t)
	}
	fb.MixedStartTagsVector(b, len(m.Tags))
	for k := len(m.Tags) - 1; k >= 0; k-- {
		b.PrependUOffsetT(fbTags[k])
	}
	tags := b.EndVector(len(m.Tags))
	fb.MixedStartSamplesVector(b, len(m.Samples))
	for k := len(m.Samples) - 1; k >= 0; k-- {
		b.PrependFloat64(m.Samples[k])
	}
	samples := b.EndVector(len(m.Samples))
	city := b.CreateString(m.Origin.City)
	fb.PlaceStart(b)
	fb.PlaceAddLat(b, m.Origin.Lat)
	fb.PlaceAddLon(b, m.Origin.Lon)
	fb.PlaceAddCity(b, city)
	origin := fb.PlaceEnd(b)
	for k, l := range m.Lines {
		sku := b.CreateString(l.Sku)
		fb.LineStart(b)
		fb.LineAddSku(b, sku)
		fb.LineAddCount(b, l.Count)
		fb.LineAddPrice(b, l.Price)
		fb.LineAddWeight(b, l.Weight)
		fb.LineAddRatio(b, l.Ratio)
		fbLines[k] = fb.LineEnd(b)
	}
	fb.MixedStartLinesVector(b, len(m.Lines))
	for k := len(m.Lines) - 1; k >= 0; k-- {
		b.PrependUOffsetT(fbLines[k])
	}
	lineList := b.EndVector(len(m.Lines))
	fb.MixedStart(b)
	fb.MixedAddId(b, m.Id)
	fb.MixedAddAccount(b, m.Account)
	fb.MixedAddKind(b, m.Kind)
	fb.MixedAddPort(b, m.Port)
	fb.MixedAddDelta(b, m.Delta)
	fb.MixedAddOffset(b, m.Offset)
	fb.MixedAddActive(b, m.Active)
	fb.MixedAddCreated(b, fb.CreateTimestamp(b, m.Created.Unix(), int32(m.Created.Nanosecond())))
	fb.MixedAddName(b, name)
	fb.MixedAddNote(b, note)
	fb.MixedAddBlob(b, blob)
	fb.MixedAddTags(b, tags)
	fb.MixedAddSamples(b, samples)
	fb.MixedAddOrigin(b, origin)
	fb.MixedAddLines(b, lineList)
	b.Finish(fb.MixedEnd(b))
	return b.FinishedBytes()
}

func fbRead(rec int, bs []byte, rd *reader) error {
	if rec == 1 {
		f := fb.GetRootAsFloats(bs, 0)
		n := f.ValuesLength()
		rd.u(uint64(n))
		for k := 0; k < n; k++ {
			rd.f(f.Values(k))
		}
		return nil
	}
	m := fb.GetRootAsMixed(bs, 0)
	var ts fb.Timestamp
	var place fb.Place
	var line fb.Line
	rd.u(m.Id())
	rd.u(uint64(m.Account()))
	rd.u(uint64(m.Kind()))
	rd.u(uint64(m.Port()))
	rd.i(int64(m.Delta()))
	rd.i(m.Offset())
	rd.b(m.Active())
	if m.Created(&ts) == nil || m.Origin(&place) == nil {
		return fmt.Errorf("flatbuffers: no created or origin")
	}
	rd.i(ts.Seconds())
	rd.i(int64(ts.Nanos()))
	rd.s(m.Name())
	rd.s(m.Note())
	rd.s(m.BlobBytes())
	n := m.TagsLength()
	rd.u(uint64(n))
	for k := 0; k < n; k++ {
		rd.s(m.Tags(k))
	}
	n = m.SamplesLength()
	rd.u(uint64(n))
	for k := 0; k < n; k++ {
		rd.f(m.Samples(k))
	}
	rd.f(place.Lat())
	rd.f(place.Lon())
	rd.s(place.City())
	n = m.LinesLength()
	rd.u(uint64(n))
	for k := 0; k < n; k++ {
		m.Lines(&line, k)
		rd.s(line.Sku())
		rd.u(uint64(line.Count()))
		rd.i(line.Price())
		rd.f(float64(line.Weight()))
		rd.f(line.Ratio())
	}
	return nil
}

var flatbuffersPeer = &peer{
	name:       "flatbuffers",
	decodeForm: "read",
	run: func(r, op, n int) int {
		acc := 0
		var rd reader
		for k := 0; k < n; k++ {
			if op == 0 {
				acc += len(fbBuild(r))
			} else if err := fbRead(r, fbBytes[r], &rd); err != nil {
				fail("%v", err)
			}
		}
		return acc + int(rd.acc)
	},
	read: func(r int, rd *reader) error { return fbRead(r, fbBytes[r], rd) },
}

// MessagePack (github.com/vmihailenco/msgpack/v5) in the layout of
// ../VALUES.md: each struct an array of its fields, the timestamp as
// MessagePack's timestamp extension, integers in their shortest form.
// Encode writes through an Encoder reset onto a reused buffer; decode
// unmarshals into fresh Go structs.
type mpLine struct {
	_msgpack struct{} `msgpack:",as_array"`
	Sku      string
	Count    uint32
	Price    int64
	Weight   float32
	Ratio    float64
}

type mpPlace struct {
	_msgpack struct{} `msgpack:",as_array"`
	Lat      float64
	Lon      float64
	City     string
}

type mpMixed struct {
	_msgpack struct{} `msgpack:",as_array"`
	Id       uint64
	Account  uint32
	Kind     uint8
	Port     uint16
	Delta    int32
	Offset   int64
	Active   bool
	Created  time.Time
	Name     string
	Note     string
	Blob     []byte
	Tags     []string
	Samples  []float64
	Origin   *mpPlace
	Lines    []*mpLine
}

type mpFloats struct {
	_msgpack struct{} `msgpack:",as_array"`
	Values   []float64
}

var (
	mpBytes       [2][]byte
	mpMixedValue  mpMixed
	mpFloatsValue mpFloats
	mpBuf         bytes.Buffer
	mpEncoder     = msgpack.NewEncoder(&mpBuf)
)

func mpBuild() {
	m := &vxMixed
	mpMixedValue = mpMixed{
		Id: m.Id, Account: m.Account, Kind: m.Kind, Port: m.Port, Delta: m.Delta, Offset: m.Offset,
		Active: m.Active, Created: m.Created, Name: m.Name, Note: m.Note, Blob: m.Blob, Tags: m.Tags,
		Samples: m.Samples, Origin: &mpPlace{Lat: m.Origin.Lat, Lon: m.Origin.Lon, City: m.Origin.City},
	}
	for _, l := range m.Lines {
		mpMixedValue.Lines = append(mpMixedValue.Lines, &mpLine{
			Sku: l.Sku, Count: l.Count, Price: l.Price, Weight: l.Weight, Ratio: l.Ratio,
		})
	}
	mpFloatsValue.Values = vxFloats.Values
}

func mpEncode(r int) []byte {
	mpBuf.Reset()
	mpEncoder.Reset(&mpBuf)
	mpEncoder.UseCompactInts(true)
	var err error
	if r == 0 {
		err = mpEncoder.Encode(&mpMixedValue)
	} else {
		err = mpEncoder.Encode(&mpFloatsValue)
	}
	if err != nil {
		fail("msgpack encode: %v", err)
	}
	return mpBuf.Bytes()
}

var msgpackPeer = &peer{
	name: "msgpack",
	run: func(r, op, n int) int {
		acc := 0
		for k := 0; k < n; k++ {
			switch op*2 + r {
			case 0, 1:
				acc += len(mpEncode(r))
			case 2:
				m := new(mpMixed)
				if err := msgpack.Unmarshal(mpBytes[0], m); err != nil {
					fail("msgpack decode: %v", err)
				}
				acc += len(m.Lines)
			default:
				m := new(mpFloats)
				if err := msgpack.Unmarshal(mpBytes[1], m); err != nil {
					fail("msgpack decode: %v", err)
				}
				acc += len(m.Values)
			}
		}
		return acc
	},
	read: func(rec int, rd *reader) error {
		if rec == 1 {
			var f mpFloats
			if err := msgpack.Unmarshal(mpBytes[1], &f); err != nil {
				return err
			}
			rd.floats(f.Values)
			return nil
		}
		var m mpMixed
		if err := msgpack.Unmarshal(mpBytes[0], &m); err != nil {
			return err
		}
		rd.mixed(m.vexl())
		return nil
	},
}

// vexl is m in vexl's types, for the reader.
func (m *mpMixed) vexl() *compare.Mixed {
	v := &compare.Mixed{
		Id: m.Id, Account: m.Account, Kind: m.Kind, Port: m.Port, Delta: m.Delta, Offset: m.Offset,
		Active: m.Active, Created: m.Created, Name: m.Name, Note: m.Note, Blob: m.Blob, Tags: m.Tags,
		Samples: m.Samples, Origin: &compare.Place{Lat: m.Origin.Lat, Lon: m.Origin.Lon, City: m.Origin.City},
	}
	for _, l := range m.Lines {
		v.Lines = append(v.Lines, &compare.Line{
			Sku: l.Sku, Count: l.Count, Price: l.Price, Weight: l.Weight, Ratio: l.Ratio,
		})
	}
	return v
}

var peers = []*peer{protobufPeer, flatbuffersPeer, msgpackPeer}

// setupPeers encodes each record once on every peer's side.
func setupPeers() {
	protobufPeer.bytes = pbBytes
	mpBuild()
	for r := 0; r < 2; r++ {
		fbBytes[r] = append([]byte(nil), fbBuild(r)...)
		mpBytes[r] = append([]byte(nil), mpEncode(r)...)
	}
	flatbuffersPeer.bytes = fbBytes
	msgpackPeer.bytes = mpBytes
}
