// Zip archives in memory through minizip, with the unpacked bytes counted as they come.
#include "core/sheet_zip.h"

#include <unzip.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace kr {

namespace {

// Parts an .xlsx has are a few dozen; an archive of many thousands is not a workbook, and
// listing it would only cost memory.
constexpr size_t kMaxParts = 10000;
// The largest piece a sink gets in one call: 65536 bytes.
constexpr size_t kPiece = 64 << 10;

// A read cursor over bytes the caller owns. memRead and memSeek both keep pos at or below
// bytes.size().
struct MemoryFile {
  std::string_view bytes;
  uint64_t pos = 0;
};

// Hands the opaque pointer back as the stream, which is how the other callbacks get their
// MemoryFile. The file name is ignored.
voidpf ZCALLBACK memOpen(voidpf opaque, const void*, int) {
  return opaque;
}

uLong ZCALLBACK memRead(voidpf, voidpf stream, void* buf, uLong size) {
  auto* f = static_cast<MemoryFile*>(stream);
  if (f->pos >= f->bytes.size()) return 0;
  // The minimum is taken in 64 bits and cannot exceed `size`, so the cast loses nothing. With 100
  // bytes and pos 90, a request for 64 returns 10, and the next one returns 0.
  uLong n = static_cast<uLong>(std::min<uint64_t>(size, f->bytes.size() - f->pos));
  std::memcpy(buf, f->bytes.data() + f->pos, n);
  f->pos += n;
  return n;
}

uLong ZCALLBACK memWrite(voidpf, voidpf, const void*, uLong) {
  return 0;
}

ZPOS64_T ZCALLBACK memTell(voidpf, voidpf stream) {
  return static_cast<MemoryFile*>(stream)->pos;
}

long ZCALLBACK memSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* f = static_cast<MemoryFile*>(stream);
  uint64_t base = 0;
  if (origin == ZLIB_FILEFUNC_SEEK_CUR) base = f->pos;
  if (origin == ZLIB_FILEFUNC_SEEK_END) base = f->bytes.size();
  // Testing the offset first keeps the subtraction from wrapping, and the sum is never formed
  // before it is known to fit. From the end, just offset 0 passes, which is how the archive's size
  // is found.
  if (offset > f->bytes.size() || base > f->bytes.size() - offset) return -1;
  f->pos = base + offset;
  return 0;
}

int ZCALLBACK memClose(voidpf, voidpf) {
  return 0;
}
int ZCALLBACK memError(voidpf, voidpf) {
  return 0;
}

// Turns "/XL/Workbook.xml" into "xl/workbook.xml". Letters outside ASCII keep their case. The map
// is filled and searched through this function, so both sides must keep using it.
std::string partKey(std::string_view name) {
  if (!name.empty() && name.front() == '/') name.remove_prefix(1);
  std::string key(name);
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

Status broken() {
  return Status::fail(Fault::badInput, "Файл повреждён или это не таблица Excel");
}

}  // namespace

// minizip holds a pointer to `file`, so this struct must not move while `zip` is open. The handle
// has one current entry, so a sink must not call read() on the same archive.
struct ZipParts::Impl {
  MemoryFile file;
  unzFile zip = nullptr;
  struct Part {
    unz64_file_pos pos;
    bool encrypted;
  };
  std::map<std::string, Part, std::less<>> parts;
};

ZipParts::ZipParts(std::string_view bytes) : impl_(std::make_unique<Impl>()) {
  impl_->file.bytes = bytes;
}

ZipParts::~ZipParts() {
  if (impl_->zip) unzClose(impl_->zip);
}

// Lists the directory once and unpacks nothing. Call it once, before has() and read(): until then
// the map is empty, so has() is false and read() fails.
Status ZipParts::open() {
  zlib_filefunc64_def io{};
  io.zopen64_file = memOpen;
  io.zread_file = memRead;
  io.zwrite_file = memWrite;
  io.ztell64_file = memTell;
  io.zseek64_file = memSeek;
  io.zclose_file = memClose;
  io.zerror_file = memError;
  io.opaque = &impl_->file;
  impl_->zip = unzOpen2_64("memory", &io);
  if (!impl_->zip) return broken();
  int rc = unzGoToFirstFile(impl_->zip);
  while (rc == UNZ_OK) {
    if (impl_->parts.size() == kMaxParts) return broken();
    unz_file_info64 info{};
    char name[1024];
    if (unzGetCurrentFileInfo64(impl_->zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) !=
        UNZ_OK) {
      return broken();
    }
    Impl::Part part{};
    if (unzGetFilePos64(impl_->zip, &part.pos) != UNZ_OK) return broken();
    // Bit 0 of a zip entry's flags marks encryption. It is noted here and refused in read(), so an
    // encrypted part nobody reads does not block the archive.
    part.encrypted = (info.flag & 1) != 0;
    // size_filename is the name's full length and may exceed the buffer, so it is cut to the 1023
    // bytes that fit.
    size_t len = std::min<size_t>(info.size_filename, sizeof name - 1);
    // emplace keeps the earlier entry when two names give the same key.
    impl_->parts.emplace(partKey(std::string_view(name, len)), part);
    rc = unzGoToNextFile(impl_->zip);
  }
  return rc == UNZ_END_OF_LIST_OF_FILE ? Status::ok() : broken();
}

bool ZipParts::has(std::string_view name) const {
  return impl_->parts.count(partKey(name)) != 0;
}

// The budget belongs to the caller: passing one counter to several calls caps their total. The
// sink may already have received pieces when a failure comes back, so the caller must drop them.
Status ZipParts::read(std::string_view name, size_t* budget, const Sink& sink) {
  auto it = impl_->parts.find(partKey(name));
  if (it == impl_->parts.end()) return broken();
  if (it->second.encrypted) {
    return Status::fail(Fault::badInput, "Файл защищён паролем — снимите пароль в Excel");
  }
  if (unzGoToFilePos64(impl_->zip, &it->second.pos) != UNZ_OK) return broken();
  if (unzOpenCurrentFile(impl_->zip) != UNZ_OK) return broken();
  std::vector<char> piece(kPiece);
  Status status;
  // Every way out is a break, so the entry is closed below and the first error is kept.
  for (;;) {
    int n = unzReadCurrentFile(impl_->zip, piece.data(), static_cast<unsigned>(piece.size()));
    if (n < 0) {
      status = broken();
      break;
    }
    if (n == 0) break;
    // Compared before subtracting, because the unsigned budget would wrap. With 100000 left, a
    // full piece leaves 34464 and a second full piece is refused before the sink sees it.
    if (static_cast<size_t>(n) > *budget) {
      status = Status::fail(Fault::badInput,
                            "Файл распаковывается в слишком большой объём — это не таблица");
      break;
    }
    *budget -= static_cast<size_t>(n);
    status = sink(std::string_view(piece.data(), static_cast<size_t>(n)));
    if (!status.isOk()) break;
  }
  // A part that ended before its stored checksum says it should is broken too.
  if (unzCloseCurrentFile(impl_->zip) != UNZ_OK && status.isOk()) status = broken();
  return status;
}

}  // namespace kr
