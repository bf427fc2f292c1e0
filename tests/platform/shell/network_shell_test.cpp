// The network shell at register level: capture, queue, printers, server
// information, bindery, directory handles and drive S:, and the bounds of
// the request and reply buffers.
#include <functional>

#include "platform/dos/drives.h"
#include "shell_fixture.h"

using namespace shell_test;

namespace {

// Sends requests to ShellInterrupt and judges the answers by completion codes, reply bytes and the
// drives that platform::DriveExists reports. Register calls pass null buffers, while buffered
// requests go through an Exchange, whose guard bytes show a write past the reply's room. Steps
// within a test build on each other: a selected queue, the flags and a mapping stay until a later
// call changes them. Calling Start() begins another run on the same state file, which is how a
// test sees what was stored.
class NetworkShell : public ShellFixture {};

TEST_F(NetworkShell, QueueIdTravelsMostSignificantByteFirst) {
  // BX:CX with each word's bytes exchanged: BL=01 BH=02 CL=03 CH=04.
  ASSERT_EQ(SelectQueue(kLaserQueue), 0);
  // Byte 55 is nonzero once a queue is the target, and bytes 57 to 60 hold its ID with the high
  // byte first, so 01020304h reads 01 02 03 04.
  const std::vector<uint8_t> flags = CaptureFlags(63);
  EXPECT_NE(flags[55], 0) << "the capture goes to a queue";
  EXPECT_EQ(std::vector<uint8_t>(flags.begin() + 57, flags.begin() + 61),
            (std::vector<uint8_t>{0x01, 0x02, 0x03, 0x04}));

  // The same ID with the words loaded the plain way names no queue.
  ShellRegisters regs;
  regs.ax = 0xB806;
  regs.dx = 0x0001;
  // Read with the bytes exchanged, BX=0102h and CX=0304h give 02 01 04 03, the ID 02010403h, which
  // belongs to no queue in the settings.
  regs.bx = 0x0102;
  regs.cx = 0x0304;
  ShellInterrupt(regs, nullptr, nullptr);
  EXPECT_EQ(regs.al(), platform::kShellNoSuchObject);

  // The length word says 7 although only five bytes are filled in; the two extra bytes are zeros
  // from the request array, and the call must still succeed.
  Exchange name({0x36, 0x01, 0x02, 0x03, 0x04}, 255, 7);
  ASSERT_EQ(name.Call(0xE3), 0);
  EXPECT_EQ(std::vector<uint8_t>(name.reply + 2, name.reply + 8),
            (std::vector<uint8_t>{0x01, 0x02, 0x03, 0x04, 0x00, 0x03}))
      << "object ID, then type 0003h at offset 6";
  EXPECT_STREQ(reinterpret_cast<const char*>(name.reply + 8), "LIBRARY_LASER");
}

TEST_F(NetworkShell, SettingTwentySixFlagBytesChangesOnlyThose) {
  ASSERT_EQ(SelectQueue(kLaserQueue, 2), 0);
  const std::vector<uint8_t> before = CaptureFlags(63);
  std::vector<uint8_t> first = CaptureFlags(26);
  EXPECT_EQ(first[3], 1) << "the capture starts on the first printer that exists";
  EXPECT_EQ(first[21], 2);
  first[3] = 3;
  // Past byte 25 this vector holds zeros, not the stored values, so a shell that copied more than
  // CX bytes would wipe the queue ID at 57 to 60 and the comparison of all 63 bytes would fail.
  SetCaptureFlags(first, 26);
  std::vector<uint8_t> expected = before;
  expected[3] = 3;
  EXPECT_EQ(CaptureFlags(63), expected);

  // Asking for fewer bytes writes no more than that into the caller's block.
  std::vector<uint8_t> block(63, 0xEE);
  ShellRegisters regs;
  regs.ax = 0xB800;
  regs.cx = 4;
  ShellInterrupt(regs, nullptr, block.data());
  EXPECT_EQ(block[3], 3);
  EXPECT_EQ(block[4], 0xEE);
}

TEST_F(NetworkShell, FullLengthObjectNameComesWithoutTerminator) {
  Exchange name({0x36, 0x0A, 0x0B, 0x0C, 0x0D}, 255);
  ASSERT_EQ(name.Call(0xE3), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(name.reply + 8), 48), kLongName);
  // The caller takes at most 47 characters of it.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(name.reply + 8), 47),
            kLongName.substr(0, 47));
}

