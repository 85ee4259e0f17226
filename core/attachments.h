// File attachments: the files staff attach to clients, groups and messages, kept as plain files
// in one folder of the data directory and named everywhere by their file id.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/status.h"

namespace kr {

inline constexpr const char* kAttachFolder = "Скриншоты";
// The largest upload, 25 MB.
inline constexpr size_t kMaxAttachment = 26'214'400;

// The attachments folder inside the data directory (not created).
std::string attachmentsFolder();
// Creates the attachments folder and its parents when missing.
Status ensureAttachmentsFolder();

// Where the attachment lives; "" when `id` is not a valid file id, so that no other name in or
// outside the folder can be reached through an id.
std::string attachmentPath(std::string_view id);
// Reads an attachment's bytes; false (and `err` set) for an invalid id or an unreadable file.
bool readAttachment(std::string_view id, std::string* out, std::string* err = nullptr);
// Stores bytes as a new attachment with the extension `ext` ("pdf", "jpg", …), creating the
// folder when needed; the new id in *id. The file appears whole or not at all.
Status storeAttachment(std::string_view bytes, std::string_view ext, std::string* id);
// Removes an attachment; an invalid id or a missing file is ignored.
void deleteAttachment(std::string_view id);
// The Content-Type served for an attachment, by the extension of its id.
std::string_view attachmentContentType(std::string_view id);

}  // namespace kr
