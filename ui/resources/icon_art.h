// The converter's icon as shapes on a 32 x 32 grid, for the sizes that the
// window's icon group does not hold: the desktop's icons of 48 to 256
// pixels and the scalable one (SVG). It is the picture that make_icon.cpp
// draws pixel by pixel for 32 x 32: a page with a folded corner and lines of
// text above a blue block marked "LZW".
#ifndef LZWCONV_UI_RESOURCES_ICON_ART_H
#define LZWCONV_UI_RESOURCES_ICON_ART_H

#include <cstdint>
#include <vector>

namespace ui::icon_art {

struct TPoint {
  double X;
  double Y;
};

// A filled polygon, outlined with a line of `Stroke` units when `Stroke` is
// above 0. Colours are 0xRRGGBB.
struct TShape {
  std::vector<TPoint> Points;
  std::uint32_t Fill;
  std::uint32_t Line = 0x000000;
  double Stroke = 0;
};

inline constexpr double kGrid = 32;

inline TShape Box(double x, double y, double width, double height, std::uint32_t fill) {
  return TShape{{{x, y}, {x + width, y}, {x + width, y + height}, {x, y + height}}, fill};
}

// Bottom to top. The page's outline runs along the middle of the pixels
// that make_icon draws it with, hence the half units.
inline std::vector<TShape> Shapes() {
  constexpr std::uint32_t kWhite = 0xFFFFFF, kSilver = 0xC0C0C0, kNavy = 0x000080, kBlue = 0x0000FF;
  std::vector<TShape> shapes;
  shapes.push_back(
      TShape{{{5.5, 1.5}, {19.5, 1.5}, {26.5, 8.5}, {26.5, 30.5}, {5.5, 30.5}}, kWhite, 0x000000, 1});
  shapes.push_back(TShape{{{19.5, 1.5}, {19.5, 8.5}, {26.5, 8.5}}, kSilver, 0x000000, 1});
  // Three lines of text.
  shapes.push_back(Box(8, 8, 12, 1, kNavy));
  shapes.push_back(Box(8, 11, 16, 1, kNavy));
  shapes.push_back(Box(8, 14, 9, 1, kNavy));
  // The block, and "LZW" on it in letters five units high.
  shapes.push_back(Box(8, 19, 16, 9, kBlue));
  struct TLetter {
    double Left;
    const char* Rows[5];
  };
  const TLetter letters[] = {
      {9, {"#..", "#..", "#..", "#..", "###"}},
      {13, {"###", "..#", ".#.", "#..", "###"}},
      {17, {"#...#", "#...#", "#.#.#", "#.#.#", ".#.#."}},
  };
  for (const TLetter& letter : letters) {
    for (int row = 0; row < 5; ++row) {
      for (int column = 0; letter.Rows[row][column] != '\0'; ++column) {
        if (letter.Rows[row][column] == '#') {
          shapes.push_back(Box(letter.Left + column, 21 + row, 1, 1, kWhite));
        }
      }
    }
  }
  return shapes;
}

}  // namespace ui::icon_art

#endif  // LZWCONV_UI_RESOURCES_ICON_ART_H
