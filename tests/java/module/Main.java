package app;

/** Writes and reads an order with the classes that vexl generated into this module. */
public final class Main {

	private Main() {
	}

	/**
	 * Exits 0 when an order comes back as it was written.
	 * @param args none.
	 */
	public static void main(String[] args) {
		shop.Order o = new shop.Order().withId(42).withCustomer("Zoë")
			.withLines(new shop.Line[] {new shop.Line().withSku("A-1").withCount(3)})
			.withShip(new school.Address().withCity("Bern"));
		byte[] buf = new byte[256];
		int n = o.marshal(buf, 0);
		shop.Order back = new shop.Order();
		if (back.unmarshal(buf, 0, n) != n || !back.equals(o)) {
			System.err.println("FAIL the order did not come back");
			System.exit(1);
		}
		System.err.println("PASS " + n + " bytes through a named module");
	}

}
