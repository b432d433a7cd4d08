import java.io.ByteArrayOutputStream;
import java.io.OutputStream;
import java.lang.management.ManagementFactory;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.nio.BufferUnderflowException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.time.DateTimeException;
import java.time.Instant;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashMap;
import java.util.InputMismatchException;
import java.util.List;
import java.util.Map;
import java.util.Random;

/**
 * A mutation loop over the shared byte vectors, for the Java decoders of
 * wire.vexl and of the nesting fixture tree.node.
 *
 * <pre>
 * java -Xmx64m Fuzz [-seconds S] [-seed N] VECTORFILE...
 * </pre>
 *
 * Each input is decoded into every struct in turn. A decode may only
 * succeed or throw the decoder's documented exceptions: end of data,
 * schema mismatch and limit breach, and, for a time beyond the range of
 * java.time.Instant, the exceptions of Instant.ofEpochSecond. A value that
 * decodes must encode, decode from that encoding to an equal value, and
 * encode again to the same bytes. Each input must finish within 2 seconds
 * and allocate at most 64 bytes per input byte plus 1 MiB. Every other
 * outcome is a finding, printed as a vector line; the exit status is 1
 * when there was one.
 */
public class Fuzz {

	static final String[] STRUCTS = {"wire.Point", "wire.Shape", "wire.Scalars", "wire.Floats", "wire.Node",
		"wire.Empty", "tree.Node"};

	static final com.sun.management.ThreadMXBean THREADS =
		(com.sun.management.ThreadMXBean) ManagementFactory.getThreadMXBean();

	static final Map<String, Method[]> METHODS = new HashMap<>();

	static int findings;

	/** The constructor's class and its unmarshal(byte[], int, int) and marshal(OutputStream, byte[]). */
	static Method[] methods(String name) throws ReflectiveOperationException {
		Method[] m = METHODS.get(name);
		if (m == null) {
			Class<?> c = Class.forName(name);
			m = new Method[] {c.getMethod("unmarshal", byte[].class, int.class, int.class),
				c.getMethod("marshal", OutputStream.class, byte[].class)};
			METHODS.put(name, m);
		}
		return m;
	}

	static Object create(String name) throws ReflectiveOperationException {
		return Class.forName(name).getConstructor().newInstance();
	}

	static int decode(String name, Object o, byte[] in) throws Throwable {
		try {
			return (Integer) methods(name)[0].invoke(o, in, 0, in.length);
		} catch (InvocationTargetException e) {
			throw e.getCause();
		}
	}

	static byte[] encode(String name, Object o) throws Throwable {
		ByteArrayOutputStream out = new ByteArrayOutputStream();
		try {
			methods(name)[1].invoke(o, out, null);
		} catch (InvocationTargetException e) {
			throw e.getCause();
		}
		return out.toByteArray();
	}

	static void finding(String name, byte[] in, String what) {
		findings++;
		String struct = name.startsWith("wire.") ? name.substring(5).toLowerCase() : name;
		System.out.println("FINDING " + struct + " " + (in.length == 0 ? "-" : VexlinTest.hex(in, 0, in.length))
			+ " " + what);
	}

	static boolean documented(Throwable e) {
		return e instanceof BufferUnderflowException || e instanceof InputMismatchException
			|| e instanceof SecurityException || e instanceof DateTimeException || e instanceof ArithmeticException;
	}

