// The program's main frame on the Qt backend: how a run ends (Exit, Escape,
// Enter, closing, a close during a conversion), the frame's fixed size and
// its client area, the show-state rule, each control where template 2000
// puts it with nothing clipped, the icons, and an exception from a command
// leaving Qt's event dispatch. (The rules of the application itself are
// checked on the stand-in backend, ui/tests/.)
// Writes the window's screenshot into the build tree.
#include <QDir>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <set>
#include <stdexcept>

#include "harness.h"
#include "ui/window/icon_file.h"
#include "ui/window/resource_script.h"
#include "ui/window/startup.h"

using namespace converter;

using namespace testing_ui;

namespace {

// Throws instead of returning null, so callers can use the reference unchecked.
const ui::TDialogTemplate& Template() {
  const ui::TDialogTemplate* const found = ui::BuiltInResources().FindDialog(kConverterDialogId);
  if (found == nullptr) throw std::logic_error("template 2000 is not built in");
  return *found;
}


// A dialog on template 2000 whose Select handler throws, in a frame whose
// start clicks Select.
class ThrowingDialog : public ui::TDialog {
 public:
  ThrowingDialog() : ui::TDialog(nullptr, kConverterDialogId) {}
  void CmSelect() { throw std::runtime_error("Select failed"); }

 protected:
  // The short circuit gives this table the first look: a click on Select ends in the throwing
  // handler, and any event it does not match goes on to TDialog as usual.
  bool Find(const ui::TEventInfo& event) override {
    return ui::SearchResponseTable(*this, Table, event) || ui::TDialog::Find(event);
  }

 private:
  // The bound is written here and again at the definition, so adding an entry means changing both.
  static const ui::TResponseEntry<ThrowingDialog> Table[1];
};
const ui::TResponseEntry<ThrowingDialog> ThrowingDialog::Table[1] = {
    {ui::TEventKind::Command, kIdSelect, &ThrowingDialog::CmSelect}};

class ThrowingApp : public ui::TApplication {
 public:
  ThrowingApp() : ui::TApplication("throwing") {}

 protected:
  // The click is posted, not made here, so it runs from the event loop and the handler throws
  // inside Qt's event dispatch, which is the case under test. The dialog's handle is likewise read
  // only when the timer fires.
  void InitMainWindow() override {
    auto* const client = new ThrowingDialog;
    SetMainWindow(new ui::TFrameWindow(nullptr, "throwing", client, true));
    QTimer::singleShot(0, [client] {
      QTest::mouseClick(ui::qt::WidgetOf(ui::Backend().GetDialogItem(client->GetHandle(), kIdSelect)),
                        Qt::LeftButton);
    });
  }
};

}  // namespace

class FrameTest : public QObject {
  Q_OBJECT

