// Two names as people type them (a lead's, a card's), one per line: the Latin form and the name
// match, whatever the bytes.
#include "core/latin_name.h"
#include "core/name_match.h"
#include "core/text.h"
#include "fuzz/fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kr;
  std::string_view in = fuzz::text(data, size);
  size_t cut = in.find('\n');
  std::string_view a = in.substr(0, cut), b = cut == in.npos ? "" : in.substr(cut + 1);
  std::string latin = latinName(a);
  fuzz::check(latin.find("  ") == std::string::npos && latin == trimSpace(latin),
              "words are separated by single spaces");
  fuzz::check(fromCodePoints(codePoints(latin)) == latin, "the Latin form is valid UTF-8");
  for (char c : latin) fuzz::check(c < 'A' || c > 'Z', "the Latin form is lower case");
  NameMatch ab = namesMatch(a, b);
  fuzz::check(ab == namesMatch(b, a), "the match is symmetric");
  NameMatch self = namesMatch(a, a);
  fuzz::check(self == (nameWords(a).empty() ? NameMatch::none : NameMatch::sameWords),
              "a name is the same words as itself");
  return 0;
}
