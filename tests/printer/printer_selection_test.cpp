#include "printer/printer_selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bios_keys.h"
#include "distribution/classroom.h"
#include "platform/pc/bios_data.h"
#include "platform/pc/heap.h"
#include "platform/shell/network_shell.h"
#include "platform/terminal/headless.h"
#include "printer/print_requests.h"
#include "state_lock_holder.h"
#include "toolkit/cursor_output.h"

namespace {

using namespace bios_keys;

// What each key wait saw, and the keys that answered them.
struct KeyRun {
  std::vector<std::string> screens;
  int exit_status = -1;
};

KeyRun* Answer(const std::vector<uint16_t>& keys) {
  static KeyRun run;
  static std::vector<uint16_t> pending;
  run = KeyRun{};
  pending = keys;
  platform::HeadlessSetKeyWaitHook([] {
    run.screens.push_back(classroom::ScreenWords());
    if (pending.empty()) {
      ADD_FAILURE() << "more key waits than keys; screen: " << run.screens.back();
      platform::HeadlessPushKey(kEsc);
      return;
    }
    platform::HeadlessPushKey(pending.front());
    pending.erase(pending.begin());
  });
  return &run;
}

std::string Joined(const std::vector<std::string>& screens) {
  std::string all;
  for (const std::string& s : screens) all += "\n[" + s + "]";
  return all;
}

class PrinterSelection : public ::testing::Test {
 protected:
  void SetUp() override {
    for (bool& present : ws.settings.server.printers) present = false;
    ws.settings.server.printers[0] = true;
    ws.settings.server.printers[2] = true;
    ws.settings.server.queues = {{0x01020304, 0x0003, "LIBRARY_LASER"},
                                 {0x01020305, 0x0003, "ART$NROOM"}};
    ws.settings.append = {PROJECT_SOURCE_DIR "/help"};
    ws.WriteFile("sys/PUBLIC/STATIONS.TXT",
                 "Stations\r\nLPT1=Library Laser,16909060\r\nLPT2=Art $B Room,16909061\r\n"
                 "LPT3=Gone,99\r\n");
  }
  // Runs the program entry with the print-station file, answering its key
  // waits with keys.
  KeyRun* RunProgram(const std::vector<uint16_t>& keys,
                     const char* path = "H:\\PUBLIC\\STATIONS.TXT") {
    KeyRun* run = Answer(keys);
    char program[] = "PRNSEL";
    std::string argument = path;
    char* argv[] = {program, argument.data(), nullptr};
    run->exit_status = PrnselMain(path[0] == '\0' ? 1 : 2, argv);
    return run;
  }
  void Capture(bool on) {
    ws.Start();
    if (on) {
      SetCapturePrinter(2);
      ASSERT_TRUE(StartCapture());
    }
  }
  classroom::Workstation ws;
};

// The list order: Art $B Room, Gone, Library Laser, #0, #2, local entry.
TEST_F(PrinterSelection, RoundThroughBothScreenStates) {
  ws.Start();
  KeyRun* run = RunProgram({kF10,        // Use the Network Printer
                            kSpace,      // the list: captured to #0, type-ahead ignored
                            kEnd, kF10,  // the local entry ends the capture
                            kF10, kDown, kDown, kF10,  // captured again; Library Laser
                            kSpace,                    // the confirmation
                            kEsc});
  EXPECT_EQ(run->exit_status, 0);
  const auto& s = run->screens;
  ASSERT_GE(s.size(), 10u) << Joined(s);
  EXPECT_NE(s[0].find("Choose a Network Printer Using the Local Printer"), std::string::npos)
      << s[0];
  EXPECT_NE(s[0].find("Use the Network Printer"), std::string::npos);
  EXPECT_NE(s[0].find("[F1]=Help [F10]=Choose Highlighted Printer [Esc]=Exit"), std::string::npos);
  EXPECT_NE(s[1].find("Current Printer: Network Printer #0"), std::string::npos) << s[1];
  EXPECT_NE(s[1].find("Using the Network Printer"), std::string::npos);
  EXPECT_NE(s[1].find("Art $B Room Gone Library Laser Network Printer #0 Network Printer #2 "
                      "Use the Local Printer"),
            std::string::npos)
      << s[1];
  EXPECT_NE(s[4].find("Using the Local Printer"), std::string::npos) << s[4];
  EXPECT_NE(s[8].find("Now printing to Library Laser, serving print queue: LIBRARY_LASER. "
                      "[Any key]=Continue"),
            std::string::npos)
      << s[8];
  EXPECT_NE(s[9].find("Current Printer: Library Laser"), std::string::npos) << s[9];
  EXPECT_TRUE(GetCaptureStatus());
  EXPECT_EQ(GetCaptureQueueId(), 0x01020304u);
}

TEST_F(PrinterSelection, NamesWithTheMarkupCharacterShowAsTyped) {
  Capture(true);
  KeyRun* run = RunProgram({kF10, kSpace, kEsc});  // Art $B Room is first
  const std::string& confirmation = run->screens.at(1);
  EXPECT_NE(confirmation.find("Now printing to Art $B Room, serving print queue: ART$NROOM. "
                              "[Any key]=Continue"),
            std::string::npos)
      << confirmation;
}

TEST_F(PrinterSelection, ServerPrinterConfirmationAndTheSamePrinterAgain) {
  Capture(true);
  // #2 is current; choosing it again ends and starts the capture and confirms.
  KeyRun* run = RunProgram({kDown, kF10, kSpace, kEsc}, "");  // no file: #0, #2, local
  const auto& s = run->screens;
  ASSERT_EQ(s.size(), 4u) << Joined(s);
  EXPECT_NE(s[0].find("Current Printer: Network Printer #2"), std::string::npos) << s[0];
  EXPECT_NE(s[2].find("Now printing to Network Printer #2. [Any key]=Continue"), std::string::npos)
      << s[2];
  EXPECT_TRUE(GetCaptureStatus());
}

// Another program holds the shell state's lock: the switch shows "Please
// Wait ...", gives up within a few seconds (its three changes wait once)
// with the refusal's message, and the list comes back.
TEST_F(PrinterSelection, ASwitchWhileAnotherProgramHoldsTheStateGivesUp) {
  ws.Start();
  StateLockHolder holder(ws.settings.server.state_path);
  ASSERT_TRUE(holder.holding());
  int please_wait_sleeps = 0;
  platform::HeadlessSetSleepHook([&] {
    if (classroom::ScreenWords().find("Please Wait ...") != std::string::npos) ++please_wait_sleeps;
  });
  KeyRun* run = RunProgram({kF10, kSpace, kEsc});  // Use the Network Printer; the message; out
  platform::HeadlessSetSleepHook({});
  EXPECT_TRUE(holder.StillHolding()) << "it came back only when the lock was let go";
  holder.Release();
  EXPECT_GT(please_wait_sleeps, 0);
  const auto& s = run->screens;
  ASSERT_EQ(s.size(), 3u) << Joined(s);
  EXPECT_NE(s[1].find("Error using Network Printer"), std::string::npos) << s[1];
  EXPECT_EQ(s[1].find("Please Wait"), std::string::npos) << s[1];
  EXPECT_NE(s[2].find("Using the Local Printer"), std::string::npos) << s[2];
  EXPECT_FALSE(GetCaptureStatus());
}

TEST_F(PrinterSelection, EachRefusalOfTheShellHasItsMessage) {
  struct Case {
    const char* label;
    bool captured;
    uint8_t ah, selector;  // the refused service
    std::vector<uint16_t> keys;
    int message_screen;
    const char* message;  // "" : none shown on that screen
    bool captured_after;
  } cases[] = {
      {"End Capture for the local entry",
       true,
       0xDF,
       0x01,
       {kEnd, kF10, kSpace, kEsc},
       2,
       "Error using Local Printer [Any key]=Continue",
       true},
      {"Start Capture for the network",
       false,
       0xDF,
       0x00,
       {kF10, kSpace, kEsc},
       1,
       "Error using Network Printer [Any key]=Continue",
       false},
      {"Set Capture Print Queue",
       true,
       0xB8,
       0x06,
       {kDown, kDown, kF10, kSpace, kEsc},
       3,
       "Error changing to Printstation Printer [Any key]=Continue",
       true},
      // Captured to #2 (the fixture's Capture): #0, whose flags the shell
      // does not take, is never confirmed; the capture prints to #2 still.
      {"Set Default Capture Flags",
       true,
       0xB8,
       0x01,
       {kDown, kDown, kDown, kF10, kSpace, kEsc},
       4,
       "Error using Network Printer [Any key]=Continue",
       true},
      {"Get Bindery Object Name",
       true,
       0xE3,
       0x36,
       {kDown, kDown, kF10, kSpace, kEsc},
       3,
       "Now printing to Library Laser. [Any key]=Continue",
       true},
  };
  for (const Case& c : cases) {
    Capture(c.captured);
    platform::ShellFailService(c.ah, c.selector, 0xFF);
    KeyRun* run = RunProgram(c.keys);
    ASSERT_GT(run->screens.size(), static_cast<size_t>(c.message_screen)) << c.label;
    EXPECT_NE(run->screens[c.message_screen].find(c.message), std::string::npos)
        << c.label << ": " << run->screens[c.message_screen];
    EXPECT_EQ(run->screens.back().find("[Any key]"), std::string::npos) << c.label;
    platform::ShellClearFaults();
    EXPECT_EQ(GetCaptureStatus(), c.captured_after) << c.label;
  }
}

TEST_F(PrinterSelection, ACaptureThatDoesNotStartIsNeverConfirmed) {
  Capture(true);
  // The queue of "Gone" is not in the bindery: the queue cannot be set and
  // the capture, started again, goes back to printer #2.
  KeyRun* run = RunProgram({kDown, kF10, kSpace, kEsc});
  EXPECT_NE(run->screens.at(2).find("Error changing to Printstation Printer"), std::string::npos);
  // The switch to a server printer whose capture cannot start.
  Capture(true);
  platform::ShellFailService(0xDF, 0x00, 0xFF);
  run = RunProgram({kDown, kDown, kDown, kF10, kSpace, kEsc});  // #0
  EXPECT_NE(run->screens.at(4).find("Error using Network Printer [Any key]=Continue"),
            std::string::npos)
      << run->screens.at(4);
  EXPECT_EQ(run->screens.at(4).find("Now printing"), std::string::npos);
}

TEST_F(PrinterSelection, CurrentPrinterFollowsTheCaptureThatIsPrinting) {
  ws.WriteFile("sys/PUBLIC/ART.TXT", "\r\nLPT1=Art,16909061\r\n");
  ws.WriteFile("sys/PUBLIC/HIGH.TXT", "\r\nLPT1=Art,16909061\r\nLPT2=Other,2139030277\r\n");
  ws.settings.server.queues.push_back({0x7F7F0305, 0x0003, "OTHER_ROOM"});
  struct Case {
    const char* label;
    uint32_t queue;  // 0: the capture prints to server printer #2
    const char* path;
    const char* second_title;  // "" : a single blank
  } cases[] = {
      {"server printer", 0, "H:\\PUBLIC\\STATIONS.TXT", "Current Printer: Network Printer #2"},
      {"queue in the list", 0x01020305, "H:\\PUBLIC\\STATIONS.TXT", "Current Printer: Art $B Room"},
      // The capture goes to a queue no entry has: the server printer byte
      // is stale and names nothing.
      {"queue not in the list", 0x01020304, "H:\\PUBLIC\\ART.TXT", ""},
      // 7F7F0305h shares its low 16 bits with Art's 01020305h, which sorts first.
      {"queue differing in its high word", 0x7F7F0305, "H:\\PUBLIC\\HIGH.TXT",
       "Current Printer: Other"},
  };
  for (const Case& c : cases) {
    Capture(true);
    if (c.queue != 0) {
      ASSERT_TRUE(SelectCaptureQueue(c.queue));
    }
    KeyRun* run = RunProgram({kEsc}, c.path);
    const std::string& screen = run->screens.at(0);
    if (c.second_title[0] != '\0') {
      EXPECT_NE(screen.find(c.second_title), std::string::npos) << c.label << ": " << screen;
    } else {
      EXPECT_EQ(screen.find("Current Printer"), std::string::npos) << c.label << ": " << screen;
      EXPECT_NE(screen.find("Art Network Printer #0 Network Printer #2"), std::string::npos);
    }
  }
}

TEST_F(PrinterSelection, StartUpSettingsAndFailures) {
  // Server 3.0: no print-station printers. A port word of FFFFh: no local entry.
  ws.settings.server.subversion = 0;
  ws.settings.lpt_ports[2] = 0xFFFF;
  Capture(true);
  KeyRun* run = RunProgram({kEsc});
  EXPECT_NE(run->screens.at(0).find(
                "Using the Network Printer Network Printer #0 Network Printer #2 Highlighted"),
            std::string::npos)
      << run->screens.at(0);
  EXPECT_EQ(run->screens.at(0).find("Use the Local Printer"), std::string::npos);
  EXPECT_EQ(run->screens.at(0).find("Library"), std::string::npos);

  // The server information refused: the same.
  ws.settings.server.subversion = 11;
  ws.settings.lpt_ports[2] = 0;
  Capture(true);
  platform::ShellFailService(0xE3, 0x11, 0xFF);
  run = RunProgram({kEsc});
  EXPECT_EQ(run->screens.at(0).find("Library"), std::string::npos) << run->screens.at(0);

  // A path longer than 65 characters is refused with a message.
  Capture(true);
  std::string too_long = "H:\\PUBLIC\\";
  while (too_long.size() < 54) too_long += ".\\";
  too_long += "STATIONS.TXT";
  ASSERT_EQ(too_long.size(), 66u);
  run = RunProgram({kSpace, kEsc}, too_long.c_str());
  EXPECT_NE(run->screens.at(0).find("longer than 65 characters"), std::string::npos)
      << run->screens.at(0);
  EXPECT_EQ(run->screens.at(1).find("Library"), std::string::npos);
}

TEST_F(PrinterSelection, VersionBytesAndPortWordsDecideWhatIsListed) {
  struct Case {
    uint8_t version, subversion;
    int port;  // the port word (0-6: COM1-COM4, LPT1-LPT3) that holds FFFFh; -1 none
    const char* want;
  } cases[] = {
      {2, 10, -1,
       "Art $B Room Gone Library Laser Network Printer #0 Network Printer #2 Use the Local "
       "Printer"},
      {3, 11, 3,
       "Art $B Room Gone Library Laser Network Printer #0 Network Printer #2 Highlighted"},
      {3, 11, 6,
       "Art $B Room Gone Library Laser Network Printer #0 Network Printer #2 Highlighted"},
      {2, 9, -1, "Network Printer #0 Network Printer #2 Use the Local Printer"},
      {1, 11, 0, "Network Printer #0 Network Printer #2 Highlighted"},
      {3, 0, -1, "Network Printer #0 Network Printer #2 Use the Local Printer"},
  };
  for (const Case& c : cases) {
    ws.settings.server.version = c.version;
    ws.settings.server.subversion = c.subversion;
    for (int i = 0; i < 4; ++i) ws.settings.com_ports[i] = 0;
    for (int i = 0; i < 3; ++i) ws.settings.lpt_ports[i] = 0;
    if (c.port >= 0 && c.port < 4) ws.settings.com_ports[c.port] = 0xFFFF;
    if (c.port >= 4) ws.settings.lpt_ports[c.port - 4] = 0xFFFF;
    Capture(true);
    KeyRun* run = RunProgram({kEsc});
    const std::string label = std::to_string(c.version) + "." + std::to_string(c.subversion) +
                              ", FFFFh in port word " + std::to_string(c.port);
    EXPECT_NE(run->screens.at(0).find(std::string("Using the Network Printer ") + c.want),
              std::string::npos)
        << label << ": " << run->screens.at(0);
  }
}

TEST_F(PrinterSelection, TheLocalEntryIsKnownByItsKindNotItsPlace) {
  // A print-station name beginning with FFh sorts after the local entry.
  ws.WriteFile("sys/PUBLIC/STATIONS.TXT", "\r\nLPT1=\xFFZulu,16909060\r\n");
  Capture(true);
  KeyRun* run = RunProgram({kEnd, kF10, kSpace, kEsc});
  ASSERT_EQ(run->screens.size(), 4u) << Joined(run->screens);
  EXPECT_NE(run->screens[0].find("Network Printer #2 Use the Local Printer Zulu"),
            std::string::npos)
      << run->screens[0];
  EXPECT_NE(run->screens[2].find("Now printing to"), std::string::npos) << run->screens[2];
  EXPECT_NE(run->screens[2].find("serving print queue: LIBRARY_LASER."), std::string::npos);
  EXPECT_TRUE(GetCaptureStatus());
  EXPECT_EQ(GetCaptureQueueId(), 0x01020304u);
  // The local entry, one line up, ends the capture.
  run = RunProgram({kEnd, 0x4800, kF10, kEsc});
  EXPECT_NE(run->screens.back().find("Using the Local Printer"), std::string::npos);
  EXPECT_FALSE(GetCaptureStatus());
}

TEST_F(PrinterSelection, MemoryFailuresEndWithStatusOne) {
  Capture(false);
  SetCursorShape(6, 7);
  platform::HeapFailAllocation(2);  // the first list entry, after the panel work area
  KeyRun* run = RunProgram({kSpace});
  EXPECT_EQ(run->exit_status, 1);
  EXPECT_NE(run->screens.at(0).find("Not enough memory to run program. [Any key]=Continue"),
            std::string::npos)
      << run->screens.at(0);
  EXPECT_EQ(GetCursorShape(), 0x0607);

  // No room for the panel work area: the message on standard output.
  Capture(false);
  platform::HeapFailAllocation(1);
  run = RunProgram({});
  EXPECT_EQ(run->exit_status, 1);
  EXPECT_TRUE(run->screens.empty());
  EXPECT_NE(classroom::ScreenWords().find("Not enough memory to run program."), std::string::npos);
}

TEST_F(PrinterSelection, HelpTellsWhatTheScreenDoes) {
  Capture(false);
  KeyRun* run = RunProgram({kF1, kEsc, kEsc});
  EXPECT_NE(run->screens.at(1).find("Chooses where the printer output of this workstation goes."),
            std::string::npos)
      << run->screens.at(1);
}

TEST_F(PrinterSelection, AStationFileThatIsNotText) {
  std::string bytes;
  for (int i = 0; i < 4000; ++i) bytes += static_cast<char>((i * 37) & 0xFF);
  ws.WriteFile("sys/PUBLIC/STATIONS.TXT", bytes + "\r\nLPT1=\x1B[31m\x07\x01,1\r\n" + bytes);
  Capture(true);
  KeyRun* run = RunProgram({kEsc});
  EXPECT_EQ(run->exit_status, 0);
  // The name's bytes are cells on the screen, shown as glyphs.
  bool found = false;
  for (int row = 0; row < 25 && !found; ++row)
    found = platform::HeadlessRowText(row).find("\x1B[31m\x07\x01") != std::string::npos;
  EXPECT_TRUE(found);
}

}  // namespace

