#include "ui/qt/qt_backend.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPalette>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionProgressBar>
#include <algorithm>
#include <map>
#include <vector>

#include "ui/window/icon_file.h"
#include "ui/window/styles.h"

namespace ui::qt {
namespace {

QtBackend* current = nullptr;

const QEvent::Type kCloseRequest = static_cast<QEvent::Type>(QEvent::registerEventType());

QString FromText(const std::string& text) {
  return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToText(const QString& text) { return text.toLocal8Bit().toStdString(); }

// A top-level frame. It closes nothing itself: close requests go to the
// portable frame, which decides.
class FramePeer final : public QWidget {
 public:
  FramePeer(TWindowEvents& events, bool resizable, Qt::WindowFlags flags)
      : QWidget(nullptr, flags), events_(&events), resizable_(resizable) {}

  bool Resizable() const { return resizable_; }
  void Detach() { events_ = nullptr; }
  TWindowEvents* Events() const { return events_; }

 protected:
  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    RequestClose();
  }
  void customEvent(QEvent* event) override {
    if (event->type() == kCloseRequest) RequestClose();
  }

 private:
  void RequestClose() {
    if (events_ != nullptr && current != nullptr) {
      TWindowEvents* const events = events_;
      current->Guarded([events] { events->OnCloseRequest(); });
    }
  }

  TWindowEvents* events_;
  bool resizable_;
};

// A dialog from a template. As a frame's client it is a plain child widget;
// QDialog gives it the dialog keyboard: Enter presses the default (or the
// focused) button, Escape rejects, which here is the cancel command.
class DialogPeer final : public QDialog {
 public:
  DialogPeer(QWidget* parent, TWindowEvents& events) : QDialog(parent), events_(&events) {}

  void Command(int id) {
    if (events_ != nullptr && current != nullptr) {
      TWindowEvents* const events = events_;
      current->Guarded([events, id] { events->OnCommand(id); });
    }
  }
  void AddControl(int id, QWidget* control) { controls_[id] = control; }
  QWidget* Control(int id) const {
    const auto found = controls_.find(id);
    return found != controls_.end() ? found->second : nullptr;
  }
  const std::map<int, QWidget*>& Controls() const { return controls_; }
  void Detach() { events_ = nullptr; }
  TWindowEvents* Events() const { return events_; }

  void reject() override { Command(kIdCancel); }
  void accept() override {}
  void done(int) override {}

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QDialog::resizeEvent(event);
    if (events_ != nullptr && current != nullptr && event->oldSize().isValid()) {
      TWindowEvents* const events = events_;
      current->Guarded([events] { events->OnResized(); });
    }
  }

 private:
  TWindowEvents* events_;
  std::map<int, QWidget*> controls_;
};

// The Open-file dialog, refusing what OFN_NOREADONLYRETURN refuses on
// Windows: a read-only file, or one in a write-protected folder. Read-only
// means without write permission for us, or with no write bit at all (which
// also holds for a user, such as root, whom permissions do not stop).
//
// It is the desktop's own dialog where Qt's platform theme offers one (GTK's
// on GNOME, the file chooser portal in a sandbox), else Qt's. Qt's dialog
// stays open over a refusal, as on Windows; the desktop's has gone by the
// time its choice arrives (a portal's always has), so after a refusal the
// dialog ends and AskAgain() says to run it again in the same folder.
class OpenFileDialog final : public QFileDialog {
 public:
  OpenFileDialog(QWidget* parent, bool refuseReadOnly)
      : QFileDialog(parent), refuseReadOnly_(refuseReadOnly) {}

  bool AskAgain() const { return askAgain_; }
  const QString& RefusedFolder() const { return refusedFolder_; }

  void accept() override {
    askAgain_ = false;
    const QStringList files = selectedFiles();
    if (refuseReadOnly_ && files.size() == 1) {
      const QFileInfo info(files.front());
      if (info.isFile()) {
        QString reason;
        if (IsReadOnly(info.absoluteFilePath())) {
          reason = QStringLiteral("This file is set to read-only.");
        } else if (IsReadOnly(info.absolutePath())) {
          reason = QStringLiteral("The folder of this file is write-protected.");
        }
        if (!reason.isEmpty()) {
          // Qt shows a dialog of the desktop's in place of this widget,
          // which then stays off the screen.
          const bool desktops = testAttribute(Qt::WA_DontShowOnScreen);
          QMessageBox box(QMessageBox::Warning, windowTitle(),
                          info.absoluteFilePath() + QStringLiteral("\n") + reason +
                              QStringLiteral("\nTry again with a different file name."),
                          QMessageBox::Ok, desktops ? parentWidget() : this);
          box.setTextFormat(Qt::PlainText);
          box.exec();
          if (desktops) {
            askAgain_ = true;
            refusedFolder_ = info.absolutePath();
            QFileDialog::done(QDialog::Rejected);
          }
          return;  // Qt's dialog stays open, as on Windows
        }
      }
    }
    QFileDialog::accept();
  }

