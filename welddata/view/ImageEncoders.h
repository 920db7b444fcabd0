#pragma once
// Pictures of the sheet through the installed GDI+ image encoders (the
// application starts GDI+). JPEG pictures are written at quality 90.
#include <windows.h>

#include <string>
#include <vector>

struct ImageEncoder {
  std::wstring description;  // "JPEG"
  std::wstring extensions;   // "*.JPG;*.JPEG;*.JPE;*.JFIF"
  std::wstring mime;         // "image/jpeg"
  CLSID clsid{};
};

constexpr ULONG kJpegQuality = 90;

// The encoders in GDI+'s order; empty when GDI+ is not running.
std::vector<ImageEncoder> ImageEncoders();

// The quality the encoder is handed for a picture (0: none is handed).
ULONG EncoderQuality(const ImageEncoder& encoder);

// Writes the bitmap as a device-independent bitmap through the encoder.
bool SaveWithEncoder(HBITMAP bitmap, const ImageEncoder& encoder, const std::wstring& path);

// Sees what each save hands the encoder: its class and the quality (0 for
// none). Null: nothing sees it.
using EncoderSaveObserver = void (*)(const CLSID& encoder, ULONG quality);
void SetEncoderSaveObserver(EncoderSaveObserver observer);
