// Content sniffing: what the first bytes of an upload are, by the WHATWG MIME Sniffing rules
// for a resource of unknown type, and which attachment extension that allows.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kr {

// Only this many leading bytes are looked at.
inline constexpr size_t kSniffLen = 512;

// The MIME type the rules give the first kSniffLen bytes of `data`: "image/png",
// "application/pdf", "application/zip", …; "application/octet-stream" for data that matches no
// signature and holds a binary byte, "text/plain" for the rest.
std::string_view sniffType(std::string_view data);

// The extension an upload is stored under ("jpg", "docx", "heic", …), chosen from the sniffed
// type and, for containers and unrecognised binary data, the end of the uploaded file's own
// name (compared in lower case); "" when such a file may not be attached.
std::string attachmentExt(std::string_view data, std::string_view name);

}  // namespace kr
