import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.InvalidObjectException;
import java.io.ObjectInputStream;
import java.io.ObjectOutputStream;
import java.io.PrintWriter;
import java.lang.reflect.Array;
import java.nio.BufferOverflowException;
import java.nio.BufferUnderflowException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.time.Instant;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.InputMismatchException;
import java.util.List;

/**
 * Drives the Java code that vexl generates for the shared byte vectors
 * (tests/vectors/wire.vexl) and for the Java fixtures.
 *
 * <pre>
 * java VexlinTest [-checks] [-emit FILE] VECTORFILE...
 * </pre>
 *
 * Every line of every vector file is checked both ways; -checks adds the
 * cases that belong to the Java code alone; -emit writes the records that
 * this encoder writes for the ok and okx lines, for the other targets to
 * read. The exit status is 0 only when everything passed.
 */
public class VexlinTest {

	/** The fields of the structs of wire.vexl, in schema order: name and type. */
	static final String[][][] SCHEMA = {
		{{"point"}, {"x", "int32"}, {"y", "int32"}},
		{{"shape"}, {"id", "uint32"}, {"delta", "int64"}, {"closed", "bool"}, {"port", "uint16"},
			{"name", "text"}, {"ratio", "float64"}, {"seen", "timestamp"}, {"tags", "[]text"},
			{"origin", "point"}, {"path", "[]point"}},
		{{"scalars"}, {"u32", "uint32"}, {"i64", "int64"}, {"u64", "uint64"}, {"u16", "uint16"},
			{"f32", "float32"}, {"ts", "timestamp"}, {"f64", "float64"}, {"i32", "int32"},
			{"u8", "uint8"}, {"b", "bool"}, {"bin", "binary"}, {"txt", "text"},
			{"f64s", "[]float64"}, {"bins", "[]binary"}, {"txts", "[]text"}, {"f32s", "[]float32"},
			{"pt", "point"}, {"pts", "[]point"}},
		{{"floats"}, {"v", "[]float32"}},
		{{"node"}, {"next", "node"}, {"v", "uint8"}},
		{{"empty"}},
	};

	static int failures;
	static int checks;

	static void fail(String what) {
		failures++;
		System.err.println("FAIL " + what);
	}

	static void check(boolean ok, String what) {
		checks++;
		if (!ok) fail(what);
	}

	static void checkEq(Object got, Object want, String what) {
		checks++;
		if (!java.util.Objects.equals(got, want)) fail(what + ": got " + got + ", want " + want);
	}

	// ---------------------------------------------------------------- schema

	static Class<?> classOf(String struct) {
		try {
			return Class.forName("wire." + Character.toUpperCase(struct.charAt(0)) + struct.substring(1));
		} catch (ClassNotFoundException e) {
			throw new IllegalArgumentException("no class for struct " + struct, e);
		}
	}

	static String[][] fieldsOf(String struct) {
		for (String[][] s : SCHEMA) {
			if (s[0][0].equals(struct)) return Arrays.copyOfRange(s, 1, s.length);
		}
		throw new IllegalArgumentException("unknown struct " + struct);
	}

	static Object newObject(String struct) throws ReflectiveOperationException {
		return classOf(struct).getConstructor().newInstance();
	}

	static int unmarshal(Object o, byte[] buf, int offset, int end) throws Throwable {
		try {
			return (Integer) o.getClass().getMethod("unmarshal", byte[].class, int.class, int.class)
				.invoke(o, buf, offset, end);
		} catch (java.lang.reflect.InvocationTargetException e) {
			throw e.getCause();
		}
	}

	static int marshal(Object o, byte[] buf, int offset) throws Throwable {
		try {
			return (Integer) o.getClass().getMethod("marshal", byte[].class, int.class).invoke(o, buf, offset);
		} catch (java.lang.reflect.InvocationTargetException e) {
			throw e.getCause();
		}
	}

	static void setLimits(int size, int list) throws ReflectiveOperationException {
		for (String[][] s : SCHEMA) {
			Class<?> c = classOf(s[0][0]);
			c.getField("vexlinSizeMax").setInt(null, size);
			try {
				c.getField("vexlinListMax").setInt(null, list);
			} catch (NoSuchFieldException e) {
				// a struct without lists has no list limit
			}
		}
	}

	// ---------------------------------------------------------------- dumps

	static String hex(byte[] b, int off, int len) {
		StringBuilder sb = new StringBuilder();
		for (int i = off; i < off + len; i++) sb.append(String.format("%02x", b[i] & 0xff));
		return sb.toString();
	}

	static byte[] unhex(String s) {
		if (s.equals("-")) return new byte[0];
		byte[] b = new byte[s.length() / 2];
		for (int i = 0; i < b.length; i++) b[i] = (byte) Integer.parseInt(s.substring(2 * i, 2 * i + 2), 16);
		return b;
	}

