// What the lower layers tell the features above them. The program connects a listener at start
// (app/); without one, nothing is told. Set once, before any background task starts.
#pragma once

#include <string>

#include "core/store.h"

namespace kr {

class Notices {
 public:
  virtual ~Notices() = default;
  // A text (HTML) for every linked staff account whose id is not `except` and, when `role` is
  // not empty, whose role is `role`.
  virtual void staffNotice(const std::string& text, const std::string& except,
                           const std::string& role) REQUIRES(store().mu) = 0;
  // The public address changed.
  virtual void publicURLChanged() = 0;
};

// The listener; null takes it away.
void setNotices(Notices* listener);
// Tell the listener, when there is one.
void noticeStaff(const std::string& text, const std::string& except, const std::string& role)
    REQUIRES(store().mu);
void noticePublicURL();

}  // namespace kr
