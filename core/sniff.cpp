// The signature tables follow the WHATWG MIME Sniffing Standard's "rules for identifying an
// unknown MIME type" (scriptable types allowed), in its order: scriptable and text markers,
// images, audio and video, archives, then the text-or-binary check. The frame-sync MP3 rule
// (an MP3 without an ID3 tag) is left out: such a file is then binary data, which still needs
// a .doc, .xls or .heic name and is served as a download with `nosniff`.
#include "core/sniff.h"

#include <cstdint>

#include "core/text.h"

namespace kr {
namespace {

using namespace std::string_view_literals;

struct Signature {
  std::string_view pattern;  // bytes at a wildcard position are 00 and masked out
  std::string_view mask;     // "" when every byte must match exactly
  std::string_view type;
  bool skipSpace = false;  // leading white space bytes are ignored
  bool tag = false;        // an HTML tag: letters match in any case and a space or ">" follows
};

// A 00 byte in a mask lets any byte through at that position.
constexpr std::string_view kRiffMask = "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv;
constexpr std::string_view kWebpMask = "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF"sv;
constexpr std::string_view kBom2Mask = "\xFF\xFF\x00\x00"sv;
constexpr std::string_view kBom3Mask = "\xFF\xFF\xFF\x00"sv;

constexpr std::string_view kHtml = "text/html";

// Before the binary formats, so that a page is never taken for something else.
constexpr Signature kMarkup[] = {
    {"<!DOCTYPE HTML", "", kHtml, true, true},
    {"<HTML", "", kHtml, true, true},
    {"<HEAD", "", kHtml, true, true},
    {"<SCRIPT", "", kHtml, true, true},
    {"<IFRAME", "", kHtml, true, true},
    {"<H1", "", kHtml, true, true},
    {"<DIV", "", kHtml, true, true},
    {"<FONT", "", kHtml, true, true},
    {"<TABLE", "", kHtml, true, true},
    {"<A", "", kHtml, true, true},
    {"<STYLE", "", kHtml, true, true},
    {"<TITLE", "", kHtml, true, true},
    {"<B", "", kHtml, true, true},
    {"<BODY", "", kHtml, true, true},
    {"<BR", "", kHtml, true, true},
    {"<P", "", kHtml, true, true},
    {"<!--", "", kHtml, true, true},
    {"<?xml", "", "text/xml", true},
    {"%PDF-", "", "application/pdf"},
    {"%!PS-Adobe-", "", "application/postscript"},
    {"\xFE\xFF\x00\x00"sv, kBom2Mask, "text/plain"},  // UTF-16BE byte order mark
    {"\xFF\xFE\x00\x00"sv, kBom2Mask, "text/plain"},  // UTF-16LE
    {"\xEF\xBB\xBF\x00"sv, kBom3Mask, "text/plain"},  // UTF-8
};

constexpr Signature kImages[] = {
    {"\x00\x00\x01\x00"sv, "", "image/x-icon"},
    {"\x00\x00\x02\x00"sv, "", "image/x-icon"},
    {"BM", "", "image/bmp"},
    {"GIF87a", "", "image/gif"},
    {"GIF89a", "", "image/gif"},
    {"RIFF\x00\x00\x00\x00"
     "WEBPVP"sv,
     kWebpMask, "image/webp"},
    {"\x89PNG\r\n\x1A\n"sv, "", "image/png"},
    {"\xFF\xD8\xFF"sv, "", "image/jpeg"},
};

constexpr Signature kMedia[] = {
    {"FORM\x00\x00\x00\x00"
     "AIFF"sv,
     kRiffMask, "audio/aiff"},
    {"ID3", "", "audio/mpeg"},
    {"OggS\x00"sv, "", "application/ogg"},
    {"MThd\x00\x00\x00\x06"sv, "", "audio/midi"},
    {"RIFF\x00\x00\x00\x00"
     "AVI "sv,
     kRiffMask, "video/avi"},
    {"RIFF\x00\x00\x00\x00"
     "WAVE"sv,
     kRiffMask, "audio/wave"},
};

constexpr Signature kArchives[] = {
    {"\x1F\x8B\x08"sv, "", "application/x-gzip"},
    {"PK\x03\x04"sv, "", "application/zip"},
    {"Rar \x1A\x07\x00"sv, "", "application/x-rar-compressed"},
};

bool isSniffSpace(uint8_t b) {
  return b == 0x09 || b == 0x0A || b == 0x0C || b == 0x0D || b == 0x20;
}
bool isAsciiLetter(uint8_t b) {
  return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}
bool isBinaryByte(uint8_t b) {
  return b <= 0x08 || b == 0x0B || (b >= 0x0E && b <= 0x1A) || (b >= 0x1C && b <= 0x1F);
}

bool matches(std::string_view in, const Signature& sig) {
  if (in.size() < sig.pattern.size()) return false;
  size_t i = 0;
  if (sig.skipSpace) {
    while (i < in.size() && isSniffSpace(static_cast<uint8_t>(in[i]))) i++;
  }
  for (size_t k = 0; k < sig.pattern.size(); k++, i++) {
    if (i >= in.size()) return false;
    auto want = static_cast<uint8_t>(sig.pattern[k]);
    uint8_t mask = sig.mask.empty() ? 0xFF : static_cast<uint8_t>(sig.mask[k]);
    if (sig.tag && isAsciiLetter(want)) mask = 0xDF;  // the pattern's letters are upper case
    if ((static_cast<uint8_t>(in[i]) & mask) != want) return false;
  }
  if (sig.tag) return i < in.size() && (in[i] == ' ' || in[i] == '>');
  return true;
}

template <size_t N>
std::string_view firstMatch(std::string_view in, const Signature (&table)[N]) {
  for (const Signature& sig : table) {
    if (matches(in, sig)) return sig.type;
  }
  return {};
}

uint32_t bigEndian32(std::string_view b) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[0])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[2])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[3]));
}

