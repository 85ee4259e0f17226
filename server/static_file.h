// Serving a file from disk the way a static file server does: Last-Modified, conditional
// requests, byte ranges, and the body streamed from the open file after the handler returns
// (so no lock of the handler is held while a slow client reads it).
#pragma once

#include <string>
#include <string_view>

#include "server/http.h"

namespace kr {

// Answers with the file at `path`:
// - a missing file (or a folder) gives the plain 404 "404 page not found";
// - a file changed after If-Unmodified-Since gives 412, one not changed after
//   If-Modified-Since gives 304 (not when If-None-Match is present); dates in whole seconds;
// - byte ranges give 206 with the ranges clamped to the file, or 416 with "bytes */size" when
//   none of them is satisfiable; a Range header that does not parse, an If-Range date other
//   than the file's time, or ranges that add up to more than the file, give the whole file;
// - `fileHeaders` go with the file and its 304, never with an error reply.
void serveFile(const Request& req, Response& res, const std::string& path,
               std::string_view contentType, const Headers& fileHeaders = {});

}  // namespace kr
