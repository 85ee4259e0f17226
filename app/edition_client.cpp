// Edition "client": a desktop that connects to a CRM server and cannot become the main computer.
#include "core/config.h"

namespace kr {
extern const char kEdition[] = "client";
}