TEST_F(NetworkShell, ServerInformationAndPrinterStatus) {
  Exchange info({0x11}, 255);
  ASSERT_EQ(info.Call(0xE3), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(info.reply + 2), "CLASSROOM");
  EXPECT_EQ(info.reply[50], 3);
  EXPECT_EQ(info.reply[51], 11);

  // Printers 1 and 3 are the ones the fixture installs. The gaps at 0 and 2 check that a printer
  // is looked up by number, and 255 is the largest value the byte can hold.
  const struct {
    uint8_t printer;
    uint8_t code;
  } cases[] = {{0, platform::kShellNoSuchPrinter},  {1, 0},
               {2, platform::kShellNoSuchPrinter},  {3, 0},
               {4, platform::kShellNoSuchPrinter},  {5, platform::kShellNoSuchPrinter},
               {255, platform::kShellNoSuchPrinter}};
  for (const auto& c : cases) {
    Exchange status({0x06, c.printer}, 255);
    EXPECT_EQ(status.Call(0xE0), c.code) << "printer " << int(c.printer);
  }
  EXPECT_EQ(SimpleCall(0xF002), 1) << "default connection ID";
}

TEST_F(NetworkShell, CaptureStartsOnlyTowardsSomethingThatExists) {
  EXPECT_FALSE(Captured());
  ASSERT_EQ(SimpleCall(0xDF00, 0x00), 0);
  EXPECT_TRUE(Captured());
  ASSERT_EQ(SimpleCall(0xDF00, 0x01), 0);
  EXPECT_FALSE(Captured());

  std::vector<uint8_t> flags = CaptureFlags(26);
  flags[3] = 2;  // a printer the server does not have
  SetCaptureFlags(flags, 26);
  // The missing printer is accepted into the flags and refused only here, when the capture is to
  // start.
  EXPECT_EQ(SimpleCall(0xDF00, 0x00), platform::kShellNoSuchPrinter);
  EXPECT_FALSE(Captured());

  // A queue takes over from the server printer until the capture ends.
  ASSERT_EQ(SelectQueue(kLaserQueue), 0);
  // Byte 3 was last set to the missing printer 2, so this start can succeed only because the queue
  // is now the target.
  ASSERT_EQ(SimpleCall(0xDF00, 0x00), 0);
  EXPECT_TRUE(Captured());
  ASSERT_EQ(SimpleCall(0xDF00, 0x01), 0);
  EXPECT_EQ(CaptureFlags(63)[55], 0);

  EXPECT_EQ(SelectQueue(0x99999999), platform::kShellNoSuchObject);
  // The settings' connection is 1, so 7 is refused. DH is 0, 1 or 2 in the calls that succeed; 3
  // gets the same code as a wrong connection.
  EXPECT_EQ(SelectQueue(kLaserQueue, 0, 7), platform::kShellBadConnection);
  EXPECT_EQ(SelectQueue(kLaserQueue, 3, 1), platform::kShellBadConnection);
}

TEST_F(NetworkShell, UnknownFunctionsAnswerNonZeroAndChangeNothingElse) {
  const uint16_t cases[][2] = {{0xF004, 0}, {0xB802, 0}, {0xDF00, 0x05},
                               {0xE901, 0}, {0xE100, 0}, {0x1234, 0}};
  const std::vector<uint8_t> flags = CaptureFlags(63);
  for (const auto& c : cases) {
    ShellRegisters regs;
    regs.ax = c[0];
    // Marker values: a refused call may change AL only, so AH must still hold the function number
    // and BX, CX and DX what was loaded.
    regs.bx = 0x1111;
    regs.cx = 0x2222;
    regs.dx = c[1];
    ShellInterrupt(regs, nullptr, nullptr);
    EXPECT_EQ(regs.al(), platform::kShellUnknownRequest) << std::hex << "AX=" << c[0];
    EXPECT_EQ(regs.ah(), c[0] >> 8) << std::hex << "AX=" << c[0];
    EXPECT_EQ(regs.bx, 0x1111);
    EXPECT_EQ(regs.cx, 0x2222);
    EXPECT_EQ(regs.dx, c[1]);
  }
  EXPECT_EQ(CaptureFlags(63), flags);
  EXPECT_FALSE(Captured());
}

