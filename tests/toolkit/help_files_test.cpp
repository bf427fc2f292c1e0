// Every help file of both programs, laid out with the real panel code: it
// parses without a syntax report, keeps its title and its "[Esc]=Exit"
// bottom line, and stays inside the panel limits (23 lines of 72 columns),
// so nothing of it is clipped.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/terminal/headless.h"
#include "toolkit/text_panel.h"
#include "toolkit/toolkit_reset.h"

namespace {

struct HelpCase {
  const char* file;
  char markup;
  const char* title;
};

const HelpCase kHelpFiles[] = {
    {"handout1.hlp", '\x02', "Distribute Files to Students"},
    {"handout2.hlp", '\x02', "Copy Files from Student Directories"},
    {"handout3.hlp", '\x02', "Set Utility Drive Letter"},
    {"handout4.hlp", '\x02', "Remove Utility Drive Letter"},
    {"handout5.hlp", '\x02', "Select Student for Drive S:"},
    {"handout6.hlp", '\x02', "Remove Drive S:"},
    {"handout7.hlp", '\x02', "Select Files"},
    {"handout8.hlp", '\x02', "Change Drive\\Path"},
    {"handout9.hlp", '\x02', "Select Students"},
    {"handoutA.hlp", '\x02', "Select Student"},
    {"handoutB.hlp", '\x02', "Select Student Files"},
    {"handoutc.hlp", '\x02', "Verify Copy Destination"},
    {"handoutD.hlp", '\x02', "Change File Name"},
    {"PRNSEL.HLP", '$', "Choose a Network Printer"},
};

// The file as the programs load it: DOS text mode (CR LF arrives as LF, a
// Ctrl-Z ends the data), at most 2000 bytes.
std::string LoadHelpText(const std::string& path, std::string* raw) {
  raw->clear();
  if (FILE* file = std::fopen(path.c_str(), "rb")) {
    char chunk[512];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0) raw->append(chunk, got);
    std::fclose(file);
  }
  std::string text;
  for (size_t i = 0; i < raw->size() && text.size() < 2000; ++i) {
    const char c = (*raw)[i];
    if (c == '\x1A') break;
    if (c == '\r' && i + 1 < raw->size() && (*raw)[i + 1] == '\n') continue;
    text += c;
  }
  return text;
}

std::string LineText(const PanelLine& line) {
  std::string text(reinterpret_cast<const char*>(line.text), line.length);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

TEST(HelpFiles, EachLaysOutInsideThePanelLimitsWithoutSyntaxReports) {
  for (const HelpCase& help : kHelpFiles) {
    SCOPED_TRACE(help.file);
    platform::HeadlessStart();
    ToolkitReset();
    static int reports;
    reports = 0;
    // A syntax report waits for a key; count each wait and answer it.
    platform::HeadlessSetKeyWaitHook([] {
      ++reports;
      platform::HeadlessPushKey(0x1C0D);
    });

    std::string raw;
    const std::string text =
        LoadHelpText(std::string(PROJECT_SOURCE_DIR) + "/help/" + help.file, &raw);
    ASSERT_FALSE(text.empty()) << "missing or empty";
    EXPECT_LT(raw.size(), 2000u) << "only the first 2000 bytes would be shown";
    // DOS text file: every LF is preceded by CR.
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '\n') {
        EXPECT_TRUE(i > 0 && raw[i - 1] == '\r') << "bare LF at byte " << i;
      }
    }

    uint8_t work_area[kPanelBufferBytes];
    ShowTextPanel(text.data(), static_cast<uint16_t>(text.size()), help.markup, 'H', work_area);
    const PanelLayout& layout = LastPanelLayout();
    CloseTextPanel();

    EXPECT_EQ(reports, 0) << "syntax reports while laying it out";
    EXPECT_LE(layout.lines, kPanelMaxLines);
    EXPECT_LE(layout.width, kPanelLineBytes);
    EXPECT_LE(layout.wrap, kPanelLineBytes);
    ASSERT_GE(layout.lines, 3);
    EXPECT_EQ(LineText(layout.line[0]), help.title);
    // The bottom line is the last line only when nothing was clipped.
    EXPECT_EQ(LineText(layout.line[layout.lines - 1]), "[Esc]=Exit")
        << "L=" << layout.lines << " wrap=" << layout.wrap;
    if (layout.lines == kPanelMaxLines) ADD_FAILURE() << "needs the whole screen: keep it shorter";
  }
}

}  // namespace
