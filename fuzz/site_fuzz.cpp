// A reply of the agency website's lead.php and the leads made from it.
#include "fuzz/fuzz_util.h"
#include "leads/site.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kr;
  SiteReply r;
  if (!readSiteReply(fuzz::text(data, size), &r)) return 0;
  fuzz::check(r.hasLeads || r.leads.empty(), "leads only from a list");
  for (const SiteLead& l : r.leads) siteToIncoming(l);
  return 0;
}
