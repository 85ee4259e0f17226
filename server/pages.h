// The pages, images and page info served to browsers by the public handler.
#pragma once

#include "server/router.h"

namespace kr {

void addPageRoutes(Router& r);

}  // namespace kr
