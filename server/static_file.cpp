#include "server/static_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <memory>

#include "server/http_client.h"
#include "server/router.h"

namespace kr {
namespace {

struct OpenFile {
  int fd = -1;
  explicit OpenFile(int f) : fd(f) {}
  ~OpenFile() { ::close(fd); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
};

// httplib passes handlers its own request object, which is not const, as a const reference.
// Its byte ranges are the one part a file reply must settle itself: httplib 0.11 applies them
// to whatever body is left, and neither clamps a range that runs past the end nor names the
// size in a 416.
httplib::Ranges& rangesOf(const httplib::Request& req) {
  return const_cast<httplib::Request&>(req).ranges;
}

void serverError(httplib::Response& res) {
  res.status = 500;
  res.set_content("500 Internal Server Error\n", "text/plain; charset=utf-8");
}

bool headerDate(const httplib::Request& req, const char* name, int64_t* unixSec) {
  return req.has_header(name) && parseHttpDate(req.get_header_value(name), unixSec);
}

enum class Precondition { pass, notModified, failed };

// Dates compare in whole seconds, the resolution of Last-Modified.
Precondition checkPreconditions(const httplib::Request& req, int64_t mtime) {
  int64_t since = 0;
  if (!req.has_header("If-Match") && headerDate(req, "If-Unmodified-Since", &since) &&
      mtime > since) {
    return Precondition::failed;
  }
  bool read = req.method == "GET" || req.method == "HEAD";
  if (read && !req.has_header("If-None-Match") && headerDate(req, "If-Modified-Since", &since) &&
      mtime <= since) {
    return Precondition::notModified;
  }
  return Precondition::pass;
}

// Turns httplib's parsed ranges (first -1: a suffix length; last -1: to the end) into absolute
// ranges inside the file. False when ranges were asked for and none can be satisfied.
bool settleRanges(const httplib::Request& req, uint64_t size, int64_t mtime) {
  httplib::Ranges& ranges = rangesOf(req);
  if (ranges.empty()) return true;
  int64_t ifRange = 0;
  if (req.has_header("If-Range") && !(headerDate(req, "If-Range", &ifRange) && ifRange == mtime)) {
    ranges.clear();  // the client's copy is another version: send it all
    return true;
  }
  auto n = static_cast<ssize_t>(size);
  httplib::Ranges out;
  uint64_t total = 0;
  for (auto [first, last] : ranges) {
    if (first < 0) {  // the last `last` bytes
      if (last <= 0) continue;
      first = last < n ? n - last : 0;
      last = n - 1;
    } else {
      if (first >= n) continue;
      if (last < 0 || last >= n) last = n - 1;
    }
    out.emplace_back(first, last);
    total += static_cast<uint64_t>(last - first + 1);
  }
  if (out.empty()) return false;
  // Overlapping or repeated ranges would cost more than the file itself.
  if (total > size) out.clear();
  ranges = std::move(out);
  return true;
}

bool readWhole(int fd, uint64_t size, std::string* out) {
  out->resize(size);
  for (size_t done = 0; done < size;) {
    ssize_t got = ::pread(fd, out->data() + done, size - done, static_cast<off_t>(done));
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

// One range or none: streamed from the open file after the handler returns. Several ranges:
// from memory (at most the file's size, see settleRanges), because httplib 0.11 writes a
// total size of 0 into each part's Content-Range when the parts come from a provider.
// False when the file cannot be read.
bool setBody(const httplib::Request& req, httplib::Response& res, std::shared_ptr<OpenFile> file,
             uint64_t size, std::string_view contentType) {
  if (rangesOf(req).size() > 1) {
    std::string bytes;
    if (!readWhole(file->fd, size, &bytes)) return false;
    res.body = std::move(bytes);
    res.set_header("Content-Type", std::string(contentType));
    return true;
  }
  if (size == 0) {
    res.set_content("", std::string(contentType));
    return true;
  }
  res.set_content_provider(size, std::string(contentType),
                           [file](size_t offset, size_t length, httplib::DataSink& sink) {
                             char buf[64 * 1024];
                             ssize_t got = ::pread(file->fd, buf, std::min(length, sizeof buf),
                                                   static_cast<off_t>(offset));
                             // A file cut short since it was opened ends the connection rather than
                             // the reply.
                             if (got <= 0) return false;
                             return sink.write(buf, static_cast<size_t>(got));
                           });
  return true;
}

}  // namespace

void ignoreRanges(const httplib::Request& req) {
  rangesOf(req).clear();
}

void serveFile(const httplib::Request& req, httplib::Response& res, const std::string& path,
               std::string_view contentType, const httplib::Headers& fileHeaders) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);  // a FIFO must not block us
  if (fd < 0) {
    int e = errno;
    ignoreRanges(req);
    return e == ENOENT || e == ENOTDIR ? notFound(res) : serverError(res);
  }
  auto file = std::make_shared<OpenFile>(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ignoreRanges(req);
    return notFound(res);
  }
  int64_t mtime = st.st_mtim.tv_sec;
  auto size = static_cast<uint64_t>(st.st_size);

  Precondition pre = checkPreconditions(req, mtime);
  if (pre == Precondition::failed) {
    ignoreRanges(req);
    res.status = 412;
    return;
  }
  if (pre == Precondition::pass && !settleRanges(req, size, mtime)) {
    ignoreRanges(req);
    res.status = 416;
    res.set_header("Content-Range", "bytes */" + std::to_string(size));
    return;
  }
  if (pre == Precondition::notModified) {
    ignoreRanges(req);
    res.status = 304;
  } else if (!setBody(req, res, std::move(file), size, contentType)) {
    ignoreRanges(req);
    return serverError(res);
  } else {
    // The status stays unset: httplib makes it 206 when ranges remain, 200 otherwise.
    res.set_header("Accept-Ranges", "bytes");
  }
  for (const auto& [name, value] : fileHeaders) res.set_header(name, value);
  res.set_header("Last-Modified", formatHttpDate(mtime));
}

}  // namespace kr
