// The file routes: upload, download and delete of attachments.
#pragma once

#include <cstddef>

#include "core/attachments.h"
#include "core/store.h"
#include "server/router.h"

namespace kr {

// What the upload route takes: a little more, so a longer file still gets the route's message.
inline constexpr size_t kAttachmentBodyLimit = kMaxAttachment + (1 << 20);

// POST /api/files: the raw body with its name in `X-Name`; replies `id` and `size`.
void handleFileUpload(Call& call) REQUIRES(store().mu);
// GET /api/files/{id}: the file, with `n` as download name and a non-empty `dl` forcing a
// download; conditional requests and byte ranges as for a static file.
void handleFileGet(Call& call) REQUIRES(store().mu);
// DELETE /api/files/{id}: 204 whether or not there was such a file; 403 when the caller may not
// delete it (see fileDeleteRefusal).
void handleFileDelete(Call& call) REQUIRES(store().mu);

}  // namespace kr
