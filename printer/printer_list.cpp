// The printer list and the print-station file scanner. The scanner is pure:
// bytes in, entries out, every look-ahead bounded by the data's end, so a
// file that is not text (NUL bytes, control bytes, no line ends) gives what
// it gives and never a read past its bytes.
#include "printer/printer_list.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/dos/crt.h"
#include "platform/pc/heap.h"
#include "printer/print_requests.h"
#include "toolkit/text_utils.h"

namespace {

constexpr char kHiddenFirstByte = '\xFF';  // shows as a blank, sorts after every other byte

// What begins an entry: a line end, then LPT or COM in any case.
constexpr size_t kPrefixBytes = 5;
constexpr const char* kEntryPrefixes[] = {"\r\nLPT", "\r\nCOM"};

bool PrefixAt(const uint8_t* data, size_t size, size_t position) {
  if (size - position < kPrefixBytes) return false;
  for (const char* prefix : kEntryPrefixes) {
    if (CompareNoCase(reinterpret_cast<const char*>(data + position), prefix, kPrefixBytes) == 0)
      return true;
  }
  return false;
}

bool LineEnd(uint8_t byte) { return byte == '\r' || byte == '\n'; }

PrinterEntry* NewEntry(PrinterKind kind) {
  auto* entry = static_cast<PrinterEntry*>(platform::HeapAlloc(sizeof(PrinterEntry)));
  if (entry == nullptr) return nullptr;
  std::memset(entry, 0, sizeof *entry);
  entry->kind = kind;
  return entry;
}

void Add(PrinterList& list, PrinterEntry* entry) {
  list.entries[list.count] = entry;
  list.texts[list.count] = entry->text;
  ++list.count;
}

// The print-station file read whole in binary mode; null when any step fails.
uint8_t* ReadStationFile(const char* path, size_t* size) {
  if (std::strlen(path) > static_cast<size_t>(kStationPathChars)) return nullptr;
  const int handle = platform::CrtOpen(path, platform::kCrtRead | platform::kCrtBinary);
  if (handle < 0) return nullptr;
  const long length = platform::CrtLength(handle);
  uint8_t* data = nullptr;
  if (length > 0) data = static_cast<uint8_t*>(platform::HeapAlloc(static_cast<size_t>(length)));
  long got = -1;
  if (data != nullptr) got = ReadAll(handle, reinterpret_cast<char*>(data), length);
  // A close that fails is a failed step as well: the file is skipped.
  if (platform::CrtClose(handle) != 0) got = -1;
  if (got <= 0) {
    platform::HeapFree(data);
    return nullptr;
  }
  *size = static_cast<size_t>(got);
  return data;
}

}  // namespace

QueueNumber ScanQueueNumber(const uint8_t* data, size_t size, size_t position) {
  QueueNumber number;
  size_t i = position;
  while (i < size && (data[i] == ' ' || data[i] == '\t')) ++i;
  bool negative = false;
  if (i < size && (data[i] == '+' || data[i] == '-')) {
    negative = data[i] == '-';
    ++i;
  }
  // Accumulated as a magnitude that stops growing at the bound.
  const uint64_t limit = negative ? uint64_t{0x80000000u} : uint64_t{0xFFFFFFFFu};
  uint64_t value = 0;
  for (; i < size && data[i] >= '0' && data[i] <= '9'; ++i) {
    ++number.digits;
    value = value * 10 + static_cast<uint64_t>(data[i] - '0');
    if (value > limit) {
      value = limit;
      number.out_of_range = true;
    }
  }
  const auto magnitude = static_cast<uint32_t>(value);
  number.id = negative ? 0u - magnitude : magnitude;
  return number;
}

uint32_t ReadQueueNumber(const uint8_t* data, size_t size, size_t position) {
  return ScanQueueNumber(data, size, position).id;
}