	/** Returns the dump of a value of the type, or null when the encoder leaves it out. */
	static String dumpValue(String type, Object v) throws ReflectiveOperationException {
		if (type.startsWith("[]")) {
			if (Array.getLength(v) == 0) return null;
			StringBuilder sb = new StringBuilder("[");
			for (int i = 0; i < Array.getLength(v); i++) {
				if (i > 0) sb.append(' ');
				String e = dumpElement(type.substring(2), Array.get(v, i));
				sb.append(e);
			}
			return sb.append(']').toString();
		}
		switch (type) {
		case "bool": return (Boolean) v ? "true" : null;
		case "uint8": return zero(((Byte) v) & 0xff);
		case "uint16": return zero(((Short) v) & 0xffff);
		case "uint32": return (Integer) v == 0 ? null : Integer.toUnsignedString((Integer) v);
		case "int32": return zero((Integer) v);
		case "uint64": return (Long) v == 0 ? null : Long.toUnsignedString((Long) v);
		case "int64": return (Long) v == 0 ? null : Long.toString((Long) v);
		case "float32": return (Float) v == 0.0f ? null : String.format("0x%08x", Float.floatToRawIntBits((Float) v));
		case "float64": return (Double) v == 0.0 ? null : String.format("0x%016x", Double.doubleToRawLongBits((Double) v));
		case "timestamp": {
			Instant t = (Instant) v;
			if (t == null || (t.getEpochSecond() == 0 && t.getNano() == 0)) return null;
			return t.getEpochSecond() + "." + String.format("%09d", t.getNano());
		}
		case "text": return ((String) v).isEmpty() ? null : dumpElement(type, v);
		case "binary": return ((byte[]) v).length == 0 ? null : dumpElement(type, v);
		default: return v == null ? null : dump(type, v);
		}
	}

	static String dumpElement(String type, Object v) throws ReflectiveOperationException {
		switch (type) {
		case "float32": return String.format("0x%08x", Float.floatToRawIntBits((Float) v));
		case "float64": return String.format("0x%016x", Double.doubleToRawLongBits((Double) v));
		case "text": {
			byte[] b = ((String) v).getBytes(StandardCharsets.UTF_8);
			return "\"" + hex(b, 0, b.length) + "\"";
		}
		case "binary": return "\"" + hex((byte[]) v, 0, ((byte[]) v).length) + "\"";
		default: return dump(type, v);
		}
	}

	static String zero(int v) {
		return v == 0 ? null : Integer.toString(v);
	}

	static String dump(String struct, Object o) throws ReflectiveOperationException {
		StringBuilder sb = new StringBuilder("{");
		for (String[] f : fieldsOf(struct)) {
			String v = dumpValue(f[1], o.getClass().getField(f[0]).get(o));
			if (v == null) continue;
			if (sb.length() > 1) sb.append(' ');
			sb.append(f[0]).append('=').append(v);
		}
		return sb.append('}').toString();
	}

	// ---------------------------------------------------------------- vectors

	static void vectors(String file, PrintWriter emit) throws Throwable {
		List<String> lines = Files.readAllLines(Paths.get(file), StandardCharsets.UTF_8);
		setLimits(16 * 1024 * 1024, 64 * 1024);
		for (int n = 0; n < lines.size(); n++) {
			String line = lines.get(n);
			if (line.isEmpty() || line.startsWith("#")) continue;
			String where = file + ":" + (n + 1);
			String[] tok = line.split(" ", -1);
			if (tok[0].equals("limits")) {
				if (tok[1].equals("default")) setLimits(16 * 1024 * 1024, 64 * 1024);
				else setLimits(Integer.parseInt(tok[1]), Integer.parseInt(tok[2]));
				continue;
			}
			int t = 0;
			StringBuilder tags = new StringBuilder();
			boolean skip = false;
			for (; tok[t].startsWith("!"); t++) {
				tags.append(tok[t]).append(' ');
				if (tok[t].equals("!java")) skip = true;
			}
			if (skip) continue;
			String struct = tok[t];
			byte[] in = unhex(tok[t + 1]);
			String outcome = tok[t + 2];
			String rest = String.join(" ", Arrays.copyOfRange(tok, Math.min(t + 3, tok.length), tok.length));
			if (outcome.equals("?")) System.out.println("= " + report(struct, in));
			else vector(where, struct, in, outcome, rest, tags.toString(), emit);
		}
		setLimits(16 * 1024 * 1024, 64 * 1024);
	}

	/**
	 * Decodes the input and tells the outcome in the words of the vector lines, or "range"
	 * for a time beyond java.time.Instant.
	 */
	static String report(String struct, byte[] in) throws Throwable {
		Object o = newObject(struct);
		try {
			int end = unmarshal(o, in, 0, in.length);
			// The value's own encoding follows the length, or ! when it is refused.
			String enc;
			try {
				byte[] out = new byte[4 * in.length + 64];
				enc = hex(out, 0, marshal(o, out, 0)).toUpperCase(java.util.Locale.ROOT);
			} catch (IllegalStateException e) {
				enc = "!limit";
			} catch (RuntimeException e) {
				enc = "!error";
			}
			return "ok " + end + " " + enc + " " + dump(struct, o);
		} catch (BufferUnderflowException e) {
			return "eof";
		} catch (InputMismatchException e) {
			String prefix = "vexlin: unknown header at byte ";
			String m = String.valueOf(e.getMessage());
			return m.startsWith(prefix) ? "mismatch " + m.substring(prefix.length()) : "error " + m;
		} catch (SecurityException e) {
			return "limit";
		} catch (java.time.DateTimeException | ArithmeticException e) {
			return "range";
		} catch (RuntimeException | Error e) {
			return "error " + e;
		}
	}

