// The "Change File Name" dialog of a conflict on its own: what its field
// shows and where the 63-character path limit falls for a new name.
#include "distribution/conflict_question.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bios_keys.h"
#include "classroom.h"
#include "platform/pc/heap.h"
#include "platform/terminal/headless.h"

namespace {

using namespace bios_keys;

using classroom::AnswerWith;
using classroom::JoinSteps;
using classroom::RetypeField;
using classroom::Step;

// What one run of the dialog leaves behind. The destination is the buffer's content afterwards,
// whether or not the name was accepted, and the script stays readable so that a test can search
// the screens it recorded.
struct Dialog {
  bool accepted = false;
  std::string destination;
  classroom::KeyScript* script = nullptr;
};

Dialog RunDialog(classroom::Workstation& ws, const std::string& destination,
                 std::vector<Step> steps) {
  ws.Start();
  auto* panel_buffer = static_cast<uint8_t*>(platform::HeapAlloc(8192));
  Dialog dialog;
  dialog.script = AnswerWith(std::move(steps));
  // The buffer starts zeroed and at most 63 characters are copied in, so a terminator remains even
  // for a path of full length.
  char buffer[64] = {};
  std::strncpy(buffer, destination.c_str(), sizeof buffer - 1);
  bool panel_open = false;
  dialog.accepted = ChangeFileNameDialog(buffer, panel_open, panel_buffer);
  dialog.destination = buffer;
  EXPECT_FALSE(panel_open);
  return dialog;
}

TEST(ChangeFileNameDialog, TheFieldHoldsAWholeEightDotThreeName) {
  classroom::Workstation ws;
  std::string field_row;
  // The callback reads row 11 before its Esc is sent, while the dialog is still on the screen.
  const Dialog dialog = RunDialog(ws, "C:\\ABCDEFGH.TXT",
                                  {Step([&] { field_row = platform::HeadlessRowText(11); }, kEsc)});
  EXPECT_FALSE(dialog.accepted);
  EXPECT_NE(field_row.find("File Name..[ABCDEFGH.TXT]"), std::string::npos) << field_row;
}

TEST(ChangeFileNameDialog, ANewNameMayBringThePathToSixtyThreeCharactersNotSixtyFour) {
  // 52 characters of directory: an 11-character name gives 63, a
  // 12-character one 64.
  const std::string directory = "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFF\\";
  ASSERT_EQ(directory.size(), 52u);
  classroom::Workstation ws;
  ws.MakeFolder("teacher/AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFF");
  // The 7 is the length of OLD.TXT, the name already in the field.
  const Dialog fits = RunDialog(ws, directory + "OLD.TXT", RetypeField(7, "abcdefg.txt", kF10));
  EXPECT_TRUE(fits.accepted);
  // The name typed in lower case comes back in upper case.
  EXPECT_EQ(fits.destination, directory + "ABCDEFG.TXT");

  // 52 + 12 = 64 is refused with a message, so one Esc answers the message and a second leaves the
  // field.
  const Dialog too_long = RunDialog(
      ws, directory + "OLD.TXT", JoinSteps({RetypeField(7, "abcdefgh.txt", kF10), {kEsc}, {kEsc}}));
  EXPECT_FALSE(too_long.accepted);
  // A refused name must not leak into the caller's buffer.
  EXPECT_EQ(too_long.destination, directory + "OLD.TXT");
  EXPECT_TRUE(too_long.script->Showed("The drive\\path is too")) << too_long.script->waits.back();
}

}  // namespace