bool NextStationEntry(const uint8_t* data, size_t size, size_t* position, StationEntry* entry) {
  size_t i = *position;
  while (i < size) {
    if (!PrefixAt(data, size, i)) {
      ++i;
      continue;
    }
    i += kPrefixBytes;
    // One port character, then "=" directly.
    if (size - i < 2 || data[i + 1] != '=') {
      ++i;
      continue;
    }
    i += 2;
    const size_t name_start = i;
    size_t taken = 0;
    while (i < size && taken < kStationNameBytesTaken && data[i] != ',' && !LineEnd(data[i])) {
      ++i;
      ++taken;
    }
    // A line without its "," is no entry, and neither is a name that runs
    // to the end of the data: the scan goes on from where the name stopped.
    if (i >= size) break;
    if (LineEnd(data[i])) continue;
    ++i;  // the "," (after 255 name bytes, whatever byte stands in its place)
    entry->queue_id = ReadQueueNumber(data, size, i);
    size_t stored = 0;
    while (stored < taken && stored < kPrinterTextBytes - 1 && data[name_start + stored] != 0) {
      entry->name[stored] = static_cast<char>(data[name_start + stored]);
      ++stored;
    }
    entry->name[stored] = '\0';
    // The scan goes on from the start of the queue ID: a queue ID with no
    // digits may be directly followed by the next line's entry.
    *position = i;
    return true;
  }
  *position = size;
  return false;
}

bool BuildPrinterList(bool queues_enabled, bool no_local_printer, const char* station_path,
                      PrinterList& list) {
  // The local entry always keeps its place within the 500.
  const int16_t room = static_cast<int16_t>(kMaxPrinters - (no_local_printer ? 0 : 1));
  bool ok = true;
  for (uint8_t number = 0; number <= 4 && ok; ++number) {
    if (!GetPrinterStatus(number)) continue;
    PrinterEntry* entry = NewEntry(kServerPrinter);
    if (entry == nullptr) {
      ok = false;
      break;
    }
    std::snprintf(entry->text, sizeof entry->text, "%cNetwork Printer #%u", kHiddenFirstByte,
                  static_cast<unsigned>(number));
    entry->printer_number = number;
    Add(list, entry);
  }
  if (ok && queues_enabled && station_path != nullptr && station_path[0] != '\0') {
    size_t size = 0;
    uint8_t* data = ReadStationFile(station_path, &size);
    if (data != nullptr) {
      size_t position = 0;
      StationEntry found;
      while (list.count < room && NextStationEntry(data, size, &position, &found)) {
        // A queue that takes no jobs is not listed, as a file-server printer
        // that does not take them is not.
        if (QueueRejectsJobs(found.queue_id)) continue;
        PrinterEntry* entry = NewEntry(kPrintStationPrinter);
        if (entry == nullptr) break;  // ends the scan; not counted
        std::memcpy(entry->text, found.name, sizeof entry->text);
        entry->queue_id = found.queue_id;
        Add(list, entry);
      }
      platform::HeapFree(data);
    }
  }
  if (ok && !no_local_printer) {
    PrinterEntry* entry = NewEntry(kLocalPrinter);
    if (entry == nullptr) return false;
    std::snprintf(entry->text, sizeof entry->text, "%cUse the Local Printer", kHiddenFirstByte);
    Add(list, entry);
  }
  return ok;
}

void SortPrinterList(PrinterList& list) {
  std::sort(list.entries, list.entries + list.count,
            [](const PrinterEntry* a, const PrinterEntry* b) {
              return CompareNoCase(a->text, b->text, kPrinterTextBytes) < 0;
            });
  for (int16_t i = 0; i < list.count; ++i) list.texts[i] = list.entries[i]->text;
}

void FreePrinterList(PrinterList& list) {
  for (int16_t i = 0; i < list.count; ++i) {
    platform::HeapFree(list.entries[i]);
    list.entries[i] = nullptr;
    list.texts[i] = nullptr;
  }
  list.count = 0;
}

int FindCurrentPrinter(bool /*no_local_printer*/, const PrinterList& list, bool queues_enabled,
                       uint8_t server_printer, uint32_t queue_id) {
  // A capture that goes to a queue prints to that queue or to nothing in the
  // list: the server printer byte is stale then and is not looked at.
  if (GetCaptureQueueFlag() != 0) {
    if (!queues_enabled) return -1;
    for (int16_t i = 0; i < list.count; ++i) {
      const PrinterEntry* entry = list.entries[i];
      if (entry->kind == kPrintStationPrinter && entry->queue_id == queue_id) return i;
    }
    return -1;
  }
  for (int16_t i = 0; i < list.count; ++i) {
    const PrinterEntry* entry = list.entries[i];
    if (entry->kind == kServerPrinter && entry->printer_number == server_printer) return i;
  }
  return -1;
}
