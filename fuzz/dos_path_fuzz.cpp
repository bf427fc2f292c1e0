// DOS path resolution on arbitrary paths over a small host tree with a
// symbolic link and a ".." way out: no path may ever read the file that lies
// outside the drive, and nothing may crash.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/dta.h"
#include "platform/settings.h"
#include "platform/terminal/headless.h"

namespace {

// A temporary folder on the host. Its c folder becomes drive C:, so outside is a sibling of the
// drive's root: real on the host, yet not part of the drive.
std::string root;

void Put(const std::string& path, const char* text) {
  if (FILE* f = std::fopen(path.c_str(), "w")) {
    std::fputs(text, f);
    std::fclose(f);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // mkdtemp writes over the six X's in this string, so runs side by side get separate trees.
  std::string pattern = (std::filesystem::temp_directory_path() / "dospathfuzzXXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) abort();
  root = pattern;
  mkdir((root + "/c").c_str(), 0755);
  mkdir((root + "/c/sub").c_str(), 0755);
  mkdir((root + "/c/Long Dir").c_str(), 0755);
  mkdir((root + "/outside").c_str(), 0755);
  Put(root + "/c/essay.txt", "inside");
  Put(root + "/c/sub/a.txt", "inside");
  Put(root + "/c/Long Dir/b b.txt", "inside");
  Put(root + "/outside/secret.txt", "SECRET");
  // A relative link target counts from the folder that holds the link: c/out leads to outside,
  // beyond the drive, while c/in below stays within it.
  symlink("../outside", (root + "/c/out").c_str());
  symlink("../outside/secret.txt", (root + "/c/sub/secret.txt").c_str());
  symlink("sub", (root + "/c/in").c_str());
  platform::WorkstationSettings settings;
  platform::DriveSetting c;
  c.letter = 'C';
  c.host_path = root + "/c";
  settings.drives.push_back(c);
  platform::HeadlessStart({}, settings);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 200) return 0;
  const std::string path(reinterpret_cast<const char*>(data), size);  // stops at a NUL like DOS
  uint16_t handle = 0;
  if (platform::DosOpen(path.c_str(), platform::kOpenRead, &handle) == platform::kDosOk) {
    // Zeroed and read one byte short, so a NUL ends the text for strstr; the 15 bytes left have
    // room for SECRET.
    char buffer[16] = {};
    uint16_t got = 0;
    (void)platform::DosRead(handle, buffer, sizeof buffer - 1,
                            &got);  // a failed read reads nothing
    if (platform::DosClose(handle) != platform::kDosOk) __builtin_trap();
    if (std::strstr(buffer, "SECRET") != nullptr) __builtin_trap();  // escaped the drive
  }
  uint8_t dta[platform::DtaLayout::kBytes];
  platform::DosSetDta(dta);
  // Each match arrives in the DTA set above, so the name is checked again after every successful
  // call.
  for (uint16_t code = platform::DosFindFirst(path.c_str(), 0xFF); code == platform::kDosOk;
       code = platform::DosFindNext())
    if (std::memchr(platform::DtaView(dta).Name(), 0, platform::DtaLayout::kNameBytes) == nullptr)
      __builtin_trap();
  if (platform::DosSetCurrentDirectory(path.c_str()) == platform::kDosOk) {
    char directory[platform::kDosPathBytes];
    if (platform::DosGetCurrentDirectory(0, directory) != platform::kDosOk) __builtin_trap();
    if (platform::DosSetCurrentDirectory("C:\\") != platform::kDosOk) __builtin_trap();
  }
  return 0;
}
