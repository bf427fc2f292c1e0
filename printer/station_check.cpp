// The print-station file check: the file is cut into lines at CR LF, and at
// a lone LF or CR too (each named, since the scanner finds no entry after
// one), and each line is read as the scanner reads an entry.
#include "printer/station_check.h"

#include <cstdio>

#include "printer/printer_list.h"

namespace {

bool PortWord(const uint8_t* line, size_t length) {
  if (length < 3) return false;
  auto upper = [](uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 32) : c; };
  const uint8_t a = upper(line[0]), b = upper(line[1]), c = upper(line[2]);
  return (a == 'L' && b == 'P' && c == 'T') || (a == 'C' && b == 'O' && c == 'M');
}

std::string Hex(uint8_t byte) {
  char text[8];
  std::snprintf(text, sizeof text, "%02Xh", byte);
  return text;
}

// Bytes of a name that code page 437 shows as something else than was
// meant: control bytes, and UTF-8 sequences written by a Unicode editor.
std::string StrangeBytes(const uint8_t* name, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    const uint8_t c = name[i];
    if (c < 0x20 || c == 0x7F) return "control byte " + Hex(c);
    if (c >= 0xC2 && c <= 0xF4 && i + 1 < length && (name[i + 1] & 0xC0) == 0x80)
      return "UTF-8 bytes " + Hex(c) + " " + Hex(name[i + 1]);
  }
  return std::string();
}

void CheckLine(const uint8_t* line, size_t length, size_t number,
               std::vector<StationProblem>* problems, std::vector<StationLine>* entries) {
  auto problem = [&](StationProblemKind kind, std::string detail) {
    problems->push_back({number, kind, std::move(detail)});
  };
  if (length == 0) return;
  const bool port = PortWord(line, length);
  if (number == 1) {
    if (port && length >= 5 && line[4] == '=') problem(StationProblemKind::kFirstLineEntry, "");
    return;
  }
  if (!port) {
    problem(StationProblemKind::kNotAnEntry, "");
    return;
  }
  if (length < 5 || line[4] != '=') {
    problem(StationProblemKind::kNoEquals, "");
    return;
  }
  size_t comma = 5;
  while (comma < length && line[comma] != ',') ++comma;
  const size_t name_length = comma - 5;
  if (comma >= length) {
    problem(StationProblemKind::kNoComma, "");
    return;
  }
  if (name_length > static_cast<size_t>(kStationNameBytesTaken))
    problem(StationProblemKind::kNameCut, std::to_string(name_length) + " bytes");
  const size_t taken = name_length > static_cast<size_t>(kStationNameBytesTaken)
                           ? static_cast<size_t>(kStationNameBytesTaken)
                           : name_length;
  const std::string strange = StrangeBytes(line + 5, taken);
  if (!strange.empty()) problem(StationProblemKind::kNameBytes, strange);
  const QueueNumber id = ScanQueueNumber(line, length, comma + 1);
  if (id.digits == 0) problem(StationProblemKind::kNoQueueId, "");
  if (id.out_of_range) problem(StationProblemKind::kQueueIdRange, "");
  StationLine entry;
  entry.line = number;
  entry.name.assign(reinterpret_cast<const char*>(line + 5), taken);
  entry.queue_id = id.id;
  if (id.digits > 0 && !id.out_of_range) entries->push_back(std::move(entry));
}

}  // namespace

void CheckStationFile(const uint8_t* data, size_t size, std::vector<StationProblem>* problems,
                      std::vector<StationLine>* entries) {
  // A lone LF or CR costs the line after it; with nothing but line ends
  // after it (an editor's final newline) it costs nothing.
  size_t text_end = size;
  while (text_end > 0 && (data[text_end - 1] == '\r' || data[text_end - 1] == '\n')) --text_end;
  size_t start = 0;
  size_t number = 1;
  while (start < size) {
    size_t end = start;
    while (end < size && data[end] != '\r' && data[end] != '\n') ++end;
    CheckLine(data + start, end - start, number, problems, entries);
    if (end >= size) break;
    if (data[end] == '\r' && end + 1 < size && data[end + 1] == '\n') {
      start = end + 2;
    } else {
      if (end + 1 < text_end)
        problems->push_back(
            {number, data[end] == '\n' ? StationProblemKind::kLfOnly : StationProblemKind::kCrOnly,
             ""});
      start = end + 1;
    }
    ++number;
  }
}
