// The record that find-first and find-next (4Eh/4Fh) fill at the disk
// transfer address, as DOS lays it out: 43 bytes, the search's own state in
// the 21 reserved bytes that open it, then the entry found. Numbers are
// written low byte first. The fields are read and written through the views
// below, at their named places, never through a struct laid over the bytes
// (a DTA is any caller's buffer, at any alignment).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace platform {

// DOS numbers in memory, low byte first: the DTA's fields and the search
// state that find keeps in its reserved bytes.
inline uint16_t GetLittleEndian16(const uint8_t* at) {
  return static_cast<uint16_t>(at[0] | at[1] << 8);
}
inline uint32_t GetLittleEndian32(const uint8_t* at) {
  return static_cast<uint32_t>(GetLittleEndian16(at)) |
         static_cast<uint32_t>(GetLittleEndian16(at + 2)) << 16;
}
inline void PutLittleEndian16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}
inline void PutLittleEndian32(uint8_t* at, uint32_t value) {
  PutLittleEndian16(at, static_cast<uint16_t>(value));
  PutLittleEndian16(at + 2, static_cast<uint16_t>(value >> 16));
}

struct DtaLayout {
  // Reserved: what DOS keeps of the search, for the find-next that goes on
  // with it. A caller never reads it; it only keeps it with the record.
  static constexpr size_t kSearchState = 0;
  static constexpr size_t kSearchStateBytes = 21;
  static constexpr size_t kAttributes = 21;  // 1 byte: kAttrDirectory ...
  static constexpr size_t kTime = 22;        // 2 bytes: the DOS time word
  static constexpr size_t kDate = 24;        // 2 bytes: the DOS date word
  static constexpr size_t kSize = 26;        // 4 bytes: the length in bytes
  // 13 bytes: the DOS name ("ESSAY.TXT"), at most 12 characters, the rest
  // NUL, so the name always ends inside the record.
  static constexpr size_t kName = 30;
  static constexpr size_t kNameBytes = 13;
  static constexpr size_t kNameChars = kNameBytes - 1;
  static constexpr size_t kBytes = 43;
};

// Reads the fields of a found entry out of a DTA's bytes.
class DtaView {
 public:
  explicit DtaView(const uint8_t* dta) : dta_(dta) {}
  uint8_t Attributes() const { return dta_[DtaLayout::kAttributes]; }
  uint16_t Time() const { return GetLittleEndian16(dta_ + DtaLayout::kTime); }
  uint16_t Date() const { return GetLittleEndian16(dta_ + DtaLayout::kDate); }
  uint32_t Size() const { return GetLittleEndian32(dta_ + DtaLayout::kSize); }
  // The name field as DOS filled it: NUL-terminated inside the record.
  const char* Name() const { return reinterpret_cast<const char*>(dta_ + DtaLayout::kName); }
  const uint8_t* SearchState() const { return dta_ + DtaLayout::kSearchState; }

 private:
  const uint8_t* dta_;
};

// Writes them: what find-first and find-next put at the DTA.
class DtaWriter {
 public:
  explicit DtaWriter(uint8_t* dta) : dta_(dta) {}
  // All 43 bytes cleared (and nothing past them: a DTA may be just that long).
  void Clear() { std::memset(dta_, 0, DtaLayout::kBytes); }
  // The reserved bytes cleared: a find-next on the record finds no search.
  void ClearSearchState() {
    std::memset(dta_ + DtaLayout::kSearchState, 0, DtaLayout::kSearchStateBytes);
  }
  uint8_t* SearchState() { return dta_ + DtaLayout::kSearchState; }
  void SetAttributes(uint8_t attributes) { dta_[DtaLayout::kAttributes] = attributes; }
  void SetTime(uint16_t time) { PutLittleEndian16(dta_ + DtaLayout::kTime, time); }
  void SetDate(uint16_t date) { PutLittleEndian16(dta_ + DtaLayout::kDate, date); }
  void SetSize(uint32_t size) { PutLittleEndian32(dta_ + DtaLayout::kSize, size); }
  // The first 12 bytes of the name at most, the rest of the field NUL.
  void SetName(const char* name, size_t length) {
    std::memset(dta_ + DtaLayout::kName, 0, DtaLayout::kNameBytes);
    std::memcpy(dta_ + DtaLayout::kName, name,
                length < DtaLayout::kNameChars ? length : DtaLayout::kNameChars);
  }

 private:
  uint8_t* dta_;
};

}  // namespace platform
