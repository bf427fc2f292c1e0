// The workstation's network shell on INT 21h, with the file server behind it:
// directory handles and paths, LPT capture and its flags, the print queue of
// the capture, printers, server information and bindery object names. The
// programs reach it at register level, with the request and reply buffers laid
// out byte for byte as the shell has them (docs/network-shell.md).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/shell/print_backend.h"
#include "platform/shell/shell_state.h"

namespace platform {

struct ShellRegisters {
  uint16_t ax = 0;
  uint16_t bx = 0;
  uint16_t cx = 0;
  uint16_t dx = 0;

  uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
  uint8_t al() const { return static_cast<uint8_t>(ax & 0xFF); }
  uint8_t bh() const { return static_cast<uint8_t>(bx >> 8); }
  uint8_t bl() const { return static_cast<uint8_t>(bx & 0xFF); }
  uint8_t ch() const { return static_cast<uint8_t>(cx >> 8); }
  uint8_t cl() const { return static_cast<uint8_t>(cx & 0xFF); }
  uint8_t dh() const { return static_cast<uint8_t>(dx >> 8); }
  uint8_t dl() const { return static_cast<uint8_t>(dx & 0xFF); }
  void set_ah(uint8_t v) { ax = static_cast<uint16_t>((ax & 0x00FF) | (v << 8)); }
  void set_al(uint8_t v) { ax = static_cast<uint16_t>((ax & 0xFF00) | v); }
  void set_bh(uint8_t v) { bx = static_cast<uint16_t>((bx & 0x00FF) | (v << 8)); }
  void set_bl(uint8_t v) { bx = static_cast<uint16_t>((bx & 0xFF00) | v); }
  void set_ch(uint8_t v) { cx = static_cast<uint16_t>((cx & 0x00FF) | (v << 8)); }
  void set_cl(uint8_t v) { cx = static_cast<uint16_t>((cx & 0xFF00) | v); }
  void set_dh(uint8_t v) { dx = static_cast<uint16_t>((dx & 0x00FF) | (v << 8)); }
  void set_dl(uint8_t v) { dx = static_cast<uint16_t>((dx & 0xFF00) | v); }

