// The workstation settings file: a full file read into the record, paths
// taken against the file's folder, and one clear message per bad file.
#include "platform/settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "temp_tree.h"

using namespace platform;

namespace {

// A raw string, so its backslashes reach the TOML parser as typed: the two in "\\CLASSES" are a
// TOML escape for one. The text must not hold a closing parenthesis directly followed by a double
// quote, which would end the literal early.
constexpr const char* kFull = R"(# A teacher's workstation.
[dos]
version = "5.0"
heap_kb = 320
append = ["../help", "/opt/help"]

[video]
adapter = "mono"

[keyboard]
enhanced = false

[bios]
com = [0x3F8, 0x2F8, 0, 0]
lpt = [0x378, 0x278, 0]

[drives]
C = { path = "teacher" }
H = { volume = "SYS", path = "" }
T = { volume = "SYS", path = "\\CLASSES" }
U = { path = "diskette", removable = true }

[current]
drive = "H"
directory = "\\CLASSES"

[server]
name = "SCHOOL"
version = 4
subversion = 10
printers = [0, 3]
connection = 5
state = "state/shell.toml"

[server.volumes]
SYS = "server/sys"

[server.print]
backend = "cups"
local = "desk"
printers = { 0 = "office_laser", 3 = "lab.colour" }
spool = "spool"
server = "printhost.school.example:631"

[[server.queue]]
id = 0x01020304
name = "LIBRARY_LASER"
destination = "library-laser"

[[server.queue]]
id = 0x0A0B0C0D
type = 0x0004
name = "ART_ROOM"
)";

// The text is handed over directly with "FOLDER" as its folder, so no file is read and a joined
// path shows up as a plain prefix in the record.
TEST(Settings, AFullFileFillsTheRecord) {
  WorkstationSettings s;
  std::string error;
  ASSERT_TRUE(LoadSettingsText("ws.toml", kFull, "FOLDER", &s, &error)) << error;
  // The version is one string in the file and two numbers in the record: "5.0" is split at the dot
  // into 5 and 0.
  EXPECT_EQ(s.dos_major, 5);
  EXPECT_EQ(s.dos_minor, 0);
  EXPECT_EQ(s.heap_kb, 320u);
  ASSERT_EQ(s.append.size(), 2u);
  // A relative path is joined to the folder as it stands, with ".." not folded away; an absolute
  // one such as /opt/help is taken unchanged.
  EXPECT_EQ(s.append[0], "FOLDER/../help");
  EXPECT_EQ(s.append[1], "/opt/help");
  EXPECT_TRUE(s.mono);
  EXPECT_FALSE(s.enhanced_keyboard);
  EXPECT_EQ(s.lpt_ports[1], 0x278);
  // The file lists C, H, T, U, which is also alphabetical, so the indexes below hold whether
  // drives are kept as written or sorted by letter.
  ASSERT_EQ(s.drives.size(), 4u);
  EXPECT_EQ(s.drives[0].letter, 'C');
  EXPECT_EQ(s.drives[0].host_path, "FOLDER/teacher");
  EXPECT_FALSE(s.drives[0].removable);
  EXPECT_TRUE(s.drives[2].network);
  // A volume path loses its leading backslash: the file's "\\CLASSES" is \CLASSES once parsed and
  // CLASSES in the record. The current directory below keeps its backslash.
  EXPECT_EQ(s.drives[2].volume_path, "CLASSES");
  EXPECT_EQ(s.drives[3].host_path, "FOLDER/diskette");
  EXPECT_TRUE(s.drives[3].removable);
  EXPECT_EQ(s.current_drive, 'H');
  EXPECT_EQ(s.current_directory, "\\CLASSES");
  EXPECT_EQ(s.server.name, "SCHOOL");
  EXPECT_EQ(s.server.version, 4);
  EXPECT_EQ(s.server.subversion, 10);
  // The list of numbers becomes flags indexed by printer number: [0, 3] sets flags 0 and 3 and
  // leaves 1 clear.
  EXPECT_TRUE(s.server.printers[0]);
  EXPECT_FALSE(s.server.printers[1]);
  EXPECT_TRUE(s.server.printers[3]);
  EXPECT_EQ(s.server.connection_id, 5);
  EXPECT_EQ(s.server.state_path, "FOLDER/state/shell.toml");
  ASSERT_EQ(s.server.volumes.size(), 1u);
  EXPECT_EQ(s.server.volumes[0].second, "FOLDER/server/sys");
  ASSERT_EQ(s.server.queues.size(), 2u);
  EXPECT_EQ(s.server.queues[0].id, 0x01020304u);
  // The first queue gives no type, so this is the default; the second sets 0x0004 itself.
  EXPECT_EQ(s.server.queues[0].type, 0x0003);
  EXPECT_EQ(s.server.queues[1].type, 0x0004);
  EXPECT_EQ(s.server.queues[1].name, "ART_ROOM");
  const platform::PrintSetting& print = s.server.print;
  EXPECT_EQ(print.backend, platform::PrintBackendKind::kCups);
  EXPECT_EQ(print.local_destination, "desk");
  EXPECT_EQ(print.printer_destinations[0], "office_laser");
  // Destinations are indexed by printer number too, and a printer the table leaves out, here 1,
  // has an empty string.
  EXPECT_EQ(print.printer_destinations[1], "");
  EXPECT_EQ(print.printer_destinations[3], "lab.colour");
  EXPECT_EQ(print.spool_folder, "FOLDER/spool");
  // A host and port, not a path, so the folder is not put in front as it is for the spool folder.
  EXPECT_EQ(print.print_server, "printhost.school.example:631");
  // A queue's destination is stored here, keyed by queue id, and not with the queue. ART_ROOM
  // names none, so two queues give one entry.
  ASSERT_EQ(print.queue_destinations.size(), 1u);
  EXPECT_EQ(print.queue_destinations[0].first, 0x01020304u);
  EXPECT_EQ(print.queue_destinations[0].second, "library-laser");
}

