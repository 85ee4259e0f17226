// The one executable: desktop program, main computer or cloud server, chosen at start.
#include "app/app.h"
#include "core/settings.h"

int main(int argc, char** argv) {
  kr::installSettings(kr::settingsFromEnvironment());
  kr::App app;
  return app.run({argv + 1, argv + argc});
}
