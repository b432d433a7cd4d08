import com.google.flatbuffers.FlatBufferBuilder;
import com.google.protobuf.CodedOutputStream;
import compare.pb.RecordProto;
import java.nio.ByteBuffer;
import java.time.Instant;
import org.msgpack.core.MessageBufferPacker;
import org.msgpack.core.MessagePack;
import org.msgpack.core.MessageUnpacker;

/**
 * The peers of {@link Compare} on the values it builds. Each runs a batch of
 * n operations on record r (0 mixed, 1 floats), op 0 encode and op 1 decode,
 * and reads the bytes it encoded once field by field into a {@link Reader}.
 */
final class Peers {

	private Peers() {}

	/**
	 * Takes every field of a decoded record in the order of record.vexl: into
	 * a checksum in a timed decode, or as text before timing, where every
	 * peer's text must equal vexl's.
	 */
	static final class Reader {
		long acc;
		final StringBuilder dump;

		Reader(StringBuilder dump) {
			this.dump = dump;
		}

		void u(long v) {
			if (dump != null) dump.append(Long.toUnsignedString(v)).append('\n');
			else acc += v;
		}

		void f(double v) {
			if (dump != null) dump.append(Double.toHexString(v)).append('\n');
			else acc += Double.doubleToRawLongBits(v);
		}

		void s(String v) {
			if (dump != null) dump.append(v).append('\n');
			else acc += v.length();
		}

		void b(ByteBuffer v) {
			if (dump != null) {
				for (int i = v.position(); i < v.limit(); i++) dump.append(v.get(i) & 0xff).append(',');
				dump.append('\n');
			} else {
				acc += v.remaining() + v.get(v.position());
			}
		}

		void time(long seconds, int nanos) {
			u(seconds);
			u(nanos);
		}
	}

	abstract static class Peer {
		final String name;
		/** How decode is timed where it is not a decode into the peer's own types. */
		final String decodeForm;
		final byte[][] bytes = new byte[2][];

		Peer(String name, String decodeForm) {
			this.name = name;
			this.decodeForm = decodeForm;
		}

		abstract long run(int r, int op, long n) throws Exception;

		abstract void read(int r, Reader rd) throws Exception;
	}

	static void readValues(double[] values, Reader rd) {
		rd.u(values.length);
		for (double x : values) rd.f(x);
	}

	static void readVexl(int r, byte[] b, Reader rd) {
		if (r == 1) {
			compare.Floats f = new compare.Floats();
			f.unmarshal(b, 0);
			readValues(f.values, rd);
			return;
		}
		compare.Mixed m = new compare.Mixed();
		m.unmarshal(b, 0);
		rd.u(m.id);
		rd.u(Integer.toUnsignedLong(m.account));
		rd.u(m.kind & 0xff);
		rd.u(m.port & 0xffff);
		rd.u(m.delta);
		rd.u(m.offset);
		rd.u(m.active ? 1 : 0);
		rd.time(m.created.getEpochSecond(), m.created.getNano());
		rd.s(m.name);
		rd.s(m.note);
		rd.b(ByteBuffer.wrap(m.blob));
		rd.u(m.tags.length);
		for (String t : m.tags) rd.s(t);
		readValues(m.samples, rd);
		rd.f(m.origin.lat);
		rd.f(m.origin.lon);
		rd.s(m.origin.city);
		rd.u(m.lines.length);
		for (compare.Line l : m.lines) {
			rd.s(l.sku);
			rd.u(Integer.toUnsignedLong(l.count));
			rd.u(l.price);
			rd.f(l.weight);
			rd.f(l.ratio);
		}
	}

	/** protobuf-java: writeTo a CodedOutputStream on the reused buffer; parseFrom into a fresh message. */
	static final class Protobuf extends Peer {
		private final RecordProto.Mixed mixed;
		private final RecordProto.Floats floats;
		private final byte[] out;

