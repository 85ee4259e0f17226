// The bot as the listener of the lower layers' notices.
#pragma once

#include "core/notices.h"

namespace kr {

class BotNotices : public Notices {
 public:
  void staffNotice(const std::string& text, const std::string& except,
                   const std::string& role) override REQUIRES(store().mu);
  // The bot's web-app buttons follow the address (a quick tunnel gets a new one at every start).
  void publicURLChanged() override;
};

}  // namespace kr
