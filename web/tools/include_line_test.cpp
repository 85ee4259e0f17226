/*
 * Runs includeLine over a table of lines, checking whether each is taken as an include mark and,
 * if so, which path comes out.
 */
#include "web/tools/include_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kr {
namespace {

TEST(includeLine, ReadsTheMarkAndNothingElse) {
  const std::string longPath(1000000, 'a');
  struct Case {
    std::string line;
    std::optional<std::string> path;  // none: not an include mark
  } cases[] = {
      {"/*@include desktop/frame.css*/", "desktop/frame.css"},
      {"  <!-- @include desktop/frame/screens.html -->\r", "desktop/frame/screens.html"},
      {"\t/* @include a.js */ ", "a.js"},
      {"/*@include a*/b*/", "a*/b"},
      {"/*@include a*/ */", "a*/"},
      {"/*@include */ */", "*/"},
      {"<!--@include a.html*/", "a.html"},
      {"/*@include a b*/", std::nullopt},
      {"/*@include */", std::nullopt},
      {"<!--@include -->", std::nullopt},
      {"/*@includea.js*/", std::nullopt},
      {"/*@include a.js", std::nullopt},
      {"const x = 1; /*@include a.js*/", std::nullopt},
      {"/*@include a.js*/ x", std::nullopt},
      // Lines far longer than any page's are read without running the stack out.
      {"/*@include " + longPath + "*/", longPath},
      {std::string(1000000, ' '), std::nullopt},
  };
  for (const Case& c : cases) {
    std::string path;
    bool found = includeLine(c.line, &path);
    // A mismatch here ends the test, so later rows do not run; the cut to 60 characters keeps the
    // million-character lines out of the message.
    ASSERT_EQ(found, c.path.has_value()) << c.line.substr(0, 60);
    if (found) {
      EXPECT_EQ(path, *c.path) << c.line.substr(0, 60);
    }
  }
}

}  // namespace
}  // namespace kr
