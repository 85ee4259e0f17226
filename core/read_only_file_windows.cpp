/*
 * Opens a file and takes its size and time from the handle once; after that each read names its
 * own offset. The handle is stored as an integer, with -1 (INVALID_HANDLE_VALUE) meaning nothing
 * is open.
 */
#include "core/read_only_file.h"

#include <windows.h>

#include "core/wide.h"

namespace kr {

ReadOnlyFile::~ReadOnlyFile() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

ReadOnlyFile::Open ReadOnlyFile::open(const std::string& path, std::string* err) {
  std::wstring name = widen(path);
  // Others may go on writing, renaming over or deleting the file while it is read, as on Linux.
  HANDLE h = CreateFileW(name.c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // Taken first, since the attribute query below can replace the thread's last error.
    DWORD e = GetLastError();
    if (err) *err = windowsErrorText(e);
    // Opening a folder this way fails with an access error, so the attributes are what tells it
    // from a file that is really denied.
    DWORD attrs = GetFileAttributesW(name.c_str());
    bool folder = attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
    bool gone = e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND || e == ERROR_INVALID_NAME;
    return gone || folder ? Open::missing : Open::failed;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    CloseHandle(h);
    if (err) *err = windowsErrorText(ERROR_FILE_NOT_FOUND);
    return Open::missing;
  }
  handle_ = reinterpret_cast<intptr_t>(h);
  size_ = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  // FILETIME counts 100 ns from 1601-01-01.
  uint64_t ticks = (static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                   info.ftLastWriteTime.dwLowDateTime;
  // Ticks become seconds, then move to the Unix epoch: 116444736000000000 ticks give 0.
  modified_ = static_cast<int64_t>(ticks / 10000000) - 11644473600LL;
  return Open::ok;
}

int64_t ReadOnlyFile::readAt(uint64_t offset, char* buf, size_t n) const {
  OVERLAPPED at{};
  // The offset travels with the call, split into two 32-bit halves: 5 GiB is OffsetHigh 1, Offset
  // 0x40000000.
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  // ReadFile counts in 32 bits, so one call reads at most 1 GiB; a caller wanting more must call
  // again.
  DWORD want = static_cast<DWORD>(n > (1u << 30) ? (1u << 30) : n);
  DWORD got = 0;
  if (!ReadFile(reinterpret_cast<HANDLE>(handle_), buf, want, &got, &at)) {
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
  }
  return got;
}

std::string ReadOnlyFile::lastError() const {
  return windowsErrorText(GetLastError());
}

}  // namespace kr
