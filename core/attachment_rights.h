// Who may delete an attachment: a file of a client may go only where the client itself may,
// so the delete route cannot take a passport scan from a client its caller may not delete.
#pragma once

#include <string>
#include <string_view>

#include "core/json.h"
#include "core/store.h"
#include "core/users.h"

namespace kr {

// Refusal of an agent deleting a file no client holds and no save has just taken off one.
inline constexpr const char* kDeleteFileRefused = "Удалить этот файл может только руководитель";

// Remembers the files that a save (`after`) or a deletion (null) took off the client `before`,
// with the client's author: the page deletes a removed file only after saving the card, when
// no client holds it any more.
void noteDroppedFiles(const json& before, const json* after) REQUIRES(store().mu);
// "" when `user` may delete the file, otherwise the text of the 403 refusal: a file that
// clients hold follows the delete rule of each of them; one a save took off a client follows
// that client's rule; any other file only a head may delete.
std::string fileDeleteRefusal(std::string_view id, const User& user) REQUIRES(store().mu);
// Forgets what was remembered of a deleted file.
void forgetDroppedFile(std::string_view id) REQUIRES(store().mu);

}  // namespace kr