 private slots:
  // Crosses three states of the program with five ways to end it, which makes 15 rows with names
  // such as "Escape (ready)".
  void RunEndsWithZero_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("state");
    for (const char* state : {"ready", "selected", "converted"}) {
      for (const char* how : {"Exit clicked", "Escape", "Enter on Exit", "Enter in path box",
                              "frame closed"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1 (%2)").arg(QLatin1String(how), QLatin1String(state))))
            << QString::fromLatin1(how) << QString::fromLatin1(state);
      }
    }
  }
  // Brings the program into the row's state, ends the run in the row's way, then checks the loop's
  // result and that the windows are gone. The states build on each other: "selected" only sets a
  // path, "converted" sets it and also runs the conversion.
  void RunEndsWithZero() {
    QFETCH(QString, how);
    QFETCH(QString, state);
    QTemporaryDir dir;
    Harness h;
    if (state != QLatin1String("ready")) {
      const QString file = dir.filePath(QStringLiteral("a.txt"));
      WriteBytes(file, SampleBytes(1000, 1));
      h.SetPath(QFile::encodeName(file).toStdString());
    }
    if (state == QLatin1String("converted")) {
      SeenBox seen;
      // The driver has to be armed before the click: the click returns only after the message box
      // has been answered, so nothing after it could press OK. Holding `box` keeps the driver's
      // timer alive meanwhile.
      auto box = AnswerMessageBox(seen);
      QTest::mouseClick(h.Button(kIdConvert), Qt::LeftButton);
      QCOMPARE(seen.text, QStringLiteral("Done!"));
      h.Button(kIdExit)->setFocus();
    }
    QWidget* const exitButton = h.Button(kIdExit);
    QWidget* const pathBox = h.PathBox();
    QWidget* const frame = h.FrameWidget();
    const int code = h.RunWith([&] {
      if (how == QLatin1String("Exit clicked")) {
        QTest::mouseClick(exitButton, Qt::LeftButton);
      } else if (how == QLatin1String("Escape")) {
        QTest::keyClick(exitButton, Qt::Key_Escape);
      } else if (how == QLatin1String("Enter on Exit")) {
        QTest::keyClick(exitButton, Qt::Key_Return);
      } else if (how == QLatin1String("Enter in path box")) {
        pathBox->setFocus();
        QTest::keyClick(pathBox, Qt::Key_Return);  // the default button: Exit
      } else {
        frame->close();  // the caption's close button, Alt+F4, the system menu
      }
    });
    // A run that never ends fails here as well, because RunWith then returns 99.
    QCOMPARE(code, 0);
    // The frame and client objects outlive their windows. Both can still be asked after the run,
    // and a null handle shows that the window behind each was destroyed.
    QVERIFY(h.Frame().GetHandle() == nullptr);
    QVERIFY(h.Frame().GetClientWindow()->GetHandle() == nullptr);
  }

  // Reads the focus before each Tab, so four readings cover the three stops and the wrap back to
  // the first. The file need not exist, since SetPath only fills the box and enables the button.
  void TabVisitsConvertExitSelect() {
    Harness h;
    h.SetPath("/x/a.txt");  // Convert enabled
    QWidget* const convert = h.Button(kIdConvert);
    convert->setFocus();
    QStringList visited;
    for (int i = 0; i < 4; ++i) {
      // Asks the dialog for its own focus widget instead of asking the application, so the answer
      // does not depend on the window being active.
      QWidget* const focus = h.DialogWidget()->focusWidget();
      visited << (focus != nullptr ? focus->property("lzwconv_id").toString() : QString());
      QTest::keyClick(focus, Qt::Key_Tab);
    }
    // The strings are control ids: Convert, Exit, Select, Convert again. The path box, 101, sits
    // between Exit and Select in the template but has no tab stop, so it is passed over.
    QCOMPARE(visited, QStringList({"1", "2", "102", "1"}));
  }