TEST_F(NetworkShell, BuffersAreCheckedBeforeTheyAreUsed) {
  // The path case needs a real handle, so that only the reply's room can be at fault there: the
  // path has 30 characters with a count byte before it, 31 bytes against a room of 20.
  ASSERT_EQ(MapDrive('S', "SYS:CLASSES\\CLASS1\\SMITH___.__"), 0);
  const uint8_t s_handle = DriveHandle('S');
  const struct {
    const char* what;
    uint8_t ah;
    std::vector<uint8_t> data;
    // Bytes the caller offers after the reply's own length word. The object name needs 54 (4 for
    // the ID, 2 for the type, 48 for the name), so 53 is one short.
    uint16_t room;
    uint16_t length_word;  // 0xFFFF: the data's size
    uint8_t code;
  } cases[] = {
      {"server information, reply too small",
       0xE3,
       {0x11},
       127,
       0xFFFF,
       platform::kShellBadRequest},
      {"object name, reply too small",
       0xE3,
       {0x36, 1, 2, 3, 4},
       53,
       0xFFFF,
       platform::kShellBadRequest},
      {"object name, ID cut short", 0xE3, {0x36, 1, 2}, 255, 0xFFFF, platform::kShellBadRequest},
      {"printer status, no printer number", 0xE0, {0x06}, 255, 0xFFFF, platform::kShellBadRequest},
      {"printer status, reply too small", 0xE0, {0x06, 1}, 3, 0xFFFF, platform::kShellBadRequest},
      {"path, reply too small", 0xE2, {0x01, s_handle}, 20, 0xFFFF, platform::kShellBadRequest},
      {"path, no handle byte", 0xE2, {0x01}, 255, 0xFFFF, platform::kShellBadRequest},
      {"allocate, path longer than request",
       0xE2,
       {0x12, 0, 'S', 200, 'S', 'Y', 'S', ':'},
       10,
       0xFFFF,
       platform::kShellBadRequest},
      {"allocate, no room for the handle", 0xE2, AllocateRequest('R', "SYS:CLASSES"), 1, 0xFFFF,
       platform::kShellBadRequest},
      // "SYS:CLASSES" in a request of 15 bytes whose length word says 14.
      {"allocate, length word one byte short of its path", 0xE2,
       AllocateRequest('R', "SYS:CLASSES"), 10, 14, platform::kShellBadRequest},
      {"length word 0", 0xE3, {0x11}, 255, 0, platform::kShellBadRequest},
      {"length word beyond any request", 0xE3, {0x11}, 255, 5000, platform::kShellBadRequest},
      {"unknown directory subfunction",
       0xE2,
       {0x99, 0},
       255,
       0xFFFF,
       platform::kShellUnknownRequest},
      {"unknown server subfunction", 0xE3, {0x17}, 255, 0xFFFF, platform::kShellUnknownRequest},
      {"unknown printer subfunction", 0xE0, {0x07, 1}, 255, 0xFFFF, platform::kShellUnknownRequest},
      {"unknown object", 0xE3, {0x36, 9, 9, 9, 9}, 255, 0xFFFF, platform::kShellNoSuchObject},
      {"path of no handle", 0xE2, {0x01, 200}, 255, 0xFFFF, platform::kShellBadHandle},
  };
  // The right code is not enough: a shell that noticed the small room only while copying would
  // refuse the request and still have overrun the buffer, which the guard shows.
  for (const auto& c : cases) {
    Exchange exchange(c.data, c.room, c.length_word);
    EXPECT_EQ(exchange.Call(c.ah), c.code) << c.what;
    EXPECT_TRUE(exchange.GuardIntact()) << c.what << ": wrote past the reply's room";
  }
  // Two refused requests name R:, one of them complete but for room to return the handle. Had the
  // shell mapped the drive before checking that room, the caller would own a handle it never
  // learns.
  EXPECT_FALSE(platform::DriveExists('R'));
}

