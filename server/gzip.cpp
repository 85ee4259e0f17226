/*
 * Decides from header text whether a reply may be gzipped, and packs it. The compressor consults
 * neither check, so callers apply them first. It runs one deflate stream across the pieces through
 * a fixed scratch chunk, and returns nothing unless that stream reaches its end.
 */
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
      // The first "gzip" or "*" item decides. In "br, gzip;q=0.5" the second item yields 0.5 and
      // is accepted; without a q it is accepted too.
      size_t q = item.find("q=");
      return q == std::string::npos || std::strtod(item.c_str() + q + 2, nullptr) > 0;
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return false;
}

std::optional<std::string> gzipCompress(std::initializer_list<std::string_view> pieces) {
  z_stream z{};
  // 15 window bits plus 16: a gzip header rather than a bare zlib one.
  if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
  // Output grows a chunk at a time: a buffer of the input's size would stay with a kept reply.
  constexpr size_t kChunk = 256 * 1024;
  std::string out, chunk(kChunk, '\0');
  size_t left = pieces.size();
  int rc = Z_OK;
  auto feed = [&](std::string_view piece, int flush) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
    z.avail_in = static_cast<uInt>(piece.size());
    // A completely filled chunk may mean deflate still holds output, so it is called again until
    // it leaves room to spare.
    do {
      z.next_out = reinterpret_cast<Bytef*>(chunk.data());
      z.avail_out = static_cast<uInt>(kChunk);
      rc = deflate(&z, flush);
      if (rc == Z_STREAM_ERROR) return false;
      out.append(chunk.data(), kChunk - z.avail_out);
    } while (z.avail_out == 0);
    return true;
  };
  bool ok = true;
  if (left == 0) ok = feed({}, Z_FINISH);
  for (std::string_view piece : pieces) {
    if (!ok) break;
    // Only the last piece finishes the stream: three pieces take `left` through 2, 1 and 0. An
    // empty last piece still has to be fed, or the gzip trailer would be missing.
    ok = feed(piece, --left == 0 ? Z_FINISH : Z_NO_FLUSH);
  }
  deflateEnd(&z);
  if (!ok || rc != Z_STREAM_END) return std::nullopt;
  out.shrink_to_fit();
  return out;
}

}  // namespace kr
