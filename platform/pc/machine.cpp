// Bringing the stand-in PC up on the terminal and down again.
#include "platform/pc/machine.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/pc/backend.h"
#include "platform/pc/machine_parts.h"
#include "platform/settings.h"
#include "platform/visible_text.h"

namespace platform {
namespace {

Backend* terminal = nullptr;
std::vector<std::string> host_messages;
bool exit_hook_installed = false;

void FlushHostMessages() {
  for (const std::string& text : host_messages) {
    // The DOS texts end their lines with CR LF; standard error gets LF.
    // What they quote from outside reaches the terminal escaped.
    std::string line;
    for (char c : text)
      if (c != '\r') line.push_back(c);
    std::fputs(VisibleText(line, true).c_str(), stderr);
  }
  if (!host_messages.empty()) std::fputc('\n', stderr);
  host_messages.clear();
  std::fflush(stderr);
}

}  // namespace

bool MachineStartTerminal(const char* program_name) {
  std::string error;
  if (!LoadSettingsFromEnvironment(&error)) {
    std::fprintf(stderr, "%s: %s\n", VisibleText(program_name).c_str(), VisibleText(error).c_str());
    return false;
  }
  // The parts the terminal does not need are set up first, so a terminal
  // that cannot be used leaves nothing half-done.
  const WorkstationSettings& settings = Settings();
  terminal = CreateTerminalBackend(&error);
  if (terminal == nullptr) {
    std::fprintf(stderr, "%s: %s\n", VisibleText(program_name).c_str(), VisibleText(error).c_str());
    return false;
  }
  if (!exit_hook_installed) {
    exit_hook_installed = true;
    std::atexit(MachineShutdown);
  }
  SetBackend(terminal);
  MachineResetParts(settings, 0x07);
  return true;
}

bool MachineStartCommandLine(const char* program_name) {
  std::string error;
  if (!LoadSettingsFromEnvironment(&error)) {
    std::fprintf(stderr, "%s: %s\n", program_name, error.c_str());
    return false;
  }
  // A write past the host's file-size limit (ulimit -f) fails with EFBIG,
  // a full disk for the copy, instead of ending the tool with its report
  // unwritten.
  signal(SIGXFSZ, SIG_IGN);
  // The idle backend stays: nothing is drawn or read from a terminal.
  const WorkstationSettings& settings = Settings();
  BiosDataReset(settings);
  VideoReset(settings.mono, 0x07);
  KeyboardReset(settings.enhanced_keyboard);
  ClockReset();
  PortsReset();
  DosReset(settings);
  ShellReset(settings);
  return true;
}

void MachineResetParts(const WorkstationSettings& settings, uint8_t start_attr) {
  BiosDataReset(settings);
  VideoReset(settings.mono, start_attr);
  KeyboardReset(settings.enhanced_keyboard);
  ClockReset();
  PortsReset();
  InterruptsReset();
  DosReset(settings);
  ShellReset(settings);
}

void MachinePresent() { CurrentBackend().Present(); }

void MachineShutdown() {
  if (terminal != nullptr) {
    terminal->Present();
    terminal->Close();
    SetBackend(nullptr);
    terminal = nullptr;
  }
  FlushHostMessages();
}

void MachineQueueHostMessage(const char* text) {
  if (text != nullptr) host_messages.emplace_back(text);
}

}  // namespace platform
