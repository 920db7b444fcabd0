/*
 * Decompresses deflate data, bare or in a zlib wrapper, into a byte vector. InflateZlib checks the
 * two header bytes and passes the rest to InflateDeflate, whose Inflater takes block after block
 * until one carries the final flag. A block is either copied as stored bytes or decoded by Codes
 * with a fixed or a transmitted pair of Huffman codes. All blocks share one bit position and one
 * output vector, which is also the history that matches copy from. The first error stops the run
 * and leaves the bytes decoded before it in the vector.
 */
#include "foundation/png/Inflate.h"

#include "foundation/png/PngErrors.h"

namespace z4png {
namespace {

constexpr int kMaxBits = 15;

// Indexed by symbol minus 257; the extra bits are added to the base. Symbol 266 has base 13 and
// one extra bit, so it means 13 or 14.
const uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Distances work the same way: symbol 4 has base 5 and one extra bit, so it means 5 or 6.
const uint16_t kDistBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// Order in which the code-length code lengths are stored.
const uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// A canonical Huffman code: how many codes of each length, and the symbols
// in code order.
struct Huffman {
  uint16_t count[kMaxBits + 1] = {};
  // 288 is the largest alphabet, both in the fixed code and from a dynamic header (257 + 31).
  uint16_t symbol[288] = {};
  int maxBits = kMaxBits;
};

struct BitReader {
  const uint8_t* data;
  size_t bitPos = 0;
  size_t totalBits;

  bool Has(size_t n) const { return bitPos + n <= totalBits; }
  unsigned Bit() {
    // Bits leave each byte lowest first: position 10 is bit 2 of byte 1. There is no bounds check
    // here, so Has comes first.
    unsigned b = (data[bitPos >> 3] >> (bitPos & 7)) & 1u;
    ++bitPos;
    return b;
  }
  // Caller checks Has(n) first.
  unsigned Bits(int n) {
    unsigned v = 0;
    // The first bit read becomes the lowest: 1, 1, 0 gives 3. Huffman codes are put together the
    // other way round, in Decode.
    for (int i = 0; i < n; ++i) v |= Bit() << i;
    return v;
  }
};

// Builds the code from per-symbol lengths; an over-subscribed set does not
// form a code. Incomplete codes are allowed (unused codes decode as invalid).
int Build(Huffman& h, const uint8_t* lengths, int n, int maxBits) {
  h = Huffman();
  h.maxBits = maxBits;
  for (int s = 0; s < n; ++s) h.count[lengths[s]]++;
  h.count[0] = 0;
  // Counts the codes still free: doubled at each length, less those used. Three codes of length 1
  // leave 2 - 3 = -1, which is refused.
  int left = 1;
  for (int len = 1; len <= maxBits; ++len) {
    left <<= 1;
    left -= h.count[len];
    if (left < 0) return kErrHuffmanOverSubscribed;
  }
  // offs[len] is where the symbols of that length start; scanning symbols upwards keeps them
  // ascending within a length. Lengths {2, 1, 2} give the symbol order 1, 0, 2.
  uint16_t offs[kMaxBits + 2] = {};
  for (int len = 1; len <= maxBits; ++len) offs[len + 1] = offs[len] + h.count[len];
  for (int s = 0; s < n; ++s)
    if (lengths[s] != 0) h.symbol[offs[lengths[s]]++] = static_cast<uint16_t>(s);
  return kPngOk;
}

// Reads one symbol; endError when the data ends inside a code.
int Decode(BitReader& br, const Huffman& h, int& sym, int endError, int invalidError) {
  // first is the lowest code of the current length and index the place of its symbol. With lengths
  // {2, 1, 2}, the bits 1, 0 fail at length 1, then give code 2 with first 2 and index 1: symbol
  // 0.
  int code = 0, first = 0, index = 0;
  for (int len = 1; len <= h.maxBits; ++len) {
    if (!br.Has(1)) return endError;
    code |= static_cast<int>(br.Bit());
    int count = h.count[len];
    if (code - count < first) {
      sym = h.symbol[index + (code - first)];
      return kPngOk;
    }
    index += count;
    first += count;
    first <<= 1;
    code <<= 1;
  }
  // Reached when the bits match no code, which an incomplete set allows.
  return invalidError;
}

struct Inflater {
  BitReader br;
  std::vector<uint8_t>& out;
  size_t maxOut;

