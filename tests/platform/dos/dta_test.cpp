// The DTA's views over a caller's bytes: each field written in its place,
// low byte first, whatever the bytes held before, and nothing written past
// the record.
#include "platform/dos/dta.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace platform;

namespace {

TEST(DtaViews, FieldsGoToTheirPlacesOverWhatWasThere) {
  uint8_t dta[DtaLayout::kBytes + 1];
  std::memset(dta, 0xEE, sizeof dta);
  DtaWriter record(dta);
  record.SetAttributes(0x21);
  record.SetTime(0xA1B2);
  record.SetDate(0xC3D4);
  record.SetSize(0x01020304);
  record.SetName("ABCDEFGHIJKLMN", 14);  // cut to 12
  const uint8_t expected[] = {0x21, 0xB2, 0xA1, 0xD4, 0xC3, 0x04, 0x03, 0x02, 0x01};
  EXPECT_EQ(std::memcmp(dta + 21, expected, sizeof expected), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(dta + 30), 13),
            std::string("ABCDEFGHIJKL\0", 13));
  record.SetName("A.B", 3);  // a shorter name leaves nothing of the longer one
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(dta + 30), 13),
            std::string("A.B\0\0\0\0\0\0\0\0\0\0", 13));
  EXPECT_EQ(dta[0], 0xEE) << "the search state is the search's own";
  record.ClearSearchState();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(dta), 21), std::string(21, '\0'));
  EXPECT_EQ(dta[21], 0x21);
  const DtaView view(dta);
  EXPECT_EQ(view.Attributes(), 0x21);
  EXPECT_EQ(view.Time(), 0xA1B2);
  EXPECT_EQ(view.Date(), 0xC3D4);
  EXPECT_EQ(view.Size(), 0x01020304u);
  EXPECT_STREQ(view.Name(), "A.B");
  record.Clear();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(dta), 43), std::string(43, '\0'));
  EXPECT_EQ(dta[43], 0xEE) << "43 bytes and no more";
}

}  // namespace