 private:
  static bool IsReadOnly(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat status {};
    if (::stat(name.constData(), &status) != 0) return false;
    const bool anyWriteBit = (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    return !anyWriteBit || ::access(name.constData(), W_OK) != 0;
  }

  bool refuseReadOnly_;
  bool askAgain_ = false;
  QString refusedFolder_;
};


// The progress bar, counting its paints so that a draw that Qt's own
// setValue() already did is not done twice, and remembering the picture its
// last whole paint showed, so that a change of position can repaint only the
// strip between the old and the new end of the fill.
class GaugePeer final : public QProgressBar {
 public:
  explicit GaugePeer(QWidget* parent) : QProgressBar(parent) {}

  int Paints() const { return paints_; }
  // The width of the part the style fills: Qt's styles fill
  // (value - minimum) * width / (maximum - minimum) pixels of it.
  int FillLength() const { return Contents().width(); }

  // Brings the screen up to date with the current value at once: the strip
  // around the fill's old and new ends when only that can differ, else the
  // whole bar. The strip is used for the Fusion style only (Qt's default on
  // Linux), whose bar changes no pixel farther than kFusionReach from the
  // end of its fill; other styles (chunked bars, say) get the whole bar.
  void Redraw() {
    const QRect contents = Contents();
    if (!shown_ || shown_->Low != minimum() || shown_->High != maximum() ||
        layoutDirection() != Qt::LeftToRight || invertedAppearance() ||
        orientation() != Qt::Horizontal ||
        style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0) {
      repaint();
      return;
    }
    const int before = contents.x() + FillOf(shown_->Value, contents.width());
    const int after = contents.x() + FillOf(value(), contents.width());
    const int left = std::min(before, after) - kFusionReach;
    const int right = std::max(before, after) + kFusionReach;
    repaint(QRect(left, 0, right - left + 1, height()));
    shown_->Value = value();
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    ++paints_;
    QProgressBar::paintEvent(event);
    if (event->rect().contains(rect())) shown_ = TShown{minimum(), maximum(), value()};
  }

 private:
  static constexpr int kFusionReach = 4;
  struct TShown {
    int Low;
    int High;
    int Value;
  };

  QRect Contents() const {
    QStyleOptionProgressBar option;
    initStyleOption(&option);
    return style()->subElementRect(QStyle::SE_ProgressBarContents, &option, this);
  }
  int FillOf(int position, int width) const {
    const qint64 span = qint64(maximum()) - minimum();
    return span <= 0 ? width : int((qint64(position) - minimum()) * width / span);
  }

