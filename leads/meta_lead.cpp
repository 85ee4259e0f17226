// Reading a Meta lead: answers become wish lines, the name and phone fields become the
// client's, and the platform, campaign and form give the source and tags.
#include "leads/meta_lead.h"

#include <map>

#include "core/text.h"
#include "core/tz.h"
#include "leads/lead_text.h"

namespace kr {
namespace {

// Standard fields of Meta's forms; an empty label marks a field used elsewhere.
struct FieldLabel {
  const char* field;
  const char* label;
};
// The name and phone fields are listed with empty labels so that they count as known but give no
// wish line; metaToIncoming takes them from its map instead.
constexpr FieldLabel kFieldLabels[] = {
    {"full_name", ""},
    {"first_name", ""},
    {"last_name", ""},
    {"phone_number", ""},
    {"email", "Email"},
    {"city", "Город"},
    {"date_of_birth", "Дата рождения"},
    {"job_title", "Должность"},
    {"company_name", "Компания"},
};

// The match is exact. nullptr means the form's own question, which labelOf turns into a label.
const FieldLabel* knownField(const std::string& name) {
  for (const FieldLabel& f : kFieldLabels) {
    if (name == f.field) return &f;
  }
  return nullptr;
}

// "how_many_people?" → "How many people".
std::string labelOf(const std::string& fieldName) {
  std::string label = fieldName;
  for (char& c : label) {
    if (c == '_') c = ' ';
  }
  while (!label.empty() && (label.back() == '?' || label.back() == ' ')) label.pop_back();
  return upperFirst(label);
}

// Trimming comes after joining: {"2", "3"} gives "2, 3", and a lone " " gives "", which the caller
// treats as no answer.
std::string joinValues(const std::vector<std::string>& values) {
  std::string out;
  for (size_t i = 0; i < values.size(); i++) {
    if (i > 0) out += ", ";
    out += values[i];
  }
  return trimSpace(out);
}

}  // namespace

IncomingLead metaToIncoming(const std::string& formName, bool firstSync, const MetaLead& lead) {
  IncomingLead in;
  std::map<std::string, std::string> values;
  for (const LeadField& f : lead.fieldData) {
    std::string value = joinValues(f.values);
    // For a repeated field the map keeps the last value, while the wish gets a line for each
    // non-empty one.
    values[f.name] = value;
    if (const FieldLabel* known = knownField(f.name)) {
      if (*known->label && !value.empty())
        in.wish.push_back(std::string(known->label) + ": " + value);
    } else if (!value.empty()) {
      in.wish.push_back(labelOf(f.name) + ": " + value);
    }
  }
  // A field the form does not have reads as "" here, which starts the fallbacks below.
  in.name = values["full_name"];
  // Trimming the joined text removes the gap left by a missing part: "Анна" and "" give "Анна".
  if (in.name.empty()) in.name = trimSpace(values["first_name"] + " " + values["last_name"]);
  if (in.name.empty()) in.name = "Заявка из Instagram";
  in.phone = values["phone_number"];
  in.source = lead.platform == "fb" ? "Facebook" : "Instagram";
  in.created = parseMetaTime(lead.createdTime);
  // 48 hours are 172,800 seconds. On a first sync a lead 47 hours old is fresh and one 49 hours
  // old is not; on later syncs age does not matter.
  in.fresh = !firstSync || nowMs() / 1000 - in.created < 48 * 3600;
  in.tags.push_back(lead.platform == "fb" ? "#facebook" : "#instagram");
  // The form name stands in also when the campaign name has only non-word characters, since toTag
  // then returns "".
  std::string tag = toTag(lead.campaignName);
  if (tag.empty() && !formName.empty()) tag = toTag(formName);
  if (!tag.empty()) in.tags.push_back(tag);
  in.leadId = lead.id;
  in.campaign = lead.campaignName;
  in.adName = lead.adName;
  in.formName = formName;
  return in;
}

int addLeads(const std::string& formName, bool firstSync, const std::vector<MetaLead>& leads) {
  std::vector<IncomingLead> in;
  in.reserve(leads.size());
  for (const MetaLead& lead : leads) in.push_back(metaToIncoming(formName, firstSync, lead));
  return addIncoming(in);
}

}  // namespace kr
