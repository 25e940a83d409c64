/*
 * Tests the compressed block format, which is a four-byte little-endian declared length, a window
 * factor byte, then codes packed least significant bit first. Block writes such streams by hand so
 * that decompress can be checked on chosen edge cases, each result also compared with
 * reference::decode. Random streams and random bytes are then compared with that decoder in bulk.
 * Further tests check the header limits, memory use, and compress round trips.
 */
#include "script/compress.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/reference_decoder.h"

namespace {

// Writes a block code by code, least significant bit first.
class Block {
 public:
  Block(uint32_t declared, uint8_t factor) : factor_(factor) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(char(declared >> (8 * i)));
    bytes_.push_back(char(factor));
  }
  // Factor 0 gives the same 1024-byte window as factor 1.
  uint32_t window() const { return factor_ ? factor_ * 1024u : 1024u; }
  // Offsets take as many bits as window - 1 has set bits. That is 12 for factor 4 (4095), and 11
  // for factor 3, whose 3072-byte window is no power of two (3071 = 0b101111111111).
  unsigned offset_bits() const { return unsigned(__builtin_popcount(window() - 1)); }

  Block& literal(char c) { return bits(0, 1).bits(uint8_t(c), 8); }
  // A literal is a 0 flag and 8 bits. A match is a 1 flag, an offset and a 4-bit length code k,
  // which the cases decode as k + 3 bytes with factor 4 and k + 2 with factor 0.
  Block& match(uint32_t f, uint32_t k) { return bits(1, 1).bits(f, offset_bits()).bits(k, 4); }
  // A run fill is a match whose offset is window - 1, followed by 32 bits holding the count in the
  // low 24 and the byte in the top 8.
  Block& fill(uint32_t count, char c) {
    return bits(1, 1).bits(window() - 1, offset_bits()).bits(count | uint32_t(uint8_t(c)) << 24, 32);
  }
  Block& bits(uint32_t v, unsigned n) {
    // Bit i of v goes to position used_ % 8 of the last byte, and a fresh zero byte is opened
    // every eighth bit.
    for (unsigned i = 0; i < n; ++i, ++used_) {
      if (used_ % 8 == 0) bytes_.push_back(0);
      bytes_.back() = char(bytes_.back() | (((v >> i) & 1) << (used_ % 8)));
    }
    return *this;
  }
  std::string str() const { return bytes_; }

 private:
  uint8_t factor_;
  std::string bytes_;
  unsigned used_ = 0;
};

std::string decoded(const std::string& block) {
  std::string out;
  EXPECT_TRUE(compress::decompress(block, &out));
  return out;
}

