// Directory listing and the "Select Files" screen: what a listing returns
// at its limits and failures, and what the screen shows for each.
#include "distribution/file_selection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bios_keys.h"
#include "classroom.h"
#include "distribution/messages.h"
#include "platform/dos/dos.h"
#include "platform/dos/fault_injection.h"
#include "platform/pc/heap.h"
#include "platform/terminal/headless.h"

namespace {

using namespace bios_keys;

using classroom::AnswerWith;
using classroom::Step;

// Names run A0000.TXT, A0001.TXT and so on; the zero padding keeps them one length and within
// DOS's eight-plus-three form. The folder path is relative to the workstation's root, not a DOS
// path.
void ManyFiles(const classroom::Workstation& ws, const std::string& folder, int count) {
  for (int i = 0; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "A%04d.TXT", i);
    ws.WriteFile(folder + "/" + name, "x");
  }
}

// What one ListDirectory call gave back, with the names copied into strings so that the list
// itself can be freed before anything is checked.
struct Listing {
  bool ok;
  int16_t count;
  int error;
  std::string path;
  std::vector<std::string> names;
};

Listing List(const std::string& path_text) {
  char path[platform::kDosPathBytes] = {};
  std::strcpy(path, path_text.c_str());
  char** names = nullptr;
  Listing listing{};
  listing.ok = ListDirectory(path, &names, &listing.count, &listing.error);
  listing.path = path;
  for (int16_t i = 0; i < listing.count; ++i) listing.names.push_back(names[i]);
  if (!listing.ok) {
    EXPECT_EQ(names, nullptr);
  }
  FreeFileList(names, listing.count);
  return listing;
}