	static void vector(String where, String struct, byte[] in, String outcome, String rest, String tags,
			PrintWriter emit) throws Throwable {
		// The record also decodes at offset 10 of a larger array, with
		// positions counted in that array.
		for (int offset : new int[] {0, 10}) {
			byte[] buf = new byte[offset + in.length + 3];
			Arrays.fill(buf, (byte) 0x55);
			System.arraycopy(in, 0, buf, offset, in.length);
			Object o = newObject(struct);
			String what = where + " at offset " + offset;
			try {
				int end = unmarshal(o, buf, offset, offset + in.length);
				if (!outcome.equals("ok") && !outcome.equals("okx")) {
					fail(what + ": decoded, want " + outcome);
					continue;
				}
				String[] r = rest.split(" ", 2);
				checkEq(end - offset, Integer.parseInt(r[0]), what + ": length");
				checkEq(dump(struct, o), r[1], what + ": dump");
				byte[] out = new byte[in.length + 64];
				int len = marshal(o, out, 0);
				String wrote = hex(out, 0, len);
				if (outcome.equals("ok")) {
					checkEq(wrote, hex(in, 0, Integer.parseInt(r[0])), what + ": encoding");
				}
				if (emit != null && offset == 0) {
					emit.println(tags + struct + " " + wrote.toUpperCase(java.util.Locale.ROOT) + " ok " + len + " " + r[1]);
				}
			} catch (BufferUnderflowException e) {
				check(outcome.equals("eof"), what + ": end of data, want " + outcome);
			} catch (InputMismatchException e) {
				if (!outcome.equals("mismatch")) {
					fail(what + ": " + e.getMessage() + ", want " + outcome);
					continue;
				}
				int pos = Integer.parseInt(rest) + offset;
				checkEq(e.getMessage(), "vexlin: unknown header at byte " + pos, what);
			} catch (SecurityException e) {
				check(outcome.equals("limit"), what + ": " + e.getMessage() + ", want " + outcome);
			}
		}
	}

	// ---------------------------------------------------------------- Java cases

	interface Code {
		void run() throws Throwable;
	}

	static void expect(Class<? extends Throwable> type, String message, String what, Code code) {
		checks++;
		try {
			code.run();
			fail(what + ": no " + type.getSimpleName());
		} catch (Throwable e) {
			if (e.getClass() != type) {
				fail(what + ": " + e + ", want " + type.getSimpleName());
			} else if (message != null && !message.equals(e.getMessage())) {
				fail(what + ": message " + e.getMessage() + ", want " + message);
			}
		}
	}

	static byte[] bytes(int... v) {
		byte[] b = new byte[v.length];
		for (int i = 0; i < v.length; i++) b[i] = (byte) v[i];
		return b;
	}

	static byte[] encode(wire.Scalars s) {
		byte[] buf = new byte[1 << 20];
		return Arrays.copyOf(buf, s.marshal(buf, 0));
	}

	static String repeat(char c, int n) {
		char[] a = new char[n];
		Arrays.fill(a, c);
		return new String(a);
	}

