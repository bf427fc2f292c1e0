// The DOS names of a host directory: which host names show as themselves,
// and the NAME~N.EXT aliases of the others, which stored paths depend on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/terminal/headless.h"
#include "drive_c_settings.h"
#include "temp_tree.h"

using namespace platform;

namespace {

// Every DOS name a search of C:\*.* shows, directories included, in order.
std::vector<std::string> SearchAll() {
  std::vector<std::string> names;
  uint8_t dta[43];
  DosSetDta(dta);
  for (uint16_t code = DosFindFirst("C:\\*.*", kAttrDirectory | kAttrHidden); code == kDosOk;
       code = DosFindNext())
    names.push_back(reinterpret_cast<const char*>(dta + 30));
  return names;
}

// A directory where aliases collide with each other, with exact host names
// that look like aliases, with case twins, and with more than nine long
// names of one stem (the tenth alias is one letter shorter). These are the
// aliases the layer has always given; a change here breaks stored paths.
TEST(DosAliases, ATrickyDirectoryKeepsItsAliases) {
  TempTree tree;
  const char* files[] = {
      "ABC.TXT", "abc.txt", "Abc.Txt", "Long Name.txt", "longna~1.txt", "LONGNA~3.TXT",
      "Long Nail.txt", "Long Navy.txt", "x.tar.gz", ".hidden", "a b", "a+b.c", "TOOLONGNAME",
      "name.html", "\xe6\x97\xa5\xe6\x9c\xac.txt", "report number 01.doc", "report number 02.doc",
      "report number 03.doc", "report number 04.doc", "report number 05.doc",
      "report number 06.doc", "report number 07.doc", "report number 08.doc",
      "report number 09.doc", "report number 10.doc", "report number 11.doc",
      "REPORTN~10.DOC", "reportnu.doc", "_~1", "+", "..x", "A.B.C.D"};
  for (const char* name : files) tree.File(std::string("c/") + name, name);
  tree.Dir("c/Sub Folder");
  tree.Dir("c/sub");
  HeadlessStart({}, DriveCSettings(tree.Path("c")));
  const std::vector<std::string> expected = {
      "_~2",          "X~1",          "HIDDEN~1",     "ABC~1.D",      "ABC.TXT",
      "ABC~1.TXT",    "LONGNA~3.TXT", "LONGNA~2.TXT", "LONGNA~4.TXT", "LONGNA~5.TXT",
      "REPORT~1.DOC", "SUBFOL~1",     "TOOLON~1",     "_~1",          "AB~1",
      "A_B~1.C",      "ABC~2.TXT",    "LONGNA~1.TXT", "NAME~1.HTM",   "REPORT~2.DOC",
      "REPORT~3.DOC", "REPORT~4.DOC", "REPORT~5.DOC", "REPORT~6.DOC", "REPORT~7.DOC",
      "REPORT~8.DOC", "REPORT~9.DOC", "REPOR~10.DOC", "REPOR~11.DOC", "REPOR~12.DOC",
      "REPORTNU.DOC", "SUB",          "XTAR~1.GZ",    "______~1.TXT"};
  EXPECT_EQ(SearchAll(), expected);
  EXPECT_EQ(SearchAll(), expected);  // and again: the same names in every search
}

}  // namespace
