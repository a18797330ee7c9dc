// The resource script and the icon file: lzwconv.rc says what the converter
// dialog is (ids, kinds, texts, places, styles, tab order), the reader reads
// exactly that and rejects what it does not know, the built-in tables are
// the script's, and .ico files are read and written faithfully.
#include <QFile>
#include <QTest>

#include "ui/window/icon_file.h"
#include "ui/window/resource_script.h"
#include "ui/window/styles.h"

namespace {

// Gives empty text when the script cannot be opened, which leaves the failure to the caller's
// checks.
std::string ReadScript() {
  QFile file(QStringLiteral(LZWCONV_RESOURCE_SCRIPT));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().toStdString();
}

// Compares two dialogs field by field, with their controls in order, since the same controls in
// another order would give another tab order. The control counts are compared first, so the loop
// can index both lists by one counter.
bool Same(const ui::TDialogTemplate& a, const ui::TDialogTemplate& b) {
  if (a.Id != b.Id || a.X != b.X || a.Y != b.Y || a.Width != b.Width || a.Height != b.Height ||
      a.Style != b.Style || a.Caption != b.Caption || a.FontPointSize != b.FontPointSize ||
      a.FontName != b.FontName || a.Controls.size() != b.Controls.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.Controls.size(); ++i) {
    const ui::TControlTemplate& x = a.Controls[i];
    const ui::TControlTemplate& y = b.Controls[i];
    if (x.Text != y.Text || x.Id != y.Id || x.ClassName != y.ClassName || x.Style != y.Style ||
        x.X != y.X || x.Y != y.Y || x.Width != y.Width || x.Height != y.Height) {
      return false;
    }
  }
  return true;
}

}  // namespace

class ResourcesTest : public QObject {
  Q_OBJECT

 private slots:
  // Pins down what the script says about the converter dialog, so an edit to the script that
  // moves, renames or restyles a control shows up here.
  void Dialog2000IsTheConverterDialog() {
    ui::TResourceScript script;
    std::string error;
    QVERIFY2(ui::ParseResourceScript(ReadScript(), script, error), error.c_str());
    const ui::TDialogTemplate* const dialog = script.FindDialog(2000);
    QVERIFY(dialog != nullptr);
    QCOMPARE(dialog->Width, 216);
    QCOMPARE(dialog->Height, 120);
    QCOMPARE(dialog->FontName, std::string("MS Sans Serif"));
    QCOMPARE(dialog->FontPointSize, 8);
    QVERIFY((dialog->Style & ui::kWsPopup) != 0);
    // The caption style is made of two bits, one of which is the plain border. Comparing with the
    // full value keeps a dialog with only a border from passing.
    QVERIFY((dialog->Style & ui::kWsCaption) == ui::kWsCaption);

    // Styles are checked by two masks: all bits in `set` must be there and none of those in
    // `absent`. Bits in neither are left open.
    struct Expected {
      int id;
      const char* className;
      const char* text;
      int x, y, width, height;
      std::uint32_t set;     // styles that must be there
      std::uint32_t absent;  // styles that must not
    };
    // Kept in a named string because the table below stores a pointer into it.
    const std::string info =
        "Compress/decompress utility for Kolvane4/5 *.LZW files\n\nSelect  *.LZW file to "
        "uncompress\nor select any other file to compress to .LZW format";
    // The rows are in the script's order, which is also the tab order. Exit is the default button
    // and Convert is not, and Convert starts disabled although it is a tab stop.
    const Expected expected[] = {
        {1, "BUTTON", "Convert", 8, 92, 52, 16, ui::kWsDisabled | ui::kWsTabStop, ui::kBsDefPushButton},
        {2, "BUTTON", "Exit", 156, 92, 52, 16, ui::kWsTabStop | ui::kBsDefPushButton, ui::kWsDisabled},
        {101, "EDIT", "", 8, 48, 156, 16, ui::kWsBorder | ui::kEsReadOnly | ui::kEsAutoHScroll,
         ui::kWsTabStop},
        {102, "BUTTON", "Select", 168, 48, 40, 16, ui::kWsTabStop | ui::kBsCenter, ui::kWsDisabled},
        {104, "msctls_progress32", "", 8, 68, 200, 16, ui::kWsBorder, ui::kWsTabStop},
        {103, "STATIC", info.c_str(), 8, 8, 200, 36, ui::kSsCenter | ui::kSsSunken, ui::kWsTabStop},
    };
    // The loop indexes the dialog's controls by the table's length, so the two counts must agree
    // first.
    QCOMPARE(dialog->Controls.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
      const ui::TControlTemplate& c = dialog->Controls[i];
      const Expected& e = expected[i];
      QCOMPARE(c.Id, e.id);
      QCOMPARE(c.ClassName, std::string(e.className));
      QCOMPARE(c.Text, std::string(e.text));
      QCOMPARE(c.X, e.x);
      QCOMPARE(c.Y, e.y);
      QCOMPARE(c.Width, e.width);
      QCOMPARE(c.Height, e.height);
      QCOMPARE(c.Style & e.set, e.set);
      QCOMPARE(c.Style & e.absent, 0u);
      QCOMPARE(c.Style & (ui::kWsChild | ui::kWsVisible), ui::kWsChild | ui::kWsVisible);
    }
    const ui::TIconResource* const icon = script.FindIcon(1001);
    QVERIFY(icon != nullptr);
    QCOMPARE(icon->FileName, std::string("lzwconv.ico"));
  }