	static void decoderCases() throws Throwable {
		// Exact messages of the limit checks.
		setLimits(4, 2);
		expect(SecurityException.class, "vexlin: wire.scalars.txts length 3 exceeds 2 elements",
			"text list count", () -> new wire.Scalars().unmarshal(bytes(0x0E, 0x03, 0, 0, 0, 0x7F), 0));
		expect(SecurityException.class, "vexlin: wire.scalars.txt size 5 exceeds 4 UTF-8 bytes",
			"text size", () -> new wire.Scalars().unmarshal(bytes(0x0B, 0x05), 0));
		expect(SecurityException.class, "vexlin: wire.scalars.txts[1] size 5 exceeds 4 UTF-8 bytes",
			"text element size", () -> new wire.Scalars().unmarshal(bytes(0x0E, 0x02, 0x00, 0x05), 0));
		expect(SecurityException.class, "vexlin: wire.scalars.bin size 5 exceeds 4 bytes",
			"binary size", () -> new wire.Scalars().unmarshal(bytes(0x0A, 0x05), 0));
		expect(SecurityException.class, "vexlin: wire.scalars.bins[0] size 5 exceeds 4 bytes",
			"binary element size", () -> new wire.Scalars().unmarshal(bytes(0x0D, 0x01, 0x05), 0));
		expect(SecurityException.class, "vexlin: wire.scalars exceeds 4 bytes",
			"record size", () -> new wire.Scalars().unmarshal(bytes(0x00, 0x05, 0x01, 0x05, 0x7F), 0));
		// Data past the limit that ends early is a limit breach, not end of data.
		expect(SecurityException.class, "vexlin: wire.scalars exceeds 4 bytes",
			"truncated past the limit", () -> new wire.Scalars().unmarshal(bytes(0x00, 0x05, 0x01, 0x05), 0));
		setLimits(16 * 1024 * 1024, 64 * 1024);
		// A count of 2^31 reads as a negative int.
		expect(SecurityException.class, "vexlin: wire.scalars.f32s length -2147483648 exceeds 65536 elements",
			"negative count", () -> new wire.Scalars().unmarshal(bytes(0x0F, 0x80, 0x80, 0x80, 0x80, 0x08, 0x7F), 0));
		expect(SecurityException.class, "vexlin: wire.scalars.bin size -1 exceeds 16777216 bytes",
			"negative size", () -> new wire.Scalars().unmarshal(bytes(0x0A, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x7F), 0));
		// A list limit of exactly the count is fine.
		wire.Floats fl = new wire.Floats();
		wire.Floats.vexlinListMax = 2;
		checkEq(fl.unmarshal(bytes(0x00, 0x02, 0x3F, 0x80, 0, 0, 0, 0, 0, 0, 0x7F), 0), 11, "list at the limit");
		wire.Floats.vexlinListMax = 64 * 1024;

		// Nothing is allocated that the input cannot fill: with limits that
		// allow 2 GiB, these would run out of memory.
		setLimits(Integer.MAX_VALUE, Integer.MAX_VALUE);
		byte[][] huge = {
			bytes(0x0A, 0xFF, 0xFF, 0xFF, 0xFF, 0x07), // binary of 2^31 - 1 bytes
			bytes(0x0B, 0xFF, 0xFF, 0xFF, 0xFF, 0x07), // text
			bytes(0x0C, 0xFF, 0xFF, 0xFF, 0xFF, 0x07), // float64 list
			bytes(0x0D, 0xFF, 0xFF, 0xFF, 0xFF, 0x07), // binary list
			bytes(0x0E, 0xFF, 0xFF, 0xFF, 0xFF, 0x07), // text list
			bytes(0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0x07), // float32 list
			bytes(0x11, 0xFF, 0xFF, 0xFF, 0xFF, 0x07), // struct list
			bytes(0x0E, 0x03, 0x00, 0x00), // three texts, two bytes left
			bytes(0x0C, 0x01, 0, 0, 0, 0, 0, 0, 0), // one float64, seven bytes left
		};
		for (byte[] b : huge) {
			expect(BufferUnderflowException.class, null, "allocation bound " + hex(b, 0, b.length),
				() -> new wire.Scalars().unmarshal(b, 0));
		}
		// The same within an Unmarshaller, which retries after each read.
		expect(InputMismatchException.class, "vexlin: pending data with EOF", "allocation bound in stream",
			() -> new wire.Scalars.Unmarshaller(new ByteArrayInputStream(bytes(0x0A, 0x80, 0x80, 0x80, 0x40, 1, 2)), null).next());
		setLimits(16 * 1024 * 1024, 64 * 1024);

		// Positions are absolute, also inside a nested record.
		byte[] nested = new byte[20];
		System.arraycopy(bytes(0x10, 0x00, 0x01, 0x05, 0x7F), 0, nested, 10, 5);
		expect(InputMismatchException.class, "vexlin: unknown header at byte 13", "nested mismatch position",
			() -> new wire.Scalars().unmarshal(nested, 10, 15));
		expect(InputMismatchException.class, "vexlin: unknown header at byte 12", "offset 10",
			() -> new wire.Point().unmarshal(bytes(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x05, 0x07, 0x7F), 10));
		expect(BufferUnderflowException.class, null, "empty range", () -> new wire.Point().unmarshal(new byte[9], 5, 5));
		expect(BufferUnderflowException.class, null, "end before offset", () -> new wire.Point().unmarshal(new byte[9], 5, 2));
		// end beyond the array is lowered to its length.
		checkEq(new wire.Point().unmarshal(bytes(0x7F), 0, 99), 1, "end beyond the array");

		// Unsigned values keep their bits.
		wire.Scalars s = new wire.Scalars();
		s.unmarshal(bytes(0x08, 0xC8, 0x7F), 0);
		checkEq(s.u8, (byte) -56, "uint8 C8");
		s.unmarshal(bytes(0x83, 0xFF, 0x7F), 0);
		checkEq(s.u16, (short) 255, "uint16 compact FF");
		s.unmarshal(bytes(0x03, 0xFF, 0xFF, 0x7F), 0);
		checkEq(s.u16, (short) -1, "uint16 full FFFF");
		s.unmarshal(bytes(0x05, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0x7F), 0);
		checkEq(s.ts, Instant.parse("2106-02-07T06:28:15Z"), "narrow timestamp FFFFFFFF");
		s.unmarshal(bytes(0x05, 0, 0, 0, 1, 0x3B, 0x9A, 0xCA, 0x00, 0x7F), 0);
		checkEq(s.ts, Instant.ofEpochSecond(2), "nanoseconds carried");
		// Decoding fills what is present and leaves the rest.
		s = new wire.Scalars();
		s.u8 = 9;
		s.unmarshal(bytes(0x00, 0x05, 0x7F), 0);
		check(s.u8 == 9 && s.u32 == 5, "fields not present stay");

		// The nesting limit, changed at run time.
		wire.Node.vexlinDepthMax = 3;
		byte[] four = bytes(0, 0, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F);
		byte[] three = bytes(0, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F);
		checkEq(new wire.Node().unmarshal(three, 0), 7, "three levels");
		expect(SecurityException.class, "vexlin: wire.node exceeds 3 levels of nesting", "four levels",
			() -> new wire.Node().unmarshal(four, 0));
		wire.Node.vexlinDepthMax = 100;
		// A deep hostile record is refused, not a stack overflow.
		byte[] deep = new byte[200000];
		expect(SecurityException.class, "vexlin: wire.node exceeds 100 levels of nesting", "deep record",
			() -> new wire.Node().unmarshal(deep, 0));
		// Through a struct list, and across classes: scalars at level 0,
		// its points at level 1.
		wire.Scalars.vexlinDepthMax = 0;
		expect(SecurityException.class, "vexlin: wire.scalars exceeds 0 levels of nesting", "depth of a list",
			() -> new wire.Scalars().unmarshal(bytes(0x11, 0x01, 0x7F, 0x7F), 0));
		checkEq(new wire.Scalars().unmarshal(bytes(0x11, 0x00, 0x7F), 0), 3, "empty list at depth 0");
		wire.Scalars.vexlinDepthMax = 100;
	}

