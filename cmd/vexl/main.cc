#include <cstdio>

int main() {
  std::fputs("vexl: not built yet\n", stderr);
  return 1;
}
