#include "TApplication.h"

#include <QIcon>
#include <QMessageBox>

#include "ErrorText.h"

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  // Only the name: a display name would also be appended to every window title by Qt.
  setApplicationName(QStringLiteral("Tolvessa"));
  setWindowIcon(ProgramIcon());
}

QIcon TApplication::ProgramIcon() {
  QIcon icon;
  for (const int size : {16, 32, 48, 256})
    icon.addFile(QStringLiteral(":/icons/tolvessa-%1.png").arg(size), QSize(size, size));
  return icon;
}

QString TApplication::ReportText(const std::exception& error) {
  return QString::fromStdString(ErrorReportText(error));
}

void TApplication::ShowException(const std::exception& error) noexcept {
  try {
    QMessageBox::critical(activeWindow(), applicationDisplayName(), ReportText(error));
  } catch (...) {
    // Nothing is left to tell the user with; the program carries on regardless.
  }
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  bool handled = false;
  Guard([&] { handled = QApplication::notify(receiver, event); });
  return handled;
}
