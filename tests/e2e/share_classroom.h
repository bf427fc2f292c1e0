// A class of two on a file server's share, as the tests that run handout
// and netshell on a network share set it up (network_share_test.cpp, on a
// private sshfs share; classroom_network_test.cpp, in a classroom on a
// network), and the steps of handout they take on it.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/e2e/harness.h"
#include "tests/student_line.h"

namespace e2e {

// The class directory below the share's root, and its two homes.
inline const std::string kShareClass = "CLASSES/CLASS1/";
inline const char* const kShareHomes[] = {"ADAMSG__.__", "BAKERT__.__"};

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}
inline time_t ModifiedAt(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_mtime : -1;
}

// The class description, the student file and the homes of the class, on
// the server's side of the share (served: its root).
inline void WriteShareClass(const std::string& served) {
  WriteFile(served + "/CLASSES/CLASS1.ITM", "CLASS1:Grade 8 Science^\r\n");
  WriteFile(served + "/CLASSES/CLASS1.STU",
            StudentLine("Adams, Grace", "ADAMSG") + StudentLine("Baker, Tom", "BAKERT"));
  for (const char* home : kShareHomes)
    std::filesystem::create_directories(served + "/" + kShareClass + home);
}

// Option 1 with the one file of the teacher's list marked for every
// student (F7), from the main menu; returns when the copying starts.
inline void HandOutToEveryone(Session& session, const std::string& name) {
  session.SendKey(Key::kF10);
  ASSERT_TRUE(WaitForWords(session, "Distribute Files - Select Files")) << session.Screenshot();
  ASSERT_TRUE(WaitForWords(session, name)) << session.Screenshot();
  ASSERT_TRUE(session.WaitQuiet());
  session.SendKey(Key::kInsert);
  ASSERT_TRUE(session.WaitQuiet());
  session.SendKey(Key::kF10);
  ASSERT_TRUE(WaitForWords(session, "Distribute Files - Select Students")) << session.Screenshot();
  ASSERT_TRUE(WaitForWords(session, "[F7]=Mark All")) << session.Screenshot();
  ASSERT_TRUE(session.WaitQuiet());
  session.SendKey(Key::kF7);
  ASSERT_TRUE(session.WaitQuiet());
  session.SendKey(Key::kF10);
}

// From the main menu to option 2's list of students, ready for keys.
inline void CollectFromTheMenu(Session& session) {
  ASSERT_TRUE(WaitForWords(session, "Press [F10] to choose an option.")) << session.Screenshot();
  ASSERT_TRUE(session.WaitQuiet());
  session.SendKey(Key::kDown);
  session.SendKey(Key::kF10);
  ASSERT_TRUE(WaitForWords(session, "Copy Student Files - Select Students"))
      << session.Screenshot();
  ASSERT_TRUE(session.WaitQuiet());
}

// On option 2's file list with files marked: F10, and the destination
// offered confirmed as it stands.
inline void CollectIntoTheDestinationOffered(Session& session) {
  session.SendKey(Key::kF10);
  ASSERT_TRUE(WaitForWords(session, "Verify Copy Destination")) << session.Screenshot();
  ASSERT_TRUE(session.WaitQuiet());
  session.SendKey(Key::kF10);
}

// Once the main menu is back: Esc there ends handout as usual and gives the
// terminal back.
inline void LeaveToTheMenuAndEnd(Session& session) {
  ASSERT_TRUE(WaitForWords(session, "Press [F10] to choose an option.")) << session.Screenshot();
  ASSERT_TRUE(session.WaitQuiet());
  session.SendKey(Key::kEscape);
  const ExitStatus status = session.WaitExit();
  EXPECT_TRUE(status.finished);
  EXPECT_EQ(status.code, 0);
  EXPECT_FALSE(session.Screen().alternate_screen) << session.Screenshot();
}

// From option 2's list of students: Esc to the main menu, and the end.
inline void LeaveTheStudentsAndEnd(Session& session) {
  ASSERT_TRUE(WaitForWords(session, "Copy Student Files - Select Students"))
      << session.Screenshot();
  ASSERT_TRUE(session.WaitQuiet());
  session.SendKey(Key::kEscape);
  LeaveToTheMenuAndEnd(session);
}

}  // namespace e2e
