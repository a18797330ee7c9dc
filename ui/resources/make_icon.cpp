// Draws the converter's icon group 1001 and writes it as an .ico file:
// 32 x 32 at 4 bits, 32 x 32 at 1 bit and 16 x 16 at 4 bits, in that order.
// The picture: a page with a folded corner and lines of text above a blue
// block marked "LZW".
//
//   make_icon OUT.ico
#include <cstdio>
#include <string>
#include <vector>

#include "ui/window/icon_file.h"

namespace {

// The 16 colours of the standard Windows palette.
const std::vector<std::uint32_t> kPalette16 = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
constexpr int kBlack = 0, kNavy = 4, kSilver = 7, kGray = 8, kBlue = 12, kWhite = 15;
constexpr int kClear = -1;

class Canvas {
 public:
  explicit Canvas(int size) : size_(size), pixels_(static_cast<std::size_t>(size * size), kClear) {}
  void Set(int x, int y, int colour) {
    if (x >= 0 && y >= 0 && x < size_ && y < size_) {
      pixels_[static_cast<std::size_t>(y * size_ + x)] = colour;
    }
  }
  void Fill(int x0, int y0, int x1, int y1, int colour) {
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) Set(x, y, colour);
    }
  }
  const std::vector<int>& Pixels() const { return pixels_; }

 private:
  int size_;
  std::vector<int> pixels_;
};

// Letters 5 high, '#' for a set pixel; W needs 5 columns to be a W.
const char* const kLetterL[5] = {"#..", "#..", "#..", "#..", "###"};
const char* const kLetterZ[5] = {"###", "..#", ".#.", "#..", "###"};
const char* const kLetterW[5] = {"#...#", "#...#", "#.#.#", "#.#.#", ".#.#."};

void Letter(Canvas& canvas, const char* const (&rows)[5], int x0, int y0, int colour) {
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; rows[y][x] != '\0'; ++x) {
      if (rows[y][x] == '#') canvas.Set(x0 + x, y0 + y, colour);
    }
  }
}

// The page: outline, folded top-right corner, text lines, and the block.
// `ink` draws lines and outline, `paper` the page, `fold` the turned corner.
Canvas Draw(int size, int ink, int paper, int fold, int text, int block, int letters) {
  Canvas canvas(size);
  const bool large = size >= 32;
  const int left = large ? 5 : 2, right = large ? 26 : 13;
  const int top = large ? 1 : 0, bottom = large ? 30 : 15;
  const int corner = large ? 7 : 4;
  canvas.Fill(left, top, right, bottom, paper);
  for (int x = left; x <= right; ++x) {
    canvas.Set(x, top, ink);
    canvas.Set(x, bottom, ink);
  }
  for (int y = top; y <= bottom; ++y) {
    canvas.Set(left, y, ink);
    canvas.Set(right, y, ink);
  }
  // Cut the corner away and draw the fold over it.
  for (int d = 0; d < corner; ++d) {
    for (int x = right - corner + 1 + d; x <= right; ++x) canvas.Set(x, top + d, kClear);
    canvas.Set(right - corner + d, top + d, ink);  // the diagonal edge
    for (int x = right - corner + 1; x < right - corner + d; ++x) canvas.Set(x, top + d, fold);
  }
  for (int x = right - corner; x <= right; ++x) canvas.Set(x, top + corner, ink);
  for (int y = top; y <= top + corner; ++y) canvas.Set(right - corner, y, ink);

  if (large) {
    const int lineEnds[3] = {19, 23, 16};
    for (int i = 0; i < 3; ++i) canvas.Fill(8, 8 + 3 * i, lineEnds[i], 8 + 3 * i, text);
    canvas.Fill(8, 19, 23, 27, block);
    Letter(canvas, kLetterL, 9, 21, letters);
    Letter(canvas, kLetterZ, 13, 21, letters);
    Letter(canvas, kLetterW, 17, 21, letters);
  } else {
    canvas.Fill(4, 5, 8, 5, text);
    canvas.Fill(4, 7, 11, 7, text);
    canvas.Fill(4, 10, 11, 13, block);
    canvas.Fill(6, 11, 9, 12, letters);
  }
  return canvas;
}

ui::TIconDrawing Drawing(const Canvas& canvas, int size, int bitCount,
                         const std::vector<std::uint32_t>& palette) {
  ui::TIconDrawing drawing;
  drawing.Width = size;
  drawing.Height = size;
  drawing.BitCount = bitCount;
  drawing.Palette = palette;
  drawing.Indices = canvas.Pixels();
  return drawing;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_icon OUT.ico\n");
    return 2;
  }
  const std::vector<std::uint32_t> mono = {0x000000, 0xFFFFFF};
  const std::vector<ui::TIconDrawing> drawings = {
      Drawing(Draw(32, kBlack, kWhite, kSilver, kNavy, kBlue, kWhite), 32, 4, kPalette16),
      Drawing(Draw(32, 0, 1, 1, 0, 0, 1), 32, 1, mono),
      Drawing(Draw(16, kBlack, kWhite, kGray, kNavy, kBlue, kWhite), 16, 4, kPalette16),
  };
  const std::vector<std::uint8_t> bytes = ui::WriteIconFile(drawings);
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  if (std::fclose(out) != 0 || !written) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
