// The network shell requests of the printer program, at register level: the
// LPT capture and its flags, the capture's print queue, printer status, file
// server information and bindery object names. Nothing here shows anything;
// each operation hands the shell's answer back to the caller.
#pragma once
#include <cstdint>

// The request and reply buffers of the E0h and E3h services. Their length
// words claim 255 bytes after the word, so each holds 257 bytes.
constexpr int kRequestBufferBytes = 257;
constexpr uint16_t kReplyRoom = 255;
constexpr int kCaptureFlagsBytes = 63;
constexpr int kObjectNameChars = 47;  // taken from a reply, the NUL apart

extern uint8_t RequestBuffer[kRequestBufferBytes];
extern uint8_t ReplyBuffer[kRequestBufferBytes];
// The capture flags block; cleared before every Get so nothing stale is
// read or written back.
extern uint8_t CaptureFlags[kCaptureFlagsBytes];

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
// name receives at most 47 characters and a NUL (48 bytes); false when the
// shell knows no such object.
bool GetObjectName(uint32_t object_id, char* name);
// Read Queue Current Status: true only when the shell answers that the
// queue takes no new jobs (a queue it does not know, or no answer: false).
bool QueueRejectsJobs(uint32_t queue_id);
uint8_t GetCaptureServerPrinter();
uint32_t GetCaptureQueueId();
uint8_t GetCaptureQueueFlag();
uint8_t GetCaptureLptDevice();
// False when the shell did not give the flags (nothing is written then) or
// did not take them back.
bool SetCapturePrinter(uint8_t number);
bool SelectCaptureQueue(uint32_t queue_id);
