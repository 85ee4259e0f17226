// Sales counting and the KPI texts: which clients are this month's sales, whose they are, and
// how far each agent is with the monthly plan.
#pragma once

#include <cstdint>
#include <string>

#include "core/json.h"
#include "core/store.h"
#include "core/users.h"

namespace kr {

// The monthly plan of tour sales per agent: `kpi` of the staff record, 10 when below 1.
int64_t salesPlan() REQUIRES(store().mu);
// `buyDate`, else the fixed-zone date of `created`, else "".
std::string saleDay(const json& client);
// A tour client with status "bought" whose sale day lies in the current month.
bool isMonthSale(const json& client);
// This month's sales credited to that name (through agentOf).
int64_t monthSalesOf(const std::string& name) REQUIRES(store().mu);
// The team overview for a head, the personal plan bar for anyone else.
std::string kpiFor(const User& user) REQUIRES(store().mu);

}  // namespace kr
