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

	public static void main(String[] args) {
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
