/*
 * Answers a cloud command with a message on stderr and exit status 2.
 */
#include "desktop/cloud.h"

#include <cstdio>

namespace kr {

// `args` must not be empty, since args[0] is printed as the command's name.
int cloudMain(const std::vector<std::string>& args) {
  std::fprintf(stderr, "%s: облачный сервер в этой сборке ещё не доступен\n", args[0].c_str());
  return 2;
}

}  // namespace kr
