import java.lang.management.ManagementFactory;
import java.nio.BufferUnderflowException;
import java.util.Arrays;

/**
 * Measures what a decode allocates for nested hostile input: every level
 * of tree.node announces a long list of children, (01 80 80 04) for 65536
 * a hundred times, and 7F padding follows.
 *
 * <pre>
 * java -Xmx16m HostileTest 66000
 * java -Xmx64m HostileTest max
 * </pre>
 *
 * The first decodes 66,000 bytes at the default limits (end of data); the
 * second a record of the whole size limit with the limits raised: size and
 * list limit 1 MiB, each level announcing 1 MiB children (01 80 80 40); a
 * limit breach.
 * Each fails when the decode allocates more than 64 bytes per input byte
 * plus 1 MiB, or ends otherwise than it should.
 */
public class HostileTest {

	static final com.sun.management.ThreadMXBean THREADS =
		(com.sun.management.ThreadMXBean) ManagementFactory.getThreadMXBean();

	static long allocated() {
		return THREADS.getThreadAllocatedBytes(Thread.currentThread().getId());
	}

	static byte[] hostile(int size) {
		return hostile(size, 0x04);
	}

	static byte[] hostile(int size, int count) {
		byte[] in = new byte[size];
		Arrays.fill(in, (byte) 0x7f);
		for (int k = 0; k < 100; k++) {
			in[4 * k] = 0x01;
			in[4 * k + 1] = (byte) 0x80;
			in[4 * k + 2] = (byte) 0x80;
			in[4 * k + 3] = (byte) count;
		}
		return in;
	}

	/** The bytes of a list header: field index, then the count as a varint. */
	static int head(byte[] in, int at, int index, int count) {
		in[at++] = (byte) index;
		for (; count >= 0x80; count >>>= 7) in[at++] = (byte) (count | 0x80);
		in[at++] = (byte) count;
		return at;
	}

	/**
	 * A record of amplify.wide that holds one list of 65536 elements, each
	 * of the bytes elem: for structs, 78 80 80 04 then 7F x 65537.
	 */
	static byte[] wide(int index, byte[] elem) {
		int count = 65536;
		byte[] start = new byte[5];
		int at = head(start, 0, index, count);
		byte[] in = new byte[at + count * elem.length + 1];
		Arrays.fill(in, (byte) 0x7f);
		System.arraycopy(start, 0, in, 0, at);
		for (int k = 0; k < count; k++, at += elem.length) System.arraycopy(elem, 0, in, at, elem.length);
		return in;
	}

	/**
	 * Decodes the shapes that ask most memory per input byte into
	 * amplify.wide, a struct of 120 text lists, a list of itself and a
	 * binary list: elements that are empty structs, structs that hold a list
	 * of one empty struct, empty texts and empty binaries. Each must be
	 * refused or stay within 128 bytes per input byte plus 1 MiB; the worst
	 * ratio is printed.
	 */
	static boolean shapes() {
		String[] names = {"structs", "lists in lists", "empty texts", "empty binaries"};
		byte[][] ins = {
			wide(0x78, new byte[] {0x7f}),
			wide(0x78, new byte[] {0x78, 0x01, 0x7f, 0x7f}),
			wide(0x00, new byte[] {0x00}),
			wide(0x79, new byte[] {0x00}),
		};
		boolean ok = true;
		double worst = 0;
		for (int k = 0; k < ins.length; k++) {
			byte[] in = ins[k];
			long bound = 128L * in.length + (1 << 20);
			String outcome = "success";
			long before = allocated();
			try {
				new amplify.Wide().unmarshal(in, 0);
			} catch (BufferUnderflowException e) {
				outcome = "eof";
			} catch (SecurityException e) {
				outcome = e.getMessage();
			}
			long used = allocated() - before;
			boolean pass = used <= bound && !outcome.equals("eof");
			ok &= pass;
			worst = Math.max(worst, (double) used / in.length);
			System.err.printf("%s %s: %d bytes in, %d bytes allocated (%.1f per byte, bound %d), outcome %s%n",
				pass ? "PASS" : "FAIL", names[k], in.length, used, (double) used / in.length, bound, outcome);
		}
		System.err.printf("worst %.1f bytes allocated per input byte%n", worst);
		return ok;
	}

	public static void main(String[] args) {
		if (args.length > 0 && args[0].equals("shapes")) System.exit(shapes() ? 0 : 1);
		boolean max = args.length > 0 && args[0].equals("max");
		int size = max ? 1 << 20 : Integer.parseInt(args[0]);
		if (max) {
			tree.Node.vexlinSizeMax = size;
			tree.Node.vexlinListMax = size;
		}
		byte[] in = hostile(size, max ? 0x40 : 0x04);
		long bound = 64L * in.length + (1 << 20);
		String outcome = "success";
		long before = allocated();
		try {
			new tree.Node().unmarshal(in, 0);
		} catch (BufferUnderflowException e) {
			outcome = "eof";
		} catch (SecurityException e) {
			outcome = e.getMessage();
		}
		long used = allocated() - before;
		String want = max ? "vexlin: tree.node exceeds " + size + " bytes" : "eof";
		boolean ok = outcome.equals(want) && used <= bound;
		System.err.printf("%s %d bytes in, %d bytes allocated (bound %d), outcome %s (want %s)%n",
			ok ? "PASS" : "FAIL", in.length, used, bound, outcome, want);
		System.exit(ok ? 0 : 1);
	}

}
