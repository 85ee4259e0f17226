#include "core/client_merge.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "core/labels.h"

namespace kr {
namespace {

bool serverKept(std::string_view key) {
  static constexpr std::string_view kKept[] = {"id",      "created",   "createdBy",
                                               "updated", "updatedBy", "ver"};
  if (std::find(std::begin(kKept), std::end(kKept), key) != std::end(kKept)) return true;
  return std::find(kProtectedKeys.begin(), kProtectedKeys.end(), key) != kProtectedKeys.end();
}

const json* valueAt(const json& obj, const std::string& key) {
  // A client without a status is a new one; the forms write "new" out.
  static const json kNew = "new";
  auto it = obj.find(key);
  const json* v = it == obj.end() ? nullptr : &*it;
  if (key == "status" && (!v || v->is_null() || *v == "")) return &kNew;
  return v;
}

// A missing key, null, "" and [] are all "nothing there": a form that sends an empty field it
// never touched has not changed it.
bool isEmpty(const json* v) {
  return !v || v->is_null() || (v->is_string() && v->get_ref<const std::string&>().empty()) ||
         (v->is_array() && v->empty());
}

bool same(const json* a, const json* b) {
  if (isEmpty(a) || isEmpty(b)) return isEmpty(a) && isEmpty(b);
  return *a == *b;
}

}  // namespace

ClientMerge mergeClient(const json& stored, const json* base, const json& mine) {
  ClientMerge out{stored, {}};
  std::set<std::string> keys;
  for (const json* obj : {&stored, base, &mine}) {
    if (!obj) continue;
    for (const auto& [key, v] : obj->items()) keys.insert(key);
  }
  for (const std::string& key : keys) {
    if (serverKept(key)) continue;
    const json* m = valueAt(mine, key);
    const json* s = valueAt(stored, key);
    if (same(m, s)) continue;
    if (base) {
      const json* b = valueAt(*base, key);
      if (same(m, b)) continue;  // only the stored side changed it
      if (!same(s, b)) {
        out.conflicts.push_back(key);
        continue;
      }
    } else {
      out.conflicts.push_back(key);
      continue;
    }
    auto sent = mine.find(key);
    if (sent != mine.end()) {
      out.client[key] = *sent;
    } else {
      out.client.erase(key);
    }
  }
  return out;
}

int64_t clientVer(const json& client) {
  auto it = client.find("ver");
  if (it == client.end() || !it->is_number_integer()) return 0;
  return it->get<int64_t>();
}

}  // namespace kr