TEST(Settings, EachFaultGetsOneMessageWithFileLineAndKey) {
  struct Case {
    // A whole settings file; the line number in the expected message counts the newlines in this
    // text.
    const char* text;
    const char* message;  // the start of the message
  };
  const Case cases[] = {
      {"[dos]\nheap_kb = 0\n", "ws.toml:2: dos.heap_kb: must be between 1 and 640"},
      {"[dos]\nheap_kb = 100000\n", "ws.toml:2: dos.heap_kb: must be between"},
      {"[dos]\nheap_kb = \"400\"\n", "ws.toml:2: dos.heap_kb: expected a whole number"},
      {"[dos]\nversion = \"six\"\n", "ws.toml:2: dos.version: expected a version"},
      {"[dos]\nversion = 6.22\n", "ws.toml:2: dos.version: expected a string"},
      {"[dos]\nheapkb = 400\n", "ws.toml:2: dos.heapkb: unknown key"},
      {"\n[colours]\n", "ws.toml:2: colours: unknown key"},
      {"[video]\nadapter = \"ega\"\n", "ws.toml:2: video.adapter: expected \"colour\" or \"mono\""},
      {"[bios]\nlpt = [0x378, 0]\n", "ws.toml:2: bios.lpt: expected 3 port address words"},
      {"[bios]\ncom = [0x3F8, 0, 0, 70000]\n", "ws.toml:2: bios.com: must be between 0 and 65535"},
      {"[drives]\n\nc = { path = \"x\" }\n",
       "ws.toml:3: drives.c: a drive is one capital letter A-Z"},
      {"[drives]\nAB = { path = \"x\" }\n", "ws.toml:2: drives.AB: a drive is one capital letter"},
      {"[drives]\nC = \"x\"\n", "ws.toml:2: drives.C: expected"},
      {"[drives]\nC = { folder = \"x\" }\n", "ws.toml:2: drives.C.folder: unknown key"},
      {"[drives]\nC = { path = \"\" }\n",
       "ws.toml:2: drives.C.path: a local drive needs the host folder"},
      {"[drives]\nA = { path = \"a\", removable = 1 }\n",
       "ws.toml:2: drives.A.removable: expected true or false"},
      {"[server.volumes]\nSYS = \"s\"\n[drives]\nH = { volume = \"SYS\", path = \"\", removable = "
       "true }\n",
       "ws.toml:4: drives.H.removable: only a local drive can be removable"},
      {"[drives]\nH = { volume = \"VOL1\", path = \"\" }\n",
       "ws.toml:2: drives.H.volume: no such volume"},
      {"[current]\ndrive = \"3\"\n", "ws.toml:2: current.drive: a drive is one capital letter"},
      {"[drives]\nC = { path = \"x\" }\n[current]\ndrive = \"Q\"\n",
       "ws.toml:4: current.drive: no such drive"},
      {"[current]\ndrive = \"D\"\n", "ws.toml:2: current.drive: no such drive"},
      {"[server]\nprinters = [0, 5]\n", "ws.toml:2: server.printers: must be between 0 and 4"},
      {"[server]\nprinters = [-1]\n", "ws.toml:2: server.printers: must be between 0 and 4"},
      {"[server]\nversion = 256\n", "ws.toml:2: server.version: must be between 0 and 255"},
      {"[server]\nstate = \"\"\n", "ws.toml:2: server.state: expected a file name"},
      {"[server.volumes]\nsys = \"x\"\n", "ws.toml:2: server.volumes.sys: a volume name is"},
      {"[[server.queue]]\nid = 1\nname = \"123456789012345678901234567890123456789012345678\"\n",
       "ws.toml:3: server.queue.name: expected 1 to 47 characters"},
      {"[[server.queue]]\nname = \"Q\"\n", "ws.toml:1: server.queue.id: each queue needs"},
      {"[[server.queue]]\nid = 0x100000000\nname = \"Q\"\n",
       "ws.toml:2: server.queue.id: must be between"},
      {"[server]\nqueue = 3\n", "ws.toml:2: server.queue: expected [[server.queue]] tables"},
      {"[server.print]\nbackend = \"lpr\"\n", "ws.toml:2: server.print.backend: expected"},
      {"[server.print]\nprinters = { 5 = \"x\" }\n",
       "ws.toml:2: server.print.printers.5: file-server"},
      {"[server.print]\nprinters = { 0 = \"a b\" }\n",
       "ws.toml:2: server.print.printers.0: expected a CUPS"},
      {"[server.print]\nlocal = \"-d;x\"\n", "ws.toml:2: server.print.local: expected a CUPS"},
      {"[server.print]\nserver = \"host 631\"\n",
       "ws.toml:2: server.print.server: expected a print server"},
      {"[server.print]\nserver = \"\"\n",
       "ws.toml:2: server.print.server: expected a print server"},
      {"[server.print]\nqueues = 1\n", "ws.toml:2: server.print.queues: unknown key"},
      {"[[server.queue]]\nid = 1\nname = \"Q\"\ndestination = \"\"\n",
       "ws.toml:4: server.queue.destination: expected a CUPS"},
      {"[dos\n", "ws.toml:1: "},
      {"\xc3\xa9 = 1\n", "ws.toml:1: a character that is not ASCII outside a string"},
      {"[dos]\nversion = \"6\xff\"\n", "ws.toml:2: bytes that are not UTF-8 text"},
      {"[dos]\nversion = \"6\xc3\"\n", "ws.toml:2: bytes that are not UTF-8 text"},
      // A non-ASCII character in what the parser scans ahead as a bare value.
      {"append = [+../help\"===\xc3\xbc===\"\"\"==\n", "ws.toml:1: "},
      {"[dos] # caf\xc3\xa9\nversion = \"\xc3\xa9\"\nheap_kb = \xc8\xba\n",
       "ws.toml:3: a character that is not ASCII"},
      {"[dos]\nheap_kb = 1\nheap_kb = 2\n", "ws.toml:3: "},
      // A key with escapes that would set the title and clear the screen.
      {"[dos]\n\"\\u001b]0;owned\\u0007\\u001b[2J\" = 1\n",
       "ws.toml:2: dos.\\x1B]0;owned\\x07\\x1B[2J: unknown key"},
  };
  for (const Case& c : cases) {
    WorkstationSettings s;
    // A marker that no case's text contains, so a load that stored values before finding the fault
    // would show, as with the duplicate heap_kb, where 1 is valid by itself.
    s.heap_kb = 123;
    std::string error;
    // EXPECT rather than ASSERT lets the remaining cases run after one fails, which is why the
    // text is printed with the failure.
    EXPECT_FALSE(LoadSettingsText("ws.toml", c.text, "FOLDER", &s, &error)) << c.text;
    // Compares just the opening part, so a case can stop before wording that comes from the
    // parser. An error shorter than the expected text is compared whole and fails.
    EXPECT_EQ(error.substr(0, std::string(c.message).size()), c.message)
        << c.text << "\ngot: " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
    // Matters for the last case: its key decodes to real escape bytes, which must come out as the
    // visible text \x1B so that printing the error cannot drive the terminal.
    EXPECT_EQ(error.find('\x1b'), std::string::npos) << "no raw escape: " << error;
    EXPECT_EQ(s.heap_kb, 123u) << "the record is untouched: " << c.text;
  }
}

