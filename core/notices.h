// What the lower layers tell the features above them. The program connects a listener at start
// (app/); without one, nothing is told. Set once, before any background task starts.
#pragma once

#include <string>

namespace kr {

class Notices {
 public:
  virtual ~Notices() = default;
  // A text (HTML) for every linked staff account whose id is not `except` and, when `role` is
  // not empty, whose role is `role`. Requires: storeMu held.
  virtual void staffNotice(const std::string& text, const std::string& except,
                           const std::string& role) = 0;
  // The public address changed.
  virtual void publicURLChanged() = 0;
};

// The listener; null takes it away.
void setNotices(Notices* listener);
// Tell the listener, when there is one.
void noticeStaff(const std::string& text, const std::string& except, const std::string& role);
void noticePublicURL();

}  // namespace kr
