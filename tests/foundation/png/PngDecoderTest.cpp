// The PNG decoder against ImageMagick's own decode of a generated corpus, and
// its refusals of malformed files with their error numbers.
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <tuple>

#include <gtest/gtest.h>

#include "foundation/png/Png.h"
#include "tests/foundation/png/PngTestSupport.h"
#include "tests/support/TestPaths.h"

using namespace pngtest;
using namespace z4png;

namespace {

Bytes ReadFile(const std::string& path) {
  // Binary mode keeps the bytes as they are on Windows too. A file that can't be opened gives an
  // empty result, which the caller's checks on the error number or the size then report.
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

int Decode(const Bytes& png, PngImage* out = nullptr) {
  PngImage image;
  int e = DecodePngImage(reinterpret_cast<const uint8_t*>(png.data()), png.size(), image);
  // The image is handed out whatever the error number, so a PngImage reused by a test never keeps
  // pixels of an earlier decode.
  if (out) *out = image;
  return e;
}

// Makes the raw scanlines before compression: a filter byte 0, then w samples, so (w + 1) * h
// bytes. Up to 16 x 16 the samples are all different, which shows up swapped or shifted pixels: x
// = 2, y = 3 gives 35.
Bytes Grey8Lines(uint32_t w, uint32_t h) {
  Bytes raw;
  for (uint32_t y = 0; y < h; ++y) {
    raw += '\0';
    for (uint32_t x = 0; x < w; ++x) raw += static_cast<char>(x * 16 + y);
  }
  return raw;
}

// A 16 x 16 8-bit grey image whose zlib stream is the given raw deflate data.
Bytes GreyWithDeflate(const Bytes& deflate) {
  // No Adler-32 trailer follows the deflate data. The decoder doesn't check it, so the tests can
  // hand over a bare bit stream behind a valid two-byte header.
  return Png(Ihdr(16, 16, 8, 0), {Chunk("IDAT", Bytes("\x78\x01", 2) + deflate), Chunk("IEND", "")});
}

}  // namespace

// Each manifest entry gives a file name, width, height, colour type, bit depth and interlace
// method. The PNG is decoded and compared byte by byte with the .rgba file of the same base name.
TEST(PngCorpus, EveryFileMatchesImageMagick) {
  std::string dir = z4test::BinaryPath("tests/foundation/png/corpus/");
  std::ifstream manifest(dir + "manifest.txt");
  ASSERT_TRUE(manifest.good()) << "corpus not generated in " << dir;
  std::set<std::tuple<int, int, int>> seen;
  std::string name;
  uint32_t w, h;
  int ct, depth, il, files = 0;
  while (manifest >> name >> w >> h >> ct >> depth >> il) {
    ++files;
    SCOPED_TRACE(name);
    Bytes png = ReadFile(dir + name);
    // The last four characters of the name are cut off, so names in the manifest must end in a dot
    // and a three-letter extension.
    Bytes want = ReadFile(dir + name.substr(0, name.size() - 4) + ".rgba");
    PngImage image;
    ASSERT_EQ(Decode(png, &image), 0);
    EXPECT_EQ(image.width, w);
    EXPECT_EQ(image.height, h);
    // This has to stop the test, as the loop below indexes image.rgba up to want.size().
    ASSERT_EQ(image.rgba.size(), want.size());
    // All differing bytes are counted but only the first is printed, so one wrong file doesn't
    // flood the log.
    size_t bad = 0;
    for (size_t i = 0; i < want.size(); ++i)
      if (image.rgba[i] != static_cast<uint8_t>(want[i]) && bad++ == 0)
        ADD_FAILURE() << "first difference at byte " << i << ": " << int(image.rgba[i]) << " vs "
                      << int(static_cast<uint8_t>(want[i]));
    EXPECT_EQ(bad, 0u);
    seen.insert({ct, depth, il});
    // The buffer form gives the same pixels.
    uint32_t bw = 0, bh = 0;
    uint8_t* buf = DecodePng(reinterpret_cast<const uint8_t*>(png.data()), png.size(), bw, bh);
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(0, memcmp(buf, image.rgba.data(), image.rgba.size()));
    // The buffer belongs to the caller and is released with free, not delete[].
    free(buf);
  }
  EXPECT_GT(files, 0);
  // Every colour type, depth and interlace method the decoder accepts.
  const std::vector<std::pair<int, std::vector<int>>> allowed = {
      {0, {1, 2, 4, 8, 16}}, {2, {8, 16}}, {3, {1, 2, 4, 8}}, {4, {8, 16}}, {6, {8, 16}}};
  // The table has 15 pairs of type and depth, each wanted with and without interlacing. A corpus
  // that lacks one of the 30 combinations fails here even if every file in it decodes.
  for (auto& [type, depths] : allowed)
    for (int d : depths)
      for (int i : {0, 1}) EXPECT_TRUE(seen.count({type, d, i})) << type << "/" << d << "/" << i;
}

TEST(PngDecode, IgnoresAncillaryChunksAndChecksums) {
  Bytes lines = Grey8Lines(5, 4);
  PngImage plain, other;
  ASSERT_EQ(Decode(SimplePng(5, 4, 8, 0, lines), &plain), 0);

  Bytes withExtras = SimplePng(5, 4, 8, 0, lines,
                               {Chunk("pHYs", Bytes(9, '\1')), Chunk("tEXt", "Comment\0hi"),
                                Chunk("bKGD", Bytes(2, '\0')), Chunk("cHRM", Bytes(32, '\2'))});
  ASSERT_EQ(Decode(withExtras, &other), 0);
  EXPECT_EQ(other.rgba, plain.rgba);

  // Every CRC wrong, and the Adler-32 trailer wrong.
  Bytes broken = SimplePng(5, 4, 8, 0, lines);
  size_t idat = broken.find("IDAT");
  // The chunk length is a big-endian 32-bit number right before the type. Its low two bytes are
  // enough for this tiny stream.
  uint32_t len = (uint8_t(broken[idat - 2]) << 8) | uint8_t(broken[idat - 1]);
  broken[idat + 4 + len - 1] ^= 0x55;  // last Adler byte
  // The signature takes 8 bytes, then the IHDR length 4, its type 4 and its data 13, so its CRC
  // starts at 29.
  broken[29] ^= 1;                     // IHDR CRC
  broken[idat + 4 + len] ^= 1;         // IDAT CRC
  broken[broken.size() - 1] ^= 1;      // IEND CRC
  ASSERT_EQ(Decode(broken, &other), 0);
  EXPECT_EQ(other.rgba, plain.rgba);
}

TEST(PngDecode, StoredFixedAndRepeatingMatches) {
  Bytes lines = Grey8Lines(9, 7);
  PngImage ref, got;
  ASSERT_EQ(Decode(SimplePng(9, 7, 8, 0, lines), &ref), 0);
  ASSERT_EQ(Decode(Png(Ihdr(9, 7, 8, 0), {Chunk("IDAT", Zlib(lines, 0)), Chunk("IEND", "")}), &got), 0);
  EXPECT_EQ(got.rgba, ref.rgba);

  // IDAT split into many chunks, one byte each.
  Bytes z = Zlib(lines);
  std::vector<Bytes> chunks;
  // Even the two-byte zlib header is split here, so the decoder has to join the data of all IDAT
  // chunks before it reads the stream.
  for (char c : z) chunks.push_back(Chunk("IDAT", Bytes(1, c)));
  chunks.push_back(Chunk("IEND", ""));
  ASSERT_EQ(Decode(Png(Ihdr(9, 7, 8, 0), chunks), &got), 0);
  EXPECT_EQ(got.rgba, ref.rgba);

  // A fixed block: a literal, then a match of distance 1 and length 15 that
  // repeats it (a distance below the length), all in one filter-0 line.
  BitWriter bw;
  // The first bit marks the final block, and the next two give type 1, the fixed Huffman codes.
  bw.Bits(1, 1);
  bw.Bits(1, 2);
  bw.FixedLiteral(0);    // filter byte
  bw.FixedLiteral(77);
  bw.FixedLiteral(265);  // length 11 + 1 extra bit
  bw.Bits(1, 1);         // -> 12
  // Copying 12 bytes from one byte back reads bytes that the same match has just written, so the
  // copy must run forwards one byte at a time. With the literal this makes 13 samples of 77, the
  // full width.
  bw.FixedDistance(0);   // distance 1
  bw.FixedLiteral(256);
  Bytes one = Png(Ihdr(13, 1, 8, 0), {Chunk("IDAT", Bytes("\x78\x01", 2) + bw.Finish()), Chunk("IEND", "")});
  ASSERT_EQ(Decode(one, &got), 0);
  ASSERT_EQ(got.rgba.size(), 13u * 4);
  for (int x = 0; x < 13; ++x) EXPECT_EQ(got.rgba[x * 4], 77) << x;
}

TEST(PngDecode, EdgeCasesOfTheFormat) {
  // 0 x 0: no image, though no error.
  PngImage image;
  EXPECT_EQ(Decode(Png(Ihdr(0, 0, 8, 0), {Chunk("IDAT", Zlib("")), Chunk("IEND", "")}), &image), 0);
  EXPECT_TRUE(image.rgba.empty());
  Bytes zero = Png(Ihdr(0, 0, 8, 0), {Chunk("IDAT", Zlib("")), Chunk("IEND", "")});
  uint32_t w = 7, h = 7;
  EXPECT_EQ(DecodePng(reinterpret_cast<const uint8_t*>(zero.data()), zero.size(), w, h), nullptr);
  // When no buffer is returned the caller's width is left as it was.
  EXPECT_EQ(w, 7u);

  // 1-bit grey: 0 and 255.
  Bytes bits("\0\xA0", 2);  // samples 1 0 1 0
  // Samples are packed from the high bit down: 0xA0 is 1010 0000, and the four low bits are
  // padding. The indices 0, 4 and 8 are the red bytes of the first three pixels.
  ASSERT_EQ(Decode(SimplePng(4, 1, 1, 0, bits), &image), 0);
  EXPECT_EQ(image.rgba[0], 255);
  EXPECT_EQ(image.rgba[4], 0);
  EXPECT_EQ(image.rgba[8], 255);

  // 2-bit grey with key 3: only sample 3 is transparent.
  Bytes two("\0\x1B", 2);  // samples 0 1 2 3
  // The key is a 16-bit number, compared with the sample as stored and not with the grey level it
  // is scaled to. Sample 3 becomes 255 and still matches key 3.
  ASSERT_EQ(Decode(SimplePng(4, 1, 2, 0, two, {Chunk("tRNS", Bytes("\0\3", 2))}), &image), 0);
  EXPECT_EQ(image.rgba[3], 255);
  EXPECT_EQ(image.rgba[7], 255);
  EXPECT_EQ(image.rgba[11], 255);
  EXPECT_EQ(image.rgba[15], 0);
  EXPECT_EQ(image.rgba[12], 255);  // grey level of sample 3 kept
}

// One malformed file with the error number it must give; the name is printed when a check fails.
struct BadCase {
  const char* what;
  Bytes file;
  int error;
};

TEST(PngDecode, RefusesMalformedFilesWithTheirNumbers) {
  Bytes good = SimplePng(4, 3, 8, 0, Grey8Lines(4, 3));
  // Twelve bytes are four palette entries, so index 5 is out of range and five alpha values are
  // one too many.
  Bytes pal4 = Chunk("PLTE", Bytes(12, '\x40'));
  auto idat = [](const Bytes& raw) { return Chunk("IDAT", Zlib(raw)); };
  Bytes iend = Chunk("IEND", "");
  // Changes one byte in a copy of the good file. Offsets 24 to 28 are bit depth, colour type,
  // compression, filter and interlace method. The IHDR CRC no longer fits, which doesn't matter
  // because checksums are ignored.
  auto withHeaderByte = [&](int offset, char value) {
    Bytes b = good;
    b[offset] = value;
    return b;
  };
  Bytes bigLength = good;
  // Offset 33 is the length field of the IDAT chunk, right after the signature and IHDR.
  // 0x80000000 is one more than the largest length PNG allows.
  bigLength.replace(33, 4, Be32(0x80000000u));
  Bytes truncatedCrc = good.substr(0, good.size() - 12 - 3);  // IDAT's CRC cut short, no IEND

  // A few sizes are chosen to the byte. 771 is 257 palette entries of three bytes. A 4 x 3 grey
  // image needs 15 bytes of scanlines, and the short and long cases give 10 and 20. An interlaced
  // 8 x 8 image needs 79 over its seven passes, so 70 is too few. 0x10000 squared is 2^32, one
  // more than 32 bits can hold.
  std::vector<BadCase> cases = {
      {"empty", "", kErrEmptyInput},
      {"short", good.substr(0, 28), kErrInputTooShort},
      {"signature", withHeaderByte(1, 'p'), kErrNoSignature},
      {"first chunk", withHeaderByte(12, 'X'), kErrFirstChunkNotIhdr},
      {"compression", withHeaderByte(26, 1), kErrCompressionMethod},
      {"filter method", withHeaderByte(27, 1), kErrFilterMethod},
      {"interlace", withHeaderByte(28, 2), kErrInterlaceMethod},
      {"colour type 1", withHeaderByte(25, 1), kErrColourType},
      {"colour type 7", withHeaderByte(25, 7), kErrColourType},
      {"grey depth 3", withHeaderByte(24, 3), kErrBitDepth},
      {"rgb depth 4", Png(Ihdr(4, 3, 4, 2), {}) + Bytes(8, '\0'), kErrBitDepth},
      {"palette depth 16", Png(Ihdr(4, 3, 16, 3), {}) + Bytes(8, '\0'), kErrBitDepth},
      {"no IEND", good.substr(0, good.size() - 12), kErrNoRoomForChunk},
      {"chunk past end", good.substr(0, good.size() - 12 - 4 - 3), kErrChunkPastEnd},
      {"CRC past end", truncatedCrc, kErrChunkPastEnd},
      {"length above 2^31", bigLength, kErrChunkLengthTooBig},
      {"unknown critical", SimplePng(4, 3, 8, 0, Grey8Lines(4, 3), {Chunk("ABCD", "x")}),
       kErrUnknownCriticalChunk},
      {"second IHDR", SimplePng(4, 3, 8, 0, Grey8Lines(4, 3), {Ihdr(4, 3, 8, 0)}), kErrUnknownCriticalChunk},
      {"palette of 257", Png(Ihdr(1, 1, 8, 3), {Chunk("PLTE", Bytes(771, '\0')), idat(Bytes(2, '\0')), iend}),
       kErrPaletteTooLong},
      {"palette of 7 bytes", Png(Ihdr(1, 1, 8, 3), {Chunk("PLTE", Bytes(7, '\0')), idat(Bytes(2, '\0')), iend}),
       kErrPaletteLength},
      {"palette alpha too long",
       Png(Ihdr(1, 1, 8, 3), {pal4, Chunk("tRNS", Bytes(5, '\0')), idat(Bytes(2, '\0')), iend}),
       kErrPaletteAlphaTooLong},
      {"grey key length", SimplePng(4, 3, 8, 0, Grey8Lines(4, 3), {Chunk("tRNS", "abc")}), kErrGreyKeyLength},
      {"rgb key length", Png(Ihdr(1, 1, 8, 2), {Chunk("tRNS", "abcd"), idat(Bytes(4, '\0')), iend}),
       kErrRgbKeyLength},
      {"key for RGBA", Png(Ihdr(1, 1, 8, 6), {Chunk("tRNS", "ab"), idat(Bytes(5, '\0')), iend}),
       kErrKeyForColourType},
      {"filter type 5", SimplePng(2, 1, 8, 0, Bytes("\5\1\2", 3)), kErrFilterType},
      {"index 5 of 4 at 8 bits", Png(Ihdr(2, 1, 8, 3), {pal4, idat(Bytes("\0\1\5", 3)), iend}),
       kErrPaletteIndex8},
      {"index 5 of 4 at 4 bits", Png(Ihdr(2, 1, 4, 3), {pal4, idat(Bytes("\0\x15", 2)), iend}),
       kErrPaletteIndexLow},
      {"no palette", Png(Ihdr(2, 1, 1, 3), {idat(Bytes("\0\0", 2)), iend}), kErrPaletteIndexLow},
      {"no image data", Png(Ihdr(4, 3, 8, 0), {iend}), kErrZlibTooShort},
      {"scanlines short", SimplePng(4, 3, 8, 0, Grey8Lines(4, 2)), kErrImageDataTooShort},
      {"scanlines long", SimplePng(4, 3, 8, 0, Grey8Lines(4, 4)), kErrImageDataTooLong},
      {"interlaced short", Png(Ihdr(8, 8, 8, 0, 1), {idat(Bytes(70, '\0')), iend}), kErrImageDataTooShort},
      {"size beyond 32 bits", Png(Ihdr(0x10000, 0x10000, 8, 0), {idat(""), iend}), kErrImageTooLarge},
  };
  for (const BadCase& c : cases) {
    EXPECT_EQ(Decode(c.file), c.error) << c.what;
    uint32_t w = 0, h = 0;
    EXPECT_EQ(DecodePng(reinterpret_cast<const uint8_t*>(c.file.data()), c.file.size(), w, h), nullptr)
        << c.what;
  }
}

TEST(PngDecode, RefusesMalformedStreamsWithTheirNumbers) {
  // Takes the whole zlib stream, header included, for the cases that break the header itself;
  // GreyWithDeflate puts a valid header in front.
  auto zlibOnly = [](const Bytes& z) {
    return Png(Ihdr(16, 16, 8, 0), {Chunk("IDAT", z), Chunk("IEND", "")});
  };
  // Wraps the symbols written by body in one final block with fixed codes. No end-of-block symbol
  // is added.
  auto fixed = [](auto body) {
    BitWriter bw;
    bw.Bits(1, 1);
    bw.Bits(1, 2);
    body(bw);
    return bw.Finish();
  };
  // Literal/length lengths for a dynamic block: 'A' and end of block.
  auto dynamic = [](std::vector<int> syms, std::vector<std::pair<uint32_t, int>> extras, int hlit, int hdist,
                    bool withData) {
    BitWriter bw;
    bw.DynamicHeader(true, hlit, hdist, syms, extras);
    // The first hlit lengths are read only when data is wanted. The repeat and cut-off cases pass
    // fewer than 257 entries, so copying them without this check would run past the vector.
    if (withData) {
      std::vector<int> lit(syms.begin(), syms.begin() + hlit);
      bw.Canonical(lit, 65);
      bw.Code(0xFFFF, 16);  // the unused code 11 of an incomplete set, then more ones
    }
    return bw.Finish();
  };
  // 257 literal/length code lengths come first, then one distance code length. Canonical order
  // gives symbols 0, 65 and 256 the codes 00, 01 and 10, so 11 belongs to no symbol.
  std::vector<int> twoCodes(257 + 1, 0);
  twoCodes[0] = 2;     // filter byte
  twoCodes[65] = 2;
  twoCodes[256] = 2;   // three codes of two bits: incomplete
  twoCodes[257] = 1;   // one distance code

  std::vector<int> noEnd = twoCodes;
  // Symbol 256 ends a block. With length 0 it has no code, and the block could never end.
  noEnd[256] = 0;
  std::vector<int> over = twoCodes;
  // Two codes of one bit already use up the whole code space; with the three of two bits the sum
  // is 1.75, more than a prefix code can hold.
  over[1] = 1;
  over[2] = 1;
  std::vector<int> rep16(255, 0);  // 255 zeros, then repeat code 16 x6 overflows 258
  // Entries above 15 are repeat codes, and their extra bits are passed separately as value and
  // width. Here 3 in two bits means 3 + 3 = 6 repeats, and 255 + 6 is 261, beyond the 258 lengths
  // declared.
  rep16.push_back(16);
  std::vector<int> rep17(250, 0);
  // With 7 in three bits this stands for 3 + 7 = 10 zeros: 250 + 10 = 260, again over 258.
  rep17.push_back(17);
  std::vector<int> rep18(250, 0);
  // Even the smallest count of this code, 11 zeros for an extra value of 0, goes too far: 250 + 11
  // = 261.
  rep18.push_back(18);

  BitWriter storedBad;
  storedBad.Bits(1, 1);
  storedBad.Bits(0, 2);
  // A stored block goes on at the next byte boundary with LEN and its complement NLEN. LEN 5 would
  // need NLEN 0xFFFA; zero is given.
  Bytes stored = storedBad.Finish() + Bytes("\x05\x00\x00\x00", 4) + "hello";

  // Apart from the first, the bad two-byte zlib headers are multiples of 31, as the header check
  // demands: 0x7709 is 31 * 983. They pass that check and are refused for the method, the window
  // or the dictionary bit.
  std::vector<BadCase> cases = {
      {"zlib check", zlibOnly(Bytes("\x78\x02", 2) + Bytes(10, '\0')), kErrZlibHeaderCheck},
      {"zlib method", zlibOnly(Bytes("\x77\x09", 2) + Bytes(10, '\0')), kErrZlibMethod},
      {"zlib window", zlibOnly(Bytes("\x88\x1c", 2) + Bytes(10, '\0')), kErrZlibMethod},
      {"zlib dictionary", zlibOnly(Bytes("\x78\x20", 2) + Bytes(10, '\0')), kErrZlibDictionary},
      {"zlib one byte", zlibOnly(Bytes("\x78", 1)), kErrZlibTooShort},
      {"block type 3", GreyWithDeflate(Bytes("\x07\0\0", 3)), kErrBlockType3},
      {"stored LEN/NLEN", GreyWithDeflate(stored), kErrStoredLenNlen},
      {"stored past end", GreyWithDeflate(Bytes("\x01\x10\x00\xef\xff", 5) + "abc"), kErrStoredDataPastEnd},
      {"stored header past end", GreyWithDeflate(Bytes("\x01\x10\x00", 3)), kErrBlockHeaderPastEnd},
      {"no final block", GreyWithDeflate(Bytes("\x00\x00\x00\xff\xff", 5)), kErrBlockHeaderPastEnd},
      {"match before start", GreyWithDeflate(fixed([](BitWriter& b) {
         // Symbol 257 is a match of length 3 and distance symbol 0 means one byte back, but
         // nothing has been written yet.
         b.FixedLiteral(257);
         b.FixedDistance(0);
       })),
       kErrMatchBeforeStart},
      {"match too far back", GreyWithDeflate(fixed([](BitWriter& b) {
         b.FixedLiteral(1);
         b.FixedLiteral(257);
         b.FixedDistance(1);  // distance 2 after one byte
       })),
       kErrMatchBeforeStart},
      {"distance symbol 30", GreyWithDeflate(fixed([](BitWriter& b) {
         // The literal gives the match something to copy from. The five-bit fixed code can express
         // symbols 30 and 31, though deflate gives them no distance.
         b.FixedLiteral(1);
         b.FixedLiteral(257);
         b.FixedDistance(30);
       })),
       kErrDistanceSymbol},
      {"extra bits past end", GreyWithDeflate(fixed([](BitWriter& b) {
         // Block header, literal, length and distance take 3 + 8 + 7 + 5 = 23 bits, which leaves a
         // single padding bit in the third byte.
         b.FixedLiteral(1);
         b.FixedLiteral(257);
         b.FixedDistance(29);  // 13 extra bits, at most 7 padding bits left
       })),
       kErrExtraBitsPastEnd},
      {"ends inside a code", GreyWithDeflate(fixed([](BitWriter& b) { b.FixedLiteral(1); })),
       kErrHuffmanDataEnds},
      {"invalid code", GreyWithDeflate(dynamic(twoCodes, {}, 257, 1, true)), kErrHuffmanInvalidCode},
      {"no end of block", GreyWithDeflate(dynamic(noEnd, {}, 257, 1, false)), kErrNoEndOfBlock},
      {"over-subscribed", GreyWithDeflate(dynamic(over, {}, 257, 1, false)), kErrHuffmanOverSubscribed},
      {"repeat 16 overflow", GreyWithDeflate(dynamic(rep16, {{3, 2}}, 257, 1, false)), kErrRepeat16Overflow},
      {"repeat 17 overflow", GreyWithDeflate(dynamic(rep17, {{7, 3}}, 257, 1, false)), kErrRepeat17Overflow},
      {"repeat 18 overflow", GreyWithDeflate(dynamic(rep18, {{0, 7}}, 257, 1, false)), kErrRepeat18Overflow},
      {"lengths past end", GreyWithDeflate(dynamic(std::vector<int>(40, 0), {}, 257, 1, false)),
       kErrCodeLengthsPastEnd},
      {"dynamic header at end", GreyWithDeflate(Bytes("\x05\x00", 2)), kErrDynamicHeaderPastEnd},
  };
  for (const BadCase& c : cases) EXPECT_EQ(Decode(c.file), c.error) << c.what;
}
