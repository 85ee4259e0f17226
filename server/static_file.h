// Serving a file from disk the way a static file server does: Last-Modified, conditional
// requests, byte ranges, and the body streamed from the open file after the handler returns
// (so no lock of the handler is held while a slow client reads it).
#pragma once

#include <string>
#include <string_view>

#include <httplib.h>

namespace kr {

// httplib cuts every reply body to the request's byte ranges, error texts included; a handler
// calls this before any reply that is not the requested content.
void ignoreRanges(const httplib::Request& req);

// Answers with the file at `path`:
// - a missing file (or a folder) gives the plain 404 "404 page not found";
// - a file changed after If-Unmodified-Since gives 412, one not changed after
//   If-Modified-Since gives 304 (not when If-None-Match is present); dates in whole seconds;
// - byte ranges give 206 with the ranges clamped to the file, or 416 with "bytes */size" when
//   none of them is satisfiable; an If-Range date other than the file's time, or ranges that
//   add up to more than the file, give the whole file;
// - `fileHeaders` go with the file and its 304, never with an error reply.
// `req` must be httplib's own request, as handed to a handler: its ranges are settled here.
void serveFile(const httplib::Request& req, httplib::Response& res, const std::string& path,
               std::string_view contentType, const httplib::Headers& fileHeaders = {});

}  // namespace kr
