#include "installer/win32/WizardPicture.h"

#include <wincodec.h>

#include <algorithm>

#include "installer/win32/ComRef.h"

namespace kq {

Picture Picture::Decode(std::string_view file, SIZE box, COLORREF background) {
  Picture picture;
  ComRef<IWICImagingFactory> factory;
  ComRef<IWICStream> stream;
  ComRef<IWICBitmapDecoder> decoder;
  ComRef<IWICBitmapFrameDecode> frame;
  UINT width = 0, height = 0;
  if (file.empty() || box.cx <= 0 || box.cy <= 0 ||
      FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IWICImagingFactory, factory.OutVoid())) ||
      FAILED(factory->CreateStream(stream.Out())) ||
      FAILED(stream->InitializeFromMemory(
          reinterpret_cast<BYTE*>(const_cast<char*>(file.data())), static_cast<DWORD>(file.size()))) ||
      FAILED(factory->CreateDecoderFromStream(stream.Get(), nullptr,
                                              WICDecodeMetadataCacheOnDemand, decoder.Out())) ||
      FAILED(decoder->GetFrame(0, frame.Out())) || FAILED(frame->GetSize(&width, &height)) ||
      width == 0 || height == 0)
    return picture;
  // As large as the box lets it be, its proportions kept.
  const auto boxWidth = static_cast<uint64_t>(box.cx), boxHeight = static_cast<uint64_t>(box.cy);
  UINT fitWidth = static_cast<UINT>(std::max<uint64_t>(1, width * boxHeight / height));
  UINT fitHeight = static_cast<UINT>(boxHeight);
  if (fitWidth > boxWidth) {
    fitWidth = static_cast<UINT>(boxWidth);
    fitHeight = static_cast<UINT>(std::max<uint64_t>(1, height * boxWidth / width));
  }
  ComRef<IWICBitmapScaler> scaler;
  ComRef<IWICFormatConverter> converter;
  if (FAILED(factory->CreateBitmapScaler(scaler.Out())) ||
      FAILED(scaler->Initialize(frame.Get(), fitWidth, fitHeight,
                                WICBitmapInterpolationModeFant)) ||
      FAILED(factory->CreateFormatConverter(converter.Out())) ||
      FAILED(converter->Initialize(scaler.Get(), GUID_WICPixelFormat32bppPBGRA,
                                   WICBitmapDitherTypeNone, nullptr, 0,
                                   WICBitmapPaletteTypeCustom)))
    return picture;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = static_cast<LONG>(fitWidth);
  info.bmiHeader.biHeight = -static_cast<LONG>(fitHeight);  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  const HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) return picture;
  picture.bitmap_ = bitmap;
  const UINT stride = fitWidth * 4;
  if (FAILED(converter->CopyPixels(nullptr, stride, stride * fitHeight, static_cast<BYTE*>(bits)))) {
    DeleteObject(picture.bitmap_);
    picture.bitmap_ = nullptr;
    return picture;
  }
  // Premultiplied pixels laid over the page's colour.
  const BYTE under[3] = {GetBValue(background), GetGValue(background), GetRValue(background)};
  auto* pixel = static_cast<BYTE*>(bits);
  for (size_t i = 0; i < size_t{fitWidth} * fitHeight; ++i, pixel += 4) {
    const unsigned clear = 255u - pixel[3];
    for (int c = 0; c < 3; ++c)
      pixel[c] = static_cast<BYTE>(pixel[c] + (under[c] * clear + 127) / 255);
    pixel[3] = 0;
  }
  picture.size_ = {static_cast<LONG>(fitWidth), static_cast<LONG>(fitHeight)};
  return picture;
}

}  // namespace kq
