// The converter dialog on the Qt backend: its states, Select through Qt's
// Open-file dialog, Convert on real files in both directions, the gauge's
// clamping and scaling, and which operation Convert picks by name.
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QTest>
#include <limits>

#include "container/dialog_services.h"
#include "container/file_operations.h"
#include "harness.h"

using namespace testing_ui;

namespace {

// The file operations with a path and silent services, to produce the
// container the dialog must write.
class QuietServices final : public lzw::DialogServices {
 public:
  explicit QuietServices(std::string path) : path_(std::move(path)) {}
  std::string GetSelectedPath() override { return path_; }
  void SetProgressRange(std::int64_t, std::int64_t) override {}
  void SetProgressPosition(std::int64_t) override {}
  void ShowMessage(const std::string& text) override { message = text; }
  std::string message;

 private:
  std::string path_;
};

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
    bool nonNative = false;
    auto driver = ChooseFile(file, [&](QFileDialog* dialog) {
      filters = dialog->nameFilters();
      selectedFilter = dialog->selectedNameFilter();
      mode = dialog->fileMode();
      nonNative = dialog->testOption(QFileDialog::DontUseNativeDialog);
    });
    Select(h);
    QVERIFY(driver->Done());
    QCOMPARE(filters, QStringList({QStringLiteral("All files (*)"), QStringLiteral("LZW files (*.lzw)")}));
    QCOMPARE(selectedFilter, QStringLiteral("All files (*)"));
    QCOMPARE(mode, QFileDialog::ExistingFile);
    QVERIFY(nonNative);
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

  void ConvertBothDirections() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("report.txt"));
    const std::vector<std::uint8_t> original = SampleBytes(300000, 5);
    WriteBytes(file, original);
    // The container the file operations write for the same bytes.
    const QString reference = dir.filePath(QStringLiteral("reference.txt"));
    WriteBytes(reference, original);
    QuietServices quiet(Std(reference));
    lzw::CompressFile(quiet);
    QCOMPARE(quiet.message, std::string("Done!"));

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
    std::string error;
    QVERIFY(lzw::ReadContainerSummary(Std(container), summary, error));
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

  void ProgressClamping_data() {
    QTest::addColumn<qint64>("low");
    QTest::addColumn<qint64>("high");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<int>("gaugeLow");
    QTest::addColumn<int>("gaugeHigh");
    QTest::addColumn<int>("gaugeValue");
    const qint64 max32 = std::numeric_limits<std::int32_t>::max();
    const qint64 max4g = 4294967295LL;
    QTest::newRow("empty file: 0, 0 gives 0, 1") << 0LL << 0LL << 1LL << 0 << 1 << 1;
    QTest::newRow("low above high") << 5LL << 3LL << 6LL << 5 << 6 << 6;
    QTest::newRow("within") << 0LL << 1000LL << 250LL << 0 << 1000 << 250;
    QTest::newRow("above high stores high") << 0LL << 1000LL << 5000LL << 0 << 1000 << 1000;
    QTest::newRow("below low stores low") << 10LL << 1000LL << -7LL << 10 << 1000 << 10;
    QTest::newRow("largest 32-bit range") << 0LL << max32 << max32 << 0 << int(max32) << int(max32);
    QTest::newRow("4 GiB - 1 scaled by 2, full")
        << 0LL << max4g << max4g << 0 << int(max4g >> 1) << int(max4g >> 1);
    QTest::newRow("4 GiB - 1 scaled by 2, half")
        << 0LL << max4g << 2147483648LL << 0 << int(max4g >> 1) << (1 << 30);
    QTest::newRow("4 GiB - 1 scaled, above high") << 0LL << max4g << max4g + 10 << 0
                                                  << int(max4g >> 1) << int(max4g >> 1);
    QTest::newRow("range past 2^31 from a high low")
        << max32 << max4g << max32 << 0 << int((max4g - max32) >> 1) << 0;
  }
  void ProgressClamping() {
    QFETCH(qint64, low);
    QFETCH(qint64, high);
    QFETCH(qint64, position);
    QFETCH(int, gaugeLow);
    QFETCH(int, gaugeHigh);
    QFETCH(int, gaugeValue);
    Harness h;
    h.Dialog().SetProgressRange(low, high);
    QCOMPARE(h.Gauge()->minimum(), gaugeLow);
    QCOMPARE(h.Gauge()->maximum(), gaugeHigh);
    h.Dialog().SetProgressPosition(position);
    QCOMPARE(h.Dialog().Gauge().GetValue(), gaugeValue);
    QCOMPARE(h.Gauge()->value(), gaugeValue);
  }

  void ProgressPositionDrawsAtOnceOnlyWhenItChanges() {
    Harness h;
    QVERIFY(QTest::qWaitForWindowExposed(h.FrameWidget()));
    QCoreApplication::processEvents();
    h.Dialog().SetProgressRange(0, 100);
    PaintCounter counter(h.Gauge());
    h.Dialog().SetProgressPosition(40);  // no event loop runs: the paint is direct
    const int painted = counter.paints;
    QVERIFY(painted >= 1);
    h.Dialog().SetProgressPosition(40);
    QCOMPARE(counter.paints, painted);
    h.Dialog().SetProgressPosition(400);  // clamps to 100: a change
    QVERIFY(counter.paints > painted);
    const int full = counter.paints;
    h.Dialog().SetProgressPosition(100);
    QCOMPARE(counter.paints, full);
    QCOMPARE(h.Gauge()->value(), 100);
  }

  void ConvertRoutesByName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    const QString restore = QStringLiteral("LZW file not found");
    const QString compress = QStringLiteral("Source file not found");
    QTest::newRow(".LZW") << QStringLiteral("/x/a.LZW") << restore;
    QTest::newRow(".Lzw") << QStringLiteral("/x/a.Lzw") << restore;
    QTest::newRow(".lzw") << QStringLiteral("/x/a.lzw") << restore;
    QTest::newRow("only .lzw") << QStringLiteral(".lzw") << restore;
    QTest::newRow(".lzw.txt") << QStringLiteral("/x/a.lzw.txt") << compress;
    QTest::newRow(".zlw") << QStringLiteral("/x/a.zlw") << compress;
    QTest::newRow("lzw without dot") << QStringLiteral("/x/alzw") << compress;
    QTest::newRow("three characters") << QStringLiteral("lzw") << compress;
    QTest::newRow("one character") << QStringLiteral("a") << compress;
  }
  void ConvertRoutesByName() {
    QFETCH(QString, name);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(QDir::setCurrent(dir.path()));  // relative names stay inside it
    Harness h;
    h.SetPath(Std(name));
    const SeenBox seen = Convert(h);
    QCOMPARE(seen.text, message);
    // Convert closes nothing: the dialog, its path and Convert remain.
    QVERIFY(h.Dialog().GetHandle() != nullptr);
    QCOMPARE(h.PathBox()->text(), name);
    QVERIFY(h.Button(kIdConvert)->isEnabled());
    QVERIFY(QDir::setCurrent(QDir::tempPath()));
  }
};

QTEST_MAIN(DialogTest)
#include "dialog_test.moc"
