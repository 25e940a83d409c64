// zelkoc: packs scripts into compiled executables, unpacks them, and checks scripts.
#include <cstdio>

int main(int, char**) {
  std::fprintf(stderr, "usage: zelkoc pack|unpack|check ...\n");
  return 2;
}
