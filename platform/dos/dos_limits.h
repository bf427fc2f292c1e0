// DOS's error codes and limits, each named once, for every layer: the DOS
// layer and the run-time library above it, the toolkit, both programs and
// the command-line tools. dos.h includes it; a header that needs only a
// limit or a code includes this one alone.
#pragma once
#include <cstddef>
#include <cstdint>

namespace platform {

// The codes the DOS services return (AX with the carry flag set), 0 for
// success.
enum DosErrorCode : uint16_t {
  kDosOk = 0,
  kDosInvalidFunction = 1,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosTooManyOpenFiles = 4,
  kDosAccessDenied = 5,
  kDosInvalidHandle = 6,
  kDosInsufficientMemory = 8,
  kDosInvalidAccess = 12,  // an open's access code is none of read, write, both
  kDosInvalidDrive = 15,
  kDosNotSameDevice = 17,
  kDosNoMoreFiles = 18,
  kDosWriteProtected = 19,  // critical error 0 + 19
  kDosNotReady = 21,        // critical error 2 + 19
  // A full disk, a quota or the host's file-size limit: the C library's
  // "no space" code, which a copy reports after a short write (DOS itself
  // reports a full disk as a short write with no error).
  kDosDiskFull = 28,
  kDosGeneralFailure = 31,     // critical error 12 + 19
  kDosNetworkDeviceGone = 55,  // the server of a network drive no longer answers
  kDosFileExists = 80,         // a file of that name is there (create new file, 5Bh)
  // DOS's "network access denied" (41h), which this layer gives only for a
  // link it refuses: a symbolic link to another user's file or folder, or a
  // hard link to a file that is not the folder owner's, which the link rule
  // keeps from being read on another user's behalf (README, "Links and
  // owners"); a link where a private folder should be.
  kDosLinkRefused = 65,
  // The long-name services' "invalid name" (what later DOS versions gave
  // there): a new name that is not UTF-8 text, holds a control character,
  // is too long, or is a name the layer keeps hidden.
  kDosInvalidName = 123,
};

constexpr uint16_t kDosNoHandle = 0xFFFF;  // no open file (a replace without a source)

constexpr int kDosMaxHandles = 20;  // handles 0-19; 0-2 are the console
constexpr uint16_t kDosStandardOutput = 1;
constexpr uint16_t kDosStandardError = 2;
// 3 and 4 are the auxiliary and printer devices DOS opens for every
// program, so the first file gets handle 5 and at most 15 files are open.
constexpr int kDosFirstFileHandle = 5;
constexpr uint16_t kDosPrinterHandle = 4;  // PRN: spooled, sent as one job (printer_device.h)

// A DOS path's 63 characters, in 64 bytes with the NUL: the longest
// current directory (47h gives it without the drive and its first "\"),
// so at most 63 after "X:\", and the longest path the programs' buffers
// hold, drive included.
constexpr int kDosPathChars = 63;
constexpr int kDosPathBytes = kDosPathChars + 1;

constexpr uint64_t kDosFileBytesMax = 0xFFFFFFFFu;  // a DOS file's length is 32 bits

// The long-name services: one name of a long path (the host's NAME_MAX),
// and the whole path.
constexpr size_t kDosLongNameBytes = 255;
constexpr size_t kDosLongPathBytes = 1023;

}  // namespace platform
