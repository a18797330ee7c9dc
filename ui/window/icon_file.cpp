/*
 * Converts between .ico bytes and arrays of pixels for palette images. Reading walks the
 * directory, decodes each image through ReadImage and gives up on all of them at the first
 * inconsistency. Writing lays out the whole directory first, with offsets computed by ImageBytes,
 * and then the images in the same order, so the computed sizes must match the bytes written. Both
 * directions use little-endian numbers, 32-bit padded rows stored bottom-up, and a one-bit mask
 * after the colour bitmap.
 */
#include "ui/window/icon_file.h"

namespace ui {
namespace {

constexpr std::size_t kDirHeaderSize = 6;
constexpr std::size_t kDirEntrySize = 16;
constexpr std::size_t kInfoHeaderSize = 40;

std::uint32_t Get16(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8;
}
// Low half first: the bytes 28 00 00 00 (hex) read as 40.
std::uint32_t Get32(const std::uint8_t* p) {
  return Get16(p) | Get16(p + 2) << 16;
}
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// Bytes per row of a bitmap: rows are padded to 32 bits.
std::size_t Stride(int width, int bitCount) {
  // A row 48 pixels wide takes 192 bits, or 24 bytes, at 4 bits per pixel, and 48 bits padded to 8
  // bytes in the mask.
  return (static_cast<std::size_t>(width) * static_cast<std::size_t>(bitCount) + 31) / 32 * 4;
}

std::size_t ImageBytes(int width, int height, int bitCount) {
  // Counts a full palette of 2^bitCount four-byte entries, as WriteIconFile writes it: 32 x 32 at
  // 4 bits gives 40 + 64 + (16 + 4) * 32 = 744.
  return kInfoHeaderSize + (std::size_t{1} << bitCount) * 4 +
         (Stride(width, bitCount) + Stride(width, 1)) * static_cast<std::size_t>(height);
}

bool ReadImage(const std::uint8_t* p, std::size_t size, TIconImage& image) {
  // The size test comes first because the header fields read below lie within these 40 bytes.
  if (size < kInfoHeaderSize || Get32(p) != kInfoHeaderSize) return false;
  const auto width = static_cast<std::int32_t>(Get32(p + 4));
  const auto doubledHeight = static_cast<std::int32_t>(Get32(p + 8));
  const std::uint32_t bitCount = Get16(p + 14);
  const std::uint32_t compression = Get32(p + 16);
  // The stored height counts colour rows and mask rows together, so it must be even, and 64 stands
  // for an image 32 high.
  if (width <= 0 || width > 256 || doubledHeight <= 0 || doubledHeight % 2 != 0 ||
      doubledHeight / 2 > 256 || Get16(p + 12) != 1 || compression != 0 ||
      (bitCount != 1 && bitCount != 4 && bitCount != 8)) {
    return false;
  }
  const int height = doubledHeight / 2;
  const int bits = static_cast<int>(bitCount);
  std::uint32_t colours = Get32(p + 32);
  // Zero stands for the full palette, 16 entries at 4 bits.
  if (colours == 0) colours = 1u << bitCount;
  if (colours > (1u << bitCount)) return false;
  const std::size_t paletteBytes = std::size_t{colours} * 4;
  const std::size_t xorStride = Stride(width, bits);
  const std::size_t andStride = Stride(width, 1);
  const std::size_t need = kInfoHeaderSize + paletteBytes +
                           (xorStride + andStride) * static_cast<std::size_t>(height);
  if (size < need) return false;

  const std::uint8_t* palette = p + kInfoHeaderSize;
  const std::uint8_t* xorBits = palette + paletteBytes;
  const std::uint8_t* andBits = xorBits + xorStride * static_cast<std::size_t>(height);
  image.Width = width;
  image.Height = height;
  image.BitCount = bits;
  image.Pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  for (int y = 0; y < height; ++y) {
    const std::size_t row = static_cast<std::size_t>(height - 1 - y);  // stored bottom-up
    for (int x = 0; x < width; ++x) {
      const auto ux = static_cast<std::size_t>(x);
      const std::size_t bitPos = ux * static_cast<std::size_t>(bits);
      const std::uint8_t byte = xorBits[row * xorStride + bitPos / 8];
      // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x = 1 by 0.
      const unsigned shift = static_cast<unsigned>(8 - bits) - static_cast<unsigned>(bitPos % 8);
      const std::uint32_t index = (byte >> shift) & ((1u << bitCount) - 1);
      // A shortened palette can be smaller than the index range, so this test keeps the palette
      // read inside its entries. It applies to transparent pixels too.
      if (index >= colours) return false;
      const bool transparent = (andBits[row * andStride + ux / 8] >> (7 - ux % 8)) & 1;
      const std::uint8_t* bgr = palette + index * 4;
      const std::uint32_t rgb = std::uint32_t{bgr[2]} << 16 | std::uint32_t{bgr[1]} << 8 | bgr[0];
      image.Pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + ux] =
          transparent ? 0u : (0xFF000000u | rgb);
    }
  }
  return true;
}

}  // namespace

