// A hidden child program with piped output (the tunnel program runs this way), on each system.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/platform.h"

namespace kr {
namespace {

#ifdef _WIN32
const std::vector<std::string> kTwoLinesAndATail = {
    "C:\\windows\\system32\\cmd.exe", "/c", "echo first& echo second 1>&2& <nul set /p =tail"};
// Runs until it is killed.
const std::vector<std::string> kEndless = {"C:\\windows\\system32\\cmd.exe", "/c",
                                           "for /l %i in (1,0,2) do rem"};
#else
const std::vector<std::string> kTwoLinesAndATail = {"/bin/sh", "-c",
                                                    "echo first; echo second >&2; printf tail"};
// A shell that has started a program of its own: the kill must reach both, or the pipe stays
// open and the reader waits for ever.
const std::vector<std::string> kEndless = {"/bin/sh", "-c", "sleep 300 & sleep 300"};
#endif

std::vector<std::string> allLines(Proc& p) {
  std::vector<std::string> lines;
  std::string line;
  while (readLine(p, &line)) lines.push_back(line);
  return lines;
}

TEST(startPiped, BothStreamsArriveAsLinesWithoutLineEnds) {
  std::string err;
  auto p = startPiped(kTwoLinesAndATail, &err);
  ASSERT_TRUE(p) << err;
  EXPECT_GT(procId(*p), 0);
  std::vector<std::string> lines = allLines(*p);
  waitProc(*p);
  // The shells may end a line with "\r\n" or pad it; what arrives is the text.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].substr(0, 5), "first");
  EXPECT_EQ(lines[1].substr(0, 6), "second");
  EXPECT_EQ(lines[2], "tail");
  for (const std::string& l : lines) EXPECT_EQ(l.find('\r'), std::string::npos) << l;
}

TEST(startPiped, KillEndsTheProgramAndWhatItStartedAndMissingProgramsFail) {
  std::string err;
  auto p = startPiped(kEndless, &err);
  ASSERT_TRUE(p) << err;
  killProc(*p);
  // The output ends once nothing holds the pipe; a survivor would keep this waiting.
  EXPECT_TRUE(allLines(*p).empty());
  waitProc(*p);
  killProc(*p);  // after the wait: nothing to do, and no other process is hit

  auto missing = startPiped({"/no/such/program"}, &err);
  EXPECT_FALSE(missing);
  EXPECT_FALSE(err.empty());
}

}  // namespace
}  // namespace kr
