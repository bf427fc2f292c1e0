// The programs' notice for a shell that waits: "Please Wait ..." over the
// screen while the wait lasts, and the screen beneath exactly as it was
// afterwards, also when waits nest.
#include "toolkit/shell_wait_notice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/shell/network_shell.h"
#include "platform/terminal/headless.h"
#include "toolkit/toolkit_reset.h"

namespace {

std::vector<uint16_t> Cells() {
  std::vector<uint16_t> cells;
  for (int row = 0; row < 25; ++row)
    for (int column = 0; column < 80; ++column)
      cells.push_back(platform::HeadlessCell(row, column));
  return cells;
}

bool Shown() {
  for (int row = 0; row < 25; ++row)
    if (platform::HeadlessRowText(row).find("Please Wait ...") != std::string::npos) return true;
  return false;
}

TEST(ShellWaitNotice, ShownWhileTheShellWaitsAndTheScreenComesBack) {
  platform::HeadlessStart({.start_attr = 0x1E});
  ToolkitReset();
  const ShellWaitNoticeInstalled installed;
  const std::vector<uint16_t> before = Cells();
  platform::ShellNoticeWait(true);
  EXPECT_TRUE(Shown());
  platform::ShellNoticeWait(true);  // a wait inside a wait: still one notice
  platform::ShellNoticeWait(false);
  EXPECT_TRUE(Shown()) << "the outer wait still runs";
  platform::ShellNoticeWait(false);
  EXPECT_EQ(Cells(), before);
  platform::ShellNoticeWait(false);  // an end without a start changes nothing
  EXPECT_EQ(Cells(), before);
}

}  // namespace
