import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.time.Instant;

/**
 * Round trips through the classes of the Java fixtures and the examples. The
 * names used here (getClass_, true_, new_.String, ...) are the ones the
 * generator must give; javac checks them when it compiles this file.
 */
class JavaFixtures {

	static byte[] bytes(Object o) throws Throwable {
		ByteArrayOutputStream out = new ByteArrayOutputStream();
		try {
			o.getClass().getMethod("marshal", java.io.OutputStream.class, byte[].class).invoke(o, out, null);
		} catch (java.lang.reflect.InvocationTargetException e) {
			throw e.getCause();
		}
		return out.toByteArray();
	}

	/** Encodes o, decodes the bytes into a new object and compares. */
	static void roundTrip(String what, Object o, int wantLength) throws Throwable {
		byte[] b = bytes(o);
		Object back = o.getClass().getConstructor().newInstance();
		int n = (Integer) o.getClass().getMethod("unmarshal", byte[].class, int.class).invoke(back, b, 0);
		VexlinTest.checkEq(n, b.length, what + ": length");
		if (wantLength >= 0) VexlinTest.checkEq(b.length, wantLength, what + ": record size");
		VexlinTest.checkEq(back, o, what + ": round trip");
		VexlinTest.checkEq(back.hashCode(), o.hashCode(), what + ": hash");
	}

	/**
	 * Checks every truncation of the record of o, with other bytes after the
	 * end: within the size limit each is end of data; with the size limit one
	 * byte below the record, the longest truncation and the whole record are
	 * limit breaches.
	 */
	static void truncations(String what, Object o) throws Throwable {
		byte[] rec = bytes(o);
		java.lang.reflect.Field limit = o.getClass().getField("vexlinSizeMax");
		int saved = limit.getInt(null);
		for (int max : new int[] {saved, rec.length - 1}) {
			limit.setInt(null, max);
			for (int k = 0; k <= rec.length; k++) {
				byte[] buf = new byte[rec.length + 8];
				java.util.Arrays.fill(buf, (byte) 0x55);
				System.arraycopy(rec, 0, buf, 0, k);
				Object back = o.getClass().getConstructor().newInstance();
				String outcome;
				try {
					outcome = "length " + VexlinTest.unmarshal(back, buf, 0, k);
				} catch (java.nio.BufferUnderflowException e) {
					outcome = "eof";
				} catch (SecurityException e) {
					outcome = e.getMessage();
				}
				String want = k < rec.length ? "eof" : "length " + rec.length;
				if (k >= max && max < rec.length) want = "vexlin: " + what.substring(0, what.indexOf('.')) + "."
					+ what.substring(what.indexOf('.') + 1).toLowerCase(java.util.Locale.ROOT) + " exceeds " + max + " bytes";
				if (!outcome.equals(want)) {
					VexlinTest.fail(what + " cut at " + k + " of " + rec.length + " with limit " + max + ": " + outcome + ", want " + want);
				}
				VexlinTest.checks++;
			}
		}
		limit.setInt(null, saved);
	}

