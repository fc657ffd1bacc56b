// The author's images on the wizard's pages ([Wizard] Image=, HeaderImage=):
// decoded from the BMP or PNG file by the system's imaging component (WIC)
// and scaled with its smooth filter to the size the page has at the
// screen's DPI.
#pragma once

#include <windows.h>

#include <string_view>
#include <utility>

namespace kq {

// A bitmap owned for its lifetime.
class Picture {
 public:
  Picture() = default;
  ~Picture() {
    if (bitmap_) DeleteObject(bitmap_);
  }
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  Picture& operator=(Picture&& other) noexcept {
    std::swap(bitmap_, other.bitmap_);
    std::swap(size_, other.size_);
    return *this;
  }
  Picture(Picture&& other) noexcept { *this = std::move(other); }

  // The image in `file` (the file's bytes) fitted into `box` pixels, its
  // proportions kept, on `background` where it is transparent; an empty
  // picture when the file cannot be read.
  static Picture Decode(std::string_view file, SIZE box, COLORREF background);

  HBITMAP Handle() const { return bitmap_; }
  SIZE Size() const { return size_; }

 private:
  HBITMAP bitmap_ = nullptr;
  SIZE size_{};
};

}  // namespace kq