		Protobuf(RecordProto.Mixed mixed, RecordProto.Floats floats, byte[] out) {
			super("protobuf", "");
			this.mixed = mixed;
			this.floats = floats;
			this.out = out;
			bytes[0] = mixed.toByteArray();
			bytes[1] = floats.toByteArray();
		}

		@Override
		long run(int r, int op, long n) throws Exception {
			long acc = 0;
			for (long i = 0; i < n; i++) {
				switch (op * 2 + r) {
				case 0:
				case 1: {
					CodedOutputStream cos = CodedOutputStream.newInstance(out);
					(r == 0 ? mixed : floats).writeTo(cos);
					acc += cos.getTotalBytesWritten();
					break;
				}
				case 2:
					acc += RecordProto.Mixed.parseFrom(bytes[0]).getLinesCount();
					break;
				default:
					acc += RecordProto.Floats.parseFrom(bytes[1]).getValuesCount();
				}
			}
			return acc;
		}

		@Override
		void read(int r, Reader rd) throws Exception {
			if (r == 1) {
				RecordProto.Floats f = RecordProto.Floats.parseFrom(bytes[1]);
				rd.u(f.getValuesCount());
				for (double x : f.getValuesList()) rd.f(x);
				return;
			}
			RecordProto.Mixed m = RecordProto.Mixed.parseFrom(bytes[0]);
			rd.u(m.getId());
			rd.u(Integer.toUnsignedLong(m.getAccount()));
			rd.u(m.getKind());
			rd.u(m.getPort());
			rd.u(m.getDelta());
			rd.u(m.getOffset());
			rd.u(m.getActive() ? 1 : 0);
			rd.time(m.getCreated().getSeconds(), m.getCreated().getNanos());
			rd.s(m.getName());
			rd.s(m.getNote());
			rd.b(m.getBlob().asReadOnlyByteBuffer());
			rd.u(m.getTagsCount());
			for (String t : m.getTagsList()) rd.s(t);
			rd.u(m.getSamplesCount());
			for (double x : m.getSamplesList()) rd.f(x);
			rd.f(m.getOrigin().getLat());
			rd.f(m.getOrigin().getLon());
			rd.s(m.getOrigin().getCity());
			rd.u(m.getLinesCount());
			for (RecordProto.Line l : m.getLinesList()) {
				rd.s(l.getSku());
				rd.u(Integer.toUnsignedLong(l.getCount()));
				rd.u(l.getPrice());
				rd.f(l.getWeight());
				rd.f(l.getRatio());
			}
		}
	}

	/**
	 * FlatBuffers (flatc --java on ../record.fbs): encode builds in a
	 * FlatBufferBuilder that is cleared and reused; decode reads every field
	 * once through the accessors (FlatBuffers for Java has no verifier), texts
	 * as the Strings they hand out.
	 */
	static final class FlatBuffers extends Peer {
		private final compare.Mixed m;
		private final compare.Floats f;
		private final FlatBufferBuilder b = new FlatBufferBuilder(1024);
		private final int[] tagOffsets;
		private final int[] lineOffsets;
		private final compare.fb.Timestamp ts = new compare.fb.Timestamp();
		private final compare.fb.Place place = new compare.fb.Place();
		private final compare.fb.Line line = new compare.fb.Line();

		FlatBuffers(compare.Mixed m, compare.Floats f) {
			super("flatbuffers", "read");
			this.m = m;
			this.f = f;
			tagOffsets = new int[m.tags.length];
			lineOffsets = new int[m.lines.length];
			for (int r = 0; r < 2; r++) {
				build(r);
				bytes[r] = b.sizedByteArray();
			}
		}

