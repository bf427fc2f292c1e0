// The byte layouts of the network shell's requests, named once for both
// sides: the registers that choose each service, the places of the request
// and reply buffers of the buffered services (offsets from the buffer's
// start, its length word included), the capture flags block, and the byte
// orders they are written in. The shell's services read and write these
// places (network_shell.cpp and its family files); the client
// (shell_client.h) fills and reads them for every program and tool.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace platform {

// ---- byte orders ----

// The length word that opens every request and reply buffer: low byte
// first, counting the bytes after it.
inline uint16_t LengthWord(const uint8_t* buffer) {
  return static_cast<uint16_t>(buffer[0] | (buffer[1] << 8));
}
inline void SetLengthWord(uint8_t* buffer, uint16_t length) {
  buffer[0] = static_cast<uint8_t>(length & 0xFF);
  buffer[1] = static_cast<uint8_t>(length >> 8);
}
// Numbers inside the buffers and the capture flags (object IDs, object
// types): most significant byte first.
inline void PutBigEndian32(uint8_t* bytes, uint32_t value) {
  bytes[0] = static_cast<uint8_t>(value >> 24);
  bytes[1] = static_cast<uint8_t>(value >> 16);
  bytes[2] = static_cast<uint8_t>(value >> 8);
  bytes[3] = static_cast<uint8_t>(value);
}
inline uint32_t GetBigEndian32(const uint8_t* bytes) {
  return (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
         (static_cast<uint32_t>(bytes[2]) << 8) | bytes[3];
}
inline void PutBigEndian16(uint8_t* bytes, uint16_t value) {
  bytes[0] = static_cast<uint8_t>(value >> 8);
  bytes[1] = static_cast<uint8_t>(value & 0xFF);
}
inline uint16_t GetBigEndian16(const uint8_t* bytes) {
  return static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
}

// ---- the registers of each service ----

inline constexpr uint16_t kGetDirectoryHandleAx = 0xE900;  // DX = drive, A: = 0
inline constexpr uint8_t kDirectoryServicesAh = 0xE2;      // buffered: subfunction
inline constexpr uint8_t kPrinterServicesAh = 0xE0;        // buffered: subfunction
inline constexpr uint8_t kServerServicesAh = 0xE3;         // buffered: subfunction
inline constexpr uint16_t kGetDefaultConnectionAx = 0xF002;
inline constexpr uint16_t kGetCaptureStatusAx = 0xF003;  // AH = FFh out: captured
inline constexpr uint8_t kCapturedAh = 0xFF;
inline constexpr uint8_t kCaptureServicesAh = 0xDF;  // DL chooses
inline constexpr uint8_t kStartCaptureDl = 0x00;
inline constexpr uint8_t kEndCaptureDl = 0x01;
inline constexpr uint16_t kGetCaptureFlagsAx = 0xB800;  // CX bytes into ES:BX
inline constexpr uint16_t kSetCaptureFlagsAx = 0xB801;  // CX bytes from ES:BX
inline constexpr uint16_t kSetCapturePrintQueueAx = 0xB806;

// ---- the buffers of the buffered services ----

// Every buffer: the length word, then (in a request) the subfunction and the
// service's fields.
inline constexpr size_t kLengthWordBytes = 2;
inline constexpr size_t kRequestSubfunction = 2;
// The buffers the programs give: a length word claiming 255 bytes after it.
inline constexpr uint16_t kShellBufferRoom = 255;
inline constexpr size_t kShellBufferBytes = kLengthWordBytes + kShellBufferRoom;

// A bindery object's name field: 48 bytes, NUL-padded; a name that fills
// it has no NUL, and a caller takes at most 47 characters of it.
inline constexpr size_t kBinderyNameBytes = 48;
inline constexpr size_t kBinderyNameChars = 47;
inline constexpr uint16_t kPrintQueueObjectType = 0x0003;

// Get Directory Path (E2h): the handle; the reply holds the path's length
// byte and the path "VOLUME:DIR\DIR".
struct DirectoryPathLayout {
  static constexpr uint8_t kSubfunction = 0x01;
  static constexpr uint16_t kRequestLength = 2;
  static constexpr size_t kHandle = 3;
  static constexpr size_t kReplyPathLength = 2;
  static constexpr size_t kReplyPath = 3;
};

// Allocate Permanent Directory Handle (E2h): the source handle (0: the path
// names its volume), the drive letter, the path's length byte and the path
// (no terminator counted); the reply holds the handle and its rights.
struct AllocateHandleLayout {
  static constexpr uint8_t kSubfunction = 0x12;
  static constexpr uint16_t kRequestFixedLength = 4;  // + the path's length
  static constexpr size_t kSourceHandle = 3;
  static constexpr size_t kDriveLetter = 4;
  static constexpr size_t kPathLength = 5;
  static constexpr size_t kPath = 6;
  static constexpr uint16_t kReplyRoom = 10;  // the room the programs give
  static constexpr uint16_t kReplyLength = 2;
  static constexpr size_t kReplyHandle = 2;
  static constexpr size_t kReplyRights = 3;
};

// Deallocate Directory Handle (E2h): the handle; the reply holds nothing.
struct DeallocateHandleLayout {
  static constexpr uint8_t kSubfunction = 0x14;
  static constexpr uint16_t kRequestLength = 2;
  static constexpr size_t kHandle = 3;
  static constexpr uint16_t kReplyRoom = 0;
};

// Get Printer Status (E0h): the printer number; the reply holds halted, off
// line, form type and target printer.
struct PrinterStatusLayout {
  static constexpr uint8_t kSubfunction = 0x06;
  static constexpr uint16_t kRequestLength = 2;
  static constexpr size_t kPrinter = 3;
  static constexpr uint16_t kReplyLength = 4;
  static constexpr size_t kReplyHalted = 2;
  static constexpr size_t kReplyOffLine = 3;
  static constexpr size_t kReplyFormType = 4;
  static constexpr size_t kReplyTargetPrinter = 5;
};

// Get File Server Information (E3h): no fields; the reply holds the server's
// name, its version and subversion bytes, the connections and the volumes.
struct ServerInformationLayout {
  static constexpr uint8_t kSubfunction = 0x11;
  static constexpr uint16_t kRequestLength = 1;
  static constexpr uint16_t kReplyLength = 128;
  static constexpr size_t kReplyServerName = 2;  // 48 bytes, NUL-padded
  static constexpr size_t kServerNameBytes = 48;
  static constexpr size_t kReplyVersion = 50;
  static constexpr size_t kReplySubversion = 51;
  static constexpr size_t kReplyConnectionsSupported = 52;  // 2 bytes
  static constexpr size_t kReplyConnectionsInUse = 54;      // 2 bytes
  static constexpr size_t kReplyVolumesSupported = 56;      // 2 bytes
};

// Get Bindery Object Name (E3h): the object's ID; the reply holds its ID,
// type and name. The programs' length word counts the ID and two cleared
// bytes after it; the shell reads no further than the ID.
struct ObjectNameLayout {
  static constexpr uint8_t kSubfunction = 0x36;
  static constexpr uint16_t kRequestLength = 7;
  static constexpr uint16_t kRequestLengthNeeded = 5;
  static constexpr size_t kObjectId = 3;
  static constexpr uint16_t kReplyLength = 54;
  static constexpr size_t kReplyObjectId = 2;
  static constexpr size_t kReplyObjectType = 6;
  static constexpr size_t kReplyName = 8;
};

// Scan Bindery Object (E3h): the last object's ID (FFFFFFFFh: from the
// start), the object type (FFFFh: any), the search name's length and the
// name; the reply holds the object found as Get Bindery Object Name's does,
// then its flag, security and properties bytes.
struct ScanObjectLayout {
  static constexpr uint8_t kSubfunction = 0x37;
  static constexpr uint16_t kRequestFixedLength = 8;  // + the name's length
  static constexpr size_t kLastObjectId = 3;
  static constexpr size_t kObjectType = 7;
  static constexpr size_t kNameLength = 9;
  static constexpr size_t kName = 10;
  static constexpr uint32_t kFromTheStart = 0xFFFFFFFFu;
  static constexpr uint16_t kAnyType = 0xFFFF;
  static constexpr uint16_t kReplyLength = 57;
  static constexpr size_t kReplyObjectFlag = 56;
  static constexpr size_t kReplySecurity = 57;
  static constexpr size_t kReplyProperties = 58;
};

// Read Queue Current Status (E3h): the queue's ID; the reply holds the ID,
// the status byte (kQueueNoNewJobs), the jobs and the servers.
struct QueueStatusLayout {
  static constexpr uint8_t kSubfunction = 0x66;
  static constexpr uint16_t kRequestLength = 5;
  static constexpr size_t kQueueId = 3;
  static constexpr uint16_t kReplyLength = 7;
  static constexpr size_t kReplyQueueId = 2;
  static constexpr size_t kReplyStatus = 6;  // then the jobs and the servers, 0 here
};
// The status byte's bit for a queue that takes no new jobs.
inline constexpr uint8_t kQueueNoNewJobs = 0x01;

// ---- the capture flags block (Get/Set Default Capture Flags) ----

inline constexpr size_t kCaptureFlagsBytes = 63;
// The bytes of it that mean something to the shell and its callers.
inline constexpr size_t kCaptureTabSize = 2;
inline constexpr size_t kCaptureServerPrinter = 3;
inline constexpr size_t kCaptureCopies = 4;
inline constexpr size_t kCaptureLptDevice = 21;
inline constexpr size_t kCaptureConnection = 53;
inline constexpr size_t kCaptureQueueFlag = 55;
inline constexpr size_t kCaptureQueueId = 57;  // 4 bytes, most significant first
// The first 26 bytes: what a change of the capture's printer reads and
// writes back (through byte 21, the LPT device).
inline constexpr uint16_t kCapturePrinterBytes = 26;

// The block with its fields by name; the bytes are the block as the shell
// gives and takes it.
struct CaptureFlagsBlock : std::array<uint8_t, kCaptureFlagsBytes> {
  uint8_t server_printer() const { return (*this)[kCaptureServerPrinter]; }
  void set_server_printer(uint8_t number) { (*this)[kCaptureServerPrinter] = number; }
  uint8_t lpt_device() const { return (*this)[kCaptureLptDevice]; }
  void set_lpt_device(uint8_t device) { (*this)[kCaptureLptDevice] = device; }
  uint8_t queue_flag() const { return (*this)[kCaptureQueueFlag]; }
  void set_queue_flag(uint8_t flag) { (*this)[kCaptureQueueFlag] = flag; }
  uint32_t queue_id() const { return GetBigEndian32(data() + kCaptureQueueId); }
  void set_queue_id(uint32_t id) { PutBigEndian32(data() + kCaptureQueueId, id); }
};

}  // namespace platform
