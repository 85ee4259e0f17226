// One entry of a Meta lead form turned into an incoming lead.
#pragma once

#include <string>
#include <vector>

#include "leads/graph.h"
#include "leads/incoming.h"

namespace kr {

// The incoming lead made of a form entry; `firstSync` is true while the form has no stored
// sync point, and then only leads younger than 48 hours count as fresh.
IncomingLead metaToIncoming(const std::string& formName, bool firstSync, const MetaLead& lead);

// The entries of one form's sync handed to addIncoming together (one write); how many were
// added or merged.
int addLeads(const std::string& formName, bool firstSync, const std::vector<MetaLead>& leads);

}  // namespace kr
