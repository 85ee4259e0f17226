#include "web/embedded.h"

namespace kr {

const WebFile* findWebFile(std::string_view path) {
  for (const WebFile& f : webFiles()) {
    if (f.path == path) return &f;
  }
  return nullptr;
}

}  // namespace kr
