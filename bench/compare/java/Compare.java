import com.google.protobuf.ByteString;
import compare.pb.RecordProto;
import java.time.Instant;
import java.util.Arrays;

/**
 * The generated Java code of bench/compare/record.vexl against protobuf-java
 * on record.proto, FlatBuffers on record.fbs and msgpack-core (Peers), with
 * the values of bench/compare/VALUES.md, in one JVM. Each round times a batch
 * of every contestant (vexl, a plain copy, each peer) in an order that rotates from round to round; the first rounds warm
 * up and are dropped; each line gives the medians of the rest.
 *
 * <pre>
 * java Compare [LABEL [ROUNDS [textfree]]]
 * </pre>
 *
 * With {@code textfree} every text of the mixed record is empty on both
 * sides, which shows what the rest of the record costs.
 */
public class Compare {

	static final int WARMUP = 3;
	static final int FLOATS = 4096;
	static final int LINES = 10;

	static compare.Mixed vxMixed;
	static compare.Floats vxFloats;
	static RecordProto.Mixed pbMixed;
	static RecordProto.Floats pbFloats;
	static byte[][] vxBytes = new byte[2][];
	static byte[][] pbBytes = new byte[2][];
	static byte[] out = new byte[1 << 16];
	static long sink;
	static Peers.Peer[] peers;
	static final String[] RECORDS = {"mixed", "floats"};

	static void build(boolean texts) {
		String note = texts ? "The quick brown fox jumps over the lazy dog. ".repeat(3) : "";
		byte[] blob = new byte[64];
		for (int i = 0; i < 64; i++) blob[i] = (byte) ((i * 37 + 11) & 0xff);
		String[] tags = texts ? new String[] {"alpha", "beta", "gamma", "delta", "epsilon"} : new String[0];
		double[] samples = new double[8];
		for (int i = 0; i < 8; i++) samples[i] = 1.5 + 0.25 * i;
		double[] floats = new double[FLOATS];
		for (int i = 0; i < FLOATS; i++) floats[i] = 0.25 + 0.5 * i;
		String city = texts ? "Z\u00fcrich" : "";
		String name = texts ? "a representative mixed record" : "";

		compare.Line[] lines = new compare.Line[LINES];
		RecordProto.Mixed.Builder pm = RecordProto.Mixed.newBuilder();
		for (int i = 0; i < LINES; i++) {
			String sku = texts ? "SKU-000" + i : "";
			lines[i] = new compare.Line().withSku(sku).withCount(i + 1).withPrice(1999 + 100 * i)
				.withWeight(0.5f + i).withRatio(0.125 * (i + 1));
			pm.addLines(RecordProto.Line.newBuilder().setSku(sku).setCount(i + 1).setPrice(1999 + 100 * i)
				.setWeight(0.5f + i).setRatio(0.125 * (i + 1)));
		}
		vxMixed = new compare.Mixed().withId(1234567890123L).withAccount(4242).withKind((byte) 7)
			.withPort((short) 8080).withDelta(-12345).withOffset(-9876543210L).withActive(true)
			.withCreated(Instant.ofEpochSecond(1714979289L, 123456789)).withName(name)
			.withNote(note).withBlob(blob).withTags(tags).withSamples(samples)
			.withOrigin(new compare.Place().withLat(47.375).withLon(8.5).withCity(city)).withLines(lines);
		vxFloats = new compare.Floats().withValues(floats);

		pm.setId(1234567890123L).setAccount(4242).setKind(7).setPort(8080).setDelta(-12345).setOffset(-9876543210L)
			.setActive(true).setCreated(RecordProto.Timestamp.newBuilder().setSeconds(1714979289L).setNanos(123456789))
			.setName(name).setNote(note).setBlob(ByteString.copyFrom(blob))
			.addAllTags(Arrays.asList(tags)).setOrigin(RecordProto.Place.newBuilder().setLat(47.375).setLon(8.5)
				.setCity(city));
		for (double s : samples) pm.addSamples(s);
		pbMixed = pm.build();
		RecordProto.Floats.Builder pf = RecordProto.Floats.newBuilder();
		for (double f : floats) pf.addValues(f);
		pbFloats = pf.build();
	}

	static void fail(String what) {
		System.err.println("compare: " + what);
		System.exit(1);
	}

	static byte[] vexl(int r) {
		int n = r == 0 ? vxMixed.marshal(out, 0) : vxFloats.marshal(out, 0);
		return Arrays.copyOf(out, n);
	}