// The result flag and the error are separate answers. True with 103 is a list cut short but
// usable, true with count 0 is a folder holding only the marker, and false means there is no list
// at all, as for a really empty folder, which gives 18.
TEST(ListDirectory, LimitsAndFailures) {
  struct Case {
    const char* label;
    void (*prepare)(const classroom::Workstation&);
    const char* path;
    // Counted from 1 within the listing: the array comes first, then one allocation for each name.
    // So 4 fails on the third name and leaves two names with 103, while 2 fails on the first name,
    // leaves nothing to show and gives 102.
    uint32_t failing_allocation;  // 0: none
    bool ok;
    int16_t count;
    int error;
    const char* path_after;
  } cases[] = {
      {"three files and the marker",
       [](const classroom::Workstation& ws) {
         ws.WriteFile("teacher/D/B.TXT", "");
         // The marker is recognised in lower case too, so these three files give a count of 2.
         ws.WriteFile("teacher/D/handout.use", "");
         ws.WriteFile("teacher/D/A.TXT", "");
       },
       "C:\\D", 0, true, 2, 0, "C:\\D\\"},
      {"only the marker, in any case",
       [](const classroom::Workstation& ws) { ws.WriteFile("teacher/D/Handout.Use", ""); },
       "c:\\d\\", 0, true, 0, 0, "c:\\d\\"},
      {"empty", [](const classroom::Workstation& ws) { ws.MakeFolder("teacher/D"); }, "C:\\D", 0,
       false, 0, 18, "C:\\D\\"},
      {"no such path", nullptr, "C:\\NOWHERE", 0, false, 0, 3, "C:\\NOWHERE\\"},
      {"a drive without its diskette", nullptr, "A:", 0, false, 0, 21, "A:"},
      {"501 files", [](const classroom::Workstation& ws) { ManyFiles(ws, "teacher/D", 501); },
       "C:\\D", 0, true, 500, 103, "C:\\D\\"},
      {"500 files and then only the marker",
       [](const classroom::Workstation& ws) {
         ManyFiles(ws, "teacher/D", 500);
         // The marker does not count towards the 500 names, so this full list still ends with
         // error 0, where a 501st ordinary file gives 103.
         ws.WriteFile("teacher/D/HANDOUT.USE", "");
       },
       "C:\\D", 0, true, 500, 0, "C:\\D\\"},
      {"no memory for the array",
       [](const classroom::Workstation& ws) { ManyFiles(ws, "teacher/D", 3); }, "C:\\D", 1, false,
       0, 102, "C:\\D\\"},
      {"no memory for the first name",
       [](const classroom::Workstation& ws) { ManyFiles(ws, "teacher/D", 3); }, "C:\\D", 2, false,
       0, 102, "C:\\D\\"},
      {"no memory for the third name",
       [](const classroom::Workstation& ws) { ManyFiles(ws, "teacher/D", 3); }, "C:\\D", 4, true, 2,
       103, "C:\\D\\"},
      {"a pattern over 63 characters", nullptr,
       "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGG", 0, false, 0,
       kErrorPathTooLong, "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A new workstation for each case, so that teacher/D holds only what this case's prepare puts
    // there.
    classroom::Workstation ws;
    ws.settings.drives.push_back({'A', false, ws.Host("no-diskette"), "", ""});
    if (c.prepare != nullptr) c.prepare(ws);
    ws.Start();
    // Measured after Start and before the fault is armed, so that the difference is the listing's
    // own use of the heap.
    const size_t free_before = platform::HeapFreeBytes();
    platform::HeapFailAllocation(c.failing_allocation);
    const Listing got = List(c.path);
    // Disarmed before the checks, since a fault that the listing did not reach would otherwise
    // stay armed for later allocations.
    platform::HeapFailAllocation(0);
    EXPECT_EQ(got.ok, c.ok);
    EXPECT_EQ(got.count, c.count);
    EXPECT_EQ(got.error, c.error);
    EXPECT_EQ(got.path, c.path_after);
    // Holds for the failing cases too: names already stored when memory runs out must not be left
    // behind.
    EXPECT_EQ(platform::HeapFreeBytes(), free_before) << "the list is freed whole";
    for (const std::string& name : got.names) EXPECT_NE(name, "HANDOUT.USE");
  }
}

TEST(ListDirectory, SortedInByteOrder) {
  classroom::Workstation ws;
  for (const char* name : {"Z.TXT", "_A.TXT", "AB1.TXT", "AB.TXT"})
    ws.WriteFile(std::string("teacher/") + name, "");
  ws.Start();
  char path[platform::kDosPathBytes] = "C:\\";
  char** names = nullptr;
  int16_t count = 0;
  int error = 0;
  ASSERT_TRUE(ListDirectory(path, &names, &count, &error));
  SortFileList(names, count);
  std::vector<std::string> got(names, names + count);
  EXPECT_EQ(got, (std::vector<std::string>{"AB.TXT", "AB1.TXT", "Z.TXT", "_A.TXT"}));
  FreeFileList(names, count);
}

// The screen of option 1 on a teacher's directory; runs the steps.
classroom::KeyScript* RunScreen(classroom::Workstation& ws, std::vector<Step> steps,
                                const char* start_dir = "C:\\", uint32_t failing_allocation = 0,
                                void (*after_start)() = nullptr) {
  ws.Start();
  if (after_start != nullptr) after_start();
  static bool panel_open;
  panel_open = false;
  classroom::TestRoster roster(
      std::vector<std::pair<std::string, std::string>>{{"Adams, Grace", "ADAMSG"}});
  auto* panel_buffer = static_cast<uint8_t*>(platform::HeapAlloc(8192));
  classroom::KeyScript* script = AnswerWith(std::move(steps));
  platform::HeapFailAllocation(failing_allocation);
  DistributeSelectFiles(start_dir, "H:\\CLASSES\\CLASS1", roster.roster, "Grade 8", panel_open,
                        panel_buffer);
  platform::HeapFailAllocation(0);
  EXPECT_FALSE(panel_open);
  platform::HeapFree(panel_buffer);
  return script;
}

TEST(SelectFiles, TheFirstListingShowsWhatHappened) {
  struct Case {
    const char* label;
    void (*prepare)(const classroom::Workstation&);
    const char* start_dir;
    uint32_t failing_allocation;
    const char* message;
  } cases[] = {
      {"no files", nullptr, "C:\\", 0,
       "The current directory does not contain any files. [Esc]=Continue"},
      {"only the marker",
       [](const classroom::Workstation& ws) { ws.WriteFile("teacher/HANDOUT.USE", ""); }, "C:\\", 0,
       "The current directory does not contain any files."},
      {"501 files", [](const classroom::Workstation& ws) { ManyFiles(ws, "teacher", 501); }, "C:\\",
       0, "Unable to load all of the files in this directory."},
      {"a start directory gone", nullptr, "C:\\GONE", 0, "The drive\\path entered does not exist."},
      {"no memory for the list",
       [](const classroom::Workstation& ws) { ManyFiles(ws, "teacher", 2); }, "C:\\", 2,
       "Not enough memory to continue."},
  };
  // A message is expected even where the listing succeeds: 501 files give a usable list of 500 and
  // still a warning, and a folder with only the marker is reported like an empty one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    classroom::Workstation ws;
    if (c.prepare != nullptr) c.prepare(ws);
    // The message until Esc, then the list; F2 then Esc still work.
    classroom::KeyScript* script =
        RunScreen(ws, {kEsc, kF2, kEsc, kEsc}, c.start_dir, c.failing_allocation);
    ASSERT_GE(script->waits.size(), 1u);
    EXPECT_NE(script->waits[0].find(c.message), std::string::npos) << script->waits[0];
    // The message appears with the screen's title already drawn, not on a blank screen before it.
    EXPECT_NE(script->waits[0].find("Distribute Files - Select Files"), std::string::npos);
  }
}

