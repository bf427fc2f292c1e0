// The network shell requests of the printer program: the LPT capture and its
// flags, the capture's print queue, printer status, file server information
// and bindery object names, each made through the shell's client
// (platform/shell/shell_client.h). Nothing here shows anything; each
// operation hands the shell's answer back to the caller.
#pragma once
#include <cstdint>

#include "platform/shell/shell_layout.h"

// The request and reply buffers of the E0h and E3h services, in the
// program's own data: their length words claim 255 bytes after the word, so
// each holds 257 bytes, both cleared whole before every request.
constexpr int kRequestBufferBytes = static_cast<int>(platform::kShellBufferBytes);

extern uint8_t RequestBuffer[kRequestBufferBytes];
extern uint8_t ReplyBuffer[kRequestBufferBytes];

struct ServerInfo {
  bool ok = false;
  uint8_t version = 0;
  uint8_t subversion = 0;
};

bool GetCaptureStatus();
// The same request with the shell's completion code: F9h when the print
// system behind the shell cannot be asked, so the capture is not known.
uint8_t GetCaptureStatusCode(bool* captured);
uint8_t GetDefaultConnection();
bool StartCapture();
bool EndCapture();
bool GetPrinterStatus(uint8_t number);
ServerInfo GetServerInfo();
// name receives at most 47 characters and a NUL (kBinderyNameChars + 1
// bytes); false when the shell knows no such object.
bool GetObjectName(uint32_t object_id, char* name);
// Read Queue Current Status: true only when the shell answers that the
// queue takes no new jobs (a queue it does not know, or no answer: false).
bool QueueRejectsJobs(uint32_t queue_id);
// The capture flags' fields, each read afresh (the shell's code for the
// read is not looked at: a block it did not give reads as zeros).
uint8_t GetCaptureServerPrinter();
uint32_t GetCaptureQueueId();
uint8_t GetCaptureQueueFlag();
uint8_t GetCaptureLptDevice();
// False when the shell did not give the flags (nothing is written then) or
// did not take them back.
bool SetCapturePrinter(uint8_t number);
bool SelectCaptureQueue(uint32_t queue_id);