  int paints_ = 0;
  std::optional<TShown> shown_;
};

Qt::FocusPolicy FocusFor(const std::string& className, std::uint32_t style) {
  if (className == "STATIC" || className == "msctls_progress32") return Qt::NoFocus;
  return (style & kWsTabStop) != 0 ? Qt::StrongFocus : Qt::ClickFocus;
}

QWidget* MakeControl(const TControlTemplate& control, DialogPeer* dialog) {
  const std::uint32_t style = control.Style;
  QWidget* widget = nullptr;
  if (control.ClassName == "BUTTON") {
    auto* button = new QPushButton(FromText(control.Text), dialog);
    button->setAutoDefault(true);
    button->setDefault((style & kBsTypeMask) == kBsDefPushButton);
    const int id = control.Id;
    QObject::connect(button, &QPushButton::clicked, dialog, [dialog, id] { dialog->Command(id); });
    widget = button;
  } else if (control.ClassName == "EDIT") {
    auto* edit = new QLineEdit(FromText(control.Text), dialog);
    edit->setReadOnly((style & kEsReadOnly) != 0);
    if (edit->isReadOnly()) {
      // The read-only look, as on Windows: the dialog's grey, not the white
      // of a field to type into (nor of the empty gauge's groove).
      QPalette palette = edit->palette();
      for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Base, palette.color(group, QPalette::Window));
      }
      edit->setPalette(palette);
    }
    edit->setFrame((style & kWsBorder) != 0);
    if ((style & kEsCenter) != 0) edit->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    if ((style & kEsRight) != 0) edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    widget = edit;
  } else if (control.ClassName == "STATIC") {
    auto* label = new QLabel(dialog);
    label->setTextFormat(Qt::PlainText);
    label->setText(FromText(control.Text));
    label->setWordWrap(true);  // static text wraps on Windows too
    label->setIndent(0);       // text starts just inside the edge, as there
    label->setMargin(0);
    const std::uint32_t align = style & 0x3;
    const Qt::Alignment horizontal = align == kSsCenter  ? Qt::AlignHCenter
                                     : align == kSsRight ? Qt::AlignRight
                                                         : Qt::AlignLeft;
    label->setAlignment(horizontal | Qt::AlignTop);
    if ((style & kSsSunken) != 0) {
      label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      label->setLineWidth(1);
    }
    widget = label;
  } else if (control.ClassName == "msctls_progress32") {
    auto* bar = new GaugePeer(dialog);
    bar->setOrientation(Qt::Horizontal);
    bar->setTextVisible(false);
    bar->setRange(0, 100);
    bar->setValue(0);
    widget = bar;
  } else {
    return nullptr;
  }
  widget->setEnabled((style & kWsDisabled) == 0);
  widget->setFocusPolicy(FocusFor(control.ClassName, style));
  widget->setProperty("lzwconv_id", control.Id);
  widget->setProperty("lzwconv_style", static_cast<qulonglong>(style));
  return widget;
}

}  // namespace

const std::vector<std::string>& DialogFontStandIns() {
  // Liberation Sans and Arimo have Arial's metrics, the nearest to MS Sans
  // Serif's; DejaVu Sans is on every Linux that has fontconfig.
  static const std::vector<std::string> families = {"Liberation Sans", "Arimo", "Arial",
                                                    "DejaVu Sans"};
  return families;
}

QFont DialogFont(const TDialogTemplate& dialog) {
  const QStringList families = QFontDatabase::families();
  auto have = [&families](const std::string& name) {
    return families.contains(QString::fromStdString(name), Qt::CaseInsensitive);
  };
  QString family;
  if (have(dialog.FontName)) {
    family = QString::fromStdString(dialog.FontName);
  } else {
    for (const std::string& fallback : DialogFontStandIns()) {
      if (have(fallback)) {
        family = QString::fromStdString(fallback);
        break;
      }
    }
  }
  QFont font = family.isEmpty() ? QApplication::font() : QFont(family);
  if (dialog.FontPointSize > 0) font.setPointSize(dialog.FontPointSize);
  return font;
}

TBaseUnits BaseUnitsFor(const QFont& font) {
  const QFontMetrics metrics(font);
  const int letters =
      metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return TBaseUnits{(letters / 26 + 1) / 2, metrics.height()};
}

namespace {
int MulDiv(int value, int numerator, int denominator) {
  const long long product = static_cast<long long>(value) * numerator;
  return static_cast<int>((product + denominator / 2) / denominator);
}
}  // namespace

QRect DialogUnitsToPixels(const TBaseUnits& units, int x, int y, int width, int height) {
  return QRect(MulDiv(x, units.X, 4), MulDiv(y, units.Y, 8), MulDiv(width, units.X, 4),
               MulDiv(height, units.Y, 8));
}

QtBackend* CurrentQtBackend() { return current; }

QtBackend::QtBackend() {
  current = this;
  // Only the portable layer's quit request ends the loop.
  QApplication::setQuitOnLastWindowClosed(false);
}

QtBackend::~QtBackend() {
  std::vector<QWidget*> windows;
  for (const QWidget* widget : live_) {
    if (widget->isWindow()) windows.push_back(const_cast<QWidget*>(widget));
  }
  live_.clear();
  for (QWidget* window : windows) delete window;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  if (current == this) current = nullptr;
}

void QtBackend::Fail(std::exception_ptr failure) {
  if (!pending_) pending_ = failure;
  QCoreApplication::exit(-1);
}

void QtBackend::RethrowPending() {
  if (!pending_) return;
  std::exception_ptr failure = pending_;
  pending_ = nullptr;
  std::rethrow_exception(failure);
}

QWidget* QtBackend::Live(THandle handle) const {
  QWidget* const widget = WidgetOf(handle);
  return widget != nullptr && IsLive(widget) ? widget : nullptr;
}