	static void encoderCases() throws Throwable {
		wire.Scalars s = new wire.Scalars();
		checkEq(hex(encode(s), 0, 1), "7f", "zero values");

		// The encoder keeps the decoder's nesting limit: what it writes reads
		// back, one level more is refused, and so is a cyclic graph.
		wire.Node top = new wire.Node();
		wire.Node last = top;
		for (int k = 0; k < 100; k++) last = last.next = new wire.Node();
		byte[] deepest = new byte[1000];
		int n = top.marshal(deepest, 0);
		checkEq(n, 201, "100 levels written");
		checkEq(new wire.Node().unmarshal(deepest, 0, n), n, "100 levels read back");
		last.next = new wire.Node();
		expect(IllegalStateException.class, "vexlin: wire.node exceeds 100 levels of nesting", "101 levels",
			() -> top.marshal(new byte[1000], 0));
		wire.Node cycle = new wire.Node();
		cycle.next = cycle;
		expect(IllegalStateException.class, "vexlin: wire.node exceeds 100 levels of nesting", "cyclic graph",
			() -> cycle.marshal(new java.io.ByteArrayOutputStream(), null));
		// Into a small array the end of the array comes first.
		expect(BufferOverflowException.class, null, "cycle, small buffer", () -> cycle.marshal(new byte[10], 0));
		// Through a struct list, with the limit of the list's class.
		wire.Scalars.vexlinDepthMax = 0;
		wire.Scalars listed = new wire.Scalars();
		listed.pts = new wire.Point[] {new wire.Point()};
		expect(IllegalStateException.class, "vexlin: wire.scalars exceeds 0 levels of nesting", "encoder depth of a list",
			() -> listed.marshal(new byte[100], 0));
		listed.pts = new wire.Point[0];
		checkEq(listed.marshal(new byte[100], 0), 1, "no list at depth 0");
		wire.Scalars.vexlinDepthMax = 100;

		// Text counts and the unpaired surrogates.
		String[][] texts = {
			{repeat('a', 127), "0b7f" + hex(repeat('a', 127).getBytes(StandardCharsets.US_ASCII), 0, 127) + "7f"},
			{repeat('a', 128), "0b8001" + hex(repeat('a', 128).getBytes(StandardCharsets.US_ASCII), 0, 128) + "7f"},
			{"a\uD800", "0b02613f7f"},
			{"\uD800a", "0b023f617f"},
			{"\uD800\uD800\uDC00", "0b053ff09080807f"},
			{"\uDC00\uD800", "0b023f3f7f"},
			{"\uD83D\uDE00", "0b04f09f98807f"},
			{"\u00e9\u20ac", "0b05c3a9e282ac7f"},
			// chars of 0x100 and more whose low byte alone would pass for ASCII
			{"A\u0141\u4e41", "0b0641c581e4b9817f"},
			{repeat('a', 200) + "\u0141", "0bca01" + hex(repeat('a', 200).getBytes(StandardCharsets.US_ASCII), 0, 200) + "c5817f"},
		};
		for (String[] t : texts) {
			s = new wire.Scalars();
			s.txt = t[0];
			byte[] b = encode(s);
			checkEq(hex(b, 0, b.length), t[1], "text " + t[0].length() + " chars");
		}
		// The ASCII texts take the bulk copy, the others the char by char
		// encoder: texts of lengths around the one-byte count, all ASCII or
		// with one other char first, inside or last (chars of 0x80 to 0xff,
		// one whose low byte is ASCII, unpaired surrogates), against the
		// platform's UTF-8, which writes an unpaired surrogate as '?' too; the
		// exact array holds the record and one byte less does not. (An empty
		// text is the zero value, left out.)
		String[] others = {"\u00e9", "\u00ff", "\u0141", "\u20ac", "\uD800", "\uDC00", "\uD83D\uDE00"};
		int[] lengths = {1, 2, 8, 126, 127, 128, 129};
		for (int len : lengths) {
			List<String> cases = new ArrayList<>();
			cases.add(repeat('x', len));
			for (String o : others) {
				if (len < o.length()) continue;
				String rest = repeat('x', len - o.length());
				cases.add(o + rest);
				cases.add(rest.substring(0, rest.length() / 2) + o + rest.substring(rest.length() / 2));
				cases.add(rest + o);
			}
			for (String t : cases) {
				byte[] utf8 = t.getBytes(StandardCharsets.UTF_8);
				ByteArrayOutputStream want = new ByteArrayOutputStream();
				want.write(0x0b);
				int size = utf8.length;
				for (; size >= 0x80; size >>>= 7) want.write(size | 0x80);
				want.write(size);
				want.write(utf8, 0, utf8.length);
				want.write(0x7f);
				byte[] w = want.toByteArray();
				wire.Scalars one = new wire.Scalars();
				one.txt = t;
				byte[] got = encode(one);
				checkEq(hex(got, 0, got.length), hex(w, 0, w.length), "text " + hex(utf8, 0, utf8.length));
				checkEq(one.marshal(new byte[w.length], 0), w.length, "text in an exact array, " + len + " chars");
				expect(BufferOverflowException.class, null, "text in a short array, " + len + " chars",
					() -> one.marshal(new byte[w.length - 1], 0));
			}
		}
		// A long text whose count takes three bytes.
		s = new wire.Scalars();
		s.txt = repeat('\u20ac', 30000);
		byte[] b = encode(s);
		checkEq(hex(b, 0, 4), "0b90bf05", "three-byte count");
		checkEq(b.length, 90005, "three-byte count length");

		// Null list elements are written empty and replaced.
		s = new wire.Scalars();
		s.txts = new String[] {null, "x"};
		s.bins = new byte[][] {null};
		s.pts = new wire.Point[] {null};
		b = encode(s);
		checkEq(hex(b, 0, b.length), "0d01000e0200017811017f7f", "null elements");
		check("".equals(s.txts[0]) && s.bins[0].length == 0 && new wire.Point().equals(s.pts[0]), "null elements replaced");

		// Encoder limits and messages.
		setLimits(4, 2);
		wire.Scalars lim = new wire.Scalars();
		lim.f32s = new float[3];
		expect(IllegalStateException.class, "vexlin: wire.scalars.f32s length 3 exceeds 2 elements", "encode list", () -> encode(lim));
		lim.f32s = new float[0];
		lim.txt = "abcde";
		expect(IllegalStateException.class, "vexlin: wire.scalars.txt size 5 exceeds 4 UTF-8 bytes", "encode text", () -> encode(lim));
		lim.txt = "";
		lim.txts = new String[] {"", "\u00e9\u00e9\u00e9"};
		expect(IllegalStateException.class, "vexlin: wire.scalars.txts[1] size 6 exceeds 4 UTF-8 bytes", "encode text element", () -> encode(lim));
		lim.txts = new String[0];
		lim.bin = new byte[5];
		expect(IllegalStateException.class, "vexlin: wire.scalars.bin size 5 exceeds 4 bytes", "encode binary", () -> encode(lim));
		lim.bin = new byte[0];
		lim.bins = new byte[][] {new byte[5]};
		expect(IllegalStateException.class, "vexlin: wire.scalars.bins[0] size 5 exceeds 4 bytes", "encode binary element", () -> encode(lim));
		lim.bins = new byte[0][];
		lim.u32 = 5;
		lim.b = true;
		checkEq(encode(lim).length, 4, "a record of the size limit");
		lim.i64 = 5;
		// Beyond the limit even when the array has room.
		expect(IllegalStateException.class, "vexlin: wire.scalars exceeds 4 bytes", "encode record", () -> encode(lim));
		expect(IllegalStateException.class, "vexlin: wire.scalars exceeds 4 bytes", "encode record to stream",
			() -> lim.marshal(new ByteArrayOutputStream(), null));
		setLimits(16 * 1024 * 1024, 64 * 1024);
		// Exactly the list limit.
		wire.Floats.vexlinListMax = 2;
		wire.Floats fl = new wire.Floats();
		fl.v = new float[2];
		checkEq(fl.marshal(new byte[20], 0), 11, "list of the list limit");
		wire.Floats.vexlinListMax = 64 * 1024;

		// Buffers: offsets, overflow, growth of the stream method.
		wire.Point p = new wire.Point().withX(3).withY(-4);
		byte[] small = new byte[15];
		checkEq(p.marshal(small, 10), 15, "marshal at offset 10");
		checkEq(hex(small, 10, 5), "000381047f", "bytes at offset 10");
		expect(BufferOverflowException.class, null, "one byte short", () -> p.marshal(new byte[14], 10));
		expect(ArrayIndexOutOfBoundsException.class, null, "negative offset", () -> p.marshal(new byte[13], -1));
		// A fixed-width value that runs out of the array counts as far as its
		// bytes fit, as one byte after another would: within the size limit of
		// 5 that is an overflow, with a limit of 4 a limit breach.
		wire.Scalars wide = new wire.Scalars().withF64(1.5).withU64(-1L).withTs(Instant.ofEpochSecond(-1, 5));
		for (int room = 0; room < 32; room++) {
			final int r = room;
			wire.Scalars.vexlinSizeMax = room + 1;
			expect(BufferOverflowException.class, null, "fixed widths in " + room + " bytes",
				() -> wide.marshal(new byte[r], 0));
			wire.Scalars.vexlinSizeMax = room;
			if (room > 0) expect(IllegalStateException.class,
				"vexlin: wire.scalars exceeds " + room + " bytes", "fixed widths beyond the limit in " + room + " bytes",
				() -> wide.marshal(new byte[r], 0));
		}
		wire.Scalars.vexlinSizeMax = 16 * 1024 * 1024;
		checkEq(wide.marshal(new byte[32], 0), 32, "fixed widths in 32 bytes");
		wire.Scalars big = new wire.Scalars();
		big.bin = new byte[2996];
		ByteArrayOutputStream out = new ByteArrayOutputStream();
		byte[] buf = big.marshal(out, null);
		checkEq(out.size(), 3000, "stream size");
		checkEq(buf.length, 8192, "grown buffer");
		out.reset();
		check(big.marshal(out, buf) == buf, "buffer passed again");
		// A text that runs out of the array: overflow within the size limit,
		// the record's limit beyond it, and the stream method grows.
		wire.Scalars.vexlinSizeMax = 10;
		wire.Scalars tx = new wire.Scalars().withTxt(repeat('\u00e9', 10));
		expect(BufferOverflowException.class, null, "text overflow", () -> tx.marshal(new byte[5], 0));
		expect(IllegalStateException.class, "vexlin: wire.scalars exceeds 10 bytes", "text beyond the record limit",
			() -> tx.marshal(new byte[15], 0));
		expect(IllegalStateException.class, "vexlin: wire.scalars.txt size 20 exceeds 10 UTF-8 bytes", "text limit",
			() -> tx.marshal(new byte[100], 0));
		wire.Scalars.vexlinSizeMax = 16 * 1024 * 1024;
		wire.Scalars longText = new wire.Scalars().withTxt(repeat('x', 2996));
		out.reset();
		checkEq(longText.marshal(out, null).length, 8192, "text grows the stream buffer");
		checkEq(hex(out.toByteArray(), 0, 3), "0bb417", "count of a text that grew the buffer");
		checkEq(out.size(), 3000, "text record size");
		// Form choices at the edges.
		s = new wire.Scalars();
		s.u16 = -1;
		s.u32 = -1;
		s.i32 = Integer.MIN_VALUE;
		s.f32 = -0.0f;
		s.ts = Instant.ofEpochSecond(-1);
		b = encode(s);
		checkEq(hex(b, 0, b.length), "80ffffffff" + "03ffff" + "85ffffffffffffffff00000000" + "878080808008" + "7f", "edge forms");
		s = new wire.Scalars();
		s.ts = Instant.EPOCH;
		checkEq(encode(s).length, 1, "epoch omitted");
	}

