import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.ObjectInputStream;
import java.io.ObjectOutputStream;
import java.io.Serializable;
import java.time.Instant;

/**
 * ns/op of marshal and unmarshal of the representative record (record.vexl)
 * with the classes that vexl generates, next to the JDK's own object
 * serialization of the same values in plain classes, the built-in
 * alternative.
 */
public class Bench {

	interface Op {
		int run() throws Exception;
	}

	static int sink;

	/** Runs op in rounds of n calls after a warm-up and gives the median ns per call. */
	static double measure(Op op, int n) throws Exception {
		for (int k = 0; k < 3 * n; k++) sink += op.run();
		double[] rounds = new double[7];
		for (int r = 0; r < rounds.length; r++) {
			long start = System.nanoTime();
			for (int k = 0; k < n; k++) sink += op.run();
			rounds[r] = (double) (System.nanoTime() - start) / n;
		}
		java.util.Arrays.sort(rounds);
		return rounds[3];
	}

	static bench.Record record() {
		bench.Item[] items = new bench.Item[4];
		for (int k = 0; k < items.length; k++) {
			items[k] = new bench.Item().withSku("SKU-" + (1000 + k)).withCount(k + 1).withPrice(-1999L * (k + 1));
		}
		byte[] payload = new byte[32];
		for (int k = 0; k < payload.length; k++) payload[k] = (byte) k;
		return new bench.Record().withId(123456789012L).withSeq(70000).withKind((byte) 7).withPort((short) 8080)
			.withDelta(-42).withOffset(-9876543210L).withRatio(0.125).withScale(1.5f).withActive(true)
			.withCreated(Instant.ofEpochSecond(1700000000L, 123000456)).withName("représentatif")
			.withPayload(payload).withTags(new String[] {"alpha", "beta", "gamma"}).withItems(items);
	}

	/** The same values in plain classes, for the JDK's default serialization. */
	static class PlainItem implements Serializable {
		private static final long serialVersionUID = 1L;
		String sku;
		int count;
		long price;
	}

	static class PlainRecord implements Serializable {
		private static final long serialVersionUID = 1L;
		long id;
		int seq;
		byte kind;
		short port;
		int delta;
		long offset;
		double ratio;
		float scale;
		boolean active;
		Instant created;
		String name;
		byte[] payload;
		String[] tags;
		PlainItem[] items;
	}

	static PlainRecord plain(bench.Record r) {
		PlainRecord p = new PlainRecord();
		p.id = r.id;
		p.seq = r.seq;
		p.kind = r.kind;
		p.port = r.port;
		p.delta = r.delta;
		p.offset = r.offset;
		p.ratio = r.ratio;
		p.scale = r.scale;
		p.active = r.active;
		p.created = r.created;
		p.name = r.name;
		p.payload = r.payload;
		p.tags = r.tags;
		p.items = new PlainItem[r.items.length];
		for (int k = 0; k < r.items.length; k++) {
			PlainItem i = new PlainItem();
			i.sku = r.items[k].sku;
			i.count = r.items[k].count;
			i.price = r.items[k].price;
			p.items[k] = i;
		}
		return p;
	}

	static byte[] serialize(Object o) throws IOException {
		ByteArrayOutputStream out = new ByteArrayOutputStream(1024);
		try (ObjectOutputStream oo = new ObjectOutputStream(out)) {
			oo.writeObject(o);
		}
		return out.toByteArray();
	}

	public static void main(String[] args) throws Exception {
		bench.Record value = record();
		byte[] buf = new byte[4096];
		int size = value.marshal(buf, 0);
		byte[] bytes = java.util.Arrays.copyOf(buf, size);
		ByteArrayOutputStream stream = new ByteArrayOutputStream(4096);
		PlainRecord plain = plain(value);
		byte[] jdk = serialize(plain);
		int n = 200000;
		System.out.println("java " + System.getProperty("java.version") + ", record of " + size
			+ " bytes (JDK serialization " + jdk.length + " bytes)");
		Object[][] rows = {
			{"marshal", (Op) () -> value.marshal(buf, 0), size},
			{"marshal stream", (Op) () -> {
				stream.reset();
				value.marshal(stream, buf);
				return stream.size();
			}, size},
			{"unmarshal", (Op) () -> new bench.Record().unmarshal(bytes, 0), size},
			{"JDK writeObject", (Op) () -> serialize(plain).length, jdk.length},
			{"JDK readObject", (Op) () -> ((PlainRecord) new ObjectInputStream(new ByteArrayInputStream(jdk)).readObject()).seq, jdk.length},
		};
		for (Object[] row : rows) {
			double ns = measure((Op) row[1], row[0].toString().startsWith("JDK") ? n / 10 : n);
			System.out.printf("%-16s %8.0f ns/op  %4d bytes%n", row[0], ns, row[2]);
		}
		if (sink == 42) System.out.println();
	}
}
