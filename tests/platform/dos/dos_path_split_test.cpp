// The one DOS path splitter: "." and "..", both separators and empty parts,
// under each rule its callers choose.
#include "platform/dos/dos_path_split.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;

namespace {

std::string Joined(const std::vector<std::string>& components) {
  std::string joined;
  for (const std::string& part : components) joined += (joined.empty() ? "" : "\\") + part;
  return joined;
}

// Keeps every name as given, refusing "BAD".
bool KeepName(std::string_view part, bool, std::string* stored) {
  if (part == "BAD") return false;
  *stored = std::string(part);
  return true;
}

TEST(DosPathSplit, AppliesDotsAndSeparatorsUnderEachRule) {
  const struct {
    const char* text;
    std::vector<std::string> start;
    DotDotAtRoot dot_dot;
    EmptyPart empty;
    DosPathSplit result;
    const char* components;  // after the split, also where it stopped
  } cases[] = {
      {"A\\B/C", {}, DotDotAtRoot::kStay, EmptyPart::kRefuse, DosPathSplit::kOk, "A\\B\\C"},
      {"", {"X"}, DotDotAtRoot::kStay, EmptyPart::kRefuse, DosPathSplit::kOk, "X"},
      {"A\\.\\B\\..", {"X"}, DotDotAtRoot::kStay, EmptyPart::kRefuse, DosPathSplit::kOk, "X\\A"},
      {"..\\..\\A", {"X"}, DotDotAtRoot::kStay, EmptyPart::kRefuse, DosPathSplit::kOk, "A"},
      {"..\\..\\A", {"X"}, DotDotAtRoot::kRefuse, EmptyPart::kRefuse, DosPathSplit::kAboveRoot, ""},
      {"A\\..\\..", {}, DotDotAtRoot::kRefuse, EmptyPart::kSkip, DosPathSplit::kAboveRoot, ""},
      {"A\\", {}, DotDotAtRoot::kStay, EmptyPart::kRefuse, DosPathSplit::kOk, "A"},
      {"A\\\\B", {}, DotDotAtRoot::kStay, EmptyPart::kRefuse, DosPathSplit::kEmptyPart, "A"},
      {"\\A//B\\", {}, DotDotAtRoot::kStay, EmptyPart::kSkip, DosPathSplit::kOk, "A\\B"},
      {"A\\BAD\\C", {}, DotDotAtRoot::kStay, EmptyPart::kSkip, DosPathSplit::kBadName, "A"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> components = c.start;
    EXPECT_EQ(SplitDosPath(c.text, c.dot_dot, c.empty, KeepName, &components), c.result) << c.text;
    EXPECT_EQ(Joined(components), c.components) << c.text;
  }
}

// The name callback learns which part is the last (a file name may take
// wildcards), and the climb hook sees each folder before ".." takes it back.
TEST(DosPathSplit, TellsTheLastPartAndEachClimb) {
  std::vector<std::string> last_flags;
  std::vector<std::string> climbs;
  std::vector<std::string> components = {"X"};
  const DosPathSplit result = SplitDosPath(
      "A\\..\\..\\B\\F.TXT", DotDotAtRoot::kStay, EmptyPart::kRefuse,
      [&](std::string_view part, bool last_part, std::string* stored) {
        last_flags.push_back(std::string(part) + (last_part ? "!" : ""));
        *stored = std::string(part);
        return true;
      },
      &components,
      [&](const std::vector<std::string>& before) { climbs.push_back(Joined(before)); });
  EXPECT_EQ(result, DosPathSplit::kOk);
  EXPECT_EQ(Joined(components), "B\\F.TXT");
  EXPECT_EQ(last_flags, (std::vector<std::string>{"A", "B", "F.TXT!"}));
  EXPECT_EQ(climbs, (std::vector<std::string>{"X\\A", "X"}));
}

}  // namespace