// A listing that the network cuts short (the share gone part-way: its
// folder read, or its files looked at as the search hands them out) is
// the network's error, never a shorter list: ListDirectory has no names,
// and the screen shows the error over an empty list.
TEST(SelectFiles, AListingCutShortByTheNetworkShowsItsErrorNotAShorterList) {
  struct Case {
    const char* label;
    uint8_t host_call;
  } cases[] = {{"the folder's reading", platform::kHostFaultListEntry},
               {"a file looked at", platform::kHostFaultDescribe}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    classroom::Workstation ws;
    ManyFiles(ws, "teacher/D", 10);
    ws.Start();
    platform::DosFailHostCall(c.host_call, 4, ENOTCONN);
    const Listing got = List("C:\\D");
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.count, 0);
    EXPECT_EQ(got.error, platform::kDosNetworkDeviceGone);
    EXPECT_TRUE(got.names.empty());
    static uint8_t fault;
    fault = c.host_call;
    ManyFiles(ws, "teacher", 10);
    classroom::KeyScript* script = RunScreen(ws, {kEsc, kEsc}, "C:\\", 0,
                                             [] { platform::DosFailHostCall(fault, 4, ENOTCONN); });
    ASSERT_GE(script->waits.size(), 2u);
    EXPECT_NE(script->waits[0].find("The file server of the network drive cannot be reached."),
              std::string::npos)
        << script->waits[0];
    EXPECT_EQ(script->waits[1].find("A0000.TXT"), std::string::npos) << script->waits[1];
  }
}