namespace {

// A switch that fails leaves the capture where it was, a queue included;
// and "Use the Network Printer" is never refused for good because the
// printer the capture last had is no longer there.
TEST_F(PrinterSelection, AFailedSwitchKeepsTheCaptureAndAGonePrinterIsReplaced) {
  Capture(true);
  ASSERT_TRUE(SelectCaptureQueue(0x01020304));  // Library Laser
  ASSERT_TRUE(StartCapture());
  // "Gone" (second in the list) has a queue that is not in the bindery.
  KeyRun* run = RunProgram({kDown, kF10, kSpace, kEsc});
  EXPECT_NE(run->screens.at(2).find("Error changing to Printstation Printer"), std::string::npos)
      << Joined(run->screens);
  EXPECT_NE(run->screens.at(3).find("Current Printer: Library Laser"), std::string::npos)
      << run->screens.at(3);
  EXPECT_TRUE(GetCaptureStatus());
  EXPECT_EQ(GetCaptureQueueFlag(), 1);
  EXPECT_EQ(GetCaptureQueueId(), 0x01020304u);

  // Not captured, the flags naming printer 1, which the server does not have.
  Capture(false);
  ASSERT_TRUE(EndCapture());
  ASSERT_TRUE(SetCapturePrinter(1));
  run = RunProgram({kF10, kEsc}, "");
  ASSERT_EQ(run->screens.size(), 2u) << Joined(run->screens);
  EXPECT_NE(run->screens[1].find("Current Printer: Network Printer #0"), std::string::npos)
      << run->screens[1];
  EXPECT_TRUE(GetCaptureStatus());
}

}  // namespace