	/** Runs one input through one struct; roundTrip holds at the default limits. */
	static void one(String name, byte[] in, boolean roundTrip) throws Throwable {
		long tid = Thread.currentThread().getId();
		long before = THREADS.getThreadAllocatedBytes(tid);
		long start = System.nanoTime();
		Object o = create(name);
		int n = -1;
		try {
			n = decode(name, o, in);
		} catch (Throwable e) {
			if (!documented(e)) finding(name, in, "decode threw " + e);
		}
		long used = THREADS.getThreadAllocatedBytes(tid) - before;
		long ms = (System.nanoTime() - start) / 1000000;
		if (used > 64L * in.length + (1 << 20)) finding(name, in, "decode allocated " + used + " bytes");
		// A stall of the machine or the collector is not the decoder's: a slow
		// input counts only when it is slow three times.
		for (int again = 0; again < 2 && ms > 2000; again++) {
			long t = System.nanoTime();
			try {
				decode(name, create(name), in);
			} catch (Throwable e) {
				// its outcome was judged above
			}
			ms = Math.min(ms, (System.nanoTime() - t) / 1000000);
		}
		if (ms > 2000) finding(name, in, "decode took " + ms + " ms");
		if (n < 0 || !roundTrip) return;
		if (n > in.length) finding(name, in, "decode returned " + n);
		try {
			byte[] b1 = encode(name, o);
			Object o2 = create(name);
			int n2 = decode(name, o2, b1);
			if (n2 != b1.length) finding(name, in, "encoding read back with length " + n2 + " of " + b1.length);
			if (!same(o, o2)) finding(name, in, "value changed through its encoding");
			byte[] b2 = encode(name, o2);
			if (!Arrays.equals(b1, b2)) finding(name, in, "encoding changed: " + VexlinTest.hex(b1, 0, b1.length));
		} catch (Throwable e) {
			finding(name, in, "round trip threw " + e);
		}
	}

	/**
	 * Tells whether two decoded values are the same value of the format: as
	 * the generated equals has it, except that a time at the epoch is the
	 * absent time, which is how encoders write it.
	 */
	static boolean same(Object a, Object b) throws ReflectiveOperationException {
		if (a == null || b == null) return a == b;
		if (a.getClass() != b.getClass()) return false;
		for (java.lang.reflect.Field f : a.getClass().getFields()) {
			if (java.lang.reflect.Modifier.isStatic(f.getModifiers())) continue;
			Object x = f.get(a), y = f.get(b);
			if (f.getType() == Instant.class) {
				if (Instant.EPOCH.equals(x)) x = null;
				if (Instant.EPOCH.equals(y)) y = null;
				if (!java.util.Objects.equals(x, y)) return false;
			} else if (f.getType() == float.class || f.getType() == double.class) {
				double u = ((Number) x).doubleValue(), v = ((Number) y).doubleValue();
				if (u != v && (u == u || v == v)) return false;
			} else if (f.getType().isArray() && !f.getType().getComponentType().isPrimitive()
					&& f.getType().getComponentType() != String.class && f.getType().getComponentType() != byte[].class) {
				Object[] p = (Object[]) x, q = (Object[]) y;
				if (p.length != q.length) return false;
				for (int k = 0; k < p.length; k++) {
					if (!same(p[k], q[k])) return false;
				}
			} else if (f.getType().getName().startsWith("wire.") || f.getType().getName().startsWith("tree.")) {
				if (!same(x, y)) return false;
			} else if (!java.util.Objects.deepEquals(x, y)) {
				return false;
			}
		}
		return true;
	}

	static final byte[][] INTERESTING = {{0x00}, {0x01}, {0x7f}, {(byte) 0x80}, {(byte) 0xff},
		{(byte) 0x80, (byte) 0x80, 0x04}, {(byte) 0x80, (byte) 0x80, (byte) 0x80, (byte) 0x80, 0x08},
		{(byte) 0xff, (byte) 0xff, (byte) 0xff, (byte) 0xff, 0x0f}, {0x11, 0x01}, {0x01, (byte) 0x80, (byte) 0x80, 0x04}};

