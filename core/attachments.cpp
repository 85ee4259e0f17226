/*
 * Turns file ids into paths in one folder and reads, writes and removes the files there. Reading,
 * storing and deleting all get their path from attachmentPath, which checks the id first. The
 * content type is chosen from the extension alone, without checking the id or opening the file.
 */
#include "core/attachments.h"

#include "core/crypto.h"
#include "core/datadir.h"
#include "core/files.h"
#include "core/patterns.h"

namespace kr {
namespace {

struct ExtType {
  std::string_view ext;
  std::string_view type;
};

constexpr ExtType kContentTypes[] = {
    {"jpg", "image/jpeg"},
    {"png", "image/png"},
    {"webp", "image/webp"},
    {"gif", "image/gif"},
    {"pdf", "application/pdf"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"doc", "application/msword"},
    {"xls", "application/vnd.ms-excel"},
    {"heic", "image/heic"},
};

// The result keeps its dot: "a.pdf" gives ".pdf", and an id with no dot gives an empty view. It
// points into `id` and must not outlive it.
std::string_view extOf(std::string_view id) {
  size_t dot = id.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : id.substr(dot);
}

}  // namespace

std::string attachmentsFolder() {
  return dataPath(kAttachFolder);
}

Status ensureAttachmentsFolder() {
  // Passport scans: the owner's only, also in a folder an older version made readable.
  std::string folder = attachmentsFolder();
  Status st = makeFolders(folder);
  makePrivate(folder);
  return st;
}

std::string attachmentPath(std::string_view id) {
  if (!isFileId(id)) return "";
  return attachmentsFolder() + "/" + std::string(id);
}

bool readAttachment(std::string_view id, std::string* out, std::string* err) {
  std::string path = attachmentPath(id);
  if (path.empty()) {
    if (err) *err = "invalid file id: " + std::string(id);
    return false;
  }
  return readFile(path, out, err);
}

Status storeAttachment(std::string_view bytes, std::string_view ext, std::string* id) {
  std::string newId = randHex(12) + "." + std::string(ext);
  // Checking the finished id rejects a bad extension before any folder or file is created, and
  // means attachmentPath below cannot return "".
  if (!isFileId(newId)) {
    return Status::fail(Fault::badInput, "not an attachment extension: " + std::string(ext));
  }
  if (Status st = ensureAttachmentsFolder(); !st.isOk()) return st;
  // `*id` is set only after this succeeds, so a failed store leaves the caller's value untouched.
  if (Status st = writeAtomic(attachmentPath(newId), bytes); !st.isOk()) return st;
  *id = std::move(newId);
  return Status::ok();
}

void deleteAttachment(std::string_view id) {
  std::string path = attachmentPath(id);
  if (!path.empty()) removeFile(path);
}

std::string_view attachmentContentType(std::string_view id) {
  std::string_view ext = extOf(id);
  for (const ExtType& t : kContentTypes) {
    // The size test comes first because substr(1) throws on an empty view. The comparison is
    // case-sensitive, so "JPG" gets the general type below.
    if (ext.size() > 1 && ext.substr(1) == t.ext) return t.type;
  }
  return "application/octet-stream";
}

}  // namespace kr
