// Reading JSON request bodies with a per-route size limit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json_fields.h"
#include "server/http.h"
#include "server/reply.h"

namespace kr {

// The body decoded as JSON when it is at most `limit` bytes; a longer body counts as cut off
// and does not decode. Nothing (discarded) on failure.
json parseBody(const Request& req, size_t limit);
// parseBody, or an empty object when the body is not a JSON object: for routes whose
// decoding errors are not reported and missing values count as empty.
json bodyObject(const Request& req, size_t limit = 1 << 20);

}  // namespace kr
