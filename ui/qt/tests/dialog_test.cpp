// The converter dialog on the Qt backend: its widgets, Select through Qt's
// Open-file dialog, Convert on real files in both directions, and the
// gauge's pixels. (The dialog's own rules are checked on the stand-in
// backend, ui/tests/.)
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <limits>

#include "ui/file_operations.h"
#include "harness.h"
#include "support/recording_services.h"

using namespace converter;

using namespace testing_ui;

namespace {

// Counts the paints of a widget.
class PaintCounter final : public QObject {
 public:
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

std::string Std(const QString& text) { return QFile::encodeName(text).toStdString(); }

}  // namespace

class DialogTest : public QObject {
  Q_OBJECT

 private:
  // Clicks Select with `driver` answering the Open-file dialog.
  static void Select(Harness& h) { QTest::mouseClick(h.Button(kIdSelect), Qt::LeftButton); }
  // Clicks Convert and returns the one message shown.
  static SeenBox Convert(Harness& h) {
    SeenBox seen;
    auto box = AnswerMessageBox(seen);
    QTest::mouseClick(h.Button(kIdConvert), Qt::LeftButton);
    if (!box->Done()) seen.text = QStringLiteral("<no message box>");
    return seen;
  }

 private slots:
  void ReadyAfterSetUp() {
    Harness h;
    QVERIFY(h.PathBox()->text().isEmpty());
    QVERIFY(h.PathBox()->isReadOnly());
    QCOMPARE(h.PathBox()->focusPolicy() & Qt::TabFocus, 0);  // no tab stop
    QCOMPARE(h.PathBox()->maxLength(), 254);
    // It looks read-only: the dialog's grey, unlike the empty gauge's groove.
    const QColor pathBase = h.PathBox()->palette().color(QPalette::Active, QPalette::Base);
    QCOMPARE(pathBase, h.DialogWidget()->palette().color(QPalette::Active, QPalette::Window));
    QVERIFY(pathBase != h.Gauge()->palette().color(QPalette::Active, QPalette::Base));
    QVERIFY(!h.Button(kIdConvert)->isEnabled());
    QVERIFY(!h.Dialog().ConvertButton().IsWindowEnabled());
    std::int32_t low = -1, high = -1;
    h.Dialog().Gauge().GetRange(low, high);
    QCOMPARE(low, 0);
    QCOMPARE(high, 100);
    QCOMPARE(h.Dialog().Gauge().GetValue(), 0);
    QCOMPARE(h.Gauge()->minimum(), 0);
    QCOMPARE(h.Gauge()->maximum(), 100);
    QCOMPARE(h.Gauge()->value(), 0);
    QVERIFY(h.Button(kIdExit)->isDefault());
    QCOMPARE(h.DialogWidget()->focusWidget(), h.Button(kIdExit));
    // The transfer record is all zero and was copied in, never back.
    const TConverterTransfer& record = TConverterDlgClient::TransferRecord();
    for (const char c : record.PathText) QCOMPARE(c, '\0');
  }