		private int build(int r) {
			b.clear();
			if (r == 1) {
				b.finish(compare.fb.Floats.createFloats(b, compare.fb.Floats.createValuesVector(b, f.values)));
				return b.offset();
			}
			int name = b.createString(m.name);
			int note = b.createString(m.note);
			int blob = compare.fb.Mixed.createBlobVector(b, m.blob);
			for (int k = 0; k < m.tags.length; k++) tagOffsets[k] = b.createString(m.tags[k]);
			int tags = compare.fb.Mixed.createTagsVector(b, tagOffsets);
			int samples = compare.fb.Mixed.createSamplesVector(b, m.samples);
			int origin = compare.fb.Place.createPlace(b, m.origin.lat, m.origin.lon, b.createString(m.origin.city));
			for (int k = 0; k < m.lines.length; k++) {
				compare.Line l = m.lines[k];
				lineOffsets[k] = compare.fb.Line.createLine(b, b.createString(l.sku), Integer.toUnsignedLong(l.count),
					l.price, l.weight, l.ratio);
			}
			int lines = compare.fb.Mixed.createLinesVector(b, lineOffsets);
			compare.fb.Mixed.startMixed(b);
			compare.fb.Mixed.addId(b, m.id);
			compare.fb.Mixed.addAccount(b, Integer.toUnsignedLong(m.account));
			compare.fb.Mixed.addKind(b, m.kind & 0xff);
			compare.fb.Mixed.addPort(b, m.port & 0xffff);
			compare.fb.Mixed.addDelta(b, m.delta);
			compare.fb.Mixed.addOffset(b, m.offset);
			compare.fb.Mixed.addActive(b, m.active);
			compare.fb.Mixed.addCreated(b,
				compare.fb.Timestamp.createTimestamp(b, m.created.getEpochSecond(), m.created.getNano()));
			compare.fb.Mixed.addName(b, name);
			compare.fb.Mixed.addNote(b, note);
			compare.fb.Mixed.addBlob(b, blob);
			compare.fb.Mixed.addTags(b, tags);
			compare.fb.Mixed.addSamples(b, samples);
			compare.fb.Mixed.addOrigin(b, origin);
			compare.fb.Mixed.addLines(b, lines);
			b.finish(compare.fb.Mixed.endMixed(b));
			return b.offset();
		}

		@Override
		long run(int r, int op, long n) {
			Reader rd = new Reader(null);
			for (long i = 0; i < n; i++) {
				if (op == 0) rd.acc += build(r);
				else read(r, rd);
			}
			return rd.acc;
		}

		@Override
		void read(int r, Reader rd) {
			ByteBuffer bb = ByteBuffer.wrap(bytes[r]);
			if (r == 1) {
				compare.fb.Floats fl = compare.fb.Floats.getRootAsFloats(bb);
				int n = fl.valuesLength();
				rd.u(n);
				for (int k = 0; k < n; k++) rd.f(fl.values(k));
				return;
			}
			compare.fb.Mixed x = compare.fb.Mixed.getRootAsMixed(bb);
			rd.u(x.id());
			rd.u(x.account());
			rd.u(x.kind());
			rd.u(x.port());
			rd.u(x.delta());
			rd.u(x.offset());
			rd.u(x.active() ? 1 : 0);
			x.created(ts);
			rd.time(ts.seconds(), ts.nanos());
			rd.s(x.name());
			rd.s(x.note());
			rd.b(x.blobAsByteBuffer());
			int n = x.tagsLength();
			rd.u(n);
			for (int k = 0; k < n; k++) rd.s(x.tags(k));
			n = x.samplesLength();
			rd.u(n);
			for (int k = 0; k < n; k++) rd.f(x.samples(k));
			x.origin(place);
			rd.f(place.lat());
			rd.f(place.lon());
			rd.s(place.city());
			n = x.linesLength();
			rd.u(n);
			for (int k = 0; k < n; k++) {
				x.lines(line, k);
				rd.s(line.sku());
				rd.u(line.count());
				rd.u(line.price());
				rd.f(line.weight());
				rd.f(line.ratio());
			}
		}
	}

	/**
	 * MessagePack (msgpack-core) in the layout of ../VALUES.md: encode packs
	 * into a MessageBufferPacker that is cleared and reused; decode unpacks
	 * every value in turn (msgpack-core has no object binding), checking each
	 * array's length.
	 */
	static final class Msgpack extends Peer {
		private final compare.Mixed m;
		private final compare.Floats f;
		private final MessageBufferPacker p = MessagePack.newDefaultBufferPacker();

