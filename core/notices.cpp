/*
 * Forwards notices to one listener held in an atomic pointer, loaded once per call so the null
 * check and the call agree.
 */
#include "core/notices.h"

#include <atomic>

namespace kr {
namespace {

std::atomic<Notices*> listener{nullptr};

}  // namespace

void setNotices(Notices* l) {
  listener = l;
}

void noticeStaff(const std::string& text, const std::string& except, const std::string& role) {
  if (Notices* l = listener.load()) l->staffNotice(text, except, role);
}

void noticePublicURL() {
  if (Notices* l = listener.load()) l->publicURLChanged();
}

}  // namespace kr
