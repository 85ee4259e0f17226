// The headless cloud server: `serve` and `admin NAME PASSWORD`.
#pragma once

#include <string>
#include <vector>

namespace kr {

// Runs the cloud server or one of its commands; args start with "serve" or "admin".
int cloudMain(const std::vector<std::string>& args);

}  // namespace kr
