// The files that put the window on a Linux desktop, as the desktop reads
// them: the container's media type through Qt's reader of the
// shared-mime-info database (a name ending in .lzw in any case, or contents
// beginning with "RS"), the icons of every size the theme gets, the scalable
// one, and the desktop entry.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <fstream>
#include <iterator>
#include <vector>

#include "ui/window/icon_file.h"

namespace {

const QString kType = QStringLiteral("application/x-lzwconv");

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class DesktopTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt reads the database from the data folders of the XDG variables, read
  // once per process: they point at a folder holding only our entry (Qt
  // adds the freedesktop.org types of its own), compiled by
  // update-mime-database where the machine has it, as a package's
  // installation compiles it.
  void initTestCase() {
    QVERIFY(data_.isValid());
    const QString packages = data_.filePath(QStringLiteral("mime/packages"));
    QVERIFY(QDir().mkpath(packages));
    QVERIFY(QFile::copy(QStringLiteral(LZWCONV_MIME_FILE), packages + QStringLiteral("/lzwconv.xml")));
    qputenv("XDG_DATA_DIRS", data_.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", home_.path().toLocal8Bit());
    const QString update = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
    if (!update.isEmpty()) {
      QProcess process;
      process.start(update, {data_.filePath(QStringLiteral("mime"))});
      QVERIFY(process.waitForFinished(60000));
      QCOMPARE(process.exitCode(), 0);
      QVERIFY2(process.readAllStandardError().isEmpty(), "update-mime-database finds faults");
      QVERIFY(QFile::exists(data_.filePath(QStringLiteral("mime/mime.cache"))));
    } else {
      qInfo("update-mime-database not found: Qt reads the XML itself");
    }
  }

  void MediaTypeByName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("container");
    QTest::newRow("upper case") << QStringLiteral("report.txt.LZW") << true;
    QTest::newRow("lower case") << QStringLiteral("archive.lzw") << true;
    QTest::newRow("mixed case") << QStringLiteral("Data.Lzw") << true;
    QTest::newRow("lzw inside the name") << QStringLiteral("report.lzw.txt") << false;
    QTest::newRow("no dot") << QStringLiteral("filelzw") << false;
  }
  void MediaTypeByName() {
    QFETCH(QString, name);
    QFETCH(bool, container);
    const QMimeType type = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    QCOMPARE(type.name() == kType, container);
    if (container) {
      QCOMPARE(type.comment(), QStringLiteral("LZW container"));
      QCOMPARE(type.genericIconName(), QStringLiteral("package-x-generic"));
    }
  }

  void MediaTypeByContents_data() {
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<bool>("container");
    QTest::newRow("a container's header")
        << QByteArray("RS\x01\0\0\0\x1a\0\0\0\x05\0\0\0\x80", 15) << true;
    QTest::newRow("the letters the other way") << QByteArray("SR\x01\0\0\0", 6) << false;
    QTest::newRow("text") << QByteArray("just some words\n") << false;
  }
  void MediaTypeByContents() {
    QFETCH(QByteArray, contents);
    QFETCH(bool, container);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("download"));  // no extension
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(contents);
    file.close();
    const QMimeDatabase database;
    QCOMPARE(database.mimeTypeForData(contents).name() == kType, container);
    QCOMPARE(database.mimeTypeForFile(path, QMimeDatabase::MatchContent).name() == kType, container);
  }

  // 16 and 32 are the window's own pixel drawings (icon group 1001); the
  // larger ones are drawn from the same picture as shapes, and at 64 pixels,
  // seen at 32 (each 2 x 2 block averaged), they are that picture still.
  void IconsOfEverySize() {
    for (const int size : {16, 32, 48, 64, 128, 256}) {
      const QImage icon(QStringLiteral(LZWCONV_ICON_DIR "/lzwconv-%1x%1.png").arg(size));
      QVERIFY2(!icon.isNull(), qPrintable(QString::number(size)));
      QCOMPARE(icon.size(), QSize(size, size));
      QVERIFY(icon.hasAlphaChannel());
    }
    std::ifstream in(LZWCONV_ICON_FILE, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    std::vector<ui::TIconImage> images;
    QVERIFY(ui::ReadIconFile(bytes.data(), bytes.size(), images));
    const ui::TIconImage* drawn = nullptr;
    for (const ui::TIconImage& image : images) {
      if (image.Width == 32 && (drawn == nullptr || image.BitCount > drawn->BitCount)) drawn = &image;
    }
    QVERIFY(drawn != nullptr);
    const QImage large(QStringLiteral(LZWCONV_ICON_DIR "/lzwconv-64x64.png"));
    const QImage shown = large.convertToFormat(QImage::Format_ARGB32)
                             .scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    int alike = 0;
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        const QColor a = QColor::fromRgba(drawn->Pixels[static_cast<std::size_t>(y * 32 + x)]);
        const QColor b = QColor::fromRgba(shown.pixel(x, y));
        const bool bothClear = a.alpha() < 128 && b.alpha() < 128;
        const int distance = std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                             std::abs(a.blue() - b.blue());
        alike += bothClear || (a.alpha() >= 128 && b.alpha() >= 128 && distance < 200);
      }
    }
    QVERIFY2(alike >= 32 * 32 * 9 / 10, qPrintable(QString::number(alike)));
  }

  void ScalableIconIsAnSvgPicture() {
    QXmlStreamReader svg(ReadFile(QStringLiteral(LZWCONV_ICON_DIR "/lzwconv.svg")));
    QVERIFY(svg.readNextStartElement());
    QCOMPARE(svg.name().toString(), QStringLiteral("svg"));
    QCOMPARE(svg.namespaceUri().toString(), QStringLiteral("http://www.w3.org/2000/svg"));
    QCOMPARE(svg.attributes().value(QStringLiteral("viewBox")).toString(), QStringLiteral("0 0 32 32"));
    int polygons = 0;
    while (!svg.atEnd()) {
      if (svg.readNext() == QXmlStreamReader::StartElement &&
          svg.name() == QStringLiteral("polygon")) {
        ++polygons;
      }
    }
    QVERIFY2(!svg.hasError(), qPrintable(svg.errorString()));
    QVERIFY(polygons > 10);
  }

  // The entry starts the window with no file: the window ignores its
  // command line, so a file manager is offered no way to open a file with
  // it.
  void DesktopEntry() {
    const QStringList lines = QString::fromUtf8(ReadFile(QStringLiteral(LZWCONV_DESKTOP_FILE)))
                                  .split(u'\n', Qt::SkipEmptyParts);
    QVERIFY(lines.contains(QStringLiteral("Exec=lzwconv-gui")));
    QVERIFY(lines.contains(QStringLiteral("Icon=lzwconv")));
    for (const QString& line : lines) QVERIFY2(!line.startsWith(QStringLiteral("MimeType=")), qPrintable(line));
  }

 private:
  QTemporaryDir data_;
  QTemporaryDir home_;
};

QTEST_GUILESS_MAIN(DesktopTest)
#include "desktop_test.moc"
