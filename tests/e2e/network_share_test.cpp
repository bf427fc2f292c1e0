// handout on a real terminal with volume SYS: on a network share (sshfs on
// a private sshd, tests/private_share.h): handing out, collecting and
// drive S: as a class does it, a change made on the server between two
// listings, and the server going away in the middle of a copy.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/demo_classroom.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/share_classroom.h"
#include "tests/private_share.h"

namespace e2e {
namespace {

#if defined(HANDOUT_PROGRAM) && defined(NETSHELL_PROGRAM)

namespace fs = std::filesystem;

const std::string kClass = kShareClass;

// The teacher's drive C: on the local disk, SYS: on the share's mount, and
// a class of two whose home directories are on the server.
class HandoutOnAShare : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_SHARE(share);
    WriteFile(share.Local() + "/workstation.toml",
              "[drives]\nC = { path = \"teacher\" }\nH = { volume = \"SYS\", path = \"\" }\n"
              "T = { volume = \"SYS\", path = \"CLASSES\" }\n[server]\n"
              "state = \"state/shell.toml\"\n[server.volumes]\nSYS = \"" +
                  share.Mount() + "\"\n");
    fs::create_directories(share.Local() + "/teacher");
    fs::create_directories(share.Local() + "/state");
    WriteShareClass(share.Served());
  }

  std::string Teacher(const std::string& name) const { return share.Local() + "/teacher/" + name; }
  std::string Home(const std::string& home) const { return share.Served() + "/" + kClass + home; }

  std::unique_ptr<Session> StartAtTheMenu() {
    LaunchOptions options = Program(HANDOUT_PROGRAM, kDemoHandoutArguments);
    options.environment = {"DOS_WORKSTATION=" + share.Local() + "/workstation.toml"};
    options.working_directory = share.Local() + "/teacher";
    std::string error;
    auto session = Session::Launch(options, &error);
    EXPECT_NE(session, nullptr) << error;
    if (session == nullptr) return nullptr;
    const bool at_menu = WaitForWords(*session, "Press [F10] to choose an option.");
    EXPECT_TRUE(at_menu) << session->Screenshot();
    if (!at_menu || !session->WaitQuiet()) return nullptr;
    return session;
  }

  std::string Netshell(std::vector<std::string> arguments) {
    LaunchOptions options = Program(NETSHELL_PROGRAM, std::move(arguments));
    options.environment = {"DOS_WORKSTATION=" + share.Local() + "/workstation.toml"};
    return RunWithoutTerminal(options, "").output;
  }

  PrivateShare share;
};

