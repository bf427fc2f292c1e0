// handout's entry: the screen it prepares before anything else (light grey
// on blue, cursor hidden), what it gives back at the end.
#include "distribution/program_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classroom.h"
#include "platform/pc/video.h"
#include "platform/terminal/headless.h"

namespace {

// A start that fails at the student file: the message panel covers the
// middle of the screen; every cell around it is a blank in light grey on
// blue (17h) and the cursor is hidden while it waits.
TEST(HandoutMain, TheScreenIsBlueBeforeTheFirstMessage) {
  classroom::Workstation station;
  station.WriteFile("sys/CLASSES/CLASS1.ITM", "CLASS1:Grade 8 Science^\r\n");
  station.Start();
  std::vector<uint16_t> corners;
  bool cursor_hidden = false;
  platform::HeadlessSetKeyWaitHook([&] {
    if (corners.empty()) {
      for (const auto& [row, column] : {std::pair{0, 0}, std::pair{0, 79}, std::pair{24, 0},
                                        std::pair{24, 79}, std::pair{12, 0}, std::pair{0, 40}})
        corners.push_back(platform::HeadlessCell(row, column));
      cursor_hidden = (platform::VideoGetCursor(0).start_line & 0x20) != 0;
    }
    platform::HeadlessPushKey(0x011B);
  });
  std::vector<std::string> arguments = {"handout",           "A",           "B", "CLASS1",
                                        "\\CLASSES\\CLASS1", "T:CLASS1.STU"};
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  EXPECT_EQ(HandoutMain(static_cast<int>(arguments.size()), argv.data()), 0);
  ASSERT_EQ(corners.size(), 6u) << "no message waited for a key";
  for (uint16_t cell : corners) EXPECT_EQ(cell, 0x1720) << std::hex << cell;
  EXPECT_TRUE(cursor_hidden);
}

}  // namespace