TEST(SelectFiles, OtherDirectoriesAndTheirHeaders) {
  classroom::Workstation ws;
  ws.settings.drives.push_back({'A', false, ws.Host("no-diskette"), "", ""});
  ws.WriteFile("teacher/LAB1.TXT", "");
  ws.WriteFile("teacher/LESSONS/WEEK1.TXT", "");
  ws.WriteFile("teacher/ONLYMARK/HANDOUT.USE", "");
  std::vector<Step> steps;
  // Adds the keys that clear the field with 30 Dels, type the text and confirm with F10. It does
  // not press F2, so the dialog must already be open.
  auto type_path = [&](const std::string& text) {
    for (const Step& step : classroom::RetypeField(30, text, kF10)) steps.push_back(step);
  };
  steps.push_back(kF7);  // all marked; the line offers Unmark All
  steps.push_back(kF2);
  type_path("c:\\lessons");
  steps.push_back(kF2);  // (the header now names the directory)
  type_path("c:\\nowhere");
  steps.push_back(kEsc);  // the message for 3
  // No F2 before this one: a refused path leaves the dialog open, and the next path is typed
  // straight into it.
  type_path("a:");
  steps.push_back(kEsc);  // the message for 21
  steps.push_back(kEsc);  // leave the dialog: the list is empty now
  steps.push_back(kF2);
  type_path("C:");  // StartDir again, in another form
  steps.push_back(kF2);
  type_path("c:\\onlymark");  // only the marker: the dialog closes, the list is empty
  steps.push_back(kDel);      // beeps
  steps.push_back(kF10);      // nothing marked
  steps.push_back(kEsc);
  steps.push_back(kEsc);
  classroom::KeyScript* script = RunScreen(ws, steps);
  const auto& w = script->waits;
  // Each wait records the screen before its key is given, so w[index] is the screen after index
  // keys.
  auto shown_after = [&](size_t index, const std::string& words) {
    return index < w.size() && w[index].find(words) != std::string::npos;
  };
  size_t i = 0;
  EXPECT_TRUE(shown_after(i, "Home Directory Files LAB1.TXT")) << w[i];
  i = 1;
  EXPECT_TRUE(shown_after(i, "[F7]=Unmark All")) << w[i];
  EXPECT_TRUE(shown_after(i + 1, "Change Drive\\Path Name")) << w[i + 1];
  EXPECT_TRUE(shown_after(i + 1, "Drive\\Path Name..[C:\\")) << w[i + 1];
  // Wait 1 is answered by F2, waits 2 to 31 by the Dels, 32 to 41 by the ten characters and 42 by
  // F10, so the new list is on screen at wait 43.
  i += 1 + 30 + 10 + 1;  // the F2, the Dels, "c:\lessons" and F10
  EXPECT_TRUE(shown_after(i, "C:\\LESSONS\\ Directory Files WEEK1.TXT")) << w[i];
  EXPECT_TRUE(shown_after(i, "[F7]=Unmark All")) << "a change keeps the F7 state";
  EXPECT_TRUE(script->Showed("The drive\\path entered does not exist."));
  // The field shows the refused path with the closing backslash added, although it was typed
  // without one.
  EXPECT_TRUE(script->Showed("Drive\\Path Name..[c:\\nowhere\\"));
  EXPECT_TRUE(script->Showed("The drive specified is not ready."));
  // Typing C: brings back the home header although the start directory was given as C:\, so the
  // two forms count as the same directory.
  EXPECT_TRUE(script->Showed("Home Directory Files LAB1.TXT Highlighted Item 1 of 1"));
  EXPECT_TRUE(script->Showed("No files have been selected for copying."));
  // Only tones of 4 ticks are counted. Del on the empty list must give exactly one, and neither
  // F10 with nothing marked nor the messages may add another.
  int list_beeps = 0;
  for (const platform::Tone& tone : platform::HeadlessTones())
    if (tone.duration_ticks == 4) ++list_beeps;
  EXPECT_EQ(list_beeps, 1);
}

// F2 back to the starting directory (in another spelling) names it "Home
// Directory Files" again; F2 to an existing empty folder is refused with
// its own message and the field is edited again.
TEST(SelectFiles, F2BackHomeAndToAnEmptyFolder) {
  classroom::Workstation ws;
  ws.WriteFile("teacher/LAB1.TXT", "");
  ws.WriteFile("teacher/LESSONS/WEEK1.TXT", "");
  ws.MakeFolder("teacher/EMPTY");
  std::string lessons, home, refusal, field_again;
  auto screen_into = [](std::string& into) { return [&into] { into = classroom::ScreenWords(); }; };
  std::vector<Step> steps = classroom::JoinSteps(
      {{kF2},
       classroom::RetypeField(30, "c:\\lessons", kF10),
       {Step(screen_into(lessons), kF2)},
       classroom::RetypeField(30, "c:\\", kF10),
       {Step(screen_into(home), kF2)},
       classroom::RetypeField(30, "c:\\empty", kF10),
       {Step(screen_into(refusal), kEsc), Step(screen_into(field_again), kEsc), kEsc}});
  RunScreen(ws, steps);
  EXPECT_NE(lessons.find("C:\\LESSONS\\ Directory Files WEEK1.TXT"), std::string::npos) << lessons;
  EXPECT_NE(home.find("Home Directory Files LAB1.TXT"), std::string::npos) << home;
  // The panel's two lines, with the dialog's words beside them.
  EXPECT_NE(refusal.find("The specified"), std::string::npos) << refusal;
  EXPECT_NE(refusal.find("directory does not contain any files. [Esc]=Continue"), std::string::npos)
      << refusal;
  EXPECT_NE(field_again.find("Drive\\Path Name..[c:\\empty\\"), std::string::npos) << field_again;
}