int QtBackend::RunMessageLoop() {
  if (quitBeforeLoop_) {
    const int code = *quitBeforeLoop_;
    quitBeforeLoop_.reset();
    return code;
  }
  looping_ = true;
  const int code = QApplication::exec();
  looping_ = false;
  RethrowPending();
  return code;
}

void QtBackend::PostQuit(int code) {
  if (looping_) {
    QCoreApplication::exit(code);
  } else {
    quitBeforeLoop_ = code;
  }
}

namespace {

// Discards user input while a long command lets the window system's events
// through. Qt counts a window manager's close request (WM_DELETE_WINDOW on
// X) as user input: left queued, it would meet the modal message box that
// ends the command and be dropped there, so the events are all taken now,
// the close requests reach the frame (which defers them until the command
// has ended), and the keys and clicks are dropped, as a window that is busy
// drops them; none is left to dismiss the message box unseen.
class DropInput final : public QObject {
 public:
  DropInput() { QCoreApplication::instance()->installEventFilter(this); }
  ~DropInput() override { QCoreApplication::instance()->removeEventFilter(this); }
  DropInput(const DropInput&) = delete;
  DropInput& operator=(const DropInput&) = delete;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::Shortcut:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
      case QEvent::Wheel:
      case QEvent::ContextMenu:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::TouchCancel:
      case QEvent::TabletPress:
      case QEvent::TabletMove:
      case QEvent::TabletRelease:
      case QEvent::InputMethod:
        return true;
      default:
        return false;
    }
  }
};

}  // namespace

void QtBackend::ProcessNonInputEvents() {
  {
    const DropInput dropInput;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  RethrowPending();
}

THandle QtBackend::CreateFrame(const TFrameParams& params, TWindowEvents& events) {
  Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint;
  if ((params.Style & kWsCaption) == kWsCaption) flags |= Qt::WindowTitleHint;
  if ((params.Style & kWsSysMenu) != 0) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if ((params.Style & kWsMinimizeBox) != 0) flags |= Qt::WindowMinimizeButtonHint;
  if ((params.Style & kWsMaximizeBox) != 0) flags |= Qt::WindowMaximizeButtonHint;
  auto* frame = new FramePeer(events, (params.Style & kWsThickFrame) != 0, flags);
  frame->setWindowTitle(FromText(params.Title));
  frame->setProperty("lzwconv_style", static_cast<qulonglong>(params.Style));
  frame->setProperty("lzwconv_exstyle", static_cast<qulonglong>(params.ExStyle));
  live_.insert(frame);
  return HandleOf(frame);
}

THandle QtBackend::CreateDialogWindow(TInstance, int resourceId, THandle parent,
                                      TWindowEvents& events) {
  const TDialogTemplate* const dialogTemplate = BuiltInResources().FindDialog(resourceId);
  if (dialogTemplate == nullptr) return nullptr;
  QWidget* const parentWidget = Live(parent);
  auto* dialog = new DialogPeer(parentWidget, events);
  const bool asClient = parentWidget != nullptr;
  if (asClient) {
    dialog->setWindowFlags(Qt::Widget);  // a client: no caption, no frame of its own
  } else {
    dialog->setWindowTitle(FromText(dialogTemplate->Caption));
  }
  dialog->setProperty("lzwconv_id", resourceId);
  const QFont font = DialogFont(*dialogTemplate);
  dialog->setFont(font);
  const TBaseUnits units = BaseUnitsFor(font);
  const QRect box = DialogUnitsToPixels(units, 0, 0, dialogTemplate->Width, dialogTemplate->Height);
  dialog->setFixedSize(box.size());

  QWidget* firstFocus = nullptr;
  for (const TControlTemplate& control : dialogTemplate->Controls) {
    QWidget* const widget = MakeControl(control, dialog);
    if (widget == nullptr) continue;
    widget->setGeometry(
        DialogUnitsToPixels(units, control.X, control.Y, control.Width, control.Height));
    widget->setVisible((control.Style & kWsVisible) != 0);
    dialog->AddControl(control.Id, widget);
    live_.insert(widget);
    if (firstFocus == nullptr && (control.Style & kWsTabStop) != 0 && widget->isEnabled()) {
      firstFocus = widget;
    }
  }
  if (firstFocus != nullptr) firstFocus->setFocus();
  live_.insert(dialog);
  if (asClient) {
    dialog->move(0, 0);
    dialog->show();
  }
  return HandleOf(dialog);
}

THandle QtBackend::GetDialogItem(THandle dialog, int id) {
  auto* const peer = dynamic_cast<DialogPeer*>(Live(dialog));
  return peer != nullptr ? HandleOf(peer->Control(id)) : nullptr;
}

void QtBackend::DestroyWindow(THandle window) {
  QWidget* const widget = Live(window);
  if (widget == nullptr) return;
  // The window first, then the dialogs inside it, as on Windows.
  std::vector<QWidget*> gone = {widget};
  for (DialogPeer* dialog : widget->findChildren<DialogPeer*>()) {
    if (IsLive(dialog)) gone.push_back(dialog);
  }
  for (QWidget* peer : gone) {
    live_.erase(peer);
    TWindowEvents* events = nullptr;
    if (auto* frame = dynamic_cast<FramePeer*>(peer)) {
      events = frame->Events();
      frame->Detach();
    } else if (auto* dialog = dynamic_cast<DialogPeer*>(peer)) {
      for (const auto& [id, control] : dialog->Controls()) live_.erase(control);
      events = dialog->Events();
      dialog->Detach();
    }
    if (events != nullptr) events->OnDestroyed();
  }
  // Deleted later: this may run inside one of the widget's own handlers.
  widget->hide();
  widget->deleteLater();
}

void QtBackend::PostClose(THandle window) {
  QWidget* const widget = Live(window);
  if (widget != nullptr) QCoreApplication::postEvent(widget, new QEvent(kCloseRequest));
}

void QtBackend::ShowWindow(THandle window, int showState) {
  QWidget* const widget = Live(window);
  if (widget == nullptr) return;
  const bool noActivate = showState == kSwShowNoActivate || showState == kSwShowMinNoActive ||
                          showState == kSwShowNa;
  widget->setAttribute(Qt::WA_ShowWithoutActivating, noActivate);
  switch (showState) {
    case kSwHide:
      widget->hide();
      break;
    case kSwShowMinimized:
    case kSwMinimize:
    case kSwShowMinNoActive:
      widget->showMinimized();
      break;
    case kSwShowMaximized:
      widget->showMaximized();
      break;
    case kSwShow:
    case kSwShowNa:
      widget->show();
      break;
    default:  // normal, no-activate, restore, default
      widget->showNormal();
      break;
  }
}

void QtBackend::SetText(THandle window, const std::string& text) {
  QWidget* const widget = Live(window);
  if (widget == nullptr) return;
  const QString value = FromText(text);
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    edit->setText(value);
  } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
    button->setText(value);
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(value);
  } else {
    widget->setWindowTitle(value);
  }
}

