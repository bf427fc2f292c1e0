// A copy of class handout or collect that fails half-way is reported with
// its reason, leaves the student's (or the teacher's) file as it was and
// nothing beside it, and the others are still served.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <string>
#include <vector>

#include "class_run.h"
#include "distribution/classroom.h"
#include "platform/dos/dos.h"
#include "platform/dos/fault_injection.h"
#include "tools/commands.h"
#include "tools/output.h"

namespace {

TEST(ClassCopyFaults, AFullDiskFailsOneCopyAndKeepsTheOldFile) {
  struct Case {
    const char* label;
    std::vector<std::string> command;  // after "class"; HOST/ stands for the workstation
    std::string kept;                  // the file the failed copy would have replaced
    std::string served;                // the copy the second student still gets
  } cases[] = {
      {"handout",
       {"handout", "CLASS1", "HOST/teacher/LAB1.TXT", "--existing", "overwrite"},
       "sys/CLASSES/CLASS1/ADAMSG__.__/LAB1.TXT",
       "sys/CLASSES/CLASS1/BAKERT__.__/LAB1.TXT"},
      {"collect",
       {"collect", "CLASS1", "*.TXT", "--into", "HOST/inbox", "--existing", "overwrite"},
       "inbox/ADAMSG/LAB1.TXT",
       "inbox/BAKERT/LAB1.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    classroom::Workstation station;
    station.WriteFile("sys/CLASSES/CLASS1.STU",
                      StudentLine("Adams, Grace", "ADAMSG") + StudentLine("Baker, Tom", "BAKERT"));
    station.WriteFile("teacher/LAB1.TXT", "the new lab");
    station.WriteFile("sys/CLASSES/CLASS1/ADAMSG__.__/LAB1.TXT", "Adams's lab");
    station.WriteFile("sys/CLASSES/CLASS1/BAKERT__.__/LAB1.TXT", "Baker's lab");
    station.WriteFile("inbox/ADAMSG/LAB1.TXT", "collected before");
    const std::string old_bytes = station.Read(c.kept);
    station.Start();
    netshell::Words words;
    for (std::string word : c.command)
      words.push_back(word.rfind("HOST/", 0) == 0 ? station.Host(word.substr(5)) : word);
    platform::DosFailCall(0x40, 1, 0);  // the first copy meets a full disk
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = netshell::ClassCommand(words, false, "netshell");
    const std::string output = testing::internal::GetCapturedStdout();
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, netshell::kExitRefused) << output << errors;
    EXPECT_NE(output.find("the disk is full"), std::string::npos) << output;
    EXPECT_EQ(station.Read(c.kept), old_bytes);
    EXPECT_EQ(station.Read(c.served),
              std::string(c.label) == "handout" ? "the new lab" : "Baker's lab");
    const std::string folder = c.kept.substr(0, c.kept.rfind('/'));
    EXPECT_EQ(station.Files(folder), std::vector<std::string>{"LAB1.TXT"});
  }
}

}  // namespace

namespace {

TEST(ClassCopyHomes, AUserIdThatIsNoDosNameLeadsNowhereOutsideTheClass) {
  classroom::Workstation station;
  station.WriteFile("sys/CLASSES/CLASS1.STU",
                    StudentLine("Evil, Eve", "..\\..\\EVIL") + StudentLine("Colon, Cy", "A:B") +
                        StudentLine("Star, Sam", "*") + StudentLine("Adams, Grace", "ADAMSG"));
  station.WriteFile("teacher/LAB1.TXT", "lab");
  station.WriteFile("sys/CLASSES/CLASS1/ADAMSG__.__/ESSAY.TXT", "essay");
  // Where ..\..\EVIL's home name would lead: H:\EV.IL, outside the class.
  station.WriteFile("sys/EV.IL/ESSAY.TXT", "not a student's");
  station.Start();
  for (const netshell::Words& words :
       {netshell::Words{"handout", "CLASS1", station.Host("teacher/LAB1.TXT")},
        netshell::Words{"collect", "CLASS1", "*.*", "--into", station.Host("inbox")}}) {
    SCOPED_TRACE(words[0]);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = netshell::ClassCommand(words, false, "netshell");
    const std::string output = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, netshell::kExitRefused) << output;
    for (const char* id : {"..\\..\\EVIL", "A:B", "*"})
      EXPECT_NE(output.find(std::string(id) + " ("), std::string::npos) << id << "\n" << output;
    EXPECT_NE(output.find("the user ID is not one DOS name (path not found)"), std::string::npos)
        << output;
  }
  EXPECT_EQ(station.Files("sys/EV.IL"), std::vector<std::string>{"ESSAY.TXT"});
  EXPECT_EQ(station.Files("sys"), (std::vector<std::string>{"CLASSES", "EV.IL"}));
  EXPECT_EQ(station.Read("sys/CLASSES/CLASS1/ADAMSG__.__/LAB1.TXT"), "lab");
  EXPECT_EQ(station.Read("inbox/ADAMSG/ESSAY.TXT"), "essay");
  EXPECT_EQ(station.Files("inbox"), std::vector<std::string>{"ADAMSG"});
}

}  // namespace