TEST(Decompress, HandBuiltStreams) {
  using std::string;
  const string z3(3, '\0');
  // Decoding stops at the declared length even in the middle of a match or fill. When the input
  // ends it stops without error and drops any partly read code.
  struct Case {
    const char* what;
    string block;
    string want;
  } cases[] = {
      {"literals", Block(3, 4).literal('a').literal('b').literal('c').str(), "abc"},
      {"a run fill leaves the window zero",
       Block(19, 4).fill(16, 'A').match(4093, 0).str(), string(16, 'A') + z3},
      {"a match at offset 0 first copies zeros", Block(3, 4).match(0, 0).str(), z3},
      {"bytes past the window's end read as zero",
       Block(7, 4).literal('x').literal('y').match(4094, 2).str(), string("xy") + "xy" + string(3, '\0')},
      {"stops at the declared length with bits left",
       Block(2, 4).literal('a').literal('b').literal('c').literal('d').str(), "ab"},
      {"a match cut at the declared length", Block(4, 4).literal('q').match(4095 - 3, 15).str(),
       string("q") + string(3, '\0')},
      {"a run fill cut at the declared length", Block(5, 4).fill(0xFFFFFF, 'z').literal('a').str(), "zzzzz"},
      {"window factor 0: W 1024, 10-bit offsets, matches of 2",
       Block(5, 0).literal('x').match(1022, 0).fill(2, 'r').str(), string("x") + '\0' + "x" + "rr"},
      {"a window that is no power of two has no run fill",
       Block(4, 3).literal('x').bits(1, 1).bits(2047, 11).bits(1, 4).str(), string("x") + z3},
      {"the input runs out", Block(100, 4).literal('a').literal('b').str(), "ab"},
      {"a code cut off by the end of the input is dropped",
       Block(100, 4).literal('a').bits(1, 1).bits(7, 5).str(), "a"},
      {"an empty block", Block(0, 4).str(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(decoded(c.block), c.want);
    EXPECT_EQ(reference::decode(c.block, 1 << 20), c.want);
  }
}

TEST(Decompress, RejectsHeadersItCannotHonour) {
  std::string out = "stale";
  // A block shorter than the header fails and clears the output. A declared length above the limit
  // also fails, both with no limit passed (for 0xFFFFFFFF) and with 999 passed against 1000.
  EXPECT_FALSE(compress::decompress("\x03\0\0", &out));
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(compress::decompress(std::string("\xFF\xFF\xFF\xFF\x04\x00", 6), &out));
  EXPECT_FALSE(compress::decompress(Block(1000, 4).literal('a').str(), &out, 999));
  EXPECT_EQ(compress::declared_length(Block(1000, 4).str()), 1000);
  EXPECT_EQ(compress::declared_length("abcd"), -1);
}

TEST(Decompress, HostileLengthsAllocateOnlyWhatIsProduced) {
  // 256 MB declared, a handful of bytes of input: the result is what the stream holds.
  std::string block = Block(256u << 20, 4).literal('a').match(0, 15).str();
  std::string out;
  ASSERT_TRUE(compress::decompress(block, &out, 256u << 20));
  EXPECT_EQ(out, "a" + std::string(18, '\0'));
  EXPECT_LT(out.capacity(), 1u << 20);
}

// Random codes of every kind, biased towards the cases where the decoder changes paths: run
// fills, matches reaching past the window's end, long stretches in between.
std::string random_codes(std::mt19937& rng, uint8_t factor, uint32_t declared, int codes) {
  Block b(declared, factor);
  uint32_t w = b.window();
  for (int i = 0; i < codes; ++i) {
    // Out of every 1000 draws, 300 give literals, 695 give matches and 5 give run fills.
    uint32_t r = rng() % 1000;
    if (r < 300) {
      b.literal(char(rng() % 4 + 'a'));
    } else if (r < 995) {
      // Nine in ten matches take offsets within 200 below w - 2, where reads run past the window's
      // end. None of them reaches w - 1, the run-fill offset.
      uint32_t f = r < 900 ? w - 2 - rng() % std::min<uint32_t>(w - 1, 200) : rng() % (w - 1);
      b.match(f, rng() % 16);
    } else {
      b.fill(rng() % 40, char(rng() % 256));
    }
  }
  return b.str();
}

TEST(Decompress, AgreesWithThePlainDecoder) {
  std::mt19937 rng(7);
  for (uint8_t factor : {4, 0, 1, 3, 8}) {
    for (int round = 0; round < 20; ++round) {
      SCOPED_TRACE(testing::Message() << "factor " << int(factor) << " round " << round);
      // Half of the rounds declare 1 MiB, which is more than the codes yield, so decoding ends
      // with the input. The others stop at their declared length.
      uint32_t declared = rng() % 2 ? 1u << 20 : rng() % 60000;
      std::string block = random_codes(rng, factor, declared, 6000 + int(rng() % 3000));
      if (round % 5 == 4) block.resize(block.size() - rng() % 50);  // truncated
      std::string out;
      ASSERT_TRUE(compress::decompress(block, &out, 1u << 20));
      ASSERT_EQ(out, reference::decode(block, 1u << 20));
    }
  }
  for (int round = 0; round < 200; ++round) {  // plain noise
    std::string block(5 + rng() % 3000, '\0');
    for (char& c : block) c = char(rng());
    // Zeroing the length's top byte keeps the declared length under 16 MiB, inside the 1 << 24
    // limit, so decoding must succeed.
    block[3] = 0;
    block[4] = char(rng() % 6);
    std::string out;
    ASSERT_TRUE(compress::decompress(block, &out, 1u << 24));
    ASSERT_EQ(out, reference::decode(block, 1u << 24)) << "round " << round;
  }
}

std::string script_like(std::mt19937& rng, size_t size) {
  static const char* const kActions[] = {"Delay", "Use Window", "Type", "Set Variable", "IF Text", "Mouse Click"};
  std::string s = "<Zelko>\r\n";
  while (s.size() < size) {
    s += "<step>\r\n\t<action>" + std::string(kActions[rng() % 6]) + "</action>\r\n\t<text>";
    for (unsigned i = rng() % 40; i > 0; --i) s += char('a' + rng() % 26);
    s += "</text>\r\n\t<timeout>" + std::to_string(rng() % 1000) + "</timeout>\r\n</step>\r\n";
  }
  return s;
}

TEST(Compress, RoundTrips) {
  std::mt19937 rng(11);
  std::vector<std::string> inputs = {"", "a", "ab", "abc", std::string(17, 'x'), std::string(47, 'r'),
                                     std::string(48, 'r'), std::string(70000, '\0'),
                                     std::string(100000, 'Q') + "tail"};
  for (size_t size : {1u, 2u, 3u, 18u, 19u, 4095u, 4096u, 4097u, 9000u, 70001u}) {
    std::string noise(size, '\0'), small_alphabet(size, '\0');
    for (char& c : noise) c = char(rng());
    for (char& c : small_alphabet) c = char('a' + rng() % 3);
    inputs.push_back(noise);
    inputs.push_back(small_alphabet);
  }
  std::string runs;  // runs of every length around the run-fill threshold, between other text
  for (int len = 1; len < 120; ++len) runs += std::string(size_t(len), char('A' + len % 5)) + "|";
  inputs.push_back(runs);
  inputs.push_back(script_like(rng, 300000));
  for (const std::string& in : inputs) {
    SCOPED_TRACE(testing::Message() << "size " << in.size());
    std::string block = compress::compress(in);
    EXPECT_EQ(compress::declared_length(block), int64_t(in.size()));
    // Every block carries kWindowFactor, whatever the input.
    EXPECT_EQ(uint8_t(block[4]), compress::kWindowFactor);
    std::string out;
    ASSERT_TRUE(compress::decompress(block, &out, 1u << 30));
    ASSERT_EQ(out, in);
    if (in.size() < 100000) {
      ASSERT_EQ(reference::decode(block, 1u << 30), in);
    }
  }
}

TEST(Compress, ShrinksScriptsAndRuns) {
  std::mt19937 rng(3);
  std::string script = script_like(rng, 200000);
  EXPECT_LT(compress::compress(script).size(), script.size() / 3);
  EXPECT_LT(compress::compress(std::string(1u << 20, ' ')).size(), 100u);
}

}  // namespace
