#include "toolkit/shell_wait_notice.h"

#include <cstdint>
#include <cstring>

#include "platform/pc/keyboard.h"
#include "platform/shell/network_shell.h"
#include "toolkit/keys.h"
#include "toolkit/text_panel.h"

namespace {

constexpr const char* kPleaseWait = "Please Wait ...";
constexpr char kNoMarkup = '\x02';  // the text holds none

uint8_t work_area[kPanelBufferBytes];
int waits_open = 0;
uint32_t typed_before_wait = 0;  // the keyboard's typed count when the notice came up

// Esc as the BIOS delivers it (011Bh); Ctrl-[ gives the same character.
bool IsEsc(uint16_t key) { return (key & 0xFF) == kKeyEsc; }

}  // namespace

void ShowShellWaitNotice(bool waiting) {
  if (waiting) {
    if (waits_open++ == 0) {
      typed_before_wait = platform::KeyboardTypedCount();
      ShowTextPanel(kPleaseWait, static_cast<uint16_t>(std::strlen(kPleaseWait)), kNoMarkup, 'N',
                    work_area);
    }
    return;
  }
  if (waits_open == 0) return;
  if (--waits_open == 0) CloseTextPanel();
}

bool ShellWaitEscTyped() {
  return waits_open > 0 && platform::KeyboardTakeTypedSince(typed_before_wait, IsEsc);
}

ShellWaitNoticeInstalled::ShellWaitNoticeInstalled() {
  waits_open = 0;
  platform::SetShellWaitNotice(ShowShellWaitNotice, ShellWaitEscTyped);
}

ShellWaitNoticeInstalled::~ShellWaitNoticeInstalled() { platform::SetShellWaitNotice(nullptr); }