  void SelectChoosesAFile() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("README"));  // no dot in the name
    WriteBytes(file, SampleBytes(100, 1));
    Harness h;
    QStringList filters;
    QString selectedFilter;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    bool nativeRefused = true;
    auto driver = ChooseFile(file, [&](QFileDialog* dialog) {
      filters = dialog->nameFilters();
      selectedFilter = dialog->selectedNameFilter();
      mode = dialog->fileMode();
      nativeRefused = dialog->testOption(QFileDialog::DontUseNativeDialog);
    });
    Select(h);
    QVERIFY(driver->Done());
    QCOMPARE(filters, QStringList({QStringLiteral("All files (*)"), QStringLiteral("LZW files (*.lzw)")}));
    QCOMPARE(selectedFilter, QStringLiteral("All files (*)"));
    QCOMPARE(mode, QFileDialog::ExistingFile);
    // The desktop's own dialog where Qt's platform theme has one; Qt's here,
    // where the platform has none.
    QVERIFY(!nativeRefused);
    // "All files" lets a name without a dot through; "LZW files" does not,
    // and takes .LZW in any case.
    WriteBytes(dir.filePath(QStringLiteral("old.LZW")), SampleBytes(10, 1));
    auto listed = [&dir](const QString& filter) {
      const QString inside = filter.section(u'(', 1).section(u')', 0, 0);
      return QDir(dir.path()).entryList(inside.split(u' '), QDir::Files, QDir::Name);
    };
    QCOMPARE(listed(filters.value(0)), QStringList({QStringLiteral("README"), QStringLiteral("old.LZW")}));
    QCOMPARE(listed(filters.value(1)), QStringList({QStringLiteral("old.LZW")}));
    QCOMPARE(h.PathBox()->text(), file);
    QCOMPARE(h.Dialog().GetSelectedPath(), Std(file));
    QVERIFY(h.Button(kIdConvert)->isEnabled());
    QCOMPARE(h.Gauge()->value(), 0);
  }

  void SelectCancelledClearsAnEarlierSelection() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("report.txt"));
    WriteBytes(file, SampleBytes(5000, 2));
    Harness h;
    auto choose = ChooseFile(file);
    Select(h);
    QVERIFY(choose->Done());
    const SeenBox done = Convert(h);
    QCOMPARE(done.text, QStringLiteral("Done!"));
    QCOMPARE(h.Gauge()->value(), 5000);

    auto cancel = CancelFileDialog();
    Select(h);
    QVERIFY(cancel->Done());
    QVERIFY(h.PathBox()->text().isEmpty());
    QVERIFY(!h.Button(kIdConvert)->isEnabled());
    // Position 0 within the limits the operation left.
    QCOMPARE(h.Gauge()->value(), 0);
    QCOMPARE(h.Gauge()->maximum(), 5000);
  }

  void SelectTooLongEndsAsCancelled_data() {
    QTest::addColumn<int>("pathLength");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("253 characters fit") << 253 << true;
    QTest::newRow("254 characters do not") << 254 << false;
    QTest::newRow("300 characters do not") << 300 << false;
  }
  void SelectTooLongEndsAsCancelled() {
    QFETCH(int, pathLength);
    QFETCH(bool, accepted);
    QTemporaryDir dir;
    // Folders of 50 characters, then a file name that makes up the length.
    QString folder = dir.path();
    while (pathLength - folder.size() > 60) {
      folder += QLatin1Char('/') + QString(49, QLatin1Char('d'));
      QVERIFY(QDir().mkpath(folder));
    }
    const int nameLength = pathLength - static_cast<int>(folder.size()) - 1;
    QVERIFY(nameLength > 0);
    const QString file = folder + QLatin1Char('/') + QString(nameLength, QLatin1Char('f'));
    QCOMPARE(file.size(), pathLength);
    WriteBytes(file, SampleBytes(10, 3));
    Harness h;
    auto choose = ChooseFile(file);
    Select(h);
    QVERIFY(choose->Done());
    QCOMPARE(h.PathBox()->text(), accepted ? file : QString());
    QCOMPARE(h.Button(kIdConvert)->isEnabled(), accepted);
  }

  void SelectRefusesReadOnly_data() {
    QTest::addColumn<bool>("readOnlyFile");
    QTest::newRow("read-only file") << true;
    QTest::newRow("write-protected folder") << false;
  }
  void SelectRefusesReadOnly() {
    QFETCH(bool, readOnlyFile);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("sub"));
    QVERIFY(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/data.bin");
    WriteBytes(file, SampleBytes(10, 4));
    const QString locked = readOnlyFile ? file : folder;
    const QFile::Permissions before = QFile::permissions(locked);
    QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadUser |
                                              QFile::ExeUser));
    Harness h;
    SeenBox refusal;
    std::shared_ptr<ModalDriver> answer, cancel;
    auto choose = ChooseFile(file, [&](QFileDialog*) {
      // The refusal shows over the Open-file dialog, which then stays open.
      answer = ModalDriver::When<QMessageBox>([&](QMessageBox* box) {
        refusal.text = box->text();
        cancel = CancelFileDialog();
        box->button(QMessageBox::Ok)->click();
      });
    });
    Select(h);
    QFile::setPermissions(locked, before);
    QVERIFY(choose->Done());
    QVERIFY(answer && answer->Done());
    QVERIFY(cancel && cancel->Done());
    QVERIFY2(refusal.text.contains(readOnlyFile ? QStringLiteral("read-only")
                                                : QStringLiteral("write-protected")),
             qPrintable(refusal.text));
    QVERIFY(h.PathBox()->text().isEmpty());
    QVERIFY(!h.Button(kIdConvert)->isEnabled());
  }

  // The desktop's dialog (GTK's, a portal's) has gone by the time its choice
  // arrives: a refused choice runs the dialog again, in the file's folder,
  // and the refusal's box shows over the converter. Simulated on Qt's own
  // dialog with the attribute that Qt gives it while a desktop's dialog
  // stands in for it.
  void SelectRefusalAsksTheDesktopsDialogAgain() {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("sub"));
    QVERIFY(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/data.bin");
    WriteBytes(file, SampleBytes(10, 4));
    const QFile::Permissions before = QFile::permissions(file);
    QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadUser));
    Harness h;
    SeenBox refusal;
    QWidget* refusalParent = nullptr;
    QString secondFolder;
    QPointer<QFileDialog> first;
    bool firstGone = false;
    std::shared_ptr<ModalDriver> answer, second;
    auto choose = ChooseFile(file, [&](QFileDialog* dialog) {
      first = dialog;
      dialog->setAttribute(Qt::WA_DontShowOnScreen);
      answer = ModalDriver::When<QMessageBox>([&](QMessageBox* box) {
        refusal.text = box->text();
        refusalParent = box->parentWidget();
        second = ModalDriver::When<QFileDialog>([&](QFileDialog* again) {
          firstGone = first.isNull();
          secondFolder = again->directory().absolutePath();
          QTest::keyClick(again, Qt::Key_Escape);
        });
        box->button(QMessageBox::Ok)->click();
      });
    });
    Select(h);
    QFile::setPermissions(file, before);
    QVERIFY(choose->Done());
    QVERIFY(answer && answer->Done());
    QVERIFY(second && second->Done());
    QVERIFY2(refusal.text.contains(QStringLiteral("read-only")), qPrintable(refusal.text));
    QCOMPARE(refusalParent, h.DialogWidget());
    QVERIFY(firstGone);
    QCOMPARE(secondFolder, QFileInfo(folder).absoluteFilePath());
    QVERIFY(h.PathBox()->text().isEmpty());
    QVERIFY(!h.Button(kIdConvert)->isEnabled());
  }

  void ConvertBothDirections() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("report.txt"));
    const std::vector<std::uint8_t> original = SampleBytes(300000, 5);
    WriteBytes(file, original);
    // The container the file operations write for the same bytes.
    const QString reference = dir.filePath(QStringLiteral("reference.txt"));
    WriteBytes(reference, original);
    lzw::testing::RecordingServices quiet(Std(reference));
    lzw::CompressFile(quiet);
    QVERIFY(quiet.Messages() == std::vector<std::string>{"Done!"});

    Harness h;
    auto choose = ChooseFile(file);
    Select(h);
    QVERIFY(choose->Done());
    const SeenBox compressed = Convert(h);
    QCOMPARE(compressed.text, QStringLiteral("Done!"));
    QCOMPARE(compressed.caption, QString::fromLatin1(kApplicationName));
    QCOMPARE(compressed.icon, QMessageBox::NoIcon);
    QCOMPARE(compressed.buttons, 1);
    const QString container = file + QStringLiteral(".LZW");
    const std::vector<std::uint8_t> written = ReadBytes(container);
    QVERIFY(!written.empty());
    QVERIFY(written == ReadBytes(reference + QStringLiteral(".LZW")));
    QCOMPARE(h.Gauge()->maximum(), 300000);
    QCOMPARE(h.Gauge()->value(), 300000);
    // Convert stays enabled and keeps the path.
    QVERIFY(h.Button(kIdConvert)->isEnabled());
    QCOMPARE(h.PathBox()->text(), file);

    QVERIFY(QFile::remove(file));
    auto chooseContainer = ChooseFile(container);
    Select(h);
    QVERIFY(chooseContainer->Done());
    const SeenBox restored = Convert(h);
    QCOMPARE(restored.text, QStringLiteral("Done!"));
    QVERIFY(ReadBytes(file) == original);
    lzw::ContainerSummary summary;
    std::error_code reason;
    const std::unique_ptr<lzw::File> opened = lzw::OpenForReading(Std(container), reason);
    QVERIFY(opened != nullptr);
    QVERIFY(lzw::ReadSummary(*opened, summary).Ok());
    QCOMPARE(h.Gauge()->maximum(), static_cast<int>(summary.ChunkCount));
    QCOMPARE(h.Gauge()->value(), static_cast<int>(summary.ChunkCount));
  }

  void ConvertTwiceWritesTheContainerAnew() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("notes.txt"));
    WriteBytes(file, SampleBytes(200000, 6));
    Harness h;
    auto choose = ChooseFile(file);
    Select(h);
    QVERIFY(choose->Done());
    QCOMPARE(Convert(h).text, QStringLiteral("Done!"));
    const qint64 firstSize = QFileInfo(file + QStringLiteral(".LZW")).size();

    // The same path again, now for a much shorter file: nothing of the
    // first container may be left.
    const std::vector<std::uint8_t> shorter = SampleBytes(1000, 7);
    WriteBytes(file, shorter);
    QCOMPARE(Convert(h).text, QStringLiteral("Done!"));
    QVERIFY(QFileInfo(file + QStringLiteral(".LZW")).size() < firstSize);
    QVERIFY(QFile::remove(file));
    QCOMPARE(Convert(h).text, QStringLiteral("Source file not found"));
    QVERIFY(QFile::rename(file + QStringLiteral(".LZW"), file + QStringLiteral(".lzw")));
    h.SetPath(Std(file + QStringLiteral(".lzw")));
    QCOMPARE(Convert(h).text, QStringLiteral("Done!"));
    QVERIFY(ReadBytes(file) == shorter);
  }

  // What the bar shows after each position, against a bar of Qt's own set
  // to the stored position: the same pixels, though the gauge asks Qt to
  // draw only when its picture changes; and a change is drawn at once,
  // without the event loop.
  void GaugeShowsTheStoredPosition_data() {
    QTest::addColumn<qint64>("low");
    QTest::addColumn<qint64>("high");
    QTest::addColumn<qint64>("step");
    QTest::newRow("short range, every value") << 0LL << 100LL << 1LL;
    QTest::newRow("1000 values, every value") << 0LL << 1000LL << 1LL;
    QTest::newRow("odd range, every value") << 0LL << 1237LL << 1LL;
    QTest::newRow("offset limits") << -700LL << 300LL << 1LL;
    QTest::newRow("a file's bytes") << 0LL << 3000001LL << 2999LL;
    QTest::newRow("4 GiB - 1, scaled") << 0LL << 4294967295LL << 4294967LL;
  }
  void GaugeShowsTheStoredPosition() {
    QFETCH(qint64, low);
    QFETCH(qint64, high);
    QFETCH(qint64, step);
    Harness h;
    QVERIFY(QTest::qWaitForWindowExposed(h.FrameWidget()));
    h.Dialog().SetProgressRange(low, high);
    QCoreApplication::processEvents();
    QProgressBar* const bar = h.Gauge();
    QProgressBar reference(h.DialogWidget());
    // Over the info text, not over the gauge: a repaint of a bar repaints
    // what lies under it.
    reference.setGeometry(QRect(QPoint(0, 0), bar->size()));
    reference.setTextVisible(false);
    reference.setFocusPolicy(bar->focusPolicy());
    reference.show();
    std::int32_t gaugeLow = 0, gaugeHigh = 0;
    h.Dialog().Gauge().GetRange(gaugeLow, gaugeHigh);
    reference.setRange(gaugeLow, gaugeHigh);
    PaintCounter counter(bar);
    int draws = 0, positions = 0;
    for (qint64 position = low; position <= high; position += step) {
      const int before = counter.paints;
      const std::int32_t shownBefore = bar->value();
      h.Dialog().SetProgressPosition(position);
      ++positions;
      const std::int32_t stored = h.Dialog().Gauge().GetValue();
      reference.setValue(stored);
      if (bar->value() != shownBefore) {
        QVERIFY2(counter.paints > before, "a change is drawn at once");
        ++draws;
      } else {
        QCOMPARE(counter.paints, before);
      }
      const QImage expected = reference.grab().toImage();
      if (bar->grab().toImage() != expected) {
        QFAIL(qPrintable(QStringLiteral("position %1 (stored %2, shown %3) looks different")
                             .arg(position).arg(stored).arg(bar->value())));
      }
      // What the window holds, not a fresh rendering: a draw of only part of
      // the bar must leave it as a whole drawing would.
      const QPoint at = bar->mapTo(bar->window(), QPoint(0, 0));
      const QImage onScreen = bar->screen()
                                  ->grabWindow(bar->window()->winId(), at.x(), at.y(),
                                               bar->width(), bar->height())
                                  .toImage()
                                  .convertToFormat(QImage::Format_RGB32);
      if (onScreen != expected.convertToFormat(QImage::Format_RGB32)) {
        QFAIL(qPrintable(QStringLiteral("position %1 (stored %2) is not what the window shows")
                             .arg(position).arg(stored)));
      }
    }
    // Full is drawn; the bar is drawn at most once per pixel (and empty).
    h.Dialog().SetProgressPosition(high);
    QCOMPARE(bar->value(), gaugeHigh);
    QVERIFY2(draws <= bar->width() + 2, qPrintable(QString::number(draws)));
    qInfo("%d positions, %d drawn", positions, draws);
  }
};

QTEST_MAIN(DialogTest)
#include "dialog_test.moc"
