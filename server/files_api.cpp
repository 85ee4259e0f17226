#include "server/files_api.h"

#include <algorithm>
#include <string>

#include "core/attachment_rights.h"
#include "core/files.h"
#include "core/sniff.h"
#include "core/text.h"
#include "server/reply.h"
#include "server/static_file.h"

namespace kr {
namespace {

constexpr const char* kEmptyFile = "Пустой файл";
constexpr const char* kTooBig = "Слишком большой файл (больше 25 МБ)";
constexpr const char* kNotAllowed =
    "Такой файл нельзя прикрепить. Можно: PDF, JPEG, PNG, Word, Excel";

// Browsers show these themselves; everything else is saved.
constexpr std::string_view kInlineExts[] = {".pdf", ".jpg", ".png", ".webp", ".gif"};

std::string_view extOf(std::string_view id) {
  size_t dot = id.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : id.substr(dot);
}

// The name the browser saves under: `n` without the characters that could break out of the
// header value, ending in the file's own extension.
std::string downloadName(std::string_view requested, std::string_view id) {
  std::string name = trimSpace(requested);
  if (name.empty()) name = id;
  std::erase_if(name, [](char c) { return c == '"' || c == '\r' || c == '\n' || c == '\\'; });
  std::string_view ext = extOf(id);
  if (!std::string_view(toLower(name)).ends_with(ext)) name += ext;
  return name;
}

bool showsInline(std::string_view id) {
  return std::find(std::begin(kInlineExts), std::end(kInlineExts), extOf(id)) !=
         std::end(kInlineExts);
}

}  // namespace

// Runs inside the sign-in wrapper, whose store lock serialises uploads with every other call.
void handleFileUpload(Call& call) REQUIRES(store().mu) {
  const std::string& body = call.req.body;
  if (body.empty()) return jsonError(call.res, 400, kEmptyFile);
  if (body.size() > kMaxAttachment) return jsonError(call.res, 400, kTooBig);
  std::string ext = attachmentExt(body, call.req.header("X-Name"));
  if (ext.empty()) return jsonError(call.res, 400, kNotAllowed);
  std::string id;
  if (Status st = storeAttachment(body, ext, &id); !st.isOk()) {
    return jsonError(call.res, 500, "Не удалось сохранить: " + st.message);
  }
  writeJSON(call.res, json{{"id", id}, {"size", body.size()}});
}

void handleFileGet(Call& call) REQUIRES(store().mu) {
  const std::string& id = call.param("id");
  std::string path = attachmentPath(id);
  if (path.empty()) {
    return notFound(call.res);
  }
  call.res.setHeader("X-Content-Type-Options", "nosniff");
  std::string name = downloadName(call.req.queryValue("n"), id);
  bool forced = !call.req.queryValue("dl").empty();
  std::string_view kind = forced || !showsInline(id) ? "attachment" : "inline";
  // A file id never gets other content, so a browser may keep the file for a year.
  Headers fileHeaders = {
      {"Cache-Control", "private, max-age=31536000, immutable"},
      {"Content-Disposition", contentDisposition(kind, name)},
  };
  serveFile(call.req, call.res, path, attachmentContentType(id), fileHeaders);
}

void handleFileDelete(Call& call) REQUIRES(store().mu) {
  const std::string& id = call.param("id");
  std::string path = attachmentPath(id);
  std::error_code ec;
  // Nothing there is nothing to refuse: the reply is the same as after a deletion.
  if (!path.empty() && std::filesystem::exists(fsPath(path), ec)) {
    std::string refusal = fileDeleteRefusal(id, *call.user);
    if (!refusal.empty()) return jsonError(call.res, 403, refusal);
    deleteAttachment(id);
    forgetDroppedFile(id);
  }
  call.res.status = 204;
}

}  // namespace kr