TEST(Settings, WithoutADrivesTableDriveCIsTheCurrentFolder) {
  WorkstationSettings s;
  std::string error;
  // There is no [drives] table, yet current.drive = "C" is accepted, so the default drive must be
  // in place before the current drive is checked. The same default is why "D" is refused in the
  // cases above.
  ASSERT_TRUE(LoadSettingsText("ws.toml", "[dos]\nheap_kb = 100\n[current]\ndrive = \"C\"\n",
                               "FOLDER", &s, &error))
      << error;
  ASSERT_EQ(s.drives.size(), 1u);
  EXPECT_EQ(s.drives[0].letter, 'C');
  EXPECT_FALSE(s.drives[0].network);
  char cwd[4096];
  // ASSERT, because the buffer has no usable content if getcwd fails, and the comparison below
  // reads it.
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // The default drive uses the process's current folder, not the "FOLDER" passed in.
  EXPECT_EQ(s.drives[0].host_path, cwd);
}

TEST(Settings, NonAsciiFolderNamesInQuotesAreFine) {
  struct Case {
    const char* text;
    const char* host_path;
  };
  // The cases cover the TOML string forms. A basic string decodes \" to a quote, while a literal
  // one keeps its backslash and double quotes. In the last case five quotes follow the text: the
  // final three close the string and the two before them belong to the value.
  const Case cases[] = {
      {"[drives] # caf\xc3\xa9\nC = { path = '\xc3\xa9l\xc3\xa8ves' }\n",
       "FOLDER/\xc3\xa9l\xc3\xa8ves"},
      {"[drives]\nC = { path = \"Sch\xc3\xbcler \\\"\xf0\x9f\x93\x9a\\\"\" }\n",
       "FOLDER/Sch\xc3\xbcler \"\xf0\x9f\x93\x9a\""},
      {"[drives]\nC = { path = 'a\\b \"\xc3\xbc\"' }\n", "FOLDER/a\\b \"\xc3\xbc\""},
      {"[drives]\nC = { path = '''x\xc3\xbc''''' }\n", "FOLDER/x\xc3\xbc''"},
  };
  for (const Case& c : cases) {
    WorkstationSettings s;
    std::string error;
    ASSERT_TRUE(LoadSettingsText("ws.toml", c.text, "FOLDER", &s, &error)) << c.text << "\n"
                                                                           << error;
    ASSERT_EQ(s.drives.size(), 1u) << c.text;
    // Compared byte for byte, so the UTF-8 must pass through without being re-encoded or
    // normalised.
    EXPECT_EQ(s.drives[0].host_path, c.host_path) << c.text;
  }
}

