#include "printer/printer_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "distribution/classroom.h"
#include "platform/dos/fault_injection.h"
#include "platform/pc/heap.h"
#include "printer/print_requests.h"

namespace {

using namespace std::string_literals;

struct Found {
  std::string name;
  uint32_t queue_id;
  bool operator==(const Found&) const = default;
};

std::vector<Found> Scan(const std::string& bytes) {
  std::vector<Found> found;
  // The bytes live in a block of exactly their size, so ASan sees any read
  // past the data's end.
  std::vector<uint8_t> data(bytes.begin(), bytes.end());
  size_t position = 0;
  StationEntry entry;
  while (NextStationEntry(data.data(), data.size(), &position, &entry))
    found.push_back({entry.name, entry.queue_id});
  return found;
}

std::string Printable(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

TEST(PrintStationScanner, EntriesOfATable) {
  const std::string name300(300, 'n');
  const std::string name255(255, 'n');
  struct Case {
    std::string bytes;
    std::vector<Found> want;
  } cases[] = {
      {"", {}},
      {"LPT1=First,5\r\n", {}},  // a first line is never an entry
      {"\r\nLPT1=First,5", {{"First", 5}}},
      {"x\r\nlpt1=Lower,7\r\nCoM2=Mixed, \t -12\r\n",
       {{"Lower", 7}, {"Mixed", static_cast<uint32_t>(-12)}}},
      {"\r\nLPT1 =Space,5", {}},                // "=" must follow the port character
      {"\r\nLPT1=,9", {{"", 9}}},               // an empty name still gives an entry
      {"\r\nLPT1=Nothing,", {{"Nothing", 0}}},  // no digits: 0
      {"\r\nLPT1=Sign,+x", {{"Sign", 0}}},
      // A line without its "," is no entry, and the next line still is.
      {"\r\nLPT1=Laser\r\nLPT2=Ink,123", {{"Ink", 123}}},
      {"\r\nLPT1=\r\nLPT2=Ink,1", {{"Ink", 1}}},
      // A name that runs to the end of the data has no queue ID: dropped.
      {"\r\nLPT1=Open", {}},
      {"\r\nLPT1=", {}},
      {"\r\nLPT1", {}},
      {"\r\nLPT", {}},
      {"\r\nLPT1=" + name255, {}},
      // 255 name bytes are taken and 80 stored; the 256th is skipped and the
      // queue ID read from the 257th on.
      {"\r\nLPT1=" + name300 + ",77", {{std::string(80, 'n'), 0}}},
      {"\r\nLPT1=" + name255 + "x42", {{std::string(80, 'n'), 42}}},
      // IDs up to 4294967295 are read as written, the high ones also as
      // negative numbers; beyond either bound they saturate there.
      {"\r\nLPT1=Big,99999999999\r\nLPT2=Small,-99999999999\r\nLPT3=Max,2147483647"
       "\r\nLPT4=High,4294967291\r\nLPT5=Top,4294967295\r\nLPT6=Neg,-5"
       "\r\nLPT7=Half,2147483648\r\nLPT8=Over,4294967296",
       {{"Big", 0xFFFFFFFF},
        {"Small", 0x80000000},
        {"Max", 0x7FFFFFFF},
        {"High", 0xFFFFFFFB},
        {"Top", 0xFFFFFFFF},
        {"Neg", 0xFFFFFFFB},
        {"Half", 0x80000000},
        {"Over", 0xFFFFFFFF}}},
      // Bytes that are not text: a NUL ends the stored name.
      {"\r\nLPT1=A\0B,3\r\nLPT2=\x1B[2J,4"s, {{"A", 3}, {"\x1B[2J", 4}}},
      // A queue ID without digits does not hide the next line's entry.
      {"\r\nLPT1=A,\r\nLPT2=B,2", {{"A", 0}, {"B", 2}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Scan(c.bytes), c.want) << Printable(c.bytes);
  }
}

TEST(PrintStationScanner, QueueNumberStopsAtTheDataEnd) {
  // "12" followed by digits that are not part of the data.
  const std::string bytes = "1234";
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  EXPECT_EQ(ReadQueueNumber(data, 2, 0), 12u);
  EXPECT_EQ(ReadQueueNumber(data, 4, 4), 0u);
}

// The list through the emulated shell: server printers that exist, the
// print-station file, the BIOS port words and the server's version bytes.
class PrinterListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (bool& present : ws.settings.server.printers) present = false;
  }
  // The texts as shown (the FFh byte as a blank), in list order, and kinds.
  std::vector<std::string> Build(bool queues_enabled, bool no_local, const char* path,
                                 bool* ok = nullptr) {
    PrinterList list;
    const bool built = BuildPrinterList(queues_enabled, no_local, path, list);
    if (ok != nullptr) *ok = built;
    SortPrinterList(list);
    std::vector<std::string> texts;
    for (int i = 0; i < list.count; ++i) {
      std::string text = list.texts[i];
      if (!text.empty() && text[0] == '\xFF') text[0] = ' ';
      texts.push_back(text + "/" + std::to_string(list.entries[i]->kind));
    }
    FreePrinterList(list);
    return texts;
  }
  classroom::Workstation ws;
};

TEST_F(PrinterListTest, ServerPrintersStationsAndLocalEntryInOrder) {
  struct Case {
    const char* label;
    std::vector<int> printers;
    std::string stations;  // empty: no file
    bool queues_enabled;
    bool no_local;
    std::vector<std::string> want;
  } cases[] = {
      {"printers 0 and 2, no file",
       {0, 2},
       "",
       true,
       false,
       {" Network Printer #0/1", " Network Printer #2/1", " Use the Local Printer/2"}},
      {"stations sort first, case folded",
       {1},
       "x\r\nLPT1=beta,2\r\nLPT2=Alpha,1\r\n",
       true,
       false,
       {"Alpha/0", "beta/0", " Network Printer #1/1", " Use the Local Printer/2"}},
      {"first line no entry", {}, "LPT1=First,1\r\n", true, false, {" Use the Local Printer/2"}},
      {"after an empty first line",
       {},
       "\r\nLPT1=First,1\r\n",
       true,
       false,
       {"First/0", " Use the Local Printer/2"}},
      {"queues not enabled",
       {0},
       "\r\nLPT1=First,1\r\n",
       false,
       false,
       {" Network Printer #0/1", " Use the Local Printer/2"}},
      {"no local printer",
       {3},
       "\r\nLPT1=First,1\r\n",
       true,
       true,
       {"First/0", " Network Printer #3/1"}},
      // A name beginning with FFh sorts after the local entry, which is still
      // known by its kind.
      {"FFh name",
       {},
       "\r\nLPT1=\xFFzzz,1\r\n",
       true,
       false,
       {" Use the Local Printer/2", " zzz/0"}},
      {"only the last printer",
       {4},
       "",
       true,
       false,
       {" Network Printer #4/1", " Use the Local Printer/2"}},
      {"a prefix sorts first",
       {},
       "\r\nLPT1=Lab B,1\r\nLPT1=Lab,2\r\n",
       true,
       true,
       {"Lab/0", "Lab B/0"}},
  };
  for (const Case& c : cases) {
    for (int n : c.printers) ws.settings.server.printers[n] = true;
    if (!c.stations.empty()) ws.WriteFile("sys/PUBLIC/STATIONS.TXT", c.stations);
    ws.Start();
    EXPECT_EQ(Build(c.queues_enabled, c.no_local, "H:\\PUBLIC\\STATIONS.TXT"), c.want) << c.label;
    for (bool& present : ws.settings.server.printers) present = false;
    std::remove(ws.Host("sys/PUBLIC/STATIONS.TXT").c_str());
  }
}

TEST_F(PrinterListTest, NeverMoreThanFiveHundredEntries) {
  std::string stations;
  for (int i = 0; i < 600; ++i)
    stations += "\r\nLPT1=P" + std::to_string(1000 + i) + "," + std::to_string(i);
  ws.WriteFile("sys/PUBLIC/STATIONS.TXT", stations);
  ws.settings.server.printers[0] = true;
  ws.settings.heap_kb = 400;
  ws.Start();
  std::vector<std::string> texts = Build(true, false, "H:\\PUBLIC\\STATIONS.TXT");
  ASSERT_EQ(texts.size(), 500u);
  // The first 498 print-station entries, the server printer and the local entry.
  EXPECT_EQ(texts[0], "P1000/0");
  EXPECT_EQ(texts[497], "P1497/0");
  EXPECT_EQ(texts[498], " Network Printer #0/1");
  EXPECT_EQ(texts[499], " Use the Local Printer/2");
  texts = Build(true, true, "H:\\PUBLIC\\STATIONS.TXT");
  ASSERT_EQ(texts.size(), 500u);
  EXPECT_EQ(texts[498], "P1498/0");
}

TEST_F(PrinterListTest, UnreadableOrTooLongFilesListNoStations) {
  ws.settings.server.printers[0] = true;
  ws.settings.heap_kb = 64;
  ws.WriteFile("sys/PUBLIC/STATIONS.TXT", "\r\nLPT1=One,1" + std::string(100000, ' '));
  ws.Start();
  const std::vector<std::string> just_printers = {" Network Printer #0/1",
                                                  " Use the Local Printer/2"};
  EXPECT_EQ(Build(true, false, "H:\\PUBLIC\\STATIONS.TXT"), just_printers) << "no room for it";
  EXPECT_EQ(Build(true, false, "H:\\PUBLIC\\MISSING.TXT"), just_printers);
  // A path of more than 65 characters is refused whole, never cut.
  std::string dots = "H:\\";
  while (dots.size() + 17 < 66) dots += ".\\";
  const std::string too_long = dots + "PUBLIC\\SMALL1.TXT";
  ASSERT_EQ(too_long.size(), 66u);
  ws.WriteFile("sys/PUBLIC/SMALL1.TXT", "\r\nLPT1=Small,1");
  EXPECT_EQ(Build(true, false, too_long.c_str()), just_printers);
  EXPECT_EQ(Build(true, false, "H:\\PUBLIC\\SMALL1.TXT").size(), 3u);
  // The file read whole and then a close that fails: a failed step too.
  platform::DosFailCall(platform::kFaultClose, 1, platform::kDosAccessDenied);
  EXPECT_EQ(Build(true, false, "H:\\PUBLIC\\SMALL1.TXT"), just_printers) << "a failed close";
  EXPECT_EQ(Build(true, false, "H:\\PUBLIC\\SMALL1.TXT").size(), 3u) << "that close's fault only";
}

TEST_F(PrinterListTest, ReadsFilesLongerThanOneReadCall) {
  // More than FFF0h bytes before the entry: the file is read whole.
  ws.WriteFile("sys/PUBLIC/STATIONS.TXT", std::string(0x1A000, 'x') + "\r\nLPT1=Far,9\r\n");
  ws.Start();
  EXPECT_EQ(Build(true, true, "H:\\PUBLIC\\STATIONS.TXT"), std::vector<std::string>{"Far/0"});
}

TEST_F(PrinterListTest, MemoryFailures) {
  ws.settings.server.printers[0] = true;
  ws.WriteFile("sys/PUBLIC/STATIONS.TXT", "\r\nLPT1=One,1\r\nLPT1=Two,2\r\n");
  // Allocation n fails, for each n until the build meets no fault: a
  // server printer or the local entry failing is a failure; a print-station
  // entry failing ends the scan only (the next allocation, the local
  // entry's, then decides).
  for (uint32_t n = 1;; ++n) {
    ws.Start();
    platform::HeapFailAllocation(n);
    bool ok = false;
    const std::vector<std::string> texts = Build(true, false, "H:\\PUBLIC\\STATIONS.TXT", &ok);
    platform::HeapFailAllocation(0);
    if (n == 6) {
      EXPECT_TRUE(ok);
      EXPECT_EQ(texts.size(), 4u);
      break;
    }
    if (n == 1 || n == 5) {
      EXPECT_FALSE(ok) << n;
    } else {
      // 2: the file's bytes, 3 and 4: the print-station entries.
      EXPECT_TRUE(ok) << n;
    }
    ASSERT_LT(n, 10u);
  }
}

}  // namespace
