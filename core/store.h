// The store: the clients list, the staff record and the revision number, loaded from and
// written back to the data folder as whole files.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>


#include "core/json.h"
#include "core/users.h"

namespace kr {

inline constexpr const char* kClientsFile = "Лавента - данные.json";
inline constexpr const char* kStaffFile = "Лавента - сотрудники.json";

// The store lock. It guards `clients`, `staff`, `rev`, the login-failure and last-seen
// tables and the in-memory journal. Not a reader-writer lock, never taken twice by one task.
extern std::mutex storeMu;
// Guarded by storeMu: client records in file order, each a JSON object with sorted keys.
// Read it freely under the lock; change it only through the functions below, which keep each
// record's encoding so that a save re-encodes one client, not the whole list.
const std::vector<json>& clientList();
// The position of the client with that `id`, or -1.
long findClientIndex(std::string_view id);
void appendClient(json client);
void replaceClient(size_t index, json client);
void eraseClient(size_t index);
void replaceAllClients(std::vector<json> list);
// Guarded by storeMu.
extern usersFile staff;
// Guarded by storeMu: the list as last encoded (by load or commit), so that many pages
// reloading it together do not each encode it again.
extern std::string clientsJSON;
// Guarded by storeMu: Unix milliseconds at load, raised by one per change the pages must see.
extern int64_t rev;

// Loads both files; takes storeMu itself.
void loadStore();

// The clients file's form: a compact array, keys in ascending byte order, "[]" when empty.
std::string encodeClients(const std::vector<json>& list);
// An array of objects, or false.
bool decodeClients(std::string_view text, std::vector<json>* out);

// Writes the clients file; on success raises `rev` and writes the day's backup copy.
// Returns "" or the write error. Requires: storeMu held.
std::string commitErr();
// Writes the staff file. Returns "" or the write error. Requires: storeMu held.
std::string saveUsers();

// One request's change of the staff record. It keeps the record as it was, so that a change
// whose file write failed is undone in memory too: otherwise it would look done until the next
// restart silently brings the old file back (a deleted agent's password and sessions working
// again). Requires: storeMu held for the object's whole life.
class StaffChange {
 public:
  StaffChange() : before_(staff) {}
  // Writes the staff file; on failure puts the record back and returns the error.
  std::string save();

 private:
  usersFile before_;
};

// Number of elements in the clients file on disk, read without the store; 0 when the file is
// missing or is not a JSON array.
size_t legacyCount();

}  // namespace kr
