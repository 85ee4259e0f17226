// Getting the tunnel program: one pinned release of Cloudflare's `cloudflared`, downloaded when
// it is missing and installed only when its SHA-256 matches the digest pinned for its asset.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kr {

// The program's file in the data directory.
#ifdef _WIN32
inline constexpr const char* kCloudflaredFile = "cloudflared.exe";
#else
inline constexpr const char* kCloudflaredFile = "cloudflared";
#endif

// A complete program is larger than this; a smaller file is a truncated earlier download.
inline constexpr uintmax_t kCloudflaredMinSize = 1048576;

// The digest of an asset this build cannot vouch for: such an asset is never downloaded.
inline constexpr const char* kNoPinnedDigest = "";

struct TunnelAsset {
  const char* system;  // "<os>/<processor>" the program was built for
  const char* name;    // the release's file
  const char* sha256;  // lowercase hex, or kNoPinnedDigest
};

// The release that is downloaded: the file is the base address (KR_CLOUDFLARED_BASE, see
// core/settings.h)/`version`/asset name. KR_CLOUDFLARED_SHA256 replaces the digest of this
// system's asset.
struct TunnelRelease {
  const char* version;
  TunnelAsset assets[5];
};

// No digest is pinned yet: they are filled in from the release's published checksums when the
// version is chosen for shipping, and until then the program never downloads anything.
inline constexpr TunnelRelease kCloudflaredRelease = {
    "2024.12.2",
    {
        {"windows/amd64", "cloudflared-windows-amd64.exe", kNoPinnedDigest},
        {"windows/386", "cloudflared-windows-386.exe", kNoPinnedDigest},
        {"windows/arm64", "cloudflared-windows-amd64.exe", kNoPinnedDigest},
        {"linux/amd64", "cloudflared-linux-amd64", kNoPinnedDigest},
        {"linux/arm64", "cloudflared-linux-arm64", kNoPinnedDigest},
    },
};

// The system and processor this program was built for, as "<os>/<processor>".
std::string buildSystem();
// The asset of a system; nullptr when the release has none.
const TunnelAsset* findAsset(std::string_view system);

// Makes sure the tunnel program exists: KR_CLOUDFLARED is used as it is; a file of more than
// 1 MiB at the program's path is kept; otherwise the pinned asset is downloaded (state
// "download" with its percent) and checked. "" or the Russian error text; "отменено" when the
// generation moved on, in which case no partial file is left.
std::string ensureCloudflared(uint64_t gen);

}  // namespace kr
