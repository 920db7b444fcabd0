/*
 * Assembles PNG bytes from the inside out: SimplePng compresses the scanlines with Zlib, frames
 * them with Chunk and lets Png join everything behind Ihdr. BitWriter instead lays out a deflate
 * stream by hand; its symbol and header methods end in Bits, so the order of calls is the order in
 * the stream, and Finish comes last. Arguments are not checked against the formats.
 */
#include "tests/foundation/png/PngTestSupport.h"

#include <zlib.h>

namespace pngtest {

Bytes Be32(uint32_t v) {
  Bytes b(4, '\0');
  for (int i = 0; i < 4; ++i) b[i] = static_cast<char>(v >> (24 - 8 * i));
  return b;
}

Bytes Chunk(const char* type, const Bytes& data) {
  // The CRC covers type and data, while the length in front counts the data alone.
  Bytes body = Bytes(type, 4) + data;
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
  return Be32(static_cast<uint32_t>(data.size())) + body + Be32(static_cast<uint32_t>(crc));
}

Bytes Ihdr(uint32_t w, uint32_t h, int depth, int colourType, int interlace) {
  Bytes d = Be32(w) + Be32(h);
  d += static_cast<char>(depth);
  d += static_cast<char>(colourType);
  // Compression and filter method; PNG defines only 0 for both.
  d += '\0';
  d += '\0';
  d += static_cast<char>(interlace);
  return Chunk("IHDR", d);
}

Bytes Png(const Bytes& ihdr, const std::vector<Bytes>& chunks) {
  Bytes p("\x89PNG\r\n\x1a\n", 8);
  p += ihdr;
  for (const Bytes& c : chunks) p += c;
  return p;
}

Bytes Zlib(const Bytes& raw, int level) {
  // compressBound gives the worst case; compress2 then sets size to the length really used, and
  // the resize cuts the rest.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
            static_cast<uLong>(raw.size()), level);
  out.resize(size);
  return out;
}

Bytes SimplePng(uint32_t w, uint32_t h, int depth, int colourType, const Bytes& scanlines,
                const std::vector<Bytes>& before) {
  // These land between IHDR and IDAT, where a palette has to stand.
  std::vector<Bytes> chunks = before;
  chunks.push_back(Chunk("IDAT", Zlib(scanlines)));
  chunks.push_back(Chunk("IEND", ""));
  return Png(Ihdr(w, h, depth, colourType), chunks);
}

void BitWriter::Bits(uint32_t value, int n) {
  for (int i = 0; i < n; ++i) {
    // The first bit fills the lowest free place: Bits(1, 1) and then Bits(2, 2) leave 101 binary,
    // 5, in m_acc.
    m_acc |= ((value >> i) & 1u) << m_count;
    if (++m_count == 8) {
      m_out += static_cast<char>(m_acc);
      m_acc = 0;
      m_count = 0;
    }
  }
}

void BitWriter::Code(uint32_t code, int len) {
  for (int i = len - 1; i >= 0; --i) Bits((code >> i) & 1u, 1);
}

void BitWriter::FixedLiteral(int sym) {
  if (sym < 144) Code(0x30 + sym, 8);
  else if (sym < 256) Code(0x190 + (sym - 144), 9);
  else if (sym < 280) Code(sym - 256, 7);
  else Code(0xC0 + (sym - 280), 8);
}

void BitWriter::Canonical(const std::vector<int>& lengths, int sym) {
  // Codes of one length are consecutive in symbol order. Lengths {2, 1, 3, 3} give 10, 0, 110 and
  // 111. Lengths must be 0 to 15; a symbol of length 0 writes nothing.
  int blCount[16] = {};
  for (int l : lengths) blCount[l]++;
  // Unused symbols take no code space; counted, they would shift every code.
  blCount[0] = 0;
  int next[16] = {};
  int code = 0;
  for (int bits = 1; bits < 16; ++bits) {
    code = (code + blCount[bits - 1]) << 1;
    next[bits] = code;
  }
  for (int s = 0; s < static_cast<int>(lengths.size()); ++s) {
    if (lengths[s] == 0) continue;
    int c = next[lengths[s]]++;
    if (s == sym) {
      Code(static_cast<uint32_t>(c), lengths[s]);
      return;
    }
  }
}

void BitWriter::DynamicHeader(bool final, int hlit, int hdist, const std::vector<int>& lengthSymbols,
                              const std::vector<std::pair<uint32_t, int>>& extras) {
  Bits(final ? 1 : 0, 1);
  Bits(2, 2);
  Bits(static_cast<uint32_t>(hlit - 257), 5);
  Bits(static_cast<uint32_t>(hdist - 1), 5);
  Bits(19 - 4, 4);
  // All 19 lengths are equal, so the format's special order for them does not matter here.
  for (int i = 0; i < 19; ++i) Bits(5, 3);
  std::vector<int> clLengths(19, 5);
  size_t extra = 0;
  for (int sym : lengthSymbols) {
    Canonical(clLengths, sym);
    if (sym >= 16 && extra < extras.size()) {
      Bits(extras[extra].first, extras[extra].second);
      ++extra;
    }
  }
}

Bytes BitWriter::Finish() {
  // Works on a copy, so the writer's own state stays unpadded.
  Bytes r = m_out;
  if (m_count) r += static_cast<char>(m_acc);
  return r;
}

}  // namespace pngtest