bool ReadIconFile(const std::uint8_t* data, std::size_t size, std::vector<TIconImage>& images) {
  images.clear();
  if (size < kDirHeaderSize || Get16(data) != 0 || Get16(data + 2) != 1) return false;
  const std::size_t count = Get16(data + 4);
  if (count == 0 || size < kDirHeaderSize + count * kDirEntrySize) return false;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* entry = data + kDirHeaderSize + i * kDirEntrySize;
    const std::size_t bytes = Get32(entry + 8);
    const std::size_t offset = Get32(entry + 12);
    // Comparing with size - offset avoids a sum that could wrap; the first test keeps that
    // difference from going below zero.
    if (offset > size || bytes > size - offset) {
      images.clear();
      return false;
    }
    // The directory's size bytes cannot hold 256 and use 0 for it; they must agree with the
    // image's own header.
    TIconImage image;
    if (!ReadImage(data + offset, bytes, image) ||
        image.Width != (entry[0] == 0 ? 256 : entry[0]) ||
        image.Height != (entry[1] == 0 ? 256 : entry[1])) {
      images.clear();
      return false;
    }
    images.push_back(std::move(image));
  }
  return true;
}

std::vector<std::uint8_t> WriteIconFile(const std::vector<TIconDrawing>& drawings) {
  std::vector<std::uint8_t> out;
  Put16(out, 0);
  Put16(out, 1);  // an icon, not a cursor
  Put16(out, static_cast<std::uint32_t>(drawings.size()));
  // The first image follows the directory: at 22 for one drawing, at 38 for two.
  std::size_t offset = kDirHeaderSize + kDirEntrySize * drawings.size();
  for (const TIconDrawing& d : drawings) {
    const std::size_t bytes = ImageBytes(d.Width, d.Height, d.BitCount);
    // 256 becomes 0 in a byte, which ReadIconFile turns back into 256.
    out.push_back(static_cast<std::uint8_t>(d.Width));
    out.push_back(static_cast<std::uint8_t>(d.Height));
    out.push_back(static_cast<std::uint8_t>(d.BitCount >= 8 ? 0 : 1 << d.BitCount));
    out.push_back(0);
    Put16(out, 1);  // planes
    Put16(out, static_cast<std::uint32_t>(d.BitCount));
    Put32(out, static_cast<std::uint32_t>(bytes));
    Put32(out, static_cast<std::uint32_t>(offset));
    offset += bytes;
  }
  for (const TIconDrawing& d : drawings) {
    const std::size_t xorStride = Stride(d.Width, d.BitCount);
    const std::size_t andStride = Stride(d.Width, 1);
    const auto height = static_cast<std::size_t>(d.Height);
    Put32(out, kInfoHeaderSize);
    Put32(out, static_cast<std::uint32_t>(d.Width));
    Put32(out, static_cast<std::uint32_t>(d.Height * 2));  // colour bitmap and mask
    Put16(out, 1);
    Put16(out, static_cast<std::uint32_t>(d.BitCount));
    Put32(out, 0);  // no compression
    Put32(out, static_cast<std::uint32_t>((xorStride + andStride) * height));
    Put32(out, 0);
    Put32(out, 0);
    // Zero colours used announces the full palette, which is why the loop below pads a short one
    // with black.
    Put32(out, 0);
    Put32(out, 0);
    const std::size_t colours = std::size_t{1} << d.BitCount;
    for (std::size_t i = 0; i < colours; ++i) {
      const std::uint32_t rgb = i < d.Palette.size() ? d.Palette[i] : 0;
      out.push_back(static_cast<std::uint8_t>(rgb));
      out.push_back(static_cast<std::uint8_t>(rgb >> 8));
      out.push_back(static_cast<std::uint8_t>(rgb >> 16));
      out.push_back(0);
    }
    std::vector<std::uint8_t> xorBits(xorStride * height, 0);
    std::vector<std::uint8_t> andBits(andStride * height, 0);
    for (std::size_t y = 0; y < height; ++y) {
      const std::size_t row = height - 1 - y;  // bottom-up
      for (std::size_t x = 0; x < static_cast<std::size_t>(d.Width); ++x) {
        const int index = d.Indices[y * static_cast<std::size_t>(d.Width) + x];
        if (index < 0) {
          // A transparent pixel sets only its mask bit; its colour bits stay 0.
          andBits[row * andStride + x / 8] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
          continue;
        }
        const std::size_t bitPos = x * static_cast<std::size_t>(d.BitCount);
        const unsigned shift =
            static_cast<unsigned>(8 - d.BitCount) - static_cast<unsigned>(bitPos % 8);
        // The index must be below 2^BitCount, or its upper bits could fall into the neighbouring
        // pixel.
        xorBits[row * xorStride + bitPos / 8] |=
            static_cast<std::uint8_t>(static_cast<unsigned>(index) << shift);
      }
    }
    out.insert(out.end(), xorBits.begin(), xorBits.end());
    out.insert(out.end(), andBits.begin(), andBits.end());
  }
  return out;
}

}  // namespace ui