TEST(Settings, TheEnvironmentNamesTheFileAndPathsAreRelativeToIt) {
  TempTree tree;
  tree.File("ws/workstation.toml", "[drives]\nC = { path = \"teacher\" }\n");
  // The variable belongs to the whole process, and the last argument, 1, replaces an earlier
  // value; the later steps rely on that to switch files.
  setenv("DOS_WORKSTATION", tree.Path("ws/workstation.toml").c_str(), 1);
  std::string error;
  ASSERT_TRUE(LoadSettingsFromEnvironment(&error)) << error;
  // This loader takes no record: a successful load is read back through Settings(), which later
  // loads in the process replace.
  ASSERT_EQ(Settings().drives.size(), 1u);
  EXPECT_EQ(Settings().drives[0].host_path, tree.Path("ws/teacher"));
  EXPECT_EQ(Settings().source_path, tree.Path("ws/workstation.toml"));

  setenv("DOS_WORKSTATION", tree.Path("ws/missing.toml").c_str(), 1);
  EXPECT_FALSE(LoadSettingsFromEnvironment(&error));
  EXPECT_NE(error.find("missing.toml"), std::string::npos) << error;

  // A FIFO (or anything but a regular file) is refused at once, unread.
  ASSERT_EQ(mkfifo(tree.Path("ws/fifo.toml").c_str(), 0600), 0);
  // Nothing has the FIFO open for writing, so an ordinary blocking open for reading would wait
  // here and hang the test; the kind of file has to be found out without that.
  setenv("DOS_WORKSTATION", tree.Path("ws/fifo.toml").c_str(), 1);
  EXPECT_FALSE(LoadSettingsFromEnvironment(&error));
  EXPECT_NE(error.find("fifo.toml: the workstation settings file is not a regular file"),
            std::string::npos)
      << error;
  // A folder exists and can be opened for reading, so a check that the path merely opens would let
  // it through.
  setenv("DOS_WORKSTATION", tree.Path("ws").c_str(), 1);
  EXPECT_FALSE(LoadSettingsFromEnvironment(&error));

  // With the variable unset a load succeeds on defaults, whereas a variable naming a missing file
  // is an error, as shown above.
  unsetenv("DOS_WORKSTATION");
  ASSERT_TRUE(LoadSettingsFromEnvironment(&error)) << error;
  ASSERT_EQ(Settings().drives.size(), 1u);
  EXPECT_EQ(Settings().drives[0].letter, 'C');
  // The earlier file also gave a single drive C, so the count and letter alone would not prove
  // that the defaults replaced it; this flag belongs to the load without a file.
  EXPECT_TRUE(Settings().follow_host_directory);
}

}  // namespace
