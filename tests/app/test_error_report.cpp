// The error report: what it says, how it looks, and that no exception gets past it.
#include <QEvent>
#include <new>
#include <stdexcept>

#include "AppTestSupport.h"
#include "FloatFault.h"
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
