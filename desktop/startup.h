// Start-up: choosing the role of the process from its command line.
#pragma once

#include <string>

namespace kr {

int runMain(int argc, char** argv);

// "127.0.0.1:47815", or that host with the port from a non-empty KR_PORT.
std::string localAddress(const char* krPort);

}  // namespace kr
