// The error report: what it says, how it looks, and that no exception gets past it.
#include <QEvent>
#include <new>
#include <stdexcept>

#include <QPushButton>

#include "AppTestSupport.h"
#include "FloatFault.h"
#include "StringGrid.h"
#include "convert.h"

namespace {

// A receiver whose own event handler fails, as a handler of ours might without Guard.
class TFailingReceiver : public QObject {
public:
  bool event(QEvent* event) override {
    if (event->type() == QEvent::User) throw std::runtime_error("Handler failed");
    return QObject::event(event);
  }
};

// What reaches a window past the filters installed after this one: its key presses, and
// whether Qt blocked it for a modal window (Qt then drops the system's close requests).
class TReachingWindow : public QObject {
public:
  explicit TReachingWindow(QWidget& window) : window_(window) { qApp->installEventFilter(this); }
  ~TReachingWindow() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* receiver, QEvent* event) override {
    auto* widget = qobject_cast<QWidget*>(receiver);
    if (widget == nullptr || widget->window() != &window_) return false;
    KeyPresses += event->type() == QEvent::KeyPress;
    Blocked |= widget == &window_ && event->type() == QEvent::WindowBlocked;
    return false;
  }
  int KeyPresses = 0;
  bool Blocked = false;

private:
  QWidget& window_;
};

}  // namespace

class TestErrorReport : public QObject {
  Q_OBJECT

private slots:
  void reportText_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("conversion") << "convert"
                                << "'x' is not a valid integer value"
                                << "'x' is not a valid integer value.";
    QTest::newRow("fault") << "fault"
                           << "Floating point overflow"
                           << "Floating point overflow.";
    QTest::newRow("already ends in a full stop") << "runtime"
                                                 << "Stopped."
                                                 << "Stopped.";
    QTest::newRow("memory") << "memory"
                            << ""
                            << "Out of memory.";
  }

  // Each kind of error reaches the report through Guard, shown once in an error box.
  void reportText() {
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QFETCH(QString, shown);
    const std::string text = message.toStdString();
    TReportCatcher catcher;
    TApplication::Guard([&] {
      if (kind == "convert") throw EConvertError(text);
      if (kind == "fault") throw EFloatFault(text);
      if (kind == "memory") throw std::bad_alloc();
      throw std::runtime_error(text);
    });
    QCOMPARE(catcher.Reports.size(), 1);
    const TReportCatcher::TReport& report = catcher.Reports.front();
    QCOMPARE(report.Text, shown);
    QCOMPARE(report.Title, QString("Tolvessa"));
    QCOMPARE(report.Icon, QMessageBox::Critical);
    QCOMPARE(report.Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  }

  // While the report is up the window beneath takes no input, as under a modal box, but
  // a request to close it is kept, not dropped: the window closes once the report is
  // answered, without a second request.
  void closeRequestedDuringTheReport() {
    ResetWorldGlobals();
    TfrmMain w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.grdSettings->SetCell(2, 1, QStringLiteral("x"));
    TReachingWindow reaching(w);
    TReportCatcher catcher;
    bool stillOpen = false;
    catcher.WhileShown = [&] {
      QTest::keyClick(w.grdSettings, Qt::Key_5);
      w.close();
      stillOpen = w.isVisible() && !w.Closing;
    };
    w.butGo->click();
    QCOMPARE(catcher.Texts(), QStringList{"'x' is not a valid integer value."});
    QCOMPARE(reaching.KeyPresses, 0);
    QVERIFY(!reaching.Blocked);
    QVERIFY(stillOpen);
    QVERIFY(!w.isVisible());
    QVERIFY(w.Closing);
  }

  // An exception from an event handler is reported at dispatch and goes no further.
  void dispatchIsTheLastLineOfDefence() {
    TReportCatcher catcher;
    TFailingReceiver receiver;
    QEvent event(QEvent::User);
    QCoreApplication::sendEvent(&receiver, &event);
    QCOMPARE(catcher.Texts(), QStringList{"Handler failed."});
  }
};

TOLVESSA_TEST_MAIN(TestErrorReport)
#include "test_error_report.moc"
