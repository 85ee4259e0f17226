// The one executable: desktop program, main computer or cloud server, chosen at start.
#include "desktop/startup.h"

int main(int argc, char** argv) { return kr::runMain(argc, argv); }