std::string QtBackend::GetText(THandle window, std::size_t maxChars) {
  QWidget* const widget = Live(window);
  if (widget == nullptr) return {};
  QString value;
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    value = edit->text();
  } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
    value = button->text();
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    value = label->text();
  } else {
    value = widget->windowTitle();
  }
  std::string text = ToText(value);
  if (text.size() > maxChars) text.resize(maxChars);
  return text;
}

void QtBackend::EnableWindow(THandle window, bool enable) {
  if (QWidget* const widget = Live(window)) widget->setEnabled(enable);
}

bool QtBackend::IsWindowEnabled(THandle window) {
  QWidget* const widget = Live(window);
  return widget != nullptr && widget->isEnabled();
}

TSize QtBackend::GetWindowSize(THandle window) {
  QWidget* const widget = Live(window);
  if (widget == nullptr) return {};
  const QSize size = widget->isWindow() ? widget->frameGeometry().size() : widget->size();
  return TSize{size.width(), size.height()};
}

void QtBackend::SetClientSize(THandle frame, TSize client) {
  auto* const peer = dynamic_cast<FramePeer*>(Live(frame));
  if (peer == nullptr) return;
  const QSize size(client.Width, client.Height);
  if (peer->Resizable()) {
    peer->resize(size);
  } else {
    peer->setFixedSize(size);
  }
}

bool QtBackend::SetIcon(THandle frame, TInstance, int resourceId, bool smallIcon) {
  QWidget* const widget = Live(frame);
  const TIconResource* const icon = BuiltInResources().FindIcon(resourceId);
  if (widget == nullptr || icon == nullptr) return false;
  std::vector<TIconImage> images;
  if (!ReadIconFile(icon->Data.data(), icon->Data.size(), images)) return false;
  // The system's sizes: 32 for the large icon, 16 for the small one; of
  // several images of that size, the one with the most colours.
  const int wanted = smallIcon ? 16 : 32;
  const TIconImage* best = nullptr;
  for (const TIconImage& image : images) {
    if (image.Width == wanted && (best == nullptr || image.BitCount > best->BitCount)) {
      best = &image;
    }
  }
  if (best == nullptr) return false;
  const QImage picture(reinterpret_cast<const uchar*>(best->Pixels.data()), best->Width,
                       best->Height, best->Width * 4, QImage::Format_ARGB32);
  QIcon windowIcon = widget->windowIcon();
  windowIcon.addPixmap(QPixmap::fromImage(picture.copy()));
  widget->setWindowIcon(windowIcon);
  return true;
}

