// The bundled demo classroom (demo/, with the help files of help/ in its
// APPEND folder) copied into a temporary folder, and the launch of a
// program on it, as `make demo` runs handout. Shared by the end-to-end
// tests and the terminal benchmarks.
#pragma once
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/harness.h"

namespace e2e {

// handout's arguments for the demo's class.
inline const std::vector<std::string> kDemoHandoutArguments = {"A", "B", "CLASS1",
                                                               "\\CLASSES\\CLASS1", "T:CLASS1.STU"};

// Copies the demo classroom of the source tree at project_source into dir.
inline void CopyDemoClassroom(const TempDir& dir, const std::string& project_source) {
  namespace fs = std::filesystem;
  fs::copy(fs::path(project_source) / "demo", dir.Path(), fs::copy_options::recursive);
  fs::create_directories(fs::path(dir.Path()) / "help");
  for (const auto& entry : fs::directory_iterator(fs::path(project_source) / "help")) {
    fs::copy(entry.path(), fs::path(dir.Path()) / "help" / entry.path().filename());
  }
}

// A program started in the teacher's folder of the workstation in dir,
// with that workstation's settings.
inline LaunchOptions ProgramOnWorkstation(const TempDir& dir, std::string program,
                                          std::vector<std::string> arguments) {
  LaunchOptions options = Program(std::move(program), std::move(arguments));
  options.environment = {"DOS_WORKSTATION=" + dir.Path() + "/workstation.toml"};
  options.working_directory = dir.Path() + "/teacher";
  return options;
}

}  // namespace e2e
