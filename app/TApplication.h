// The application object. It owns the error report, and every handler of ours runs through
// Guard, so no exception ever crosses Qt's event loop: it ends the handler, is shown to the
// user, and the program goes on handling events.
#pragma once

#include <QApplication>
#include <QIcon>
#include <QString>
#include <exception>
#include <utility>

class TApplication : public QApplication {
  Q_OBJECT

public:
  TApplication(int& argc, char** argv);

  // Runs one event handler of ours. An exception it raises is reported and goes no further.
  template <class Handler>
  static void Guard(Handler&& handler) noexcept {
    try {
      std::forward<Handler>(handler)();
    } catch (const std::exception& error) {
      ShowException(error);
    }
  }

  // The report: an error box captioned with the application's title, modal in effect (no
  // other window takes input until it is answered); a close requested meanwhile is carried
  // out after it.
  static void ShowException(const std::exception& error) noexcept;
  // What the report says: the error's message, ending in a full stop.
  static QString ReportText(const std::exception& error);

  // The program's icon, made from data/tolvessa.svg; empty when the build had no converter.
  static QIcon ProgramIcon();

  // The last line of defence, for an exception from a handler that Guard did not wrap.
  bool notify(QObject* receiver, QEvent* event) override;
};
