/*
 * Counts nested waits, opening the panel when the first begins and closing it when the last one
 * ends.
 */
#include "toolkit/shell_wait_notice.h"

#include <cstdint>
#include <cstring>

#include "platform/shell/network_shell.h"
#include "toolkit/text_panel.h"

namespace {

constexpr const char* kPleaseWait = "Please Wait ...";
constexpr char kNoMarkup = '\x02';  // the text holds none

uint8_t work_area[kPanelBufferBytes];
int waits_open = 0;

}  // namespace

void ShowShellWaitNotice(bool waiting) {
  if (waiting) {
    if (waits_open++ == 0)
      ShowTextPanel(kPleaseWait, static_cast<uint16_t>(std::strlen(kPleaseWait)), kNoMarkup, 'N',
                    work_area);
    return;
  }
  // An end with no wait open is ignored, so the count never goes negative.
  if (waits_open == 0) return;
  if (--waits_open == 0) CloseTextPanel();
}

ShellWaitNoticeInstalled::ShellWaitNoticeInstalled() {
  // A wait left open earlier would otherwise keep the next notice from showing.
  waits_open = 0;
  platform::SetShellWaitNotice(ShowShellWaitNotice);
}

ShellWaitNoticeInstalled::~ShellWaitNoticeInstalled() { platform::SetShellWaitNotice(nullptr); }
