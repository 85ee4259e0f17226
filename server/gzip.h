// Compressing replies for peers that accept gzip.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kr {

// Shorter replies are not worth compressing.
inline constexpr size_t kGzipFromBytes = 1024;
// Text, JSON, scripts and SVG gain from compression; images, archives and video do not.
bool compressibleType(std::string_view contentType);
// The peer's Accept-Encoding allows gzip (and does not refuse it with q=0).
bool acceptsGzip(std::string_view acceptEncoding);
// The bytes in gzip format; nothing when zlib fails.
std::optional<std::string> gzipCompress(std::string_view bytes);

}  // namespace kr
