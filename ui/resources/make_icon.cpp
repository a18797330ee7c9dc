// Writes the program's icon file: three images, each with its AND mask,
//   32 x 32 with 16 colours (4 bits per pixel),
//   32 x 32 with 2 colours (1 bit per pixel),
//   16 x 16 with 16 colours (4 bits per pixel).
// The picture: a rounded dark-blue tile with a yellow arrow pointing right
// (compress) above a white arrow pointing left (restore).
//
//   g++ -std=c++20 -O2 -o make_icon ui/resources/make_icon.cpp
//   ./make_icon ui/resources/lzwconv.ico
//
// The output is committed; the Windows tests check that it matches.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// Indices into the standard 16-colour palette.
enum Colour : std::uint8_t { Black = 0, Navy = 4, Grey = 8, Yellow = 11, White = 15 };

constexpr std::uint8_t kPalette16[16][3] = {
    {0, 0, 0},     {128, 0, 0}, {0, 128, 0}, {128, 128, 0}, {0, 0, 128},   {128, 0, 128},
    {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0},
    {0, 0, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
constexpr std::uint8_t kPalette2[2][3] = {{0, 0, 0}, {255, 255, 255}};

enum class Part { Outside, Edge, Tile, ArrowRight, ArrowLeft };

// Inside a square of half-side h around (0.5, 0.5) with corners rounded by r.
bool InRoundedSquare(double u, double v, double h, double r) {
  const double dx = std::fabs(u - 0.5) - (h - r);
  const double dy = std::fabs(v - 0.5) - (h - r);
  if (dx <= 0 || dy <= 0) return std::fabs(u - 0.5) <= h && std::fabs(v - 0.5) <= h;
  return dx * dx + dy * dy <= r * r;
}

// An arrow along v = mid, from the tail at `tail` to the tip at `tip`.
bool InArrow(double u, double v, double tail, double tip, double mid) {
  const double along = (u - tail) / (tip - tail);  // 0 at the tail, 1 at the tip
  if (along < 0 || along > 1) return false;
  constexpr double headStart = 0.58;
  if (along < headStart) return std::fabs(v - mid) <= 0.065;
  return std::fabs(v - mid) <= 0.19 * (1 - along) / (1 - headStart);
}

// Samples the picture at the centre of pixel (x, y) of a size x size image,
// y counted from the top.
Part Sample(int x, int y, int size) {
  const double px = 1.0 / size;
  const double u = (x + 0.5) * px;
  const double v = (y + 0.5) * px;
  if (!InRoundedSquare(u, v, 0.5 - 0.5 * px, 0.16)) return Part::Outside;
  if (!InRoundedSquare(u, v, 0.5 - 1.5 * px, 0.16 - px)) return Part::Edge;
  if (InArrow(u, v, 0.17, 0.85, 0.3125)) return Part::ArrowRight;
  if (InArrow(u, v, 0.83, 0.15, 0.6875)) return Part::ArrowLeft;
  return Part::Tile;
}

std::uint8_t ColourOf(Part part, int bits) {
  if (bits == 1) {  // white tile, black edge and arrows
    return part == Part::Tile ? 1 : 0;
  }
  switch (part) {
    case Part::Outside: return Black;
    case Part::Edge: return Grey;
    case Part::Tile: return Navy;
    case Part::ArrowRight: return Yellow;
    case Part::ArrowLeft: return White;
  }
  return Black;
}

void Put16(std::vector<std::uint8_t>& out, unsigned value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

int RowBytes(int width, int bits) { return ((width * bits + 31) / 32) * 4; }

// One image as stored in an icon file: BITMAPINFOHEADER (height doubled for
// the mask), palette, colour bitmap, AND mask; rows from the bottom up.
std::vector<std::uint8_t> Image(int size, int bits) {
  const int colours = 1 << bits;
  const int xorRow = RowBytes(size, bits);
  const int andRow = RowBytes(size, 1);
  std::vector<std::uint8_t> out;
  Put32(out, 40);
  Put32(out, static_cast<std::uint32_t>(size));
  Put32(out, static_cast<std::uint32_t>(2 * size));
  Put16(out, 1);
  Put16(out, static_cast<unsigned>(bits));
  Put32(out, 0);  // BI_RGB
  Put32(out, static_cast<std::uint32_t>((xorRow + andRow) * size));
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, 0);
  for (int i = 0; i < colours; ++i) {
    const std::uint8_t* rgb = bits == 1 ? kPalette2[i] : kPalette16[i];
    out.insert(out.end(), {rgb[2], rgb[1], rgb[0], 0});
  }
  std::vector<std::uint8_t> xorBits(static_cast<std::size_t>(xorRow * size), 0);
  std::vector<std::uint8_t> andBits(static_cast<std::size_t>(andRow * size), 0);
  for (int y = 0; y < size; ++y) {
    const int row = size - 1 - y;
    for (int x = 0; x < size; ++x) {
      const Part part = Sample(x, y, size);
      const std::uint8_t colour = ColourOf(part, bits);
      if (bits == 4) {
        const int shift = (x % 2 == 0) ? 4 : 0;
        xorBits[static_cast<std::size_t>(row * xorRow + x / 2)] |=
            static_cast<std::uint8_t>(colour << shift);
      } else if (colour) {
        xorBits[static_cast<std::size_t>(row * xorRow + x / 8)] |=
            static_cast<std::uint8_t>(0x80 >> (x % 8));
      }
      if (part == Part::Outside) {
        andBits[static_cast<std::size_t>(row * andRow + x / 8)] |=
            static_cast<std::uint8_t>(0x80 >> (x % 8));
      }
    }
  }
  out.insert(out.end(), xorBits.begin(), xorBits.end());
  out.insert(out.end(), andBits.begin(), andBits.end());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_icon OUTPUT.ico\n");
    return 2;
  }
  struct Spec {
    int size;
    int bits;
  };
  const Spec specs[] = {{32, 4}, {32, 1}, {16, 4}};
  std::vector<std::vector<std::uint8_t>> images;
  for (const Spec& spec : specs) images.push_back(Image(spec.size, spec.bits));

  std::vector<std::uint8_t> file;
  Put16(file, 0);  // reserved
  Put16(file, 1);  // icon
  Put16(file, static_cast<unsigned>(images.size()));
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    file.push_back(static_cast<std::uint8_t>(specs[i].size));
    file.push_back(static_cast<std::uint8_t>(specs[i].size));
    file.push_back(static_cast<std::uint8_t>(1 << specs[i].bits));  // colour count
    file.push_back(0);
    Put16(file, 1);  // planes
    Put16(file, static_cast<unsigned>(specs[i].bits));
    Put32(file, static_cast<std::uint32_t>(images[i].size()));
    Put32(file, offset);
    offset += static_cast<std::uint32_t>(images[i].size());
  }
  for (const auto& image : images) file.insert(file.end(), image.begin(), image.end());

  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  const bool ok = std::fwrite(file.data(), 1, file.size(), out) == file.size();
  if (std::fclose(out) != 0 || !ok) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