void QtBackend::LimitText(THandle edit, int maxChars) {
  if (auto* const line = qobject_cast<QLineEdit*>(Live(edit))) line->setMaxLength(maxChars);
}

void QtBackend::SetGaugeRange(THandle gauge, std::int32_t low, std::int32_t high) {
  if (auto* const bar = qobject_cast<QProgressBar*>(Live(gauge))) bar->setRange(low, high);
}

void QtBackend::SetGaugeValue(THandle gauge, std::int32_t value) {
  auto* const bar = dynamic_cast<GaugePeer*>(Live(gauge));
  if (bar == nullptr) return;
  const int paints = bar->Paints();
  bar->setValue(std::clamp(value, bar->minimum(), bar->maximum()));
  // At once: no loop runs during a conversion. (setValue() itself repaints
  // when it judges the change large enough.)
  if (bar->isVisible() && bar->Paints() == paints) bar->Redraw();
}

TGaugeSteps QtBackend::GetGaugeSteps(THandle gauge) {
  // Qt's styles round the filled length down to the pixel.
  const auto* const bar = dynamic_cast<GaugePeer*>(Live(gauge));
  return TGaugeSteps{bar != nullptr ? bar->FillLength() : 0, false, 1};
}

void QtBackend::ShowMessageBox(THandle owner, const std::string& text, const std::string& caption,
                           std::uint32_t type) {
  QMessageBox box(Live(owner));
  box.setWindowTitle(FromText(caption));
  box.setTextFormat(Qt::PlainText);
  box.setText(FromText(text));
  box.setIcon((type & 0xF0) == kMbIconStop ? QMessageBox::Critical : QMessageBox::NoIcon);
  box.setStandardButtons(QMessageBox::Ok);
  box.exec();
  RethrowPending();
}

bool QtBackend::RunOpenFileDialog(TOpenFileRequest& request) {
  QString folder;  // after a refusal, where the dialog starts again
  for (;;) {
    std::optional<std::string> path = RunOpenFileDialogOnce(request, folder);
    if (!path) return false;
    if (path->empty()) continue;  // refused: asked again, in `folder`
    if (path->size() + 1 > request.BufferSize) return false;  // does not fit: as cancelled
    request.Path = *path;
    return true;
  }
}

std::optional<std::string> QtBackend::RunOpenFileDialogOnce(const TOpenFileRequest& request,
                                                            QString& folder) {
  OpenFileDialog dialog(Live(request.Owner), (request.Flags & kOfnNoReadOnlyReturn) != 0);
  if (!folder.isEmpty()) dialog.setDirectory(folder);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode((request.Flags & kOfnFileMustExist) != 0 ? QFileDialog::ExistingFile
                                                              : QFileDialog::AnyFile);
  QStringList filters;
  for (const TFileFilter& filter : request.Filters) {
    // "*.*" is "every file" on Windows; on Linux it would hide names
    // without a dot, so it becomes "*".
    QStringList patterns = FromText(filter.Pattern).split(u';', Qt::SkipEmptyParts);
    for (QString& pattern : patterns) {
      if (pattern == QStringLiteral("*.*")) pattern = QStringLiteral("*");
    }
    filters << FromText(filter.Name) + QStringLiteral(" (") + patterns.join(u' ') +
                   QStringLiteral(")");
  }
  dialog.setNameFilters(filters);
  if (request.FilterIndex >= 1 && request.FilterIndex <= filters.size()) {
    dialog.selectNameFilter(filters[request.FilterIndex - 1]);
  }
  const int result = dialog.exec();
  RethrowPending();
  if (dialog.AskAgain()) {
    folder = dialog.RefusedFolder();
    return std::string();
  }
  if (result != QDialog::Accepted || dialog.selectedFiles().size() != 1) return std::nullopt;
  return QFile::encodeName(dialog.selectedFiles().front()).toStdString();
}

}  // namespace ui::qt
