// Edition "office": a desktop that may become the office's main computer.
#include "core/config.h"

namespace kr {
extern const char kEdition[] = "office";
}