	static void streamCases() throws Throwable {
		// Three records, one of them beyond the first buffer.
		wire.Scalars a = new wire.Scalars().withU32(7);
		wire.Scalars b = new wire.Scalars();
		b.bin = new byte[2994];
		b.bin[2993] = 9;
		wire.Scalars c = new wire.Scalars().withTxt("end");
		ByteArrayOutputStream out = new ByteArrayOutputStream();
		a.marshal(out, null);
		b.marshal(out, null);
		c.marshal(out, null);
		byte[] stream = out.toByteArray();
		for (boolean slow : new boolean[] {false, true}) {
			InputStream in = new ByteArrayInputStream(stream);
			if (slow) in = trickle(in);
			wire.Scalars.Unmarshaller u = new wire.Scalars.Unmarshaller(in, null);
			checkEq(u.buf.length, 2048, "initial buffer");
			checkEq(u.next(), a, "first record, slow " + slow);
			checkEq(u.next(), b, "second record, slow " + slow);
			checkEq(u.buf.length, 8192, "grown buffer, slow " + slow);
			checkEq(u.next(), c, "third record, slow " + slow);
			checkEq(u.next(), null, "end of stream, slow " + slow);
			u.reset(new ByteArrayInputStream(bytes(0x7F)));
			checkEq(u.next(), new wire.Scalars(), "after reset");
		}
		// A stream that ends inside a record.
		wire.Scalars.Unmarshaller cut = new wire.Scalars.Unmarshaller(new ByteArrayInputStream(Arrays.copyOf(stream, 10)), new byte[4]);
		checkEq(cut.next(), a, "record before the cut");
		expect(InputMismatchException.class, "vexlin: pending data with EOF", "stream cut", cut::next);
		expect(IllegalStateException.class, "vexlin: pending data", "reset with pending data", () -> cut.reset(null));
		checkEq(new wire.Scalars.Unmarshaller(null, null).next(), null, "null source");
		// The constructor calls no method that a subclass may override, so
		// that no subclass code sees the reader half built.
		int[] resets = {0};
		wire.Scalars.Unmarshaller sub = new wire.Scalars.Unmarshaller(new ByteArrayInputStream(bytes(0x7F)), null) {
			@Override
			public void reset(java.io.InputStream in) {
				resets[0]++;
				super.reset(in);
			}
		};
		checkEq(resets[0], 0, "resets by the constructor");
		checkEq(sub.next(), new wire.Scalars(), "record through a subclass");
		checkEq(sub.next(), null, "end through a subclass");
		// A bad record stays pending.
		wire.Scalars.Unmarshaller bad = new wire.Scalars.Unmarshaller(new ByteArrayInputStream(bytes(0x7F, 0x7E, 0x7F)), null);
		checkEq(bad.next(), new wire.Scalars(), "good record before a bad one");
		expect(InputMismatchException.class, "vexlin: unknown header at byte 1", "bad record", bad::next);
		expect(InputMismatchException.class, "vexlin: unknown header at byte 1", "bad record again", bad::next);
		// The outer limit bounds a record whose elements are within theirs.
		wire.Shape sh = new wire.Shape();
		sh.path = new wire.Point[40];
		for (int i = 0; i < sh.path.length; i++) sh.path[i] = new wire.Point().withX(i + 1);
		ByteArrayOutputStream o2 = new ByteArrayOutputStream();
		sh.marshal(o2, null);
		wire.Shape.vexlinSizeMax = 100;
		wire.Shape.Unmarshaller su = new wire.Shape.Unmarshaller(new ByteArrayInputStream(o2.toByteArray()), null);
		checkEq(su.buf.length, 100, "buffer of the size limit");
		expect(SecurityException.class, "vexlin: wire.shape exceeds 100 bytes", "outer limit in stream", su::next);
		wire.Shape.vexlinSizeMax = 16 * 1024 * 1024;
	}

