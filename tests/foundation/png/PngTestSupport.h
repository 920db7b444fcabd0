#pragma once
// Builders of PNG files and raw deflate streams for the decoder's tests.
#include <cstdint>
#include <string>
#include <vector>

namespace pngtest {

using Bytes = std::string;

Bytes Be32(uint32_t v);
Bytes Chunk(const char* type, const Bytes& data);  // length, type, data, CRC
Bytes Ihdr(uint32_t w, uint32_t h, int depth, int colourType, int interlace = 0);
// Signature, the IHDR chunk and then the given chunks as they are.
Bytes Png(const Bytes& ihdr, const std::vector<Bytes>& chunks);
// A whole image from its scanlines (filter bytes included), zlib-compressed.
Bytes SimplePng(uint32_t w, uint32_t h, int depth, int colourType, const Bytes& scanlines,
                const std::vector<Bytes>& before = {});
Bytes Zlib(const Bytes& raw, int level = 9);

// Bits of a deflate stream, least significant first.
class BitWriter {
 public:
  void Bits(uint32_t value, int n);
  void Code(uint32_t code, int len);  // a Huffman code, most significant bit first
  void FixedLiteral(int sym);         // a literal/length symbol of the fixed code
  void FixedDistance(int sym) { Code(static_cast<uint32_t>(sym), 5); }
  // A dynamic block header: code-length code of 19 symbols of 5 bits, then
  // the given lengths (values 0-18; a repeat code's extra bits follow in
  // 'extras', consumed in order).
  void DynamicHeader(bool final, int hlit, int hdist, const std::vector<int>& lengthSymbols,
                     const std::vector<std::pair<uint32_t, int>>& extras = {});
  // Writes a symbol of a canonical code given by its lengths.
  void Canonical(const std::vector<int>& lengths, int sym);
  Bytes Finish();  // pads the last byte with zeros

 private:
  Bytes m_out;
  uint32_t m_acc = 0;
  int m_count = 0;
};

}  // namespace pngtest