namespace {

// A look at the collection's folder that fails is no "not there yet": under
// --existing skip the copy collected before stays as it is.
TEST(ClassCopyFaults, ACollectionThatCannotLookKeepsTheCopyCollectedBefore) {
  classroom::Workstation station;
  station.WriteFile("sys/CLASSES/CLASS1.STU", StudentLine("Adams, Grace", "ADAMSG"));
  station.WriteFile("sys/CLASSES/CLASS1/ADAMSG__.__/LAB1.TXT", "Adams's newer lab");
  station.WriteFile("inbox/ADAMSG/LAB1.TXT", "collected before");
  station.Start();
  // The searches: the record's folder, the home, the pattern in it, then
  // LAB1.TXT in the folder.
  platform::DosFailCall(platform::kFaultFindFirst, 4, 5);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int status = netshell::ClassCommand(
      {"collect", "CLASS1", "*.TXT", "--into", station.Host("inbox")}, false, "netshell");
  const std::string output = testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  platform::DosClearFaults();
  EXPECT_EQ(status, netshell::kExitRefused) << output;
  EXPECT_NE(output.find("failed LAB1.TXT: access denied"), std::string::npos) << output;
  EXPECT_EQ(station.Read("inbox/ADAMSG/LAB1.TXT"), "collected before");
}

}  // namespace

namespace {

// A copy that fails after the file it would replace was moved aside (the
// earlier collected copy under --update, the student's own file under
// return) puts that file back under its name; where even that fails, the
// report says where it is.
TEST(ClassCopyFaults, AFileMovedAsideForAFailedCopyGoesBackOrIsNamed) {
  struct Case {
    const char* label;
    std::vector<std::string> command;  // after "class"; HOST/ stands for the workstation
    std::string file;                  // the file moved aside
    std::string bytes;                 // what it holds
    std::string told;                  // what the report adds when it cannot go back
  } cases[] = {
      {"collect",
       {"collect", "CLASS1", "*.TXT", "--into", "HOST/inbox", "--update"},
       "inbox/ADAMSG/LAB1.TXT",
       "collected before",
       "the disk is full; the earlier copy stays as LAB1.TXT.~1~ (access denied"},
      {"return",
       {"return", "CLASS1", "HOST/marked"},
       "sys/CLASSES/CLASS1/ADAMSG__.__/LAB1.TXT",
       "Adams's own lab",
       "the disk is full; the student's LAB1.TXT stays as LAB1.TXT.~1~ (access denied"},
  };
  for (const Case& c : cases) {
    for (const bool back : {true, false}) {
      SCOPED_TRACE(std::string(c.label) + (back ? ", put back" : ", cannot be put back"));
      classroom::Workstation station;
      station.WriteFile("sys/CLASSES/CLASS1.STU", StudentLine("Adams, Grace", "ADAMSG"));
      station.WriteFile("sys/CLASSES/CLASS1/ADAMSG__.__/LAB1.TXT", "Adams's own lab");
      station.WriteFile("inbox/ADAMSG/LAB1.TXT", "collected before");
      station.WriteFile("marked/ADAMSG/LAB1.TXT", "Adams: B+");
      station.Start();
      netshell::Words words;
      for (std::string word : c.command)
        words.push_back(word.rfind("HOST/", 0) == 0 ? station.Host(word.substr(5)) : word);
      // The copy meets a full disk; the second rename, after the one that
      // moved the file aside, is the one that would put it back.
      platform::DosFailCall(platform::kFaultWrite, 1, 0);
      if (!back) platform::DosFailCall(platform::kFaultRename, 2, 5);
      testing::internal::CaptureStdout();
      testing::internal::CaptureStderr();
      const int status = netshell::ClassCommand(words, false, "netshell");
      const std::string output = testing::internal::GetCapturedStdout();
      testing::internal::GetCapturedStderr();
      platform::DosClearFaults();
      EXPECT_EQ(status, netshell::kExitRefused) << output;
      const std::string folder = c.file.substr(0, c.file.rfind('/'));
      if (back) {
        EXPECT_EQ(station.Read(c.file), c.bytes);
        EXPECT_EQ(station.Files(folder), std::vector<std::string>{"LAB1.TXT"});
        EXPECT_EQ(output.find("stays as"), std::string::npos) << output;
      } else {
        EXPECT_EQ(station.Read(c.file + ".~1~"), c.bytes);
        EXPECT_EQ(station.Files(folder), std::vector<std::string>{"LAB1.TXT.~1~"});
        EXPECT_NE(output.find(c.told), std::string::npos) << output;
      }
    }
  }
}

}  // namespace

