#include "core/data_copy.h"

#include <filesystem>
#include <set>
#include <vector>

#include "core/files.h"
#include "core/journal.h"
#include "core/store.h"

namespace kr {

namespace fs = std::filesystem;

namespace {

// Copies file by file, remembering what is done so that a second pass adds only newcomers.
class FolderCopy {
 public:
  FolderCopy(fs::path from, fs::path to) : from_(std::move(from)), to_(std::move(to)) {}

  // Every regular file below the top level (attachments, the daily copies).
  Status copyNested() {
    std::error_code ec;
    std::vector<fs::path> found;
    for (const fs::directory_entry& top : fs::directory_iterator(from_, ec)) {
      if (!top.is_directory(ec) || top.is_symlink(ec)) continue;
      fs::recursive_directory_iterator it(top.path(), ec), end;
      for (; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec) && !it->is_symlink(ec)) found.push_back(it->path());
      }
    }
    if (ec) return Status::fail(Fault::storage, "list " + pathText(from_) + ": " + ec.message());
    for (const fs::path& p : found) {
      if (Status st = copyFile(p.lexically_relative(from_)); !st.isOk()) return st;
    }
    return Status::ok();
  }

  // The top level's regular files other than those named in `skip`.
  Status copyTopFiles(const std::set<std::string>& skip) {
    std::error_code ec;
    std::vector<fs::path> found;
    for (const fs::directory_entry& e : fs::directory_iterator(from_, ec)) {
      if (!e.is_regular_file(ec) || e.is_symlink(ec)) continue;
      if (!skip.contains(pathText(e.path().filename()))) found.push_back(e.path().filename());
    }
    if (ec) return Status::fail(Fault::storage, "list " + pathText(from_) + ": " + ec.message());
    for (const fs::path& p : found) {
      if (Status st = copyFile(p); !st.isOk()) return st;
    }
    return Status::ok();
  }

  Status copyNamed(const char* name) { return copyFile(fsPath(name)); }

  const CopyCount& count() const { return count_; }

 private:
  Status copyFile(const fs::path& rel) {
    std::string name = pathText(rel);
    // A write in flight: the file it replaces is the version to take.
    if (name.ends_with(".tmp") || done_.contains(name)) return Status::ok();
    std::string bytes, err;
    fs::path src = from_ / rel;
    if (!readFile(pathText(src), &bytes, &err)) {
      std::error_code ec;
      // Gone since it was listed (an attachment deleted, a daily copy pruned): not part of it.
      if (!fs::exists(fs::symlink_status(src, ec))) return Status::ok();
      return Status::fail(Fault::storage, "read " + pathText(src) + ": " + err);
    }
    if (name == kJournalFile) bytes = wholeLines(std::move(bytes));
    fs::path dst = to_ / rel;
    if (Status st = makeFolders(pathText(dst.parent_path())); !st.isOk()) return st;
    if (Status st = writeAtomic(pathText(dst), bytes); !st.isOk()) return st;
    done_.insert(name);
    count_.files++;
    count_.bytes += bytes.size();
    return Status::ok();
  }

  fs::path from_, to_;
  std::set<std::string> done_;
  CopyCount count_;
};

Status copyInto(const fs::path& from, const fs::path& to, CopyCount* count) {
  FolderCopy copy(from, to);
  // Attachments first: a client saved before the clients file is read refers only to files
  // stored before its save, and those still there are found here or in the second pass.
  if (Status st = copy.copyNested(); !st.isOk()) return st;
  // The staff after the clients, so that the authors of the copied clients are in it; the
  // journal last, so that every change in the copied files has its line.
  for (const char* name : {kClientsFile, kStaffFile}) {
    if (Status st = copy.copyNamed(name); !st.isOk()) return st;
  }
  if (Status st = copy.copyTopFiles({kJournalFile}); !st.isOk()) return st;
  if (Status st = copy.copyNamed(kJournalFile); !st.isOk()) return st;
  if (Status st = copy.copyNested(); !st.isOk()) return st;
  if (count) *count = copy.count();
  return Status::ok();
}

}  // namespace

std::string wholeLines(std::string text) {
  size_t end = text.rfind('\n');
  text.resize(end == std::string::npos ? 0 : end + 1);
  return text;
}

Status copyDataFolder(const std::string& from, const std::string& to, CopyCount* count) {
  std::error_code ec;
  fs::path src = fsPath(from), dst = fsPath(to);
  fs::path partial = fsPath(to + ".partial");
  if (!fs::is_directory(src, ec)) {
    return Status::fail(Fault::badInput, "not a data folder: " + from);
  }
  for (const fs::path& p : {dst, partial}) {
    if (fs::exists(fs::symlink_status(p, ec))) {
      return Status::fail(Fault::badInput, "already exists: " + pathText(p));
    }
  }
  if (Status st = makeFolders(pathText(partial)); !st.isOk()) return st;
  if (Status st = copyInto(src, partial, count); !st.isOk()) {
    // This run made the folder: a half copy must not stand in the way of the next one.
    fs::remove_all(partial, ec);
    return st;
  }
  fs::rename(partial, dst, ec);
  if (ec) return Status::fail(Fault::storage, "rename " + pathText(partial) + ": " + ec.message());
  return Status::ok();
}

}  // namespace kr
