// The clients file of the data folder.
#include "core/client_list.h"
#include "core/json_fields.h"
#include "core/json_parse.h"
#include "core/written_form.h"
#include "fuzz/fuzz_util.h"

// Checks two things: the written-form test on the raw text, then a load, join and load again for
// input the list accepts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kr;
  // A text said to be in the written form is written back unchanged.
  std::string_view input = fuzz::text(data, size);
  // Runs before the load, so it also covers texts that the list refuses.
  if (inWrittenForm(input)) {
    fuzz::check(dumpJSON(parseJSON(input)) == input, "the written form is what dumpJSON writes");
  }
  ClientList list;
  if (!list.load(std::string(input))) return 0;
  std::string written = *list.join();
  ClientList again;
  fuzz::check(again.load(written), "a written file reads");
  // The sizes are compared as well as the texts, so a record lost on reloading shows up directly.
  fuzz::check(again.size() == list.size() && *again.join() == written,
              "a written file reads back the same clients");
  for (size_t i = 0; i < list.size(); i++) {
    json c = list[i];
    fuzz::check(c.is_object(), "every record is an object");
    fuzz::check(list.text(i, "name") == textAt(c, "name"),
                "a key read alone agrees with the record");
    // A record without "ver" must give null, which is what a default json() holds.
    fuzz::check(list.field(i, "ver") == (c.contains("ver") ? c["ver"] : json()),
                "a value read alone agrees with the record");
  }
  return 0;
}
