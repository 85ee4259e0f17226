// The sale announcement for the heads, and the client's files sent after it as photo albums and
// document groups.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/store.h"
#include "telegram/tg_client.h"

namespace kr {

// Largest photo sent as a photo; larger ones go as documents.
inline constexpr size_t kMaxPhotoBytes = 10 * 1024 * 1024;
// Files per album or document group.
inline constexpr size_t kGroupSize = 10;

// The announcement (HTML, no line break at the end), with the agent's KPI for the month.
std::string saleMessage(const json& client) REQUIRES(store().mu);
// A JSON number as it is; a text with blanks removed and "," as "." when it is a decimal
// number; 0 otherwise.
double num(const json& value);
// Screenshots, then documents, without repeats; with an old version only the files it lacked.
std::vector<SaleFile> clientFiles(const json& client, const json* old);
// The existing files: photos (at most 10 MiB) in albums of up to 10, then the rest in document
// groups of up to 10; the caption goes with the first group only.
void sendFiles(int64_t chat, const std::vector<SaleFile>& files, const std::string& caption);

}  // namespace kr
