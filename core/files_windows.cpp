// Writing data files on Windows: write a temporary file, flush it to the disk and move it over
// the old one in one step that is itself written through, so that a crash leaves either file.
// Access stays as the data folder gives it (the user's own profile).
#include "core/files.h"

#include <windows.h>

#include <chrono>
#include <thread>

#include "core/wide.h"

namespace kr {
namespace {

Status storageFault(std::string text) {
  return Status::fail(Fault::storage, std::move(text));
}

bool writeAll(HANDLE h, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD n = static_cast<DWORD>(bytes.size() > (1u << 30) ? (1u << 30) : bytes.size());
    DWORD written = 0;
    if (!WriteFile(h, bytes.data(), n, &written, nullptr)) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

// A virus scanner or an indexer may hold the old file open for a moment; the move then fails
// with a sharing error and succeeds a little later.
bool moveOver(const std::wstring& from, const std::wstring& to, DWORD* err) {
  for (int attempt = 0;; attempt++) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return true;
    }
    *err = GetLastError();
    bool busy = *err == ERROR_ACCESS_DENIED || *err == ERROR_SHARING_VIOLATION ||
                *err == ERROR_LOCK_VIOLATION;
    if (!busy || attempt == 20) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace

Status writeAtomic(const std::string& path, std::string_view bytes, mode_t) {
  std::string tmp = path + ".tmp";
  std::wstring wideTmp = widen(tmp), wideTarget = widen(path);
  HANDLE h = CreateFileW(wideTmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    return storageFault("open " + tmp + ": " + windowsErrorText(GetLastError()));
  }
  if (!writeAll(h, bytes) || !FlushFileBuffers(h)) {
    std::string e = "write " + tmp + ": " + windowsErrorText(GetLastError());
    CloseHandle(h);
    DeleteFileW(wideTmp.c_str());
    return storageFault(e);
  }
  CloseHandle(h);
  DWORD err = 0;
  if (!moveOver(wideTmp, wideTarget, &err)) {
    std::string e = "rename " + tmp + " " + path + ": " + windowsErrorText(err);
    DeleteFileW(wideTmp.c_str());
    return storageFault(e);
  }
  return Status::ok();
}

Status makeFolders(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(fsPath(path), ec);
  if (ec) return storageFault("mkdir " + path + ": " + ec.message());
  return Status::ok();
}

void makePrivate(const std::string&) {}

int64_t appendToFile(const std::string& path, std::string_view bytes, mode_t) {
  std::wstring name = widen(path);
  // Append-only access: every write lands at the end, also with other writers.
  HANDLE h = CreateFileW(name.c_str(), FILE_APPEND_DATA,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return -1;
  DWORD written = 0;
  bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(h);
  return ok ? static_cast<int64_t>(written) : -1;
}

}  // namespace kr
