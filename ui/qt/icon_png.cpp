// Writes the converter's icon for the desktop's icon theme (hicolor):
//   icon_png ICON.ico OUTDIR
// OUTDIR/lzwconv-WxW.png for each size of the .ico (16 and 32: the window's
// own pixel drawings, the image with the most colours of each size), for 48,
// 64, 128 and 256 drawn from the same picture as shapes (icon_art.h), and
// OUTDIR/lzwconv.svg, the scalable icon, from those shapes.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QString>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

#include "ui/resources/icon_art.h"
#include "ui/window/icon_file.h"

namespace {

constexpr int kDrawnSizes[] = {48, 64, 128, 256};

// Paints the shapes in list order, so a later one covers an earlier one, on a background that
// stays transparent where no shape lies.
QImage Draw(int size) {
  QImage picture(size, size, QImage::Format_ARGB32);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  // Scaling the painter rather than the points makes the line widths grow with the picture too.
  painter.scale(size / ui::icon_art::kGrid, size / ui::icon_art::kGrid);
  for (const ui::icon_art::TShape& shape : ui::icon_art::Shapes()) {
    QPolygonF polygon;
    for (const ui::icon_art::TPoint& point : shape.Points) polygon << QPointF(point.X, point.Y);
    painter.setBrush(QColor::fromRgb(shape.Fill));
    if (shape.Stroke > 0) {
      QPen pen(QColor::fromRgb(shape.Line), shape.Stroke);
      pen.setJoinStyle(Qt::MiterJoin);
      painter.setPen(pen);
    } else {
      // Without this the shape would be outlined with the pen left by the one before it.
      painter.setPen(Qt::NoPen);
    }
    painter.drawPolygon(polygon);
  }
  return picture;
}

// Writes the same shapes in the same order as Draw, but in unscaled grid units: the viewBox leaves
// the scaling to the viewer.
QString Svg() {
  QString svg = QStringLiteral(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%1\" viewBox=\"0 0 %1 %1\">\n"
      "  <title>lzwconv</title>\n")
                    .arg(ui::icon_art::kGrid);
  for (const ui::icon_art::TShape& shape : ui::icon_art::Shapes()) {
    QString points;
    for (const ui::icon_art::TPoint& point : shape.Points) {
      // Separates the pairs: points (1,2) and (3,4) become "1,2 3,4".
      if (!points.isEmpty()) points += u' ';
      points += QString::number(point.X) + u',' + QString::number(point.Y);
    }
    svg += QStringLiteral("  <polygon points=\"%1\" fill=\"%2\"").arg(points, QColor::fromRgb(shape.Fill).name());
    // With no stroke attribute SVG draws no outline, which matches the NoPen case in Draw.
    if (shape.Stroke > 0) {
      svg += QStringLiteral(" stroke=\"%1\" stroke-width=\"%2\" stroke-linejoin=\"miter\"")
                 .arg(QColor::fromRgb(shape.Line).name())
                 .arg(shape.Stroke);
    }
    svg += QStringLiteral("/>\n");
  }
  svg += QStringLiteral("</svg>\n");
  return svg;
}

bool Save(const QImage& picture, const QString& path) {
  if (picture.save(path, "PNG")) return true;
  std::fprintf(stderr, "icon_png: cannot write %s\n", path.toLocal8Bit().constData());
  return false;
}

}  // namespace

// Returns 2 for wrong usage and 1 at the first failure, leaving the files written before it in
// place. The drawn sizes come after the images of the .ico, so a 48 pixel image there would be
// replaced by the drawn one.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: icon_png ICON.ico OUTDIR\n");
    return 2;
  }
  // A file that cannot be opened is not reported here: it gives an empty vector, which goes on to
  // ReadIconFile.
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  std::vector<ui::TIconImage> images;
  if (!ui::ReadIconFile(bytes.data(), bytes.size(), images)) {
    std::fprintf(stderr, "icon_png: %s is not an icon file we read\n", argv[1]);
    return 1;
  }
  const QString out = QString::fromLocal8Bit(argv[2]);
  const auto pathFor = [&out](int size) { return out + QStringLiteral("/lzwconv-%1x%1.png").arg(size); };
  // Holds pointers into images, which must therefore not change from here on.
  std::map<int, const ui::TIconImage*> best;
  for (const ui::TIconImage& image : images) {
    // A new width starts as a null slot. On equal bit counts the earlier image stays: of 4, 8 and
    // 8 bits the second is kept.
    const ui::TIconImage*& slot = best[image.Width];
    if (slot == nullptr || image.BitCount > slot->BitCount) slot = &image;
  }
  for (const auto& [size, image] : best) {
    // Wraps the pixels without copying them, so the image has to outlive the picture; a row is
    // Width * 4 bytes.
    const QImage picture(reinterpret_cast<const uchar*>(image->Pixels.data()), image->Width,
                         image->Height, image->Width * 4, QImage::Format_ARGB32);
    if (!Save(picture, pathFor(size))) return 1;
  }
  for (const int size : kDrawnSizes) {
    if (!Save(Draw(size), pathFor(size))) return 1;
  }
  std::ofstream svg((out + QStringLiteral("/lzwconv.svg")).toLocal8Bit().toStdString(), std::ios::binary);
  svg << Svg().toStdString();
  // Forces the buffered text out while the result can still be checked; a failed open shows up
  // here as well.
  if (!svg.flush()) {
    std::fprintf(stderr, "icon_png: cannot write %s/lzwconv.svg\n", argv[2]);
    return 1;
  }
  return 0;
}