	/** Hands out one byte per read. */
	static InputStream trickle(InputStream in) {
		return new InputStream() {
			@Override
			public int read() throws IOException {
				return in.read();
			}

			@Override
			public int read(byte[] b, int off, int len) throws IOException {
				return in.read(b, off, len == 0 ? 0 : 1);
			}
		};
	}

	static void valueCases() throws Throwable {
		wire.Scalars x = new wire.Scalars(), y = new wire.Scalars();
		x.f64 = Double.NaN;
		y.f64 = Double.longBitsToDouble(0x7ff8000000000001L);
		x.f32 = Float.NaN;
		y.f32 = Float.NaN;
		check(x.equals(y) && x.hashCode() == y.hashCode(), "NaN equals NaN");
		x.f64 = 0.0;
		y.f64 = -0.0;
		x.f32 = 0.0f;
		y.f32 = -0.0f;
		check(x.equals(y), "0.0 equals -0.0");
		checkEq(x.hashCode(), y.hashCode(), "hash of 0.0 and -0.0");
		checkEq(x.hashCode(), new wire.Scalars().hashCode(), "hash of zero floats");
		y.f64 = 1.0;
		check(!x.equals(y), "0.0 differs from 1.0");
		y.f64 = 0.0;
		y.bins = new byte[][] {{1}};
		check(!x.equals(y), "binary lists differ");
		x.bins = new byte[][] {{1}};
		check(x.equals(y) && x.hashCode() == y.hashCode(), "binary lists equal");
		check(!x.equals((Object) "x") && !x.equals((wire.Scalars) null), "other types");
		wire.Scalars sub = new wire.Scalars() {
			private static final long serialVersionUID = 1L;
		};
		check(!new wire.Scalars().equals(sub), "subclass never equal");

		// Java serialization of a record over 1024 bytes.
		wire.Scalars big = new wire.Scalars();
		big.bin = new byte[5000];
		big.bin[4999] = 1;
		big.txts = new String[] {"\u00e9", ""};
		big.pt = new wire.Point().withY(-9);
		ByteArrayOutputStream bo = new ByteArrayOutputStream();
		try (ObjectOutputStream oo = new ObjectOutputStream(bo)) {
			oo.writeObject(big);
		}
		byte[] ser = bo.toByteArray();
		Object back = new ObjectInputStream(new ByteArrayInputStream(ser)).readObject();
		checkEq(back, big, "object serialization");
		// The size in the object stream is checked before the allocation.
		int size = encode(big).length;
		check(size > 1024, "record over 1024 bytes");
		int at = indexOf(ser, bytes(size >>> 24, size >>> 16, size >>> 8, size));
		check(at > 0, "size in the object stream");
		for (int[] bad : new int[][] {{0xff, 0xff, 0xff, 0xff}, {0x7f, 0xff, 0xff, 0xff}}) {
			byte[] patched = ser.clone();
			for (int k = 0; k < 4; k++) patched[at + k] = (byte) bad[k];
			String n = bad[0] == 0xff ? "-1" : "2147483647";
			expect(InvalidObjectException.class, "vexlin: wire.scalars serial size " + n + " is not in 0 to 16777216 bytes",
				"object stream size " + n, () -> new ObjectInputStream(new ByteArrayInputStream(patched)).readObject());
		}

		// The accessors.
		wire.Point p = new wire.Point().withX(1);
		p.setY(2);
		check(p.getX() == 1 && p.getY() == 2, "accessors");
		byte[] arr = new byte[1];
		wire.Scalars s = new wire.Scalars().withBin(arr);
		check(s.getBin() == arr, "accessors copy nothing");
	}

	static int indexOf(byte[] hay, byte[] needle) {
		outer:
		for (int i = 0; i + needle.length <= hay.length; i++) {
			for (int k = 0; k < needle.length; k++) if (hay[i + k] != needle[k]) continue outer;
			return i;
		}
		return -1;
	}

	public static void main(String[] args) throws Throwable {
		boolean javaCases = false;
		PrintWriter emit = null;
		List<String> files = new ArrayList<>();
		for (int i = 0; i < args.length; i++) {
			if (args[i].equals("-checks")) javaCases = true;
			else if (args[i].equals("-emit")) emit = new PrintWriter(Files.newBufferedWriter(Paths.get(args[++i]), StandardCharsets.UTF_8));
			else files.add(args[i]);
		}
		if (emit != null) emit.println("# Records written by the Java code; see README.md.");
		for (String f : files) vectors(f, emit);
		if (emit != null) emit.close();
		if (javaCases) {
			decoderCases();
			encoderCases();
			streamCases();
			valueCases();
			JavaFixtures.run();
		}
		System.err.println((failures == 0 ? "PASS " : "FAIL ") + checks + " checks, " + failures + " failures");
		System.exit(failures == 0 ? 0 : 1);
	}

}