  // Asks the frame to close while the conversion is working. The request must not cut the
  // conversion short: the "Done!" box still comes, the run still ends with 0, and the written file
  // must expand to the original bytes. The three million bytes make the work long enough for the
  // posted close to land in the middle of it.
  void CloseDuringConversionWaitsForItsEnd() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("big.txt"));
    const std::vector<std::uint8_t> original = SampleBytes(3000000, 9);
    WriteBytes(file, original);
    bool closeAsked = false;
    bool boxWasUp = true;
    int gaugeWhenAsked = -1;
    SeenBox seen;
    std::shared_ptr<ModalDriver> box;
    int code = -1;
    {
      // This harness must be gone before the second one is built below. Its destructor sets the
      // backend to null, which would otherwise take the backend away from the newer harness.
      Harness h;
      h.SetPath(QFile::encodeName(file).toStdString());
      QWidget* const frame = h.FrameWidget();
      code = h.RunWith([&] {
        // Order matters in this action: the box driver and the close are both armed first, because
        // the click does not return until the conversion is over and its box is answered.
        box = AnswerMessageBox(seen);
        // Fires from the repaints that the conversion lets through.
        QTimer::singleShot(0, [&] {
          closeAsked = true;
          // With no modal widget up, the message box has not appeared yet, so the request arrived
          // while the click was still being handled.
          boxWasUp = QApplication::activeModalWidget() != nullptr;
          gaugeWhenAsked = h.Gauge()->value();
          frame->close();
        });
        QTest::mouseClick(h.Button(kIdConvert), Qt::LeftButton);
      });
    }
    QCOMPARE(code, 0);
    QVERIFY(closeAsked);
    QVERIFY2(!boxWasUp, "the close request came only after the conversion");
    // The starting value of -1 would pass here too; `closeAsked` above rules that out by proving
    // that the timer ran.
    QVERIFY(gaugeWhenAsked < 3000000);
    QCOMPARE(seen.text, QStringLiteral("Done!"));
    // The conversion ran to its end before the frame closed.
    QVERIFY(QFile::exists(file + QStringLiteral(".LZW")));
    // Moves the original away, so that the bytes read back at the end can only be those that the
    // second conversion wrote under the old name.
    QVERIFY(QFile::rename(file, file + QStringLiteral(".orig")));
    Harness again;
    again.SetPath(QFile::encodeName(file + QStringLiteral(".LZW")).toStdString());
    SeenBox restored;
    auto restoreBox = AnswerMessageBox(restored);
    QTest::mouseClick(again.Button(kIdConvert), Qt::LeftButton);
    QCOMPARE(restored.text, QStringLiteral("Done!"));
    QVERIFY(ReadBytes(file) == original);
  }

  // Checks the frame's style and window flags, then that its client area is the dialog and nothing
  // else, and last that neither minimizing nor an explicit resize changes the size.
  void FrameIsFixedAndHoldsExactlyTheDialog() {
    Harness h;
    QWidget* const frame = h.FrameWidget();
    QWidget* const dialog = h.DialogWidget();
    QCOMPARE(h.Frame().Attr().Style, 0x12CA0000u);
    QVERIFY((h.Frame().Attr().ExStyle & ui::kWsExAppWindow) != 0);
    QCOMPARE(frame->windowTitle(), QString::fromLatin1(kApplicationName));
    const Qt::WindowFlags flags = frame->windowFlags();
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    // Equal minimum and maximum sizes are what makes the frame fixed: Qt clamps each resize
    // between the two.
    QCOMPARE(frame->minimumSize(), frame->maximumSize());
    // The client area is the dialog: same size, at the origin, no caption.
    const ui::qt::TBaseUnits units = ui::qt::BaseUnitsFor(dialog->font());
    // 216 by 120 is the template's size in dialog units. The pixel size is derived from the font
    // the dialog really has, so the test holds whichever font is installed.
    const QRect expected = ui::qt::DialogUnitsToPixels(units, 0, 0, 216, 120);
    QCOMPARE(dialog->size(), expected.size());
    QCOMPARE(frame->size(), dialog->size());
    QCOMPARE(dialog->pos(), QPoint(0, 0));
    QVERIFY(!dialog->isWindow());
    QCOMPARE(dialog->parentWidget(), frame);
    // Minimized and restored, it keeps its size.
    QVERIFY(QTest::qWaitForWindowExposed(frame));
    frame->showMinimized();
    QTRY_VERIFY(frame->isMinimized());
    frame->showNormal();
    QTRY_VERIFY(!frame->isMinimized());
    QCOMPARE(frame->size(), expected.size());
    // Asks for 50 pixels more each way; the clamp leaves the size as it was.
    frame->resize(frame->width() + 50, frame->height() + 50);
    QCOMPARE(frame->size(), expected.size());
  }

  // No turn of the event loop lies between the dialog's new size and the comparison, so the frame
  // has to follow at once, and must be fixed again at the new size.
  void FrameFollowsItsClientsSize() {
    Harness h;
    QWidget* const dialog = h.DialogWidget();
    const QSize bigger = dialog->size() + QSize(40, 30);
    dialog->setFixedSize(bigger);
    QCOMPARE(h.FrameWidget()->size(), bigger);
    QCOMPARE(h.FrameWidget()->minimumSize(), h.FrameWidget()->maximumSize());
  }

  // Builds the frame by hand instead of through Harness, which would have created it with the
  // program's own icons before the test could set others. An id with no icon group behind it must
  // leave the window usable, merely without an icon.
  void MissingIconIsNoError() {
    ui::qt::QtBackend backend;
    ui::SetBackend(&backend);
    ui::SetStartUpValues(ui::TStartUpValues{});
    ui::TApplication app("no icon");
    ui::TFrameWindow frame(nullptr, "no icon", new TConverterDlgClient(nullptr), true);
    frame.SetIcon(&app, 4711);
    frame.SetIconSm(&app, 4711);
    frame.Create();
    frame.ShowWindow(ui::kSwShowNormal);
    QWidget* const widget = ui::qt::WidgetOf(frame.GetHandle());
    QVERIFY(widget->isVisible());
    QVERIFY(widget->windowIcon().availableSizes().isEmpty());
  }

  // Only 0 and 7 pass through unchanged; the other requests listed become 1. The value 10 is also
  // Harness's default, so tests that name no show state run with a normal window.
  void ShowStateRule_data() {
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("used");
    QTest::newRow("0 hide") << 0 << 0;
    QTest::newRow("7 minimized, not activated") << 7 << 7;
    QTest::newRow("1 normal") << 1 << 1;
    QTest::newRow("2 minimized") << 2 << 1;
    QTest::newRow("3 maximized") << 3 << 1;
    QTest::newRow("6 minimize") << 6 << 1;
    QTest::newRow("10 the start-up's default") << 10 << 1;
  }
  // Follows one start-up value to its effect. A request of 3, for example, must leave nCmdShow at
  // 1 and the frame visible, neither minimized nor maximized.
  void ShowStateRule() {
    QFETCH(int, requested);
    QFETCH(int, used);
    Harness h(requested);
    QCOMPARE(h.App().nCmdShow, used);
    QWidget* const frame = h.FrameWidget();
    QCOMPARE(frame->isVisible(), used != 0);
    if (used == 7) {
      // Retried because the window system may report the minimized state only after some events
      // have been processed.
      QTRY_VERIFY(frame->isMinimized());
      QVERIFY(frame->testAttribute(Qt::WA_ShowWithoutActivating));
    } else if (used == 1) {
      QVERIFY(!frame->isMinimized());
      QVERIFY(!frame->isMaximized());
    }
  }

  // Recomputes each control's rectangle from the template and the dialog's font, and compares it
  // with the geometry of the live widget.
  void ControlsWhereTheTemplatePutsThem() {
    Harness h;
    const ui::TDialogTemplate& dialog = Template();
    const ui::qt::TBaseUnits units = ui::qt::BaseUnitsFor(h.DialogWidget()->font());
    QVERIFY(units.X > 0 && units.Y > 0);
    // Checked before the loop, which would pass without testing anything if the template had no
    // controls.
    QCOMPARE(dialog.Controls.size(), std::size_t{6});
    for (const ui::TControlTemplate& control : dialog.Controls) {
      QWidget* const widget = h.Control(control.Id);
      QVERIFY2(widget != nullptr, qPrintable(QString::number(control.Id)));
      const QRect expected =
          ui::qt::DialogUnitsToPixels(units, control.X, control.Y, control.Width, control.Height);
      QCOMPARE(widget->geometry(), expected);
      QVERIFY(widget->isVisible());
    }
    // Base units as Windows computes them: the letters' mean width, rounded,
    // and the font's height.
    const QFontMetrics metrics(h.DialogWidget()->font());
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Checks the rounding without repeating it. A rounded mean is off by at most one half, so over
    // 52 letters by at most 26. With a total of 330 the mean is 6.35: units of 6 give 312, which
    // is 18 off and passes, while 7 gives 364, 34 off, and fails.
    QVERIFY(std::abs(units.X * 52 - letters) <= 26);
    QCOMPARE(units.Y, metrics.height());
  }

  void NoTextIsClipped() {
    Harness h;
    QVERIFY(QTest::qWaitForWindowExposed(h.FrameWidget()));
    const QFontMetrics metrics(h.DialogWidget()->font());
    // The info text: each line on one line of the label, all of them inside.
    auto* const info = qobject_cast<QLabel*>(h.Control(kIdInfoText));
    // The contents rectangle leaves out the label's frame, so a text that would run under the
    // sunken edge counts as clipped.
    const QRect inside = info->contentsRect();
    const QStringList lines = info->text().split(QLatin1Char('\n'));
    // Four lines with the blank second one, which takes up height like the rest.
    QCOMPARE(lines.size(), 4);
    for (const QString& line : lines) {
      QVERIFY2(metrics.horizontalAdvance(line) <= inside.width(), qPrintable(line));
    }
    // A block of n lines needs n - 1 line spacings plus one font height. With a spacing of 14 and
    // a height of 13, four lines need 3 * 14 + 13 = 55 pixels.
    QVERIFY2(metrics.lineSpacing() * (lines.size() - 1) + metrics.height() <= inside.height(),
             qPrintable(QStringLiteral("%1 lines of %2 px in %3 px")
                            .arg(lines.size())
                            .arg(metrics.lineSpacing())
                            .arg(inside.height())));
    // The sums above come from the font alone; this asks the label for the height that its own
    // layout needs at its present width.
    QVERIFY(info->heightForWidth(info->width()) <= info->height());
    // The buttons: each text fits the size the style asks for it.
    for (const int id : {kIdConvert, kIdExit, kIdSelect}) {
      QPushButton* const button = h.Button(id);
      const QSize needed = button->sizeHint();
      QVERIFY2(metrics.horizontalAdvance(button->text()) + 8 <= button->width(),
               qPrintable(button->text()));
      QVERIFY2(metrics.height() + 2 <= button->height(), qPrintable(button->text()));
      QVERIFY2(needed.height() <= button->height() + 2, qPrintable(button->text()));
    }
    // The path box holds a line of text.
    QVERIFY(h.PathBox()->minimumSizeHint().height() <= h.PathBox()->height());
  }

  // Whichever stand-in font a Linux system gives the dialog, its texts fit
  // the controls that dialog units sized from that font make.
  void NoTextIsClippedWithAnyStandInFont_data() {
    QTest::addColumn<QString>("family");
    const QStringList installed = QFontDatabase::families();
    for (const std::string& family : ui::qt::DialogFontStandIns()) {
      const QString name = QString::fromStdString(family);
      // A family that is not installed gets no row, since Qt would quietly substitute another font
      // and the row would measure that one.
      if (installed.contains(name, Qt::CaseInsensitive)) QTest::newRow(family.c_str()) << name;
    }
  }
  // Works without a window: the rectangles are computed from the font just as the dialog would get
  // them, so each family can be tried whatever font the dialog itself uses.
  void NoTextIsClippedWithAnyStandInFont() {
    QFETCH(QString, family);
    QFont font(family);
    font.setPointSize(Template().FontPointSize);
    const QFontMetrics metrics(font);
    const ui::qt::TBaseUnits units = ui::qt::BaseUnitsFor(font);
    for (const ui::TControlTemplate& control : Template().Controls) {
      const QRect box =
          ui::qt::DialogUnitsToPixels(units, control.X, control.Y, control.Width, control.Height);
      // The path box and the gauge have no text in the template, so there is nothing to measure.
      if (control.Text.empty()) continue;
      const QStringList lines = QString::fromStdString(control.Text).split(QLatin1Char('\n'));
      const int border = control.ClassName == "STATIC" ? 1 : 3;  // edge, or button frame
      for (const QString& line : lines) {
        // The border is taken off both sides: a button 80 pixels wide has 74 left for its text, a
        // static control of that width 78.
        QVERIFY2(metrics.horizontalAdvance(line) <= box.width() - 2 * border, qPrintable(line));
      }
      const auto count = static_cast<int>(lines.size());
      QVERIFY2(metrics.lineSpacing() * (count - 1) + metrics.height() <= box.height() - 2 * border,
               qPrintable(QString::fromStdString(control.Text)));
    }
  }

  // Checks the built-in icon data at both ends: the images as the reader decodes them, then the
  // sizes that reach the frame's window icon.
  void IconsFromGroup1001() {
    const ui::TIconResource* const icon = ui::BuiltInResources().FindIcon(kIconGroupId);
    QVERIFY(icon != nullptr);
    std::vector<ui::TIconImage> images;
    QVERIFY(ui::ReadIconFile(icon->Data.data(), icon->Data.size(), images));
    QCOMPARE(images.size(), std::size_t{3});
    // Each pair is an edge length and a bit depth. The images are square, so the first number is
    // compared with both width and height.
    const int expected[3][2] = {{32, 4}, {32, 1}, {16, 4}};
    for (std::size_t i = 0; i < 3; ++i) {
      QCOMPARE(images[i].Width, expected[i][0]);
      QCOMPARE(images[i].Height, expected[i][0]);
      QCOMPARE(images[i].BitCount, expected[i][1]);
      // A picture, not a blank: opaque pixels of more than one colour.
      std::set<std::uint32_t> colours;
      for (const std::uint32_t pixel : images[i].Pixels) {
        // The top byte is the alpha value. Transparent pixels are left out, so a single colour on
        // a transparent ground does not count as a picture.
        if ((pixel >> 24) != 0) colours.insert(pixel);
      }
      QVERIFY(colours.size() >= 2);
    }
    // The 32 x 32 images' label reads "LZW" (white on the block).
    const char* const label[5] = {".#...###.#...#..", ".#.....#.#...#..", ".#....#..#.#.#..",
                                  ".#...#...#.#.#..", ".###.###..#.#..."};
    for (std::size_t i = 0; i < 2; ++i) {
      for (int row = 0; row < 5; ++row) {
        QString seen;
        for (int column = 0; column < 16; ++column) {
          // The label covers rows 21 to 25 and columns 8 to 23 of a 32-pixel-wide image stored row
          // by row. Its first pixel is therefore at 21 * 32 + 8 = 680.
          const std::uint32_t pixel = images[i].Pixels[static_cast<std::size_t>((21 + row) * 32 + 8 + column)];
          // Only fully opaque white counts as part of a letter; any other value becomes a dot.
          seen += pixel == 0xFFFFFFFFu ? QLatin1Char('#') : QLatin1Char('.');
        }
        QCOMPARE(seen, QString::fromLatin1(label[row]));
      }
    }
    Harness h;
    const QList<QSize> sizes = h.FrameWidget()->windowIcon().availableSizes();
    QVERIFY(sizes.contains(QSize(32, 32)));
    QVERIFY(sizes.contains(QSize(16, 16)));
  }

  void ExceptionInACommandEndsTheRun() {
    // A command handler that throws: the exception leaves the loop and
    // reaches the start-up's handler, not Qt's event dispatch.
    ui::qt::QtBackend backend;
    SeenBox seen;
    // Armed before the start-up runs, because the box opens and must be answered inside that call.
    auto box = AnswerMessageBox(seen);
    char name[] = "lzwconv-gui";
    char* argv[] = {name, nullptr};
    // The application lives inside the callback, so unwinding destroys it on the way to the
    // start-up's handler.
    const int result = ui::RunStartUp(backend, nullptr, {}, 10, 1, argv, [](int, char**) {
      ThrowingApp app;
      return app.Run();
    });
    QCOMPARE(result, -1);
    // Tells a box that was answered from one that never came.
    QVERIFY(box->Done());
    QCOMPARE(seen.caption, QStringLiteral("Unhandled Exception"));
    QCOMPARE(seen.text, QStringLiteral("Select failed"));
  }

  void Screenshot() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("report.txt"));
    WriteBytes(file, SampleBytes(120000, 3));
    Harness h;
    // The path is a fixed text and not the temporary directory's, so the picture does not change
    // from run to run.
    h.SetPath("/home/user/Documents/report.txt");
    QVERIFY(QTest::qWaitForWindowExposed(h.FrameWidget()));
    // Sets the gauge to 60 of 100, so that the picture shows it partly filled.
    h.Dialog().SetProgressRange(0, 100);
    h.Dialog().SetProgressPosition(60);
    QCoreApplication::processEvents();
    const QPixmap shot = h.FrameWidget()->grab();
    // A pixmap's size is in device pixels and a widget's is not, so this holds only at a device
    // pixel ratio of 1.
    QCOMPARE(shot.size(), h.FrameWidget()->size());
    const QString out = QStringLiteral(LZWCONV_SCREENSHOT_PATH);
    // Saving a pixmap does not create missing directories.
    QVERIFY(QDir().mkpath(QFileInfo(out).path()));
    QVERIFY(shot.save(out, "PNG"));
    qInfo("screenshot: %s", qPrintable(out));
  }
};

QTEST_MAIN(FrameTest)
#include "frame_test.moc"
