// Start-up: choosing the role of the process from its command line.
#pragma once

#include <string>

namespace kr {

int runMain(int argc, char** argv);

}  // namespace kr
