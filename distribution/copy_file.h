// The file copy both copy runs use, with the largest-block probe of the DOS
// heap and the DOS file date and time service.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t kLargestCopyBlock = 65534;

// Whose a replacing copy is (README, "Accounts and permissions"): a file
// handed out belongs to the student whose home it goes to; a student's
// work collected is no more readable than it was in the home.
enum class CopyKind : uint8_t { kPlain, kHandOut, kCollect };

// Copies source to destination (DOS paths of at most 63 characters) and
// gives the copy the source's date and time. Mode "C" (either case)
// replaces the destination; any other letter appends to an existing one.
// Returns 0 or the ErrorCode: 255 no memory for the buffer; the DOS code of
// a failed open, create, length, date and time or close (3 no such
// directory, 5 read-only destination, 65 a link to another user's file,
// ...), kErrorSourceDenied for a source we may not read; 28 a full disk, or
// a source longer than a DOS file (4 GiB - 1) or than the free space,
// refused before anything is written; kErrorReadFailed or
// kErrorWriteFailed for a failed read or write (a source that changed
// while it was copied is a failed read); kErrorSameFile when source and
// destination are one file; kErrorPathTooLong for a path over 63
// characters. A replacing copy that fails leaves the destination as it was.
int CopyFile(const char* source, const char* destination, char mode,
             CopyKind kind = CopyKind::kPlain);

// The size of the largest block the heap can give now, trying 65534 bytes
// and halving (32767, 16383, ..., 1); 0 when not even one byte is free.
size_t LargestBlock();

// With set false reads the open file's DOS time and date words into *time
// and *date; with set true stamps them on it. 0 or the DOS error code (the
// words are left as they were on failure).
uint16_t FileDateTime(bool set, uint16_t handle, uint16_t* time, uint16_t* date);
