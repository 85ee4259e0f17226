// Reading data files and keeping unreadable ones; the writing, which differs between the
// systems, is in files_linux.cpp and files_windows.cpp.
#include "core/files.h"

#include "core/large_buffer.h"
#include "core/log.h"
#include "core/read_only_file.h"
#include "core/tz.h"

namespace kr {

bool readFile(const std::string& path, std::string* out, std::string* err) {
  ReadOnlyFile file;
  std::string why;
  if (file.open(path, &why) != ReadOnlyFile::Open::ok) {
    if (err) *err = why;
    return false;
  }
  // To the end as it is while reading: the size is the first guess, and one byte more shows
  // the end without growing the buffer.
  std::string bytes;
  reserveLarge(bytes, file.size() + 1);
  bytes.resize(file.size() + 1);
  size_t done = 0;
  for (;;) {
    if (done == bytes.size()) bytes.resize(bytes.size() * 2 + 65536);
    int64_t got = file.readAt(done, bytes.data() + done, bytes.size() - done);
    if (got < 0) {
      if (err) *err = file.lastError();
      return false;
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  bytes.resize(done);
  *out = std::move(bytes);
  return true;
}

void keepUnreadable(const std::string& path, const std::string& what,
                    const std::string& consequence) {
  std::string kept = path + ".broken-" + localStamp(nowMs());
  std::error_code ec;
  std::filesystem::rename(fsPath(path), fsPath(kept), ec);
  if (ec) {
    logLine(what + " и не переименован: " + ec.message());
  } else {
    logLine(what + ", сохранён как " + kept + consequence);
  }
}

bool removeFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::remove(fsPath(path), ec);
}

}  // namespace kr
