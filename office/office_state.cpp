/*
 * Attaches empty office records to the current store when first asked.
 */
#include "office/office_state.h"

namespace kr {

OfficeState& officeState() {
  std::shared_ptr<OfficeState>& office = store().office;
  if (!office) office = std::make_shared<OfficeState>();
  return *office;
}

}  // namespace kr
