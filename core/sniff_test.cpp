/*
 * Feeds short byte samples to sniffType and attachmentExt and compares the answers with tables of
 * expected types and extensions. Both tests share the sample constants, so changing one sample can
 * affect both. Samples holding NUL bytes use the `s` suffix, since a plain literal would end at
 * the first NUL. A failing case is reported by its label or file name, and the loop goes on to the
 * next.
 */
#include "core/sniff.h"

#include <gtest/gtest.h>

namespace kr {
namespace {

using namespace std::string_literals;

// Leading bytes of real files of each kind.
const std::string kJpeg = "\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01"s;
const std::string kGif = "GIF89a\x01\x00\x01\x00"s;
const std::string kPng = "\x89PNG\r\n\x1A\n\x00\x00\x00\rIHDR"s;
const std::string kWebp = "RIFF\x24\x00\x00\x00WEBPVP8 \x18\x00\x00\x00"s;
const std::string kPdf = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n"s;
const std::string kZip = "PK\x03\x04\x14\x00\x06\x00\x08\x00"s;
const std::string kOle = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\x00\x00\x00\x00"s;  // .doc, .xls
// The box length 0x18 is 24, the whole sample, so isMp4 gets as far as comparing brands and finds
// none starting with "mp4". The literal is split because "f" would be read as part of the hex
// escape.
const std::string kHeic =
    "\x00\x00\x00\x18"
    "ftypheic\x00\x00\x00\x00"
    "mif1heic"s;
// The major brand is "isom", so the match comes from the compatible brand "mp41" at offset 20.
const std::string kMp4 =
    "\x00\x00\x00\x18"
    "ftypisom\x00\x00\x02\x00"
    "isommp41"s;
// The DocType element starts at offset 21. Its one-byte length 84 puts "webm" at offset 24.
const std::string kWebm =
    "\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\xF7\x81\x01\x42\xF2\x81\x04"
    "\x42\xF3\x81\x08\x42\x82\x84"
    "webm\x42\x87\x81\x04"s;
// Tab, escape and form feed are not binary bytes to the sniffer, nor are the bytes of Cyrillic
// letters.
const std::string kText = "Паспорт клиента\r\nстрока 2\t\x1B\x0C\n";
// The NUL bytes would count as binary, but the byte order mark matches earlier and makes this
// text.
const std::string kUtf16 =
    "\xFF\xFE"
    "H\x00i\x00\n\x00"s;
// Recognised as image/bmp, which has no extension rule, so even a .doc name does not let it
// through.
const std::string kBmp = "BM\x36\x00\x0C\x00\x00\x00\x00\x00"s;

TEST(sniffType, FollowsTheSignatureTablesInOrder) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string_view type;
  };
  std::string lateControl(600, 'a');
  // Offset 522 lies past the 512 bytes that are looked at, so the control byte must not change the
  // answer.
  lateControl[kSniffLen + 10] = '\x01';
  const Case cases[] = {
      {"jpeg", kJpeg, "image/jpeg"},
      {"png", kPng, "image/png"},
      {"gif87a", "GIF87a\x01\x00", "image/gif"},
      {"gif89a", kGif, "image/gif"},
      {"webp", kWebp, "image/webp"},
      {"riff but not webp", "RIFF\x24\x00\x00\x00WEBPXX\x00"s, "application/octet-stream"},
      {"wave", "RIFF\x24\x00\x00\x00WAVEfmt "s, "audio/wave"},
      {"pdf", kPdf, "application/pdf"},
      {"pdf after white space is not pdf", " %PDF-1.7", "text/plain"},
      {"zip", kZip, "application/zip"},
      {"ole compound file", kOle, "application/octet-stream"},
      {"heic is an ftyp box of no mp4 brand", kHeic, "application/octet-stream"},
      {"mp4 by a compatible brand", kMp4, "video/mp4"},
      {"webm", kWebm, "video/webm"},
      {"bmp", kBmp, "image/bmp"},
      {"gzip", "\x1F\x8B\x08\x00\x00\x00"s, "application/x-gzip"},
      {"html after white space, any case", " \n\t<HtMl lang=ru>", "text/html"},
      {"html comment", "<!-- x -->", "text/html"},
      {"tag name must end", "<htmlx>", "text/plain"},
      {"xml", "\n<?xml version=\"1.0\"?>", "text/xml"},
      {"utf-16 text with its byte order mark", kUtf16, "text/plain"},
      {"text with escape and form feed", kText, "text/plain"},
      {"vertical tab is binary", "abc\x0B", "application/octet-stream"},
      {"control byte past the first 512", lateControl, "text/plain"},
      {"empty", "", "text/plain"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sniffType(c.bytes), c.type) << c.what;
  }
}

// Images and PDF get their extension whatever the name says, even an empty one. Zip and unknown
// binary data need a matching ending with its dot, so the name "docx" alone is refused.
TEST(attachmentExt, ChoosesByContentThenByName) {
  struct Case {
    const std::string& bytes;
    std::string_view name;
    std::string_view ext;
  };
  const Case cases[] = {
      {kJpeg, "photo.png", "jpg"},
      {kPng, "скан.jpg", "png"},
      {kGif, "x.pdf", "gif"},
      {kWebp, "", "webp"},
      {kPdf, "договор.docx", "pdf"},
      {kZip, "Договор.DOCX", "docx"},
      {kZip, "отчёт.xlsx", "xlsx"},
      {kZip, "Договор.zip", ""},
      {kZip, "docx", ""},
      {kOle, "старый.DOC", "doc"},
      {kOle, "t.Xls", "xls"},
      {kHeic, "IMG_0001.HEIC", "heic"},
      {kHeic, "IMG_0001.heif", "heic"},
      {kHeic, "IMG_0001.jpg", ""},
      {kText, "письмо.doc", ""},
      {kUtf16, "письмо.doc", ""},
      {kBmp, "картинка.doc", ""},
      {kMp4, "видео.heic", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(attachmentExt(c.bytes, c.name), c.ext) << c.name << " / " << sniffType(c.bytes);
  }
}

}  // namespace
}  // namespace kr
