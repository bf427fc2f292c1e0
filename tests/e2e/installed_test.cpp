// handout as `make install` puts it under a prefix: started on a workstation
// whose settings name no help folder, it finds its help files in the
// prefix's share folder; a folder of the settings' APPEND list still comes
// first.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/e2e/demo_classroom.h"
#include "tests/e2e/harness.h"

namespace e2e {
namespace {

#if defined(INSTALL_BUILD_DIR) && defined(CMAKE_PROGRAM) && defined(PROJECT_SOURCE)

// The demo's classroom with a settings file of its own: `append` as given
// (empty: no APPEND key at all), and no help folder beside it.
void WriteClassroom(const TempDir& dir, const std::string& append) {
  CopyDemoClassroom(dir, PROJECT_SOURCE);
  std::filesystem::remove_all(dir.Path() + "/help");
  dir.WriteFile("workstation.toml", "[dos]\n" + append +
                                        "\n[drives]\nC = { path = \"teacher\" }\n"
                                        "H = { volume = \"SYS\", path = \"\" }\n"
                                        "T = { volume = \"SYS\", path = \"CLASSES\" }\n"
                                        "[server]\nstate = \"state/shell.state\"\n"
                                        "[server.volumes]\nSYS = \"server/sys\"\n");
}

TEST(Installed, HandoutFindsItsHelpWithoutAppendAndAppendComesFirst) {
  TempDir prefix_root;
  const std::string command = "DESTDIR='" + prefix_root.Path() +
                              "' '" CMAKE_PROGRAM "' --install '" INSTALL_BUILD_DIR
                              "' --prefix /usr/local >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::string handout = prefix_root.Path() + "/usr/local/bin/handout";

  struct Case {
    const char* name;
    std::string append;
    const char* first_help;   // what F1 shows on item 1
    const char* second_help;  // and on item 2
  };
  const Case cases[] = {
      {"no APPEND key", "", "Distribute Files to Students Copies files",
       "Copy Files from Student Directories Collects work"},
      {"an APPEND folder with one help file", "append = [\"own-help\"]\n", "Our own words",
       "Copy Files from Student Directories Collects work"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteClassroom(dir, c.append);
    dir.WriteFile("own-help/handout1.hlp",
                  "\2TDistribute\2T\r\nOur own words on distributing.\r\n\2B[Esc]=Exit\2B\r\n");
    std::string error;
    auto session =
        Session::Launch(ProgramOnWorkstation(dir, handout, kDemoHandoutArguments), &error);
    ASSERT_NE(session, nullptr) << error;
    ASSERT_TRUE(WaitForWords(*session, "Press [F10] to choose an option."))
        << session->Screenshot();
    ASSERT_TRUE(session->WaitQuiet());
    for (const char* help : {c.first_help, c.second_help}) {
      SCOPED_TRACE(help);
      session->SendKey(Key::kF1);
      ASSERT_TRUE(WaitForWords(*session, help)) << session->Screenshot();
      ASSERT_TRUE(session->WaitQuiet());  // the help throws away keys typed while it comes up
      session->SendKey(Key::kEscape);
      ASSERT_TRUE(session->WaitForScreen([&](const Snapshot& now) {
        return Words(now).find(help) == std::string::npos;
      })) << session->Screenshot();
      session->SendKey(Key::kDown);
      ASSERT_TRUE(session->WaitQuiet());
    }
    session->SendKey(Key::kEscape);
    const ExitStatus status = session->WaitExit();
    EXPECT_TRUE(status.finished);
    EXPECT_EQ(status.code, 0);
  }
}

#endif

}  // namespace
}  // namespace e2e