  int Stored() {
    // Stored data starts at a byte boundary, so the rest of a begun byte is skipped: bit position
    // 3 becomes byte 1.
    size_t bytePos = (br.bitPos + 7) >> 3;
    size_t size = br.totalBits >> 3;
    if (bytePos + 4 > size) return kErrBlockHeaderPastEnd;
    const uint8_t* p = br.data + bytePos;
    unsigned len = p[0] | (p[1] << 8);
    unsigned nlen = p[2] | (p[3] << 8);
    // The second number is the complement of the first, so they add up to 65535: 5 goes with
    // 65530.
    if (len + nlen != 65535) return kErrStoredLenNlen;
    bytePos += 4;
    if (bytePos + len > size) return kErrStoredDataPastEnd;
    // Checked before the insert, so a refused block adds nothing.
    if (out.size() + len > maxOut) return kErrImageDataTooLong;
    out.insert(out.end(), br.data + bytePos, br.data + bytePos + len);
    br.bitPos = (bytePos + len) << 3;
    return kPngOk;
  }

  int Codes(const Huffman& lit, const Huffman& dist) {
    for (;;) {
      int sym = 0;
      if (int e = Decode(br, lit, sym, kErrHuffmanDataEnds, kErrHuffmanInvalidCode)) return e;
      if (sym < 256) {
        if (out.size() >= maxOut) return kErrImageDataTooLong;
        out.push_back(static_cast<uint8_t>(sym));
        continue;
      }
      if (sym == 256) return kPngOk;
      if (sym >= 286) continue;  // 286 and 287 carry nothing
      int li = sym - 257;
      if (!br.Has(kLengthExtra[li])) return kErrExtraBitsPastEnd;
      size_t length = kLengthBase[li] + br.Bits(kLengthExtra[li]);
      int dsym = 0;
      if (int e = Decode(br, dist, dsym, kErrHuffmanDataEnds, kErrHuffmanInvalidCode)) return e;
      // The fixed distance code has 32 symbols but the tables hold 30, so 30 and 31 must stop
      // here.
      if (dsym > 29) return kErrDistanceSymbol;
      if (!br.Has(kDistExtra[dsym])) return kErrExtraBitsPastEnd;
      size_t distance = kDistBase[dsym] + br.Bits(kDistExtra[dsym]);
      // Also keeps the subtraction for the start of the copy from wrapping below zero.
      if (distance > out.size()) return kErrMatchBeforeStart;
      if (out.size() + length > maxOut) return kErrImageDataTooLong;
      // Byte by byte, so that a distance below the length repeats the pattern.
      size_t from = out.size() - distance;
      // Indexed afresh each time because push_back may move the storage. Distance 1 with length 4
      // repeats the last byte four times.
      for (size_t i = 0; i < length; ++i) out.push_back(out[from + i]);
    }
  }

  int Fixed() {
    struct FixedCodes {
      Huffman lit, dist;
      FixedCodes() {
        uint8_t lengths[288];
        for (int i = 0; i < 144; ++i) lengths[i] = 8;
        for (int i = 144; i < 256; ++i) lengths[i] = 9;
        for (int i = 256; i < 280; ++i) lengths[i] = 7;
        for (int i = 280; i < 288; ++i) lengths[i] = 8;
        Build(lit, lengths, 288, kMaxBits);
        // Reuses the front of the array; Build reads just these 32 entries.
        for (int i = 0; i < 32; ++i) lengths[i] = 5;
        Build(dist, lengths, 32, kMaxBits);
      }
    };
    // Built on first use and then only read, so all fixed blocks share it.
    static const FixedCodes codes;
    return Codes(codes.lit, codes.dist);
  }

