// Going on line and off line on the main computer.
#include "desktop/online.h"

#include "leads/meta.h"
#include "leads/site.h"

namespace kr {

void startOnline() {
  startLeads();
  startSite();
}

void stopOnline() {
  stopLeads();
  stopSite();
}

}  // namespace kr
