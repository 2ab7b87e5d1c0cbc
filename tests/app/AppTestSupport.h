// Shared by the window tests: a main that runs the tests under our application object (its
// error report included), and a hand that answers the error report's modal box.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include "TApplication.h"
#include "uGrid.h"

#define TOLVESSA_TEST_MAIN(TestClass)       \
  int main(int argc, char** argv) {         \
    TApplication application(argc, argv);   \
    TestClass test;                         \
    QTEST_SET_MAIN_SOURCE_PATH              \
    return QTest::qExec(&test, argc, argv); \
  }

// Watches for modal message boxes while it lives; notes each one and presses its OK.
class TReportCatcher : public QObject {
public:
  struct TReport {
    QString Title;
    QString Text;
    QMessageBox::Icon Icon;
    QMessageBox::StandardButtons Buttons;
  };

  TReportCatcher() {
    connect(&poll_, &QTimer::timeout, this, &TReportCatcher::Answer);
    poll_.start(5);
  }

  QList<TReport> Reports;

  QStringList Texts() const {
    QStringList texts;
    for (const TReport& report : Reports) texts << report.Text;
    return texts;
  }

private:
  void Answer() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    Reports.append({box->windowTitle(), box->text(), box->icon(), box->standardButtons()});
    box->done(QMessageBox::Ok);
  }

  QTimer poll_;
};

// Every test starts from the program's own starting values.
inline void ResetWorldGlobals() {
  AtomModels = BuiltInAtomModels;
  RandomState = 0;
}
