#include "TApplication.h"

#include <algorithm>

#include <QDir>
#include <QEventLoop>
#include <QIcon>
#include <QList>
#include <QMessageBox>
#include <QPointer>

#include "ErrorText.h"

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  // Only the name: a display name would also be appended to every window title by Qt.
  setApplicationName(QStringLiteral("Tolvessa"));
  // The desktop entry's name without ".desktop": on Wayland the window's app id, by which
  // the shell finds the entry's name and icon (on X11 the class, this application's name,
  // matches the entry's StartupWMClass).
  setDesktopFileName(QStringLiteral("org.tolvessa.Tolvessa"));
  setWindowIcon(ProgramIcon());
}

// Every size the build made, each named tolvessa-SIZE.png, from the smallest up.
QIcon TApplication::ProgramIcon() {
  QList<int> sizes;
  for (const QString& name : QDir(QStringLiteral(":/icons")).entryList())
    sizes << name.section(QLatin1Char('-'), 1).section(QLatin1Char('.'), 0, 0).toInt();
  std::sort(sizes.begin(), sizes.end());
  QIcon icon;
  for (const int size : sizes)
    icon.addFile(QStringLiteral(":/icons/tolvessa-%1.png").arg(size), QSize(size, size));
  return icon;
}

QString TApplication::ReportText(const std::exception& error) {
  return QString::fromStdString(ErrorReportText(error));
}

namespace {

// Input a modal box keeps from the other windows.
bool IsInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress: case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: case QEvent::MouseMove: case QEvent::Wheel:
    case QEvent::KeyPress: case QEvent::KeyRelease: case QEvent::ShortcutOverride:
    case QEvent::ContextMenu: case QEvent::TouchBegin: case QEvent::TouchUpdate:
    case QEvent::TouchEnd: case QEvent::TabletPress: case QEvent::TabletRelease:
    case QEvent::TabletMove: case QEvent::DragEnter: case QEvent::DragMove: case QEvent::Drop:
      return true;
    default:
      return false;
  }
}

// The report's box, modal in effect: until it is answered no other window takes input.
// Not by Qt's modality, though: Qt drops a close request for a window a modal box blocks,
// and the window would then need a second close. Here a close request is kept instead,
// and carried out once the box is answered.
class TReportBox : public QObject {
public:
  TReportBox(QWidget* owner, const QString& text)
      : box_(QMessageBox::Critical, QApplication::applicationDisplayName(), text,
             QMessageBox::Ok, owner) {
    box_.setWindowModality(Qt::NonModal);  // a message box is made modal by default
  }

  void Answer() {
    qApp->installEventFilter(this);
    QEventLoop answered;
    connect(&box_, &QDialog::finished, &answered, &QEventLoop::quit);
    box_.show();
    answered.exec(QEventLoop::DialogExec);
    qApp->removeEventFilter(this);
    for (const QPointer<QWidget>& window : closeRequested_)
      if (window) window->close();
  }

protected:
  bool eventFilter(QObject* receiver, QEvent* event) override {
    auto* widget = qobject_cast<QWidget*>(receiver);
    if (widget == nullptr || widget->window() == &box_) return false;
    if (event->type() == QEvent::Close && widget->isWindow()) {
      if (!closeRequested_.contains(widget)) closeRequested_ << widget;
      event->ignore();
      return true;
    }
    return IsInput(event->type());
  }

private:
  QMessageBox box_;
  QList<QPointer<QWidget>> closeRequested_;
};

}  // namespace

void TApplication::ShowException(const std::exception& error) noexcept {
  try {
    TReportBox(activeWindow(), ReportText(error)).Answer();
  } catch (...) {
    // Nothing is left to tell the user with; the program carries on regardless.
  }
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  bool handled = false;
  Guard([&] { handled = QApplication::notify(receiver, event); });
  return handled;
}