// A start directory below the root of its drive (the teacher started in
// C:\LESSONS, taken without a final "\"): F2 back to it, in any spelling,
// is "Home Directory Files" again, and the root is a directory of its own.
TEST(SelectFiles, F2BackToAStartDirectoryBelowTheRoot) {
  classroom::Workstation ws;
  ws.WriteFile("teacher/LAB1.TXT", "");
  ws.WriteFile("teacher/LESSONS/WEEK1.TXT", "");
  std::vector<std::string> screens(5);
  auto screen_into = [](std::string& into) { return [&into] { into = classroom::ScreenWords(); }; };
  std::vector<Step> steps = classroom::JoinSteps({{Step(screen_into(screens[0]), kF2)},
                                                  classroom::RetypeField(30, "c:\\", kF10),
                                                  {Step(screen_into(screens[1]), kF2)},
                                                  classroom::RetypeField(30, "c:\\lessons", kF10),
                                                  {Step(screen_into(screens[2]), kF2)},
                                                  classroom::RetypeField(30, "C:\\", kF10),
                                                  {Step(screen_into(screens[3]), kF2)},
                                                  classroom::RetypeField(30, "C:\\Lessons\\", kF10),
                                                  {Step(screen_into(screens[4]), kEsc)}});
  ws.Start();
  const size_t whole_heap = platform::HeapFreeBytes();
  classroom::KeyScript* script = RunScreen(ws, steps, "C:\\LESSONS");
  EXPECT_EQ(platform::HeapFreeBytes(), whole_heap) << "every list given back to the heap";
  EXPECT_NE(screens[0].find("[F1]=Help [F2]=Other Dir [F7]=Mark All [F10]=Continue [Ins]=Mark "
                            "[Esc]=Exit"),
            std::string::npos)
      << screens[0];
  EXPECT_TRUE(std::any_of(script->sleeps.begin(), script->sleeps.end(), [](const std::string& w) {
    return w.find("Please Wait ...") != std::string::npos;
  })) << "each change keeps its notice up about two seconds";
  const char* const headers[] = {"Home Directory Files WEEK1.TXT", "C:\\ Directory Files LAB1.TXT",
                                 "Home Directory Files WEEK1.TXT", "C:\\ Directory Files LAB1.TXT",
                                 "Home Directory Files WEEK1.TXT"};
  for (size_t i = 0; i < screens.size(); ++i)
    EXPECT_NE(screens[i].find(headers[i]), std::string::npos) << i << ": " << screens[i];
}

TEST(SelectFiles, F7MarksAllAndF10GoesOnToTheStudents) {
  classroom::Workstation ws;
  ws.WriteFile("teacher/LAB1.TXT", "");
  ws.WriteFile("teacher/QUIZ1.TXT", "");
  // F7 marks all and F10 opens the student list; Esc returns to the files, where F7 now unmarks
  // all, Ins marks one file and F10 goes on again. The last two Escs leave the student list and
  // then the file list.
  classroom::KeyScript* script = RunScreen(ws, {kF7, kF10, kEsc, kF7, kIns, kF10, kEsc, kEsc});
  const auto& w = script->waits;
  // Eight keys and eight waits: no message came between the screens, and the indexes below name
  // the screens they are meant for.
  ASSERT_EQ(w.size(), 8u);
  EXPECT_NE(w[2].find("Distribute Files - Select Students"), std::string::npos) << w[2];
  EXPECT_NE(w[2].find("[F1]=Help [F7]=Mark All [F10]=Continue [Ins]=Mark [Esc]=Exit"),
            std::string::npos);
  // This text does not occur within "[F7]=Unmark All", so finding it shows that the label has
  // really changed back.
  EXPECT_NE(w[4].find("[F7]=Mark All"), std::string::npos) << "F7 again unmarks: " << w[4];
  EXPECT_NE(w[6].find("Select Students"), std::string::npos)
      << "one file marked with Ins: " << w[6];
}

}  // namespace
