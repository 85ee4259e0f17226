// One entry of a Meta lead form turned into an incoming lead.
#pragma once

#include <string>

#include "leads/graph.h"
#include "leads/incoming.h"

namespace kr {

// The incoming lead made of a form entry; `firstSync` is true while the form has no stored
// sync point, and then only leads younger than 48 hours count as fresh.
IncomingLead metaToIncoming(const std::string& formName, bool firstSync, const MetaLead& lead);

// metaToIncoming handed to addIncoming; its result.
bool addLead(const std::string& formName, bool firstSync, const MetaLead& lead);

}  // namespace kr