TEST_F(HandoutOnAShare, HandOutCollectBackAndMapS) {
  std::string handout = "Worksheet 3\r\n";
  for (int i = 0; i < 256; ++i) handout += static_cast<char>(i);
  WriteFile(Teacher("SHEET3.TXT"), handout);
  const time_t written = 1709634030;  // an even second, as DOS stamps keep it
  const timespec stamps[2] = {{written, 0}, {written, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, Teacher("SHEET3.TXT").c_str(), stamps, 0), 0);

  auto session = StartAtTheMenu();
  ASSERT_NE(session, nullptr);
  HandOutToEveryone(*session, "SHEET3.TXT");
  // Each student's notice, then the success notice for a moment.
  for (const char* student : {"student:Adams,", "student:Baker,"}) {
    SCOPED_TRACE(student);
    ASSERT_TRUE(session->WaitForScreen([&](const Snapshot& s) { return s.Contains(student); }))
        << session->Screenshot();
    ASSERT_TRUE(WaitForTextToComeAndGo(*session, "File(s) copied")) << session->Screenshot();
  }
  // The list back in whole, its key line included, and standing still
  // (keys typed while a notice stays are thrown away).
  ASSERT_TRUE(session->WaitForScreen([](const Snapshot& s) {
    return s.Contains("Select Students") && !s.Contains("File(s) copied") &&
           !s.Contains("student:") && s.Contains("[Esc]=Exit");
  })) << session->Screenshot();
  ASSERT_TRUE(session->WaitQuiet(300));
  for (const char* home : {"ADAMSG__.__", "BAKERT__.__"}) {
    SCOPED_TRACE(home);
    const std::string copy = Home(home) + "/SHEET3.TXT";
    EXPECT_TRUE(ReadFile(copy) == handout) << copy;
    EXPECT_EQ(ModifiedAt(copy), written);
  }

  // Collect from Adams: the list first shows the handed-out file; a file
  // the student saves on the server meanwhile is in the next listing once
  // the mount reports it.
  fs::remove(Teacher("SHEET3.TXT"));
  session->SendKey(Key::kEscape);
  ASSERT_TRUE(WaitForWords(*session, "Distribute Files - Select Files")) << session->Screenshot();
  session->SendKey(Key::kEscape);
  CollectFromTheMenu(*session);
  session->SendKey(Key::kF10);
  ASSERT_TRUE(WaitForWords(*session, "Copy Student Files - Select Files")) << session->Screenshot();
  ASSERT_TRUE(WaitForWords(*session, "Highlighted Item 1 of 1")) << session->Screenshot();
  EXPECT_TRUE(session->Screen().Contains("SHEET3.TXT")) << session->Screenshot();
  session->SendKey(Key::kEscape);
  ASSERT_TRUE(WaitForWords(*session, "Copy Student Files - Select Students"))
      << session->Screenshot();
  WriteFile(Home("ADAMSG__.__") + "/LATE.TXT", "handed in late\r\n");
  // sshfs keeps a folder's listing for a while (its directory cache): wait
  // until a listing through the mount holds the file.
  const std::string mounted_home = share.Mount() + "/" + kClass + "ADAMSG__.__";
  bool reported = false;
  for (int i = 0; i < 600 && !reported; ++i) {
    for (const auto& entry : fs::directory_iterator(mounted_home))
      reported = reported || entry.path().filename() == "LATE.TXT";
    if (!reported) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(reported) << "the mount never listed the new file";
  ASSERT_TRUE(session->WaitQuiet());
  session->SendKey(Key::kF10);
  ASSERT_TRUE(WaitForWords(*session, "Copy Student Files - Select Files")) << session->Screenshot();
  ASSERT_TRUE(WaitForWords(*session, "Highlighted Item 1 of 2")) << session->Screenshot();
  ASSERT_TRUE(session->WaitQuiet());
  EXPECT_TRUE(session->Screen().Contains("LATE.TXT")) << session->Screenshot();
  session->SendKey(Key::kInsert);
  session->SendKey(Key::kDown);
  session->SendKey(Key::kInsert);
  ASSERT_TRUE(session->WaitQuiet());
  CollectIntoTheDestinationOffered(*session);
  // Each file's notice stays for a moment (keys typed meanwhile are not
  // for the list).
  for (const char* name : {"LATE.TXT", "SHEET3.TXT"}) {
    SCOPED_TRACE(name);
    const std::string notice = std::string("ADAMSG__.__\\") + name;
    ASSERT_TRUE(WaitForTextToComeAndGo(*session, notice)) << session->Screenshot();
  }
  ASSERT_TRUE(session->WaitQuiet(300));
  EXPECT_TRUE(ReadFile(Teacher("SHEET3.TXT")) == handout) << session->Screenshot();
  EXPECT_EQ(ModifiedAt(Teacher("SHEET3.TXT")), written);
  EXPECT_EQ(ReadFile(Teacher("LATE.TXT")), "handed in late\r\n");
  session->SendKey(Key::kEscape);
  ASSERT_TRUE(WaitForWords(*session, "Copy Student Files - Select Students"))
      << session->Screenshot();
  session->SendKey(Key::kEscape);

  // Drive S: on Baker's home directory on the share.
  ASSERT_TRUE(WaitForWords(*session, "Press [F10] to choose an option.")) << session->Screenshot();
  ASSERT_TRUE(session->WaitQuiet());
  session->SendKey(Key::kDown);
  session->SendKey(Key::kF10);
  ASSERT_TRUE(WaitForWords(*session, "Set Utility Drive Letter - Select Student"))
      << session->Screenshot();
  ASSERT_TRUE(session->WaitQuiet());
  session->SendKey(Key::kDown);
  session->SendKey(Key::kF10);
  ASSERT_TRUE(WaitForWords(*session, "is now set to drive 'S:'.")) << session->Screenshot();
  session->SendKey(Key::kEscape);
  ASSERT_TRUE(session->WaitForScreen(
      [](const Snapshot& s) { return Words(s).find("is now set") == std::string::npos; }));
  ASSERT_TRUE(session->WaitQuiet());
  session->SendKey(Key::kEscape);
  LeaveToTheMenuAndEnd(*session);
  EXPECT_NE(Netshell({"map"}).find("Drive S: = SYS:CLASSES\\CLASS1\\BAKERT__.__"),
            std::string::npos);
}

// The server is killed while a big file is being written to a student's
// home directory: handout shows its error message, answers keys, ends
// normally; no student has a part of the file under its name.
TEST_F(HandoutOnAShare, TheServerGoneMidCopyIsAnErrorAndNoHalfFile) {
  const off_t size = 256L << 20;
  {
    WriteFile(Teacher("VIDEO.DAT"), "the start of a big file");
    ASSERT_EQ(truncate(Teacher("VIDEO.DAT").c_str(), size), 0);
  }
  auto session = StartAtTheMenu();
  ASSERT_NE(session, nullptr);
  HandOutToEveryone(*session, "VIDEO.DAT");
  // The copy is under way once a file in the home directory has grown.
  bool copying = false;
  for (int i = 0; i < 20000 && !copying; ++i) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(Home("ADAMSG__.__"), error)) {
      std::error_code size_error;
      if (entry.file_size(size_error) > (1u << 20)) copying = true;
    }
    if (!copying) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(copying) << session->Screenshot();
  share.StopServer();
  ASSERT_TRUE(WaitForWords(*session,
                           "An error occurred while writing the destination file. Unable to "
                           "continue. Press [Esc] to continue."))
      << session->Screenshot();
  for (const char* home : {"ADAMSG__.__", "BAKERT__.__"}) {
    SCOPED_TRACE(home);
    const std::string copy = Home(home) + "/VIDEO.DAT";
    if (fs::exists(copy)) {
      EXPECT_EQ(static_cast<off_t>(fs::file_size(copy)), size);
    }
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(Home(home), error)) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "VIDEO.DAT" || name[0] == '.') << name << ": a visible part of a copy";
    }
  }
  // The program still answers: Esc leaves each message and screen, and it
  // ends as usual.
  session->SendKey(Key::kEscape);
  ASSERT_TRUE(WaitForWords(*session, "[F7]=Unmark All [F10]=Continue [Ins]=Mark [Esc]=Exit"))
      << session->Screenshot();
  ASSERT_TRUE(session->WaitQuiet());
  session->SendKey(Key::kEscape);
  ASSERT_TRUE(WaitForWords(*session, "Distribute Files - Select Files")) << session->Screenshot();
  ASSERT_TRUE(session->WaitQuiet());
  session->SendKey(Key::kEscape);
  LeaveToTheMenuAndEnd(*session);
}

#endif

}  // namespace
}  // namespace e2e
