// The parts of a zip archive held in memory, unpacked piece by piece with a budget: the only
// code that talks to minizip.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/status.h"

namespace kr {

class ZipParts {
 public:
  // Receives each unpacked piece of a part in order; a failure stops the unpacking.
  using Sink = std::function<Status(std::string_view piece)>;

  // The archive's bytes must outlive this object.
  explicit ZipParts(std::string_view bytes);
  ~ZipParts();
  ZipParts(const ZipParts&) = delete;
  ZipParts& operator=(const ZipParts&) = delete;

  // Reads the archive's directory; badInput when it is not a readable zip.
  Status open();
  // Part names are compared as Office compares them: without a leading "/", in any case.
  bool has(std::string_view name) const;
  // Unpacks a part into `sink`. Every byte unpacked is taken from *budget, whatever sizes the
  // archive claims, so that a small part that unpacks to gigabytes stops at the budget.
  Status read(std::string_view name, size_t* budget, const Sink& sink);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kr