TEST_F(NetworkShell, DriveSThroughAPermanentHandle) {
  EXPECT_EQ(DriveHandle('S'), 0);
  EXPECT_FALSE(platform::DriveExists('S'));

  Exchange allocate(AllocateRequest('S', "SYS:CLASSES\\CLASS1\\SMITH___.__"), 10);
  ASSERT_EQ(allocate.Call(0xE2), 0);
  const uint8_t handle = allocate.reply[2];
  EXPECT_NE(handle, 0);
  EXPECT_TRUE(platform::DriveExists('S'));
  EXPECT_EQ(DriveHandle('S'), handle);
  std::string path;
  ASSERT_EQ(DirectoryPath(handle, &path), 0);
  EXPECT_EQ(path, "SYS:CLASSES\\CLASS1\\SMITH___.__");

  // Mapping S: again keeps its handle and takes the new path, in canonical
  // form whatever case and separators the request used.
  ASSERT_EQ(MapDrive('S', "sys:classes/class1/../CLASS1/jones"), 0);
  EXPECT_EQ(DriveHandle('S'), handle);
  // The folder is "Jones" on disk and was asked for in lower case, yet the report is in capitals
  // with the ".." step resolved.
  ASSERT_EQ(DirectoryPath(handle, &path), 0);
  EXPECT_EQ(path, "SYS:CLASSES\\CLASS1\\JONES");

  // Removing the handle takes the drive with it, and the number is dead at once: reading its path
  // or removing it a second time is refused.
  ASSERT_EQ(Deallocate(handle), 0);
  EXPECT_FALSE(platform::DriveExists('S'));
  EXPECT_EQ(DriveHandle('S'), 0);
  EXPECT_EQ(DirectoryPath(handle, &path), platform::kShellBadHandle);
  EXPECT_EQ(Deallocate(handle), platform::kShellBadHandle);
}

// An injected failure does nothing and answers with each service's failure;
// the requests are counted whether they fail or not.
TEST_F(NetworkShell, TheNthRequestFailsAsIfNoServerAnswered) {
  ASSERT_EQ(MapDrive('S', "SYS:CLASSES\\CLASS1\\SMITH___.__"), 0);
  const uint8_t handle = DriveHandle('S');
  const std::string state_before = tree.Read("state/shell.state");
  // Returns the whole of AX, since failures differ in AH too: Captured() looks for FFh in AH, and
  // 00FFh has 00h there, so it reads as not captured.
  const auto ax_of = [](uint16_t ax, uint16_t dx) {
    ShellRegisters regs;
    regs.ax = ax;
    regs.dx = dx;
    ShellInterrupt(regs, nullptr, nullptr);
    return regs.ax;
  };
  const struct {
    const char* label;
    std::function<uint16_t()> call;
    uint16_t failed;  // AX after the failing call
  } cases[] = {
      {"Get Directory Handle gives none", [&] { return ax_of(0xE900, 18); }, 0x0000},
      {"the default connection is 0", [&] { return ax_of(0xF002, 0); }, 0x0000},
      {"the capture status says not captured", [&] { return ax_of(0xF003, 0); }, 0x00FF},
      {"Start Capture starts nothing", [&] { return ax_of(0xDF00, 0); }, 0xDFFF},
      {"Deallocate removes nothing", [&] { return uint16_t(Deallocate(handle)); }, 0xFF},
  };
  for (const auto& c : cases) {
    const uint32_t before = platform::ShellRequestCount();
    // Arms a fault for the first request from now. The call in each case makes exactly one
    // request, so the fault is used up and the count rises by one.
    platform::ShellFailRequest(1);
    EXPECT_EQ(c.call(), c.failed) << c.label;
    EXPECT_EQ(platform::ShellRequestCount(), before + 1) << c.label;
    EXPECT_EQ(tree.Read("state/shell.state"), state_before) << c.label;
  }
  EXPECT_EQ(DriveHandle('S'), handle) << "each fault is used up";
  EXPECT_FALSE(Captured());
  // Requests of different kinds share one count: DriveHandle is the first, Captured the second,
  // the next DriveHandle the third and failing one, and the fourth works again.
  platform::ShellFailRequest(3);
  EXPECT_EQ(DriveHandle('S'), handle);
  EXPECT_FALSE(Captured());
  EXPECT_EQ(DriveHandle('S'), 0) << "the third request";
  EXPECT_EQ(DriveHandle('S'), handle);
}

