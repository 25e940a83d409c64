// Build-time helper: writes the compressed catalogue that the Windows executable carries as
// raw-data resource 9001.
#include <cstdio>

#include "script/catalogue.h"
#include "script/compress.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: catalogue_gen OUTPUT\n");
    return 2;
  }
  std::string block = compress::compress(catalogue::catalogue_text());
  FILE* f = std::fopen(argv[1], "wb");
  if (!f) {
    std::perror(argv[1]);
    return 1;
  }
  bool ok = std::fwrite(block.data(), 1, block.size(), f) == block.size();
  ok = std::fclose(f) == 0 && ok;
  return ok ? 0 : 1;
}
