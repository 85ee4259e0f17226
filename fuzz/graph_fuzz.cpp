// A reply of Meta's Graph API and the records the lead poller reads from it.
#include "fuzz/fuzz_util.h"
#include "leads/graph.h"
#include "leads/meta_lead.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kr;
  json reply;
  std::string err = decodeGraphReply(fuzz::text(data, size), 200, &reply);
  fuzz::check(err.empty() == reply.is_object(), "a reply object exactly when there is no error");
  if (!err.empty()) return 0;
  formsOf(reply);
  pagesOf(reply);
  nextPageOf(reply);
  for (const MetaLead& lead : leadsOf(reply)) {
    metaToIncoming("Форма", false, lead);
    metaToIncoming("Форма", true, lead);
  }
  return 0;
}