TEST_F(NetworkShell, DrivesOfTheSettingsHaveHandlesToo) {
  const struct {
    char letter;
    const char* path;
  } cases[] = {{'H', "SYS:"}, {'T', "SYS:CLASSES"}};
  for (const auto& c : cases) {
    const uint8_t handle = DriveHandle(c.letter);
    ASSERT_NE(handle, 0) << c.letter;
    std::string path;
    ASSERT_EQ(DirectoryPath(handle, &path), 0) << c.letter;
    EXPECT_EQ(path, c.path) << c.letter;
  }
  // A path relative to the handle of T:.
  Exchange allocate(AllocateRequest('S', "CLASS1\\SMITH___.__", DriveHandle('T')), 10);
  ASSERT_EQ(allocate.Call(0xE2), 0);
  std::string path;
  ASSERT_EQ(DirectoryPath(DriveHandle('S'), &path), 0);
  EXPECT_EQ(path, "SYS:CLASSES\\CLASS1\\SMITH___.__");
  EXPECT_EQ(SimpleCall(0xE900, 26), 0) << "no drive beyond Z:";

  // A permanent handle for T: hides the settings' one; removing it removes
  // T: for this run, and the next run has the settings' T: again.
  const uint8_t settings_t = DriveHandle('T');
  ASSERT_EQ(MapDrive('T', "SYS:CLASSES\\CLASS1"), 0);
  const uint8_t mapped_t = DriveHandle('T');
  EXPECT_NE(mapped_t, settings_t);
  ASSERT_EQ(DirectoryPath(mapped_t, &path), 0);
  EXPECT_EQ(path, "SYS:CLASSES\\CLASS1");
  ASSERT_EQ(Deallocate(mapped_t), 0);
  EXPECT_EQ(DriveHandle('T'), 0);
  Start();
  EXPECT_EQ(DriveHandle('T'), settings_t);
  ASSERT_EQ(DirectoryPath(settings_t, &path), 0);
  EXPECT_EQ(path, "SYS:CLASSES");
}

// A drive of the settings whose path holds "." or ".." is the folder the DOS
// layer makes of it, never above the volume's root, and its handle reports
// that folder.
TEST_F(NetworkShell, SettingsDrivePathsResolveInsideTheVolume) {
  const struct {
    const char* setting;
    const char* reported;
  } cases[] = {
      {"CLASSES\\.\\CLASS1", "SYS:CLASSES\\CLASS1"},
      {"classes/class1/..", "SYS:CLASSES"},
      {"\\CLASSES\\", "SYS:CLASSES"},
      {"CLASSES\\..\\..", "SYS:"},
      {"..\\..\\CLASSES", "SYS:CLASSES"},
  };
  for (const auto& c : cases) {
    // Index 1 is T:, the second drive the fixture puts in the list. The change has no effect until
    // Start() passes the settings on.
    settings.drives[1].volume_path = c.setting;
    Start();
    std::string path;
    ASSERT_EQ(DirectoryPath(DriveHandle('T'), &path), 0) << c.setting;
    // Climbing past the root stops at the root: "CLASSES\..\.." reaches SYS: and stays there, and
    // "..\..\CLASSES" ends in SYS:CLASSES. A path in a request is treated more strictly; "SYS:.."
    // is refused.
    EXPECT_EQ(path, c.reported) << c.setting;
  }
  // A mapping made relative to such a drive is stored in canonical form, so
  // the next run reads the state file back instead of finding it damaged.
  settings.drives[1].volume_path = "CLASSES\\.\\CLASS1";
  Start();
  Exchange allocate(AllocateRequest('S', "SMITH___.__", DriveHandle('T')), 10);
  ASSERT_EQ(allocate.Call(0xE2), 0);
  Start();
  std::string message;
  EXPECT_EQ(platform::ShellLastStateStatus(&message), platform::ShellStateStatus::kOk) << message;
  std::string path;
  ASSERT_EQ(DirectoryPath(DriveHandle('S'), &path), 0);
  EXPECT_EQ(path, "SYS:CLASSES\\CLASS1\\SMITH___.__");

  // A settings folder whose name no stored path may hold cannot be the base
  // of a mapping either.
  std::filesystem::create_directories(root / "server" / "sys" / "CLASSES" / "ODD NAME");
  settings.drives[1].volume_path = "CLASSES\\ODD NAME";
  Start();
  // The empty path names the base folder itself. That folder exists, so the refusal cannot come
  // from a missing one.
  Exchange odd(AllocateRequest('R', "", DriveHandle('T')), 10);
  EXPECT_EQ(odd.Call(0xE2), platform::kShellInvalidPath);
  Start();
  EXPECT_EQ(platform::ShellLastStateStatus(&message), platform::ShellStateStatus::kOk) << message;
}

