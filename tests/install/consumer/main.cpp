// Checks that the point (3, -4) reads back from its record.
#include "Vexlin.hpp"

int main() {
  demo::Point p;
  p.x = 3;
  p.y = -4;
  const std::vector<std::uint8_t> record = p.encode();
  demo::Point back;
  const vexlin::Result r = back.decode(record.data(), record.size());
  return r && r.size == record.size() && back.x == 3 && back.y == -4 ? 0 : 1;
}