  // Guards against built-in tables that no longer match the script. Dialogs are compared in full;
  // for icons only the number is compared, and that the first one carries data.
  void BuiltInTablesAreTheScripts() {
    ui::TResourceScript script;
    std::string error;
    QVERIFY(ui::ParseResourceScript(ReadScript(), script, error));
    const ui::TResourceScript& builtIn = ui::BuiltInResources();
    QCOMPARE(builtIn.Dialogs.size(), script.Dialogs.size());
    for (std::size_t i = 0; i < script.Dialogs.size(); ++i) {
      QVERIFY(Same(builtIn.Dialogs[i], script.Dialogs[i]));
    }
    QCOMPARE(builtIn.Icons.size(), script.Icons.size());
    QVERIFY(!builtIn.Icons.front().Data.empty());
  }

  void ReaderSyntax_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<uint>("style");
    QTest::addColumn<QString>("controlText");
    // NOT takes away bits named before it: 0x10 is set, WS_POPUP is added, and 0x10 is cleared
    // again, which leaves WS_POPUP alone.
    QTest::newRow("hex, names and NOT")
        << "7 DIALOG 0, 0, 10, 10\nSTYLE 0x10 | WS_POPUP | NOT 0x10\nBEGIN\n"
           "CONTROL \"a\", 3, \"BUTTON\", WS_TABSTOP, 1, 2, 3, 4\nEND\n"
        << uint(ui::kWsPopup) << "a";
    // The directive line and both kinds of comment must be skipped, and IDOK accepted where a
    // number could stand. In the text, a doubled quote becomes one quote, \n a line break and a
    // doubled backslash a single one. Without a STYLE line the style is 0.
    QTest::newRow("comments, # lines, escapes")
        << "#include <windows.h>\n/* a\n comment */ 7 DIALOG 0, 0, 10, 10 // tail\nBEGIN\n"
           "CONTROL \"say \"\"hi\"\"\\n\\\\\", IDOK, \"BUTTON\", 0, 1, 2, 3, 4\nEND\n"
        << 0u << "say \"hi\"\n\\";
  }
  // Each row holds one dialog with at least one control; the style and the first control's text
  // show how the reader took it.
  void ReaderSyntax() {
    QFETCH(QString, text);
    QFETCH(uint, style);
    QFETCH(QString, controlText);
    ui::TResourceScript script;
    std::string error;
    QVERIFY2(ui::ParseResourceScript(text.toStdString(), script, error), error.c_str());
    QCOMPARE(script.Dialogs.size(), std::size_t{1});
    QCOMPARE(script.Dialogs[0].Style, style);
    QCOMPARE(QString::fromStdString(script.Dialogs[0].Controls.at(0).Text), controlText);
  }

  // Pairs each faulty script with the exact message expected, line number included. Lines count
  // from 1.
  void ReaderRejects_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    QTest::newRow("unknown style name")
        << "1 DIALOG 0, 0, 1, 1\nSTYLE WS_POPUP | WS_NOSUCH\nBEGIN\nEND\n"
        << "line 2: unknown name WS_NOSUCH";
    QTest::newRow("unsupported control statement")
        << "1 DIALOG 0, 0, 1, 1\nBEGIN\nPUSHBUTTON \"a\", 1, 0, 0, 1, 1\nEND\n"
        << "line 3: control statement PUSHBUTTON is not supported; use CONTROL";
    QTest::newRow("unsupported resource") << "1 MENU\n" << "line 1: resource kind MENU is not supported";
    QTest::newRow("missing comma")
        << "1 DIALOG 0, 0 1, 1\nBEGIN\nEND\n" << "line 1: expected ','";
    QTest::newRow("open string") << "1 ICON \"a.ico\n" << "line 1: string without its closing quote";
    // The number has eleven digits and does not fit in 32 bits; it must be refused, not wrapped.
    QTest::newRow("number too large")
        << "1 DIALOG 0, 0, 1, 99999999999\n" << "line 1: number too large";
    QTest::newRow("no END") << "1 DIALOG 0, 0, 1, 1\nBEGIN\n" << "line 3: expected a keyword";
  }
  void ReaderRejects() {
    QFETCH(QString, text);
    QFETCH(QString, error);
    ui::TResourceScript script;
    std::string message;
    QVERIFY(!ui::ParseResourceScript(text.toStdString(), script, message));
    // The whole message is compared, so rewording an error in the reader means changing these rows
    // too.
    QCOMPARE(QString::fromStdString(message), error);
  }

  // Writes two drawings to the icon format, reads them back and compares each pixel, then tries
  // the same bytes cut short.
  void IconFileRoundTrip() {
    // Both depths, a width that is not a multiple of 32, and transparency.
    std::vector<ui::TIconDrawing> drawings(2);
    for (std::size_t d = 0; d < 2; ++d) {
      ui::TIconDrawing& drawing = drawings[d];
      // Rows in an icon file are padded to 32 bits. At 20 pixels, a row of 1-bit pixels fills 20
      // of 32 bits and one of 4-bit pixels 80 of 96, so both depths need padding.
      drawing.Width = 20;
      drawing.Height = 20;
      drawing.BitCount = d == 0 ? 4 : 1;
      const int colours = 1 << drawing.BitCount;
      for (int i = 0; i < colours; ++i) {
        // Gives each index its own colour: 0x102030 for 0, 0x204060 for 1. The mask drops what
        // overflows the three colour bytes, so index 15 gets 0x020300 and not 0x1020300.
        drawing.Palette.push_back(static_cast<std::uint32_t>(0x102030 * (i + 1)) & 0xFFFFFF);
      }
      // Each seventh pixel is -1, which stands for transparent; the rest run through the palette.
      // Pixel 20, for example, is index 4 in the 4-bit drawing and 0 in the 1-bit one.
      for (int i = 0; i < 400; ++i) drawing.Indices.push_back(i % 7 == 0 ? -1 : i % colours);
    }
    const std::vector<std::uint8_t> bytes = ui::WriteIconFile(drawings);
    std::vector<ui::TIconImage> images;
    QVERIFY(ui::ReadIconFile(bytes.data(), bytes.size(), images));
    QCOMPARE(images.size(), std::size_t{2});
    for (std::size_t d = 0; d < 2; ++d) {
      QCOMPARE(images[d].Width, 20);
      QCOMPARE(images[d].BitCount, drawings[d].BitCount);
      for (std::size_t i = 0; i < 400; ++i) {
        const int index = drawings[d].Indices[i];
        // A transparent pixel must come back as 0 in all four bytes, and any other as its palette
        // colour with full alpha: index 1 as 0xFF204060.
        const std::uint32_t want = index < 0 ? 0u : 0xFF000000u | drawings[d].Palette[static_cast<std::size_t>(index)];
        QCOMPARE(images[d].Pixels[i], want);
      }
    }
    // Cut short anywhere, it is refused rather than read past its end.
    for (std::size_t size = 0; size < bytes.size(); size += 37) {
      QVERIFY(!ui::ReadIconFile(bytes.data(), size, images));
      // `images` still holds the two good images when the loop begins, so this also shows that a
      // refused file clears the result.
      QVERIFY(images.empty());
    }
  }
};

QTEST_MAIN(ResourcesTest)
#include "resources_test.moc"