namespace {

// How many files can be opened at once now (the test's own C:\ANY.TXT):
// all 15 unless a run left a file open.
constexpr int kAllHandles = platform::kDosMaxHandles - platform::kDosFirstFileHandle;
int FreeHandles() {
  std::vector<uint16_t> handles;
  for (uint16_t handle = 0; platform::DosOpen("C:\\ANY.TXT", platform::kOpenRead, &handle) == 0;)
    handles.push_back(handle);
  for (uint16_t handle : handles) EXPECT_EQ(platform::DosClose(handle), 0);
  return static_cast<int>(handles.size());
}

// Whichever close or read fails in a collection, the report says what was
// taken: a copy in place is never told as failed (a source only read may
// fail to close), and a run without it never ends as a success; no file is
// left open, also where a file is refused (its hash cannot be taken, the
// student's folder cannot be made).
TEST(ClassCopyFaults, ACollectionTellsWhatItTookWhicheverCloseOrReadFails) {
  // LAB1.TXT differs from the copy collected before (its hash is taken and
  // it is not taken again); ESSAY.TXT is new and copied.
  // The fault, when one is given, fails the nth use of that call.
  const auto collect = [](classroom::Workstation& station, uint8_t function = 0, uint32_t n = 0) {
    station.WriteFile("sys/CLASSES/CLASS1.STU", StudentLine("Adams, Grace", "ADAMSG"));
    station.WriteFile("sys/CLASSES/CLASS1/ADAMSG__.__/LAB1.TXT", "Adams's lab");
    station.WriteFile("sys/CLASSES/CLASS1/ADAMSG__.__/ESSAY.TXT", "Adams's essay");
    station.WriteFile("teacher/ANY.TXT", "any");
    station.Start();
    platform::DosResetCallCounts();
    if (n != 0) platform::DosFailCall(function, n, 5);
    const ClassRun run = RunClass({"collect", "CLASS1", "*.TXT", "--into", station.Host("inbox")});
    platform::DosClearFaults();
    return run;
  };
  for (const uint8_t function : {platform::kFaultClose, platform::kFaultRead}) {
    uint32_t uses = 0;
    {
      classroom::Workstation station;
      station.WriteFile("inbox/ADAMSG/LAB1.TXT", "collected before");
      ASSERT_EQ(collect(station).status, netshell::kExitOk);
      uses = platform::DosCallCount(function);
    }
    ASSERT_GE(uses, 2u);
    for (uint32_t n = 1; n <= uses; ++n) {
      SCOPED_TRACE((function == platform::kFaultClose ? "close " : "read ") + std::to_string(n));
      classroom::Workstation station;
      station.WriteFile("inbox/ADAMSG/LAB1.TXT", "collected before");
      const ClassRun run = collect(station, function, n);
      const bool in_place = station.Read("inbox/ADAMSG/ESSAY.TXT") == "Adams's essay";
      if (in_place) {
        EXPECT_EQ(run.out.find("failed ESSAY.TXT"), std::string::npos) << run.out;
      } else {
        EXPECT_NE(run.status, netshell::kExitOk) << run.out;
      }
      EXPECT_EQ(station.Read("inbox/ADAMSG/LAB1.TXT"), "collected before");
      EXPECT_EQ(FreeHandles(), kAllHandles) << run.out;
    }
  }
  classroom::Workstation station;
  station.WriteFile("inbox/ADAMSG", "a file in the way of the student's folder");
  const ClassRun run = collect(station);
  EXPECT_EQ(run.status, netshell::kExitRefused) << run.out;
  EXPECT_EQ(FreeHandles(), kAllHandles) << run.out;
}

}  // namespace

