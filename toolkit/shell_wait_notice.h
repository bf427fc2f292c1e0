// "Please Wait ..." while the network shell waits for something outside the
// program (another program holding the shell state's lock, a print server's
// answer): a notice panel over the screen, taken away again with the cells
// beneath restored when the wait ends. Esc typed while it shows gives the
// wait up. Both programs install it at start-up and remove it at the end
// of their run (ShellWaitNoticeInstalled).
#pragma once

// The notice for platform::SetShellWaitNotice: shown when waiting turns
// true, taken away when it turns false. Nested waits show one notice. The
// panel keeps its own work area, so the program's panel buffer is never
// touched; it is meant for waits with no message panel of the program
// open (the shell's requests come from list screens, not from messages).
void ShowShellWaitNotice(bool waiting);

// The give-up check that goes with it: true once an Esc typed since the
// notice came up is found, and that Esc is taken out of the keyboard
// buffer (it was for the wait, not for the screen that follows). Keys
// typed ahead of the wait, an Esc among them, stay for the program, and so
// do the other keys typed during it.
bool ShellWaitEscTyped();

// Installs both with the shell for the life of a program's main routine,
// whichever way it returns.
struct ShellWaitNoticeInstalled {
  ShellWaitNoticeInstalled();
  ~ShellWaitNoticeInstalled();
  ShellWaitNoticeInstalled(const ShellWaitNoticeInstalled&) = delete;
  ShellWaitNoticeInstalled& operator=(const ShellWaitNoticeInstalled&) = delete;
};
