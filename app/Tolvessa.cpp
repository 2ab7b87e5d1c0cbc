// The program: the application object, the one window (with the run saved in the file the
// command line names, if any), the event loop. The window outlives the loop, so a run ended
// by a close never touches a destroyed window.
#include <memory>

#include "TApplication.h"
#include "fMain.h"

int main(int argc, char* argv[]) {
  TApplication application(argc, argv);
  auto window = std::make_unique<TfrmMain>();
  frmMain = window.get();
  // tolvessa FILE opens a saved run at start; a file refused leaves the settings table.
  if (const QStringList arguments = QCoreApplication::arguments(); arguments.size() > 1)
    TApplication::Guard([&] { window->OpenRun(arguments.at(1)); });
  window->show();
  return application.exec();
}
