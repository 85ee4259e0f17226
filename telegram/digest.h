// The morning digest: whom to call back today and who came back from a trip, with the KPI.
#pragma once

#include <string>

#include "core/store.h"
#include "core/users.h"

namespace kr {

// The digest text; "" when there is nothing to remind and `force` is not set.
std::string digestFor(const User& user, bool force) REQUIRES(store().mu);

}  // namespace kr
