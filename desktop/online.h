// The services that run while the main computer is on line: started with its CRM server and
// stopped with it. The lead pollers are here; the bot and the tunnel join them with online access.
#pragma once

namespace kr {

void startOnline();
void stopOnline();

}  // namespace kr
