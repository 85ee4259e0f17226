// The office features' records in memory: attendance, author tours and tour operators, each
// read from its file on first use. They live in the store and share its lock.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/store.h"
#include "office/attendance.h"
#include "office/groups.h"
#include "office/tour_ops.h"

namespace kr {

struct OfficeState {
  bool attLoaded = false;
  AttSettings attSettings;
  std::map<std::string, AttRec> attRecs;

  bool groupsLoaded = false;
  std::vector<Group> groups;

  bool opsLoaded = false;
  std::vector<TourOp> ops;
};

// The current store's office records, made empty (not loaded) on first use.
OfficeState& officeState() REQUIRES(store().mu);

}  // namespace kr