	static void run() throws Throwable {
		wire.Shape shape = new wire.Shape();
		shape.unmarshal(VexlinTest.unhex("00AC028105028350040361626306000000011DCD6500070201780008000381047F09027F000381047F7F"), 0);
		truncations("wire.Shape", shape);
		wire.Scalars scalars = new wire.Scalars();
		scalars.unmarshal(VexlinTest.unhex("000581030209831004BF80000005000000020000000A064000000000000000870208FF090A0201020B0268690C01C0000000000000000D020001030E020161000F01404000001000017F11027F00027F7F"), 0);
		truncations("wire.Scalars", scalars);

		// Names that Java reserves or that hide the platform's classes.
		new_.String s = new new_.String()
			.withV("v")
			.withFloat(1.5f)
			.withDouble(-2.0)
			.withSystem(new byte[] {1, 2})
			.withJava(3.0)
			.withClass_((byte) 7)
			.withTrue(true)
			.withFalse(true)
			.withNull("\u0000")
			.withMath(new String[] {"m"})
			.withInteger(-1);
		VexlinTest.check(s.class_ == 7 && s.true_ && s.false_ && s.java_ == 3.0 && s.getClass_() == 7,
			"renamed fields");
		// v 1+2, Float 1+4, Double 1+8, System 1+3, java 1+8, class 1+1, true 1, false 1,
		// null 1+2, Math 1+1+2, Integer 1+1, closing 1
		roundTrip("new_.String", s, 44);

		new_.Object o = new new_.Object().withInt(5).withObject(s).withOverride((short) 300)
			.withStandardCharsets("utf-8").withFormat("%d").withÉlan(new double[] {Double.NaN})
			.withString(new new_.String[] {null, new new_.String().withV("w")});
		o.public_ = new new_.Object[] {new new_.Object().withInt(-5)};
		o.set_((short) 1);
		VexlinTest.check(o.__ == 1 && o.get_() == 1, "the field _");
		roundTrip("new_.Object", o, -1);
		VexlinTest.check(o.String[0] != null, "null element replaced");
		VexlinTest.check(new_.Object.class.getSuperclass() == Object.class, "no super class without -x");

		roundTrip("new_.Serializable", new new_.Serializable().withInputStream(new byte[][] {{9}, {}}), 6);
		// the fixed form: header and 8 bytes, then the closing byte
		roundTrip("new_.Override", new new_.Override().withX(-1L), 10);
		roundTrip("new_.Float", new new_.Float().withF(Float.MIN_VALUE), 6);
		roundTrip("new_.System", new new_.System().withB(new byte[300]), 304);
		roundTrip("new_.SecurityException", new new_.SecurityException().withS(new String[] {"a", "b"}), 7);
		roundTrip("new_.BufferUnderflowException",
			new new_.BufferUnderflowException().withT(Instant.ofEpochSecond(-5, 1)), 14);
		roundTrip("new_.Größe", new new_.Größe().withMaß(0.5f), 6);
		roundTrip("new_.__", new new_.__().withY((byte) 1), 3);
		VexlinTest.check(java.io.Serializable.class.isAssignableFrom(new_.Serializable.class),
			"implements java.io.Serializable");

		// Fields named like the locals and methods of the generated code.
		locals.Point lp = new locals.Point().withPoint((byte) 1).withO("o").withH(-3).withI(new String[] {"i"})
			.withBuf(new byte[] {2}).withE(new locals.Point[] {new locals.Point().withHeader(true)})
			.withIn(0.5).withLevel((short) 9).withEnd(Instant.ofEpochSecond(9)).withOffset(-1)
			.withEof(7).withUnmarshaller(new byte[][] {{}}).withValue(2f).withSize(3).withAt(new float[] {1f})
			.withS(new locals.Point()).withV(new double[] {4}).with_f64Bits(5).withF64(6).withInit("x")
			.withMarshal((byte) 8);
		roundTrip("locals.Point", lp, -1);

		// A struct whose code comes in chunks, every field set.
		wide.Wide w = new wide.Wide();
		for (java.lang.reflect.Field f : wide.Wide.class.getFields()) {
			if (!f.getName().startsWith("f")) continue;
			Class<?> t = f.getType();
			Object v;
			if (t == int.class) v = -7;
			else if (t == long.class) v = Long.MIN_VALUE;
			else if (t == short.class) v = (short) 0x1234;
			else if (t == byte.class) v = (byte) 0xC8;
			else if (t == boolean.class) v = true;
			else if (t == float.class) v = Float.NaN;
			else if (t == double.class) v = -1.5;
			else if (t == String.class) v = "é" + f.getName();
			else if (t == byte[].class) v = new byte[] {1, 2, 3};
			else if (t == Instant.class) v = Instant.ofEpochSecond(-100, 5);
			else if (t == wide.Item.class) v = new wide.Item().withX(9);
			else if (t == String[].class) v = new String[] {"a", "", "b"};
			else if (t == wide.Item[].class) v = new wide.Item[] {new wide.Item(), new wide.Item().withX(-1)};
			else if (t == double[].class) v = new double[] {1, -0.0};
			else if (t == float[].class) v = new float[] {2};
			else if (t == byte[][].class) v = new byte[][] {{}, {4}};
			else throw new IllegalStateException("no value for " + f);
			f.set(w, v);
		}
		roundTrip("wide.Wide", w, -1);
		truncations("wide.Wide", w);

		// Package prefix and super class.
		org.new_.sup.Base b = new org.new_.sup.Base().withId(1L << 60).withLeaf(new org.new_.sup.Leaf().withName("x"));
		// id in the fixed form 1+8, leaf 1 + (1+1+1 + 1), closing 1
		roundTrip("org.new_.sup.Base", b, 15);
		VexlinTest.check(org.new_.sup.Base.class.getSuperclass() == Object.class, "extends java.lang.Object");
		VexlinTest.checkEq(org.new_.sup.Base.class.getPackageName(), "org.new_.sup", "prefixed package");

		// The examples: a struct of one package refers to one of another.
		shop.Order order = new shop.Order()
			.withId(42)
			.withPlaced(Instant.parse("2024-05-01T10:00:00.000000123Z"))
			.withCustomer("Zoë")
			.withLines(new shop.Line[] {new shop.Line().withSku("a-1").withCount(3).withPrice(-250)
				.withDiscount(0.25f).withImage(new byte[] {(byte) 0x89, 'P', 'N', 'G'})})
			.withNotes(new String[] {"gift", ""})
			.withPaid(true)
			.withTotal(7.5)
			.withShip(new school.Address().withCity("Gent"));
		roundTrip("shop.Order", order, -1);
		school.Course course = new school.Course().withTitle("Logic").withCode((short) 0xBEEF)
			.withStudents(new school.Student[] {new school.Student().withName("Ann")
				.withHome(new school.Address().withZip("9000")).withGrades(new float[] {9.5f})})
			.withWeights(new double[] {-0.0}).withSyllabus(new byte[][] {{1}});
		roundTrip("school.Course", course, -1);

		// Streams of records of the examples.
		ByteArrayOutputStream out = new ByteArrayOutputStream();
		byte[] buf = null;
		for (int i = 0; i < 100; i++) buf = order.withId(i).marshal(out, buf);
		shop.Order.Unmarshaller u = new shop.Order.Unmarshaller(new ByteArrayInputStream(out.toByteArray()), new byte[16]);
		int n = 0;
		for (shop.Order got; (got = u.next()) != null; n++) {
			if (got.id != n) VexlinTest.fail("stream of orders: record " + n + " has id " + got.id);
		}
		VexlinTest.checkEq(n, 100, "stream of orders");
	}
}
