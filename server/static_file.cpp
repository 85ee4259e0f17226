#include "server/static_file.h"

#include <charconv>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/crypto.h"
#include "core/http_client.h"
#include "core/read_only_file.h"
#include "server/router.h"

namespace kr {
namespace {

// One range as asked: first -1 means the last `last` bytes, last -1 means to the end.
struct Range {
  int64_t first = -1;
  int64_t last = -1;
};

void serverError(Response& res) {
  res.status = 500;
  res.setContent("500 Internal Server Error\n", "text/plain; charset=utf-8");
}

bool headerDate(const Request& req, const char* name, int64_t* unixSec) {
  return req.hasHeader(name) && parseHttpDate(req.header(name), unixSec);
}

enum class Precondition { pass, notModified, failed };

// Dates compare in whole seconds, the resolution of Last-Modified.
Precondition checkPreconditions(const Request& req, int64_t mtime) {
  int64_t since = 0;
  if (!req.hasHeader("If-Match") && headerDate(req, "If-Unmodified-Since", &since) &&
      mtime > since) {
    return Precondition::failed;
  }
  bool read = req.method == "GET" || req.method == "HEAD";
  if (read && !req.hasHeader("If-None-Match") && headerDate(req, "If-Modified-Since", &since) &&
      mtime <= since) {
    return Precondition::notModified;
  }
  return Precondition::pass;
}

bool parseNumber(std::string_view s, int64_t* out) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
  return ec == std::errc() && end == s.data() + s.size() && *out >= 0;
}

// "bytes=0-3,7-,-2". A header that does not parse as a whole is ignored, as if it were absent
// (a last position before the first one makes the header invalid, not unsatisfiable).
bool parseRanges(std::string_view header, std::vector<Range>* out) {
  if (!header.starts_with("bytes=")) return false;
  header.remove_prefix(6);
  while (true) {
    size_t comma = header.find(',');
    std::string_view spec = header.substr(0, comma);
    size_t dash = spec.find('-');
    if (dash == std::string_view::npos) return false;
    std::string_view a = spec.substr(0, dash), b = spec.substr(dash + 1);
    Range r;
    bool hasA = a.find_first_not_of(' ') != std::string_view::npos;
    bool hasB = b.find_first_not_of(' ') != std::string_view::npos;
    if (!hasA && !hasB) return false;
    if (hasA && !parseNumber(a, &r.first)) return false;
    if (hasB && !parseNumber(b, &r.last)) return false;
    if (hasA && hasB && r.last < r.first) return false;
    out->push_back(r);
    if (comma == std::string_view::npos) return true;
    header.remove_prefix(comma + 1);
  }
}

// The ranges to send, absolute and inside the file; empty for the whole file. False when
// ranges were asked for and none can be satisfied.
bool settleRanges(const Request& req, uint64_t size, int64_t mtime, std::vector<Range>* out) {
  std::vector<Range> asked;
  if (!parseRanges(req.header("Range"), &asked)) return true;
  int64_t ifRange = 0;
  if (req.hasHeader("If-Range") && !(headerDate(req, "If-Range", &ifRange) && ifRange == mtime)) {
    return true;  // the client's copy is another version: send it all
  }
  auto n = static_cast<int64_t>(size);
  uint64_t total = 0;
  for (Range r : asked) {
    if (r.first < 0) {  // the last `last` bytes
      if (r.last <= 0) continue;
      r.first = r.last < n ? n - r.last : 0;
      r.last = n - 1;
    } else {
      if (r.first >= n) continue;
      if (r.last < 0 || r.last >= n) r.last = n - 1;
    }
    out->push_back(r);
    total += static_cast<uint64_t>(r.last - r.first + 1);
  }
  if (out->empty()) return false;
  // Overlapping or repeated ranges would cost more than the file itself.
  if (total > size) out->clear();
  return true;
}

bool readAt(const ReadOnlyFile& file, int64_t offset, size_t size, std::string* out) {
  size_t start = out->size();
  out->resize(start + size);
  for (size_t done = 0; done < size;) {
    int64_t got =
        file.readAt(static_cast<uint64_t>(offset) + done, out->data() + start + done, size - done);
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

std::string contentRange(const Range& r, uint64_t size) {
  return "bytes " + std::to_string(r.first) + "-" + std::to_string(r.last) + "/" +
         std::to_string(size);
}

// Several ranges: one multipart/byteranges body from memory (at most the file's size, see
// settleRanges). False when the file cannot be read.
bool setParts(Response& res, const ReadOnlyFile& file, uint64_t size,
              const std::vector<Range>& ranges, std::string_view contentType) {
  std::string boundary = randHex(8);
  std::string body;
  for (const Range& r : ranges) {
    body += "--" + boundary + "\r\nContent-Type: " + std::string(contentType) +
            "\r\nContent-Range: " + contentRange(r, size) + "\r\n\r\n";
    if (!readAt(file, r.first, static_cast<size_t>(r.last - r.first + 1), &body)) return false;
    body += "\r\n";
  }
  body += "--" + boundary + "--\r\n";
  res.status = 206;
  res.setContent(std::move(body), "multipart/byteranges; boundary=" + boundary);
  return true;
}

// The whole file or one range, streamed from the open file after the handler returns.
void setStreamed(Response& res, std::shared_ptr<ReadOnlyFile> file, int64_t first, uint64_t length,
                 std::string_view contentType) {
  auto offset = std::make_shared<int64_t>(first);
  res.setStream(length, contentType, [file, offset](BodySink& sink) {
    char buf[64 * 1024];
    int64_t got = file->readAt(static_cast<uint64_t>(*offset), buf, sizeof buf);
    // A file cut short since it was opened ends the connection rather than the reply.
    if (got <= 0) return false;
    *offset += got;
    return sink.write(buf, static_cast<size_t>(got));
  });
}

}  // namespace

void serveFile(const Request& req, Response& res, const std::string& path,
               std::string_view contentType, const Headers& fileHeaders) {
  auto file = std::make_shared<ReadOnlyFile>();
  switch (file->open(path)) {
    case ReadOnlyFile::Open::ok:
      break;
    case ReadOnlyFile::Open::missing:
      return notFound(res);
    case ReadOnlyFile::Open::failed:
      return serverError(res);
  }
  int64_t mtime = file->modifiedSec();
  uint64_t size = file->size();

  Precondition pre = checkPreconditions(req, mtime);
  if (pre == Precondition::failed) {
    res.status = 412;
    return;
  }
  std::vector<Range> ranges;
  if (pre == Precondition::pass && !settleRanges(req, size, mtime, &ranges)) {
    res.status = 416;
    res.setHeader("Content-Range", "bytes */" + std::to_string(size));
    return;
  }
  if (pre == Precondition::notModified) {
    res.status = 304;
  } else if (ranges.size() > 1) {
    if (!setParts(res, *file, size, ranges, contentType)) return serverError(res);
  } else if (ranges.size() == 1) {
    res.status = 206;
    res.setHeader("Content-Range", contentRange(ranges[0], size));
    setStreamed(res, std::move(file), ranges[0].first,
                static_cast<uint64_t>(ranges[0].last - ranges[0].first + 1), contentType);
  } else {
    setStreamed(res, std::move(file), 0, size, contentType);
  }
  if (pre != Precondition::notModified) res.setHeader("Accept-Ranges", "bytes");
  for (const auto& [name, value] : fileHeaders) res.setHeader(name, value);
  res.setHeader("Last-Modified", formatHttpDate(mtime));
}

}  // namespace kr
