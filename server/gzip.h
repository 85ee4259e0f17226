// Compressing replies for peers that accept gzip.
#pragma once

#include <cstddef>
#include <initializer_list>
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
// The pieces, one after another, in gzip format; nothing when zlib fails.
std::optional<std::string> gzipCompress(std::initializer_list<std::string_view> pieces);

}  // namespace kr
