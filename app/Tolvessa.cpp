// The program: the application object, the one window, the event loop. The window outlives
// the loop, so a run ended by a close never touches a destroyed window.
#include <memory>

#include "TApplication.h"
#include "fMain.h"

int main(int argc, char* argv[]) {
  TApplication application(argc, argv);
  auto window = std::make_unique<TfrmMain>();
  frmMain = window.get();
  window->show();
  return application.exec();
}
