// "Please Wait ..." while the network shell waits for something outside the
// program (another program holding the shell state's lock, a print server's
// answer): a notice panel over the screen, taken away again with the cells
// beneath restored when the wait ends. Both programs install it at start-up
// and remove it at the end of their run (ShellWaitNoticeInstalled).
#pragma once

// The notice for platform::SetShellWaitNotice: shown when waiting turns
// true, taken away when it turns false. Nested waits show one notice. The
// panel keeps its own work area, so the program's panel buffer is never
// touched; it is meant for waits with no message panel of the program
// open (the shell's requests come from list screens, not from messages).
void ShowShellWaitNotice(bool waiting);

// Installs ShowShellWaitNotice with the shell for the life of a program's
// main routine, whichever way it returns.
struct ShellWaitNoticeInstalled {
  ShellWaitNoticeInstalled();
  ~ShellWaitNoticeInstalled();
  ShellWaitNoticeInstalled(const ShellWaitNoticeInstalled&) = delete;
  ShellWaitNoticeInstalled& operator=(const ShellWaitNoticeInstalled&) = delete;
};