	static byte[] mutate(Random r, byte[] in, List<byte[]> seeds) {
		byte[] b = in;
		for (int rounds = 1 + r.nextInt(4); rounds > 0; rounds--) {
			int at = b.length == 0 ? 0 : r.nextInt(b.length);
			switch (r.nextInt(8)) {
			case 0:
				if (b.length > 0) b[at] ^= (byte) (1 << r.nextInt(8));
				break;
			case 1:
				if (b.length > 0) b[at] = (byte) r.nextInt(256);
				break;
			case 2:
				b = insert(b, at, new byte[] {(byte) r.nextInt(256)});
				break;
			case 3:
				if (b.length > 0) {
					int len = 1 + r.nextInt(Math.min(8, b.length - at));
					byte[] c = new byte[b.length - len];
					System.arraycopy(b, 0, c, 0, at);
					System.arraycopy(b, at + len, c, at, b.length - at - len);
					b = c;
				}
				break;
			case 4:
				if (b.length > 0) {
					int from = r.nextInt(b.length);
					int len = 1 + r.nextInt(Math.min(16, b.length - from));
					b = insert(b, at, Arrays.copyOfRange(b, from, from + len));
				}
				break;
			case 5: {
				byte[] other = seeds.get(r.nextInt(seeds.size()));
				if (other.length > 0) {
					int from = r.nextInt(other.length);
					b = insert(b, at, Arrays.copyOfRange(other, from, Math.min(other.length, from + 1 + r.nextInt(32))));
				}
				break;
			}
			case 6:
				b = insert(b, at, INTERESTING[r.nextInt(INTERESTING.length)]);
				break;
			default:
				if (b.length > 0) {
					// A chunk repeated, as nesting repeats headers.
					int from = r.nextInt(b.length);
					byte[] chunk = Arrays.copyOfRange(b, from, Math.min(b.length, from + 1 + r.nextInt(4)));
					for (int k = r.nextInt(120); k > 0 && b.length < 8192; k--) b = insert(b, at, chunk);
				}
			}
		}
		return b.length > 8192 ? Arrays.copyOf(b, 8192) : b;
	}

	static byte[] insert(byte[] b, int at, byte[] part) {
		byte[] c = new byte[b.length + part.length];
		System.arraycopy(b, 0, c, 0, at);
		System.arraycopy(part, 0, c, at, part.length);
		System.arraycopy(b, at, c, at + part.length, b.length - at);
		return c;
	}

	static void setLimits(int size, int list) throws ReflectiveOperationException {
		for (String name : STRUCTS) {
			Class<?> c = Class.forName(name);
			c.getField("vexlinSizeMax").setInt(null, size);
			try {
				c.getField("vexlinListMax").setInt(null, list);
			} catch (NoSuchFieldException e) {
				// a struct without lists has no list limit
			}
		}
	}

	public static void main(String[] args) throws Throwable {
		double seconds = 5;
		long seed = 1;
		List<byte[]> seeds = new ArrayList<>();
		for (int i = 0; i < args.length; i++) {
			if (args[i].equals("-seconds")) {
				seconds = Double.parseDouble(args[++i]);
			} else if (args[i].equals("-seed")) {
				seed = Long.parseLong(args[++i]);
			} else {
				for (String line : Files.readAllLines(Paths.get(args[i]), StandardCharsets.UTF_8)) {
					if (line.isEmpty() || line.startsWith("#") || line.startsWith("limits")) continue;
					String[] tok = line.split(" ");
					int t = 0;
					while (tok[t].startsWith("!")) t++;
					seeds.add(VexlinTest.unhex(tok[t + 1]));
				}
			}
		}
		seeds.add(HostileTest.hostile(600));
		Random r = new Random(seed);
		long deadline = System.nanoTime() + (long) (seconds * 1e9);
		long executions = 0;
		for (byte[] s : seeds) {
			for (String name : STRUCTS) one(name, s, true);
		}
		while (System.nanoTime() < deadline && findings < 20) {
			byte[] in = mutate(r, seeds.get(r.nextInt(seeds.size())).clone(), seeds);
			// One input in ten meets the smallest limits of the vectors.
			boolean small = r.nextInt(10) == 0;
			if (small) setLimits(24, 3);
			for (String name : STRUCTS) {
				one(name, in, !small);
				executions++;
			}
			if (small) setLimits(16 * 1024 * 1024, 64 * 1024);
		}
		System.err.printf("%s fuzz: %d executions, %d seeds, %d findings, seed %d%n", findings == 0 ? "PASS" : "FAIL",
			executions, seeds.size(), findings, seed);
		System.exit(findings == 0 ? 0 : 1);
	}

}