namespace {

// A student's date in November of 2023 at 13:47:58 (odd month, odd year,
// odd day, hour and minute): every field of the DOS date and time read
// back as it was, in the table, the JSON and the CSV.
TEST(ClassStatus, TheDateOfAChangedFileIsWrittenExactly) {
  classroom::Workstation station;
  station.WriteFile("sys/CLASSES/CLASS1.STU", StudentLine("Adams, Grace", "ADAMSG"));
  station.WriteFile("teacher/LAB1.TXT", "the lab");
  const std::string theirs = "sys/CLASSES/CLASS1/ADAMSG__.__/LAB1.TXT";
  station.WriteFile(theirs, "Adams's answers");
  std::tm local{};
  local.tm_year = 2023 - 1900;
  local.tm_mon = 11 - 1;
  local.tm_mday = 17;
  local.tm_hour = 13;
  local.tm_min = 47;
  local.tm_sec = 58;
  local.tm_isdst = -1;
  const std::time_t when = std::mktime(&local);
  const struct timespec stamps[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, station.Host(theirs).c_str(), stamps, 0), 0);
  station.Start();
  const struct {
    std::vector<std::string> options;
    bool json;
    std::string line;
  } forms[] = {
      {{}, false, "changed  2023-11-17 13:47:58, 15 bytes"},
      {{}, true, "\"state\": \"changed\", \"date\": \"2023-11-17 13:47:58\", \"size\": 15}"},
      {{"--csv"}, false, ",changed,2023-11-17 13:47:58,15\r\n"},
  };
  for (const auto& form : forms) {
    netshell::Words words = {"status", "CLASS1", station.Host("teacher/LAB1.TXT")};
    words.insert(words.end(), form.options.begin(), form.options.end());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = netshell::ClassCommand(words, form.json, "netshell");
    const std::string output = testing::internal::GetCapturedStdout();
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, netshell::kExitOk) << errors;
    EXPECT_NE(output.find(form.line), std::string::npos) << form.line << "\n" << output;
  }
}

}  // namespace

namespace {

// A collection's pattern is one name of 1 to 255 bytes (a host name's
// longest); anything else is a usage error before anything is read.
TEST(ClassCopyPatterns, APatternIsOneNameOfAtMost255Bytes) {
  classroom::Workstation station;
  station.WriteFile("sys/CLASSES/CLASS1.STU", StudentLine("Adams, Grace", "ADAMSG"));
  station.WriteFile("sys/CLASSES/CLASS1/ADAMSG__.__/LAB1.TXT", "Adams's lab");
  station.Start();
  struct Case {
    std::string pattern;
    bool usage;
  } cases[] = {
      {"", true},
      {std::string(256, 'x'), true},
      {std::string(255, 'x'), false},
      {"*.TXT", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern.size());
    const ClassRun run =
        RunClass({"collect", "CLASS1", c.pattern, "--into", station.Host("inbox")});
    EXPECT_EQ(run.status == netshell::kExitUsage, c.usage) << run.out << run.errors;
  }
}

}  // namespace