		Msgpack(compare.Mixed m, compare.Floats f) throws Exception {
			super("msgpack-core", "unpack+read");
			this.m = m;
			this.f = f;
			for (int r = 0; r < 2; r++) {
				pack(r);
				bytes[r] = p.toByteArray();
			}
		}

		private long pack(int r) throws Exception {
			p.clear();
			if (r == 1) {
				p.packArrayHeader(1).packArrayHeader(f.values.length);
				for (double x : f.values) p.packDouble(x);
				return p.getTotalWrittenBytes();
			}
			p.packArrayHeader(15).packLong(m.id).packLong(Integer.toUnsignedLong(m.account)).packInt(m.kind & 0xff)
				.packInt(m.port & 0xffff).packInt(m.delta).packLong(m.offset).packBoolean(m.active);
			p.packTimestamp(m.created);
			p.packString(m.name).packString(m.note).packBinaryHeader(m.blob.length).writePayload(m.blob);
			p.packArrayHeader(m.tags.length);
			for (String t : m.tags) p.packString(t);
			p.packArrayHeader(m.samples.length);
			for (double x : m.samples) p.packDouble(x);
			p.packArrayHeader(3).packDouble(m.origin.lat).packDouble(m.origin.lon).packString(m.origin.city);
			p.packArrayHeader(m.lines.length);
			for (compare.Line l : m.lines) {
				p.packArrayHeader(5).packString(l.sku).packLong(Integer.toUnsignedLong(l.count)).packLong(l.price)
					.packFloat(l.weight).packDouble(l.ratio);
			}
			return p.getTotalWrittenBytes();
		}

		private static void expect(boolean ok) {
			if (!ok) throw new IllegalStateException("msgpack: unexpected layout");
		}

		@Override
		long run(int r, int op, long n) throws Exception {
			Reader rd = new Reader(null);
			for (long i = 0; i < n; i++) {
				if (op == 0) rd.acc += pack(r);
				else read(r, rd);
			}
			return rd.acc;
		}

		@Override
		void read(int r, Reader rd) throws Exception {
			try (MessageUnpacker u = MessagePack.newDefaultUnpacker(bytes[r])) {
				if (r == 1) {
					expect(u.unpackArrayHeader() == 1);
					int n = u.unpackArrayHeader();
					rd.u(n);
					for (int k = 0; k < n; k++) rd.f(u.unpackDouble());
					return;
				}
				expect(u.unpackArrayHeader() == 15);
				rd.u(u.unpackLong());
				rd.u(u.unpackLong());
				rd.u(u.unpackInt());
				rd.u(u.unpackInt());
				rd.u(u.unpackInt());
				rd.u(u.unpackLong());
				rd.u(u.unpackBoolean() ? 1 : 0);
				Instant t = u.unpackTimestamp();
				rd.time(t.getEpochSecond(), t.getNano());
				rd.s(u.unpackString());
				rd.s(u.unpackString());
				rd.b(ByteBuffer.wrap(u.readPayload(u.unpackBinaryHeader())));
				int n = u.unpackArrayHeader();
				rd.u(n);
				for (int k = 0; k < n; k++) rd.s(u.unpackString());
				n = u.unpackArrayHeader();
				rd.u(n);
				for (int k = 0; k < n; k++) rd.f(u.unpackDouble());
				expect(u.unpackArrayHeader() == 3);
				rd.f(u.unpackDouble());
				rd.f(u.unpackDouble());
				rd.s(u.unpackString());
				n = u.unpackArrayHeader();
				rd.u(n);
				for (int k = 0; k < n; k++) {
					expect(u.unpackArrayHeader() == 5);
					rd.s(u.unpackString());
					rd.u(u.unpackLong());
					rd.u(u.unpackLong());
					rd.f(u.unpackFloat());
					rd.f(u.unpackDouble());
				}
			}
		}
	}
}