  int Dynamic() {
    size_t size = br.totalBits >> 3;
    // At least two whole bytes must follow the current one; this shortage has an error number of
    // its own.
    if ((br.bitPos >> 3) + 2 >= size) return kErrDynamicHeaderPastEnd;
    if (!br.Has(14)) return kErrCodeLengthsPastEnd;
    // hlit is 257 to 288 and hdist 1 to 32, so their sum never exceeds the 320 entries of lengths.
    int hlit = static_cast<int>(br.Bits(5)) + 257;
    int hdist = static_cast<int>(br.Bits(5)) + 1;
    int hclen = static_cast<int>(br.Bits(4)) + 4;
    uint8_t clLengths[19] = {};
    for (int i = 0; i < hclen; ++i) {
      if (!br.Has(3)) return kErrCodeLengthsPastEnd;
      // Lengths not transmitted stay 0, which means the symbol is unused.
      clLengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(br.Bits(3));
    }
    Huffman cl;
    if (int e = Build(cl, clLengths, 19, 7)) return e;

    uint8_t lengths[320] = {};
    // Both sets of lengths are read as one run, because a repeat may start among the literals and
    // end among the distances. They are split at hlit afterwards.
    int total = hlit + hdist;
    for (int i = 0; i < total;) {
      int sym = 0;
      if (int e = Decode(br, cl, sym, kErrCodeLengthsPastEnd, kErrCodeLengthSymbol)) return e;
      if (sym < 16) {
        lengths[i++] = static_cast<uint8_t>(sym);
        continue;
      }
      int repeat = 0, error = 0;
      uint8_t value = 0;
      if (sym == 16) {
        if (!br.Has(2)) return kErrCodeLengthsPastEnd;
        repeat = 3 + static_cast<int>(br.Bits(2));
        // Symbol 16 repeats the previous length; at the very start there is none and 0 is taken.
        value = i > 0 ? lengths[i - 1] : 0;
        error = kErrRepeat16Overflow;
      } else if (sym == 17) {
        if (!br.Has(3)) return kErrCodeLengthsPastEnd;
        repeat = 3 + static_cast<int>(br.Bits(3));
        error = kErrRepeat17Overflow;
      } else if (sym == 18) {
        if (!br.Has(7)) return kErrCodeLengthsPastEnd;
        repeat = 11 + static_cast<int>(br.Bits(7));
        error = kErrRepeat18Overflow;
      } else {
        return kErrCodeLengthSymbol;
      }
      // Tested before writing: with total 258 and i at 255, a repeat of 6 is refused.
      if (i + repeat > total) return error;
      for (int k = 0; k < repeat; ++k) lengths[i++] = value;
    }
    // Without a code for symbol 256 the block could not end.
    if (lengths[256] == 0) return kErrNoEndOfBlock;
    Huffman lit, dist;
    if (int e = Build(lit, lengths, hlit, kMaxBits)) return e;
    // Distance lengths that are all zero still pass, which suits a block of literals; a match in
    // it then fails in Decode.
    if (int e = Build(dist, lengths + hlit, hdist, kMaxBits)) return e;
    return Codes(lit, dist);
  }

  int Run() {
    for (;;) {
      if (!br.Has(3)) return kErrBlockHeaderPastEnd;
      unsigned final = br.Bit();
      unsigned type = br.Bits(2);
      int e = kPngOk;
      if (type == 0) e = Stored();
      else if (type == 1) e = Fixed();
      else if (type == 2) e = Dynamic();
      else e = kErrBlockType3;
      if (e) return e;
      if (final) return kPngOk;
    }
  }
};

}  // namespace

int InflateDeflate(const uint8_t* in, size_t size, std::vector<uint8_t>& out, size_t maxOut) {
  out.clear();
  Inflater inf{BitReader{in, 0, size * 8}, out, maxOut};
  return inf.Run();
}

int InflateZlib(const uint8_t* in, size_t size, std::vector<uint8_t>& out, size_t maxOut) {
  if (size < 2) return kErrZlibTooShort;
  // The two bytes read as one big-endian number must divide by 31: 0x78 0x9C is 30876, or 31 times
  // 996.
  if ((in[0] * 256u + in[1]) % 31u != 0) return kErrZlibHeaderCheck;
  // The low four bits name the method, 8 for deflate; the high four give the window size, at most
  // 7 for 32 KB.
  if ((in[0] & 15) != 8 || (in[0] >> 4) > 7) return kErrZlibMethod;
  if (in[1] & 0x20) return kErrZlibDictionary;
  return InflateDeflate(in + 2, size - 2, out, maxOut);
}

}  // namespace z4png