  // Set Capture Print Queue's queue ID in BX:CX: each word with its two
  // bytes exchanged, so BL, BH, CL and CH carry the ID from its most
  // significant byte down (01020304h: BX = 0201h, CX = 0403h).
  void set_queue_id(uint32_t id) {
    set_bl(static_cast<uint8_t>(id >> 24));
    set_bh(static_cast<uint8_t>(id >> 16));
    set_cl(static_cast<uint8_t>(id >> 8));
    set_ch(static_cast<uint8_t>(id));
  }
  uint32_t queue_id() const {
    return (static_cast<uint32_t>(bl()) << 24) | (static_cast<uint32_t>(bh()) << 16) |
           (static_cast<uint32_t>(cl()) << 8) | ch();
  }
};

// Completion codes returned in AL.
inline constexpr uint8_t kShellOk = 0x00;
inline constexpr uint8_t kShellNoSuchVolume = 0x98;
inline constexpr uint8_t kShellBadHandle = 0x9B;
inline constexpr uint8_t kShellInvalidPath = 0x9C;
inline constexpr uint8_t kShellNoFreeHandle = 0x9D;
inline constexpr uint8_t kShellPrintSystemFailure = 0xF9;
inline constexpr uint8_t kShellNoSuchPrinter = 0xFA;
inline constexpr uint8_t kShellUnknownRequest = 0xFB;
inline constexpr uint8_t kShellNoSuchObject = 0xFC;
inline constexpr uint8_t kShellBadConnection = 0xFD;
inline constexpr uint8_t kShellBadRequest = 0xFE;
inline constexpr uint8_t kShellStateFailure = 0xFF;

// INT 21h with the shell's functions. request is DS:SI and reply ES:DI; for
// AX = B800h/B801h reply is the capture flags block at ES:BX. Every buffer
// starts with a little-endian length word counting the bytes after it; the
// reply's word says how much room the caller gave and is set to the number
// of bytes returned. Nothing outside those bounds is read or written.
void ShellInterrupt(ShellRegisters& regs, const uint8_t* request, uint8_t* reply);

// How the state file was found by the last reset or service that read it;
// *message (when given) says what is wrong for anything but kOk/kFresh.
ShellStateStatus ShellLastStateStatus(std::string* message = nullptr);
// Whether a change could write the settings' state file (its folder exists
// and may be written in, or can be made); *problem names the folder and the
// cause otherwise. True when the settings name no state file.
bool ShellStateWritable(std::string* problem);
// Whether the settings' state file can be read and its lock taken by this
// user (netshell check); *problem names the file and the cause otherwise.
// True when the settings name no state file.
bool ShellStateUsable(std::string* problem);
// What the print back end said when it last refused (completion code F9h),
// or why a printer or queue it was asked of cannot take jobs (FAh, F9h).
std::string ShellLastPrintError();
// The print system's destinations and defaults, for an administrator's
// listing (the emulated back end has none); false with *error when the
// print server cannot be asked.
bool ShellPrintSurvey(PrintSurvey* survey, std::string* error);

// Fault injection for tests: the service chosen by ah and its selector (AL
// for F0h and B8h, DL for DFh, the subfunction byte for E0h, E2h and E3h)
// answers completion_code in AL and does nothing else, until the faults are
// cleared (ShellReset clears them too). Get LPT Capture Status then also
// answers AH = 00h. One fault per service.
void ShellFailService(uint8_t ah, uint8_t selector, uint8_t completion_code);
// Also: request number nth (1 = the next one), whatever its service, fails
// as if the file server did not answer: it does nothing, leaves the reply
// as it was and reports a failure in the registers (completion code FFh;
// Get Directory Handle gives no handle, the capture status says not
// captured, the default connection is 0). n = 0 removes that fault.
// ShellRequestCount counts the requests since the shell's last reset, so a
// fault sweep can fail each of a flow's requests in turn.
void ShellFailRequest(uint32_t nth);
uint32_t ShellRequestCount();
void ShellClearFaults();  // both kinds

// For tests: every request as it reached the shell and as the shell answered
// it, so that a caller's buffers can be checked byte by byte whoever builds
// them. request holds the request buffer (its length word and the bytes it
// counts), or the block of Set Default Capture Flags (CX bytes); reply holds
// the reply buffer after the call (its length word and the room the caller
// gave), or the block of Get Default Capture Flags (CX bytes); reply_room is
// the reply's length word as the caller set it.
struct ShellRequestRecord {
  ShellRegisters in;
  ShellRegisters out;
  std::vector<uint8_t> request;
  std::vector<uint8_t> reply;
  uint16_t reply_room = 0;
};
// Starts recording (forgetting what was recorded) or stops it; a reset of
// the shell stops it too.
void ShellRecordRequests(bool record);
std::vector<ShellRequestRecord> ShellRecordedRequests();

// A shell service that has to wait for something outside the process (the
// state file's lock held by another program, a print server's answer) says
// so through this notice: once with true when the wait begins, once with
// false when it ends, however it ends. A program with a screen up sets it
// to show that it is busy; without one (nullptr, the default) nothing is
// shown. The notice must not call the shell. give_up, asked between the
// steps of such a wait, says whether the user gave it up (a program with a
// screen up: Esc typed while the notice shows); the wait then ends at once
// as one that found no answer, and nothing it was to change is changed.
// Null: a wait is never given up.
using ShellWaitNotice = void (*)(bool waiting);
using ShellWaitGiveUp = bool (*)();
void SetShellWaitNotice(ShellWaitNotice notice, ShellWaitGiveUp give_up = nullptr);
void ShellNoticeWait(bool waiting);  // for the shell's own services
bool ShellWaitGivenUp();             // the same, between the steps of a wait
// For the shell's own services, between the steps of such a wait: the
// screen drawn, typed keys kept, a request to end the program honoured;
// waits for input at most ms.
void ShellPauseWhileWaiting(int ms);

}  // namespace platform
