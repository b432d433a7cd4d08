// AB times the mixed record of two copies of the generated classes, old (a)
// and new (b), in one JVM: see ab.sh.
import java.util.Arrays;

public final class AB {
	static long sink;
	public static void main(String[] args) {
		boolean texts = !(args.length > 0 && args[0].equals("textfree"));
		int rounds = args.length > 1 ? Integer.parseInt(args[1]) : 41;
		a.Mixed ma = a.Make.mixed(texts);
		b.Mixed mb = b.Make.mixed(texts);
		byte[] oa = new byte[4096], ob = new byte[4096];
		int na = ma.marshal(oa, 0), nb = mb.marshal(ob, 0);
		if (!Arrays.equals(oa, 0, na, ob, 0, nb)) throw new AssertionError("bytes differ");
		long n = 20000;
		for (int w = 0; w < 30; w++) { sink += a.Make.run(ma, oa, n); sink += b.Make.run(mb, ob, n); }
		double[] ta = new double[rounds], tb = new double[rounds], r = new double[rounds];
		for (int k = 0; k < rounds; k++) {
			long t0, t1, t2;
			if ((k & 1) == 0) {
				t0 = System.nanoTime(); sink += a.Make.run(ma, oa, n); t1 = System.nanoTime(); sink += b.Make.run(mb, ob, n); t2 = System.nanoTime();
				ta[k] = (t1 - t0) / (double) n; tb[k] = (t2 - t1) / (double) n;
			} else {
				t0 = System.nanoTime(); sink += b.Make.run(mb, ob, n); t1 = System.nanoTime(); sink += a.Make.run(ma, oa, n); t2 = System.nanoTime();
				tb[k] = (t1 - t0) / (double) n; ta[k] = (t2 - t1) / (double) n;
			}
			r[k] = ta[k] / tb[k];
		}
		Arrays.sort(ta); Arrays.sort(tb); Arrays.sort(r);
		System.out.printf("%s bytes=%d old=%.1f new=%.1f old/new median=%.3f (q1 %.3f, q3 %.3f)%n", texts ? "texts" : "textfree", na,
			ta[rounds / 2], tb[rounds / 2], r[rounds / 2], r[rounds / 4], r[3 * rounds / 4]);
	}
}
