/*
 * Lists the installed GDI+ encoders and saves a bitmap through one of them. A save turns the
 * bitmap into a device-independent one, wraps that as a GDI+ image and writes it with the
 * encoder's class id. A single process-wide observer can watch what each save passes on.
 */
#include "welddata/view/ImageEncoders.h"

#include <objidl.h>
#include <gdiplus.h>

#include <cstdlib>
#include <cwchar>

#include "foundation/imaging/DibWriter.h"

namespace {

EncoderSaveObserver g_observer = nullptr;

}  // namespace

void SetEncoderSaveObserver(EncoderSaveObserver observer) {
  g_observer = observer;
}

std::vector<ImageEncoder> ImageEncoders() {
  using namespace Gdiplus::DllExports;
  std::vector<ImageEncoder> out;
  UINT count = 0, bytes = 0;
  if (GdipGetImageEncodersSize(&count, &bytes) != Gdiplus::Ok || count == 0 || bytes == 0) return out;
  // GDI+ puts the strings behind the structures in this same buffer, so they are copied out before
  // it is freed.
  std::vector<BYTE> buffer(bytes);
  auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
  if (GdipGetImageEncoders(count, bytes, codecs) != Gdiplus::Ok) return out;
  for (UINT i = 0; i < count; ++i) {
    const Gdiplus::ImageCodecInfo& c = codecs[i];
    out.push_back({c.FormatDescription ? c.FormatDescription : L"",
                   c.FilenameExtension ? c.FilenameExtension : L"", c.MimeType ? c.MimeType : L"", c.Clsid});
  }
  return out;
}

ULONG EncoderQuality(const ImageEncoder& encoder) {
  // The type is compared without regard to case.
  return _wcsicmp(encoder.mime.c_str(), L"image/jpeg") == 0 ? kJpegQuality : 0;
}

bool SaveWithEncoder(HBITMAP bitmap, const ImageEncoder& encoder, const std::wstring& path) {
  using namespace Gdiplus::DllExports;
  BITMAPINFO* info = nullptr;
  BYTE* bits = nullptr;
  if (!BitmapToDib(bitmap, &info, nullptr, &bits, nullptr)) return false;
  Gdiplus::GpBitmap* image = nullptr;
  bool ok = GdipCreateBitmapFromGdiDib(info, bits, &image) == Gdiplus::Ok && image;
  if (ok) {
    ULONG quality = EncoderQuality(encoder);
    Gdiplus::EncoderParameters parameters{};
    parameters.Count = 1;
    parameters.Parameter[0].Guid = Gdiplus::EncoderQuality;
    parameters.Parameter[0].Type = Gdiplus::EncoderParameterValueTypeLong;
    parameters.Parameter[0].NumberOfValues = 1;
    // Only the address is stored, so quality must live until the save returns.
    parameters.Parameter[0].Value = &quality;
    if (g_observer) g_observer(encoder.clsid, quality);
    // At quality 0 no parameters are passed.
    ok = GdipSaveImageToFile(image, path.c_str(), &encoder.clsid, quality ? &parameters : nullptr) ==
         Gdiplus::Ok;
    GdipDisposeImage(image);
  }
  std::free(info);
  std::free(bits);
  return ok;
}
