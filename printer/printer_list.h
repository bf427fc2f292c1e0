// The printer list: the file server's printers, the print-station printers
// of the print-station file and the local entry, built once at start-up and
// sorted; and the search for the entry the current capture prints to.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int kPrinterTextBytes = 81;  // 80 characters and the NUL
constexpr int kMaxPrinters = 500;
constexpr int kStationNameBytesTaken = 255;  // of a name before its ","
constexpr int kStationPathChars = 65;        // the print-station file's path

// The local entry has a kind of its own, so it is known by its kind and not
// by its place in the list (a print-station name may sort after it).
enum PrinterKind : uint8_t {
  kPrintStationPrinter = 0,
  kServerPrinter = 1,
  kLocalPrinter = 2,
};

struct PrinterEntry {
  char text[kPrinterTextBytes];  // FFh first for the server printers and the local entry
  uint8_t kind;
  uint8_t printer_number;
  uint32_t queue_id;
};

struct PrinterList {
  PrinterEntry* entries[kMaxPrinters] = {};
  const char* texts[kMaxPrinters] = {};  // the entries' texts, as the pick list takes them
  int16_t count = 0;
};

// One entry of a print-station file, as the scanner finds it: the name's
// first 80 bytes (up to a NUL byte in it) and the queue ID.
struct StationEntry {
  char name[kPrinterTextBytes];
  uint32_t queue_id;
};

// The print-station file scanner: finds the next entry of data[0, size) at
// or after *position and moves *position past it. False when the data holds
// no further entry. Never reads at or past data + size.
bool NextStationEntry(const uint8_t* data, size_t size, size_t* position, StationEntry* entry);
// The queue ID's decimal number at data[position, size): blanks and tabs
// skipped, an optional sign, digits. Up to 4294967295 it is that 32-bit ID
// (IDs of 80000000h and up may also be written as negative numbers, down
// to -2147483648); beyond either bound it saturates there (FFFFFFFFh,
// 80000000h) and out_of_range is set, so it never wraps into another
// queue's ID.
struct QueueNumber {
  uint32_t id = 0;
  bool out_of_range = false;
  size_t digits = 0;  // how many digits were read
};
QueueNumber ScanQueueNumber(const uint8_t* data, size_t size, size_t position);
uint32_t ReadQueueNumber(const uint8_t* data, size_t size, size_t position);

// False when memory ran out; the entries made before stay in the list.
bool BuildPrinterList(bool queues_enabled, bool no_local_printer, const char* station_path,
                      PrinterList& list);
void SortPrinterList(PrinterList& list);
void FreePrinterList(PrinterList& list);
// The index of the entry the capture prints to, or -1.
int FindCurrentPrinter(bool no_local_printer, const PrinterList& list, bool queues_enabled,
                       uint8_t server_printer, uint32_t queue_id);