TEST_F(NetworkShell, PathsOutsideAVolumeOrToNoFolderAreRefused) {
  const struct {
    const char* path;
    uint8_t code;
  } cases[] = {
      {"SYS:..", platform::kShellInvalidPath},
      {"SYS:CLASSES\\..\\..\\outside", platform::kShellInvalidPath},
      {"SYS:CLASSES\\CLASS1\\..\\..\\..\\server", platform::kShellInvalidPath},
      {"SYS:CLASSES\\OUT", platform::kShellInvalidPath},        // a symbolic link leading out
      {"SYS:CLASSES\\NOTES.TXT", platform::kShellInvalidPath},  // a file, not a folder
      {"SYS:CLASSES\\MISSING", platform::kShellInvalidPath},
      {"SYS:CLA*SES", platform::kShellInvalidPath},
      {"SYS:CLASSES\\CLASS 1", platform::kShellInvalidPath},
      {"CLASSES\\CLASS1", platform::kShellInvalidPath},  // no volume and no base handle
      {"VOL1:CLASSES", platform::kShellNoSuchVolume},
      {":CLASSES", platform::kShellInvalidPath},
  };
  // S: is unmapped at the start and each refused path must leave it so. "VOL1:" is well formed but
  // names no configured volume, hence its own code.
  for (const auto& c : cases) {
    EXPECT_EQ(MapDrive('S', c.path), c.code) << c.path;
    EXPECT_FALSE(platform::DriveExists('S')) << c.path;
    EXPECT_EQ(DriveHandle('S'), 0) << c.path;
  }
  // The count of 13 takes in the NUL and the X behind the 11 characters of "SYS:CLASSES"; without
  // it the string would end at the NUL. A shell that read the path as a C string would map the
  // existing folder.
  const std::string nul_in_path("SYS:CLASSES\0X", 13);
  EXPECT_EQ(MapDrive('S', nul_in_path), platform::kShellInvalidPath);
  EXPECT_EQ(MapDrive('1', "SYS:CLASSES"), platform::kShellBadRequest);
}

}  // namespace

TEST_F(NetworkShell, ScanBinderyObjectFindsQueuesByName) {
  // Settings order: LIBRARY_LASER (01020304h), then the 48-Q name.
  auto scan = [](uint32_t last, uint16_t type, const std::string& name, uint32_t* id) {
    // Subfunction 37h, then the last ID and the type with the high byte first, then the name with
    // its length before it. The last ID says where to go on: FFFFFFFFh begins at the first object,
    // and passing a found ID gives the next one.
    std::vector<uint8_t> data = {0x37,
                                 static_cast<uint8_t>(last >> 24),
                                 static_cast<uint8_t>(last >> 16),
                                 static_cast<uint8_t>(last >> 8),
                                 static_cast<uint8_t>(last),
                                 static_cast<uint8_t>(type >> 8),
                                 static_cast<uint8_t>(type),
                                 static_cast<uint8_t>(name.size())};
    data.insert(data.end(), name.begin(), name.end());
    Exchange exchange(data, 255);
    const uint8_t code = exchange.Call(0xE3);
    EXPECT_TRUE(exchange.GuardIntact());
    *id = (uint32_t{exchange.reply[2]} << 24) | (uint32_t{exchange.reply[3]} << 16) |
          (uint32_t{exchange.reply[4]} << 8) | exchange.reply[5];
    // On success the shell replaces the room in the reply's length word with the 57 bytes it
    // returned; their low byte is checked here.
    if (code == 0) {
      EXPECT_EQ(exchange.reply[0], 57);
      EXPECT_EQ(exchange.reply[7], 0x03) << "type at offset 6";
    }
    return code;
  };
  struct Case {
    const char* label;
    uint32_t last;
    uint16_t type;
    std::string name;
    uint8_t code;
    uint32_t id;
  } cases[] = {
      {"any name from the start", 0xFFFFFFFF, 0xFFFF, "*", 0, kLaserQueue},
      {"the next after it", kLaserQueue, 0xFFFF, "*", 0, kLongNameQueue},
      {"none after the last", kLongNameQueue, 0xFFFF, "*", platform::kShellNoSuchObject, 0},
      {"a name without regard to case", 0xFFFFFFFF, 0x0003, "library_laser", 0, kLaserQueue},
      {"wildcards", 0xFFFFFFFF, 0x0003, "Q*Q?", 0, kLongNameQueue},
      {"no such name", 0xFFFFFFFF, 0xFFFF, "ART*", platform::kShellNoSuchObject, 0},
      {"another type", 0xFFFFFFFF, 0x0001, "*", platform::kShellNoSuchObject, 0},
      {"an empty search name", 0xFFFFFFFF, 0xFFFF, "", platform::kShellBadRequest, 0},
  };
  // The pattern "Q*Q?" matches the 48-Q name with the star standing for 45 letters, and passes
  // over LIBRARY_LASER although that comes first.
  for (const Case& c : cases) {
    uint32_t id = 0;
    EXPECT_EQ(scan(c.last, c.type, c.name, &id), c.code) << c.label;
    if (c.code == 0) {
      EXPECT_EQ(id, c.id) << c.label;
    }
  }
}
