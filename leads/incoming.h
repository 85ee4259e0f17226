// The one door through which every lead that arrives by itself (Meta forms, the website
// script, the public lead endpoint) enters the client list: known leads are dropped, a lead
// with the phone of an existing client is merged into it (a lead without a phone, into the one
// client of exactly its name of two or more words), anything else becomes a new client.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kr {

// One lead as every source hands it over; never stored as such.
struct IncomingLead {
  std::string leadId;  // the source's id of the lead; an empty id is refused
  std::string name;
  std::string phone;   // as the person typed it
  std::string source;  // "Instagram", "Facebook", "Telegram", "Сайт" or the endpoint's text
  std::string campaign;
  std::string adName;
  std::string formName;
  std::vector<std::string> wish;  // "label: answer" lines
  std::vector<std::string> tags;  // each beginning with "#"
  int64_t created = 0;            // Unix seconds
  bool fresh = false;  // flagged for «Заявки», reminded today and announced to staff
};

// Adds or merges the lead and tells the linked staff when it is fresh. False when the lead id
// is already recorded (nothing changes) or empty. Takes the store lock itself.
bool addIncoming(const IncomingLead& lead);
// The same for the leads of one delivery, in order, with one write of the clients file for all
// of them; the staff are told once it is written. Returns how many were added or merged.
int addIncoming(const std::vector<IncomingLead>& leads);

// The staff notices, Telegram HTML with every value escaped.
std::string newLeadNotice(const std::string& source, const std::string& name,
                          const std::string& phone, const std::vector<std::string>& wish);
std::string repeatLeadNotice(const std::string& source, const std::string& name,
                             const std::string& phone, const std::vector<std::string>& wish);

}  // namespace kr
