// Author group tours: the agency's own trips with participants, passports, payments and
// documents, kept as one list in a file of their own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/store.h"
#include "core/users.h"

namespace kr {

inline constexpr const char* kGroupsFile = "Лавента - авторские туры.json";
inline constexpr int kMaxSeats = 1000;

// A document of a tour or a participant: a stored attachment. Field order is the key order.
struct GDoc {
  std::string ID;  // attachment file id
  std::string Name;
  int64_t Size = 0;  // bytes; omitted when 0
  int64_t At = 0;    // Unix ms; omitted when 0
  std::string By;    // omitted when ""
};

struct Payment {
  std::string ID;  // 10 hex digits when made here
  double Amount = 0;
  std::string Date;    // YYYY-MM-DD
  std::string Method;  // omitted when ""
  std::string By;      // omitted when ""
  std::string Note;    // omitted when ""
};

struct Member {
  std::string ID;  // 10 hex digits when made here
  std::string Name;
  std::string Phone, Birth, Passport, PassExp;  // omitted when ""
  double Price = 0;                             // what this participant has to pay
  std::string Room, Notes;                      // omitted when ""
  bool Cancel = false;                          // dropped out; omitted when false
  std::vector<Payment> Payments;
  std::vector<GDoc> Docs;
  int64_t Added = 0;    // Unix ms; omitted when 0
  std::string AddedBy;  // omitted when ""
};

struct Group {
  std::string ID;  // 12 hex digits, made at creation
  std::string Title;
  std::string Dest, From, To;  // omitted when ""; From and To are YYYY-MM-DD
  double Price = 0;
  double Cost = 0;  // omitted when 0
  std::string Currency;
  int64_t Seats = 0;                                     // 0..1000; omitted when 0
  std::string Status;                                    // "sale", "full", "done" or "cancel"
  std::string Guide, Program, Cover, CoverColor, Notes;  // omitted when ""
  std::vector<Member> Members;
  std::vector<GDoc> Docs;
  int64_t Created = 0;
  std::string CreatedBy;
  int64_t Updated = 0;    // omitted when 0
  std::string UpdatedBy;  // omitted when ""
};

ojson encodeGroup(const Group& g);
// A tour as a page or the file sends it: known keys in any letter case, unknown keys ignored,
// null as empty. False when a known key holds a value of another type (a fraction where a
// whole number belongs counts as one).
bool decodeGroup(const json& j, Group* g);
// The tours file's text, one-space indent.
std::string encodeGroups(const std::vector<Group>& list);
// The tours file's text: a list of tours each of which decodes; false otherwise.
bool decodeGroups(std::string_view text, std::vector<Group>* out);

// Normalises and checks a tour before it is stored; a refusal carries the message for the user.
Status cleanGroup(Group* g, const User& by);

// "Идёт набор" for "sale" and so on; other values as they are.
std::string groupStatusLabel(const std::string& status);

// Journals a tour created (prev null) or changed.
void logGroup(const Group* prev, const Group& g, const User& by) REQUIRES(store().mu);

// The tours in stored order, read from the file on first use.
std::vector<Group>& groupList() REQUIRES(store().mu);
// Writes the list and, on success, the day's backup copy.
Status saveGroups() REQUIRES(store().mu);

}  // namespace kr