	// Both sides must read back what they wrote (decode, encode again, same
	// bytes), and what each reads must be what the other reads.
	static void check() throws Exception {
		compare.Mixed vm = new compare.Mixed();
		compare.Floats vf = new compare.Floats();
		if (vm.unmarshal(vxBytes[0], 0) != vxBytes[0].length || vf.unmarshal(vxBytes[1], 0) != vxBytes[1].length)
			fail("vexl decode failed");
		if (!vm.equals(vxMixed) || !vf.equals(vxFloats)) fail("vexl values differ after a round trip");
		int n = vm.marshal(out, 0);
		if (!Arrays.equals(Arrays.copyOf(out, n), vxBytes[0])) fail("vexl mixed round trip differs");
		n = vf.marshal(out, 0);
		if (!Arrays.equals(Arrays.copyOf(out, n), vxBytes[1])) fail("vexl floats round trip differs");
		RecordProto.Mixed pm = RecordProto.Mixed.parseFrom(pbBytes[0]);
		RecordProto.Floats pf = RecordProto.Floats.parseFrom(pbBytes[1]);
		if (!Arrays.equals(pm.toByteArray(), pbBytes[0]) || !Arrays.equals(pf.toByteArray(), pbBytes[1]))
			fail("protobuf round trip differs");
		for (int r = 0; r < 2; r++) {
			StringBuilder want = new StringBuilder();
			Peers.readVexl(r, vxBytes[r], new Peers.Reader(want));
			for (Peers.Peer p : peers) {
				StringBuilder got = new StringBuilder();
				p.read(r, new Peers.Reader(got));
				if (!got.toString().contentEquals(want)) fail(p.name + ": the " + RECORDS[r] + " values differ from vexl's");
			}
		}
	}

	/**
	 * One contestant's batch: who 0 vexl, 1 copy, 2 on the peers in order; r 0
	 * mixed, 1 floats; op 0 encode, 1 decode.
	 */
	static void batch(int who, int r, int op, long n) throws Exception {
		if (who >= 2) {
			sink += peers[who - 2].run(r, op, n);
			return;
		}
		long acc = 0;
		for (long i = 0; i < n; i++) {
			switch (who * 4 + op * 2 + r) {
			case 0:
				acc += vxMixed.marshal(out, 0);
				break;
			case 1:
				acc += vxFloats.marshal(out, 0);
				break;
			case 2: {
				compare.Mixed m = new compare.Mixed();
				acc += m.unmarshal(vxBytes[0], 0) + m.lines.length;
				break;
			}
			case 3: {
				compare.Floats f = new compare.Floats();
				acc += f.unmarshal(vxBytes[1], 0) + f.values.length;
				break;
			}
			case 4:
			case 5:
				System.arraycopy(vxBytes[r], 0, out, 0, vxBytes[r].length);
				acc += out[(int) (i % vxBytes[r].length)];
				break;
			default: {
				byte[] b = Arrays.copyOf(vxBytes[r], vxBytes[r].length);
				acc += b[(int) (i % b.length)];
			}
			}
		}
		sink += acc;
	}

	static double timeBatch(int who, int r, int op, long n) throws Exception {
		long t = System.nanoTime();
		batch(who, r, op, n);
		return (double) (System.nanoTime() - t) / n;
	}

	/** A batch size that makes one vexl batch last about 2 ms. */
	static long calibrate(int r, int op) throws Exception {
		for (long n = 1; ; n *= 2) {
			long t = System.nanoTime();
			batch(0, r, op, n);
			if (System.nanoTime() - t >= 2000000 || n >= 1L << 30) return n;
		}
	}

	static double median(double[] v) {
		double[] s = v.clone();
		Arrays.sort(s);
		return s.length % 2 == 1 ? s[s.length / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
	}

	public static void main(String[] args) throws Exception {
		String label = args.length > 0 ? args[0] : "java";
		int rounds = args.length > 1 ? Integer.parseInt(args[1]) : 31;
		build(!(args.length > 2 && args[2].equals("textfree")));
		vxBytes[0] = vexl(0);
		vxBytes[1] = vexl(1);
		pbBytes[0] = pbMixed.toByteArray();
		pbBytes[1] = pbFloats.toByteArray();
		peers = new Peers.Peer[] {new Peers.Protobuf(pbMixed, pbFloats, out), new Peers.FlatBuffers(vxMixed, vxFloats),
			new Peers.Msgpack(vxMixed, vxFloats)};
		check();
		int contestants = 2 + peers.length;
		// The JIT compiler settles on every path before anything is timed.
		for (int k = 0; k < 20; k++) {
			for (int who = 0; who < contestants; who++) {
				for (int r = 0; r < 2; r++) {
					for (int op = 0; op < 2; op++) batch(who, r, op, 2000);
				}
			}
		}
		String[] ops = {"encode", "decode"};
		for (int r = 0; r < 2; r++) {
			for (int op = 0; op < 2; op++) {
				long n = calibrate(r, op);
				double[][] ns = new double[contestants][rounds];
				for (int k = -WARMUP; k < rounds; k++) {
					for (int j = 0; j < contestants; j++) {
						int who = (j + k + WARMUP) % contestants;
						double t = timeBatch(who, r, op, n);
						if (k >= 0) ns[who][k] = t;
					}
				}
				double vx = median(ns[0]), cp = median(ns[1]);
				for (int p = 0; p < peers.length; p++) {
					double pn = median(ns[p + 2]);
					String form = op == 1 && !peers[p].decodeForm.isEmpty() ? " peer_decode=" + peers[p].decodeForm : "";
					System.out.printf("%s %s %s peer=%s peer_ns=%.1f vexl_ns=%.1f ratio=%.2f copy_ns=%.1f vexl_bytes=%d "
						+ "peer_bytes=%d%s%n", label, RECORDS[r], ops[op], peers[p].name, pn, vx, pn / vx, cp,
						vxBytes[r].length, peers[p].bytes[r].length, form);
				}
				System.out.flush();
			}
		}
		if (sink == 42) System.err.println();
	}

}
