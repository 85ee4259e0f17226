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
  std::string id;  // attachment file id
  std::string name;
  int64_t size = 0;  // bytes; omitted when 0
  int64_t at = 0;    // Unix ms; omitted when 0
  std::string by;    // omitted when ""
};

struct Payment {
  std::string id;  // 10 hex digits when made here
  double amount = 0;
  std::string date;    // YYYY-MM-DD
  std::string method;  // omitted when ""
  std::string by;      // omitted when ""
  std::string note;    // omitted when ""
};

struct Member {
  std::string id;  // 10 hex digits when made here
  std::string name;
  std::string phone, birth, passport, passExp;  // omitted when ""
  double price = 0;                             // what this participant has to pay
  std::string room, notes;                      // omitted when ""
  bool cancel = false;                          // dropped out; omitted when false
  std::vector<Payment> payments;
  std::vector<GDoc> docs;
  int64_t added = 0;    // Unix ms; omitted when 0
  std::string addedBy;  // omitted when ""
};

struct Group {
  std::string id;  // 12 hex digits, made at creation
  std::string title;
  std::string dest, from, to;  // omitted when ""; From and To are YYYY-MM-DD
  double price = 0;
  double cost = 0;  // omitted when 0
  std::string currency;
  int64_t seats = 0;                                     // 0..1000; omitted when 0
  std::string status;                                    // "sale", "full", "done" or "cancel"
  std::string guide, program, cover, coverColor, notes;  // omitted when ""
  std::vector<Member> members;
  std::vector<GDoc> docs;
  int64_t created = 0;
  std::string createdBy;
  int64_t updated = 0;    // omitted when 0
  std::string updatedBy;  // omitted when ""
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