// An ISO media file whose "ftyp" box names an "mp4…" brand, major or compatible.
bool isMp4(std::string_view in) {
  if (in.size() < 12) return false;
  uint32_t box = bigEndian32(in);
  if (in.size() < box || box % 4 != 0) return false;
  if (in.substr(4, 4) != "ftyp") return false;
  if (in.substr(8, 3) == "mp4") return true;
  for (size_t i = 16; i < box; i += 4) {
    if (in.substr(i, 3) == "mp4") return true;
  }
  return false;
}

// Bytes taken by the EBML variable-length number at `at`: one more for each leading zero bit.
size_t vintSize(std::string_view in, size_t at) {
  uint8_t mask = 0x80;
  size_t size = 1;
  while (size < 8 && size < in.size()) {
    if (static_cast<uint8_t>(in[at]) & mask) break;
    mask >>= 1;
    size++;
  }
  return size;
}

// An EBML file whose DocType element (42 82) says "webm", possibly after zero padding.
bool isWebm(std::string_view in) {
  if (!in.starts_with("\x1A\x45\xDF\xA3"sv)) return false;
  for (size_t i = 4; i + 1 < in.size() && i < 38; i++) {
    if (in[i] != '\x42' || in[i + 1] != '\x82') continue;
    i += 2;
    if (i >= in.size()) return false;
    i += vintSize(in, i);
    if (i >= in.size() - 4) return false;
    while (i < in.size() && in[i] == '\0') i++;
    return in.substr(i).starts_with("webm");
  }
  return false;
}

struct ExtRule {
  std::string_view type;
  std::string_view nameEnd;  // "" for any name
  std::string_view ext;
};

// Containers and unrecognised binary data are only taken with the name of a known office or
// camera format; images and PDF whatever their name says.
constexpr ExtRule kExtRules[] = {
    {"image/jpeg", "", "jpg"},
    {"image/png", "", "png"},
    {"image/webp", "", "webp"},
    {"image/gif", "", "gif"},
    {"application/pdf", "", "pdf"},
    {"application/zip", ".docx", "docx"},
    {"application/zip", ".xlsx", "xlsx"},
    {"application/octet-stream", ".doc", "doc"},
    {"application/octet-stream", ".xls", "xls"},
    {"application/octet-stream", ".heic", "heic"},
    {"application/octet-stream", ".heif", "heic"},
};

}  // namespace

std::string_view sniffType(std::string_view data) {
  std::string_view head = data.substr(0, kSniffLen);
  for (std::string_view type :
       {firstMatch(head, kMarkup), firstMatch(head, kImages), firstMatch(head, kMedia)}) {
    if (!type.empty()) return type;
  }
  if (isMp4(head)) return "video/mp4";
  if (isWebm(head)) return "video/webm";
  if (std::string_view type = firstMatch(head, kArchives); !type.empty()) return type;
  for (char c : head) {
    if (isBinaryByte(static_cast<uint8_t>(c))) return "application/octet-stream";
  }
  return "text/plain";
}

std::string attachmentExt(std::string_view data, std::string_view name) {
  std::string_view type = sniffType(data);
  std::string lower = toLower(name);
  for (const ExtRule& rule : kExtRules) {
    if (rule.type == type && std::string_view(lower).ends_with(rule.nameEnd)) {
      return std::string(rule.ext);
    }
  }
  return "";
}

}  // namespace kr
