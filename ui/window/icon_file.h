// Reading and writing .ico files: the images of an icon group, each a
// palette bitmap with a transparency mask.
#ifndef LZWCONV_UI_WINDOW_ICON_FILE_H
#define LZWCONV_UI_WINDOW_ICON_FILE_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ui {

struct TIconImage {
  int Width = 0;
  int Height = 0;
  int BitCount = 0;  // bits per pixel of the colour bitmap: 1, 4 or 8
  // 0xAARRGGBB, top row first; alpha is 0 (transparent) or 255.
  std::vector<std::uint32_t> Pixels;
};

// Decodes every image of an .ico file (uncompressed palette bitmaps with an
// AND mask). Returns false, leaving `images` empty, for anything else or for
// data that does not hold together.
bool ReadIconFile(const std::uint8_t* data, std::size_t size, std::vector<TIconImage>& images);

// One image to write: palette indices, top row first, -1 for transparent.
struct TIconDrawing {
  int Width = 0;
  int Height = 0;
  int BitCount = 0;                       // 1 or 4
  std::vector<std::uint32_t> Palette;     // 0x00RRGGBB, 2^BitCount entries
  std::vector<int> Indices;               // Width * Height
};

// The bytes of an .ico file holding `drawings` in order.
std::vector<std::uint8_t> WriteIconFile(const std::vector<TIconDrawing>& drawings);

}  // namespace ui

#endif  // LZWCONV_UI_WINDOW_ICON_FILE_H
