#include "server/gzip.h"

#include <zlib.h>

#include <cstdlib>

#include "core/text.h"

namespace kr {

bool compressibleType(std::string_view type) {
  std::string t = toLower(type.substr(0, type.find(';')));
  return t.starts_with("text/") || t == "application/json" || t == "application/javascript" ||
         t == "application/xml" || t == "image/svg+xml" || t == "application/manifest+json";
}

bool acceptsGzip(std::string_view header) {
  std::string h = toLower(header);
  size_t start = 0;
  while (start <= h.size()) {
    size_t comma = h.find(',', start);
    std::string item =
        trimSpace(h.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    std::string name = trimSpace(item.substr(0, item.find(';')));
    if (name == "gzip" || name == "*") {
      size_t q = item.find("q=");
      return q == std::string::npos || std::strtod(item.c_str() + q + 2, nullptr) > 0;
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return false;
}

std::optional<std::string> gzipCompress(std::string_view bytes) {
  z_stream z{};
  // 15 window bits plus 16: a gzip header rather than a bare zlib one.
  if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
  std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&z, Z_FINISH);
  size_t written = out.size() - z.avail_out;
  deflateEnd(&z);
  if (rc != Z_STREAM_END) return std::nullopt;
  out.resize(written);
  return out;
}

}  // namespace kr
