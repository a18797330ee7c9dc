// Writes the images of an .ico file as PNG files, for the desktop's icon
// theme: icon_png ICON.ico OUTDIR writes OUTDIR/lzwconv-WxH.png for the
// image of each size with the most colours.
#include <QImage>
#include <QString>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

#include "ui/window/icon_file.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: icon_png ICON.ico OUTDIR\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  std::vector<ui::TIconImage> images;
  if (!ui::ReadIconFile(bytes.data(), bytes.size(), images)) {
    std::fprintf(stderr, "icon_png: %s is not an icon file we read\n", argv[1]);
    return 1;
  }
  std::map<int, const ui::TIconImage*> best;
  for (const ui::TIconImage& image : images) {
    const ui::TIconImage*& slot = best[image.Width];
    if (slot == nullptr || image.BitCount > slot->BitCount) slot = &image;
  }
  for (const auto& [size, image] : best) {
    const QImage picture(reinterpret_cast<const uchar*>(image->Pixels.data()), image->Width,
                         image->Height, image->Width * 4, QImage::Format_ARGB32);
    const QString path = QString::fromLocal8Bit(argv[2]) +
                         QStringLiteral("/lzwconv-%1x%1.png").arg(size);
    if (!picture.save(path, "PNG")) {
      std::fprintf(stderr, "icon_png: cannot write %s\n", path.toLocal8Bit().constData());
      return 1;
    }
  }
  return 0;
}
