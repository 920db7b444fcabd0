#pragma once
// Blend-ready bitmaps: 32-bit bottom-up DIB sections holding premultiplied
// blue, green, red, alpha, made from PNG and SVG resources of the program.
#include <windows.h>

#include <cstdint>

// A blend-ready DIB section of the given size on the screen's context (dc
// when given); bits receives its pixel memory.
HBITMAP CreateDib32(HDC dc, int width, int height, void** bits);

// Premultiplies one top-down RGBA buffer into bottom-up BGRA (c x a / 255).
void RgbaToPremultipliedBgra(const uint8_t* rgba, int width, int height, uint8_t* bgra);

// Makes a blend-ready bitmap from an RGBA buffer and copies the converted
// pixels back over the buffer; nullptr (buffer unchanged) on failure.
HBITMAP RgbaToPremultipliedDib(uint8_t* rgba, int width, int height);

// A "PNG_FILE" (or other type) resource of this module, decoded; resource
// names ignore case. nullptr when missing, empty or not decodable.
HBITMAP LoadPngResource(LPCWSTR name, LPCWSTR type, int& width, int& height);

// The "SVG_FILE" resource rasterised at the scale (RGBA, caller frees with
// free()); the cache is not touched.
uint8_t* LoadSvgResource(LPCWSTR name, int& width, int& height, double scale);

// The SVG resource as a blend-ready bitmap, through the process-wide cache.
HBITMAP GetSvgBitmap(LPCWSTR name, int& width, int& height, double scale);
