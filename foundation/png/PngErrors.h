#pragma once
// The numbered reasons for which the PNG decoder refuses an image.
namespace z4png {

enum PngError : int {
  kPngOk = 0,
  kErrHuffmanDataEnds = 10,
  kErrHuffmanInvalidCode = 11,
  kErrRepeat16Overflow = 13,
  kErrRepeat17Overflow = 14,
  kErrRepeat18Overflow = 15,
  kErrCodeLengthSymbol = 16,
  kErrDistanceSymbol = 18,
  kErrBlockType3 = 20,
  kErrStoredLenNlen = 21,
  kErrStoredDataPastEnd = 23,
  kErrZlibHeaderCheck = 24,
  kErrZlibMethod = 25,
  kErrZlibDictionary = 26,
  kErrInputTooShort = 27,
  kErrNoSignature = 28,
  kErrFirstChunkNotIhdr = 29,
  kErrNoRoomForChunk = 30,
  kErrColourType = 31,
  kErrCompressionMethod = 32,
  kErrFilterMethod = 33,
  kErrInterlaceMethod = 34,
  kErrChunkPastEnd = 35,
  kErrFilterType = 36,
  kErrBitDepth = 37,
  kErrPaletteTooLong = 38,
  kErrPaletteAlphaTooLong = 39,
  kErrGreyKeyLength = 40,
  kErrRgbKeyLength = 41,
  kErrKeyForColourType = 42,
  kErrPaletteIndex8 = 46,
  kErrPaletteIndexLow = 47,
  kErrEmptyInput = 48,
  kErrDynamicHeaderPastEnd = 49,
  kErrCodeLengthsPastEnd = 50,
  kErrExtraBitsPastEnd = 51,
  kErrBlockHeaderPastEnd = 52,
  kErrZlibTooShort = 53,
  kErrHuffmanOverSubscribed = 55,
  kErrChunkLengthTooBig = 63,
  kErrNoEndOfBlock = 64,
  kErrUnknownCriticalChunk = 69,
  // Refusals of malformed input that would otherwise be read out of bounds.
  kErrMatchBeforeStart = 70,    // a match reaches back before the first byte produced
  kErrImageDataTooShort = 71,   // fewer inflated bytes than the scanlines need
  kErrPaletteLength = 72,       // PLTE length not a multiple of 3
  kErrImageTooLarge = 73,       // RGBA or scanline size beyond 32 bits
  kErrImageDataTooLong = 74,    // more inflated bytes than the scanlines need
};

}  // namespace z4png
