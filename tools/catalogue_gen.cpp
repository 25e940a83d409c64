// Build-time helper: writes the compressed catalogue that the Windows executable carries as
// raw-data resource 9001.
#include <cstdio>

#include "script/catalogue.h"
#include "script/compress.h"

namespace {

// The loader takes a resource for plain text when its first byte is a tab, LF, CR, blank or
// capital letter; the first byte of a block is the low byte of its length.
bool reads_as_plain(size_t length) {
  unsigned char c = static_cast<unsigned char>(length & 0xFF);
  return c == '\t' || c == '\n' || c == '\r' || c == ' ' || (c >= 'A' && c <= 'Z');
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: catalogue_gen OUTPUT\n");
    return 2;
  }
  // Empty lines at the end change no lookup, and move the length off such a byte.
  std::string text = catalogue::catalogue_text();
  while (reads_as_plain(text.size())) text += "\r\n";
  std::string block = compress::compress(text);
  std::string check;
  if (!compress::decompress(block, &check) || check != text) {
    std::fprintf(stderr, "catalogue_gen: the compressed catalogue does not decode\n");
    return 1;
  }
  FILE* f = std::fopen(argv[1], "wb");
  if (!f) {
    std::perror(argv[1]);
    return 1;
  }
  bool ok = std::fwrite(block.data(), 1, block.size(), f) == block.size();
  ok = std::fclose(f) == 0 && ok;
  return ok ? 0 : 1;
}
