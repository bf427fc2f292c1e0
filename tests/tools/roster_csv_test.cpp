#include "tools/roster_csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using netshell::ReadRosterCsv;
using netshell::RosterColumns;
using netshell::RosterImport;

// What a row became: "name|ID" for a student, "line N: reason" for a refusal.
std::vector<std::string> Outcome(const RosterImport& import) {
  std::vector<std::string> out;
  for (const auto& student : import.students)
    out.push_back(std::to_string(student.line) + " " + student.name + "|" + student.user_id +
                  (student.name_cut ? " (cut)" : ""));
  for (const auto& row : import.refused)
    out.push_back("line " + std::to_string(row.line) + ": " + row.reason);
  if (!import.error.empty()) out.push_back("error: " + import.error);
  return out;
}

TEST(RosterCsv, SpreadsheetExports) {
  struct Case {
    const char* label;
    std::string csv;
    std::vector<std::string> outcome;
  } cases[] = {
      {"quoted commas, a BOM, CR LF, UTF-8 in code page 437",
       "\xEF\xBB\xBFStudent Name,User ID,Grade\r\n\"M\xC3\xBCller, J\xC3\xBCrgen\",muellerj,8\r\n"
       "\"Smith, \"\"Jo\"\"\",SMITHJ,8\r\n",
       {"2 M\x81ller, J\x81rgen|MUELLERJ", "3 Smith, \"Jo\"|SMITHJ"}},
      {"LF, blank rows and blanks around fields skipped",
       "name,login\n\n  Adams  ,  adamsg \n,,\nBaker,bakert",
       {"3 Adams|ADAMSG", "5 Baker|BAKERT"}},
      {"a quoted line end moves the line numbers on",
       "Name,ID\n\"Two\nLines\",TWO\nNext,NEXT\n",
       {"4 Next|NEXT",
        "line 2: the name 'Two\\x0ALines' holds '\\x0A', which a student file cannot hold "
        "(code page 437)"}},
      {"semicolons, last and first name columns",
       "Last Name;First Name;Username\r\nChen;Lily;CHENL\r\n",
       {"2 Chen, Lily|CHENL"}},
      {"a name cut to 25",
       "Name,ID\nAbcdefghijklmnopqrstuvwxyz0123,LONG\n",
       {"2 Abcdefghijklmnopqrstuvwxy|LONG (cut)"}},
      {"no user ID column",
       "Name,Grade\nA,8\n",
       {"error: the header row (line 1) names no user ID column (User ID, Username, Login or ID); "
        "give --id-column"}},
      {"nothing at all", "\r\n\r\n", {"error: the file holds no header row"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Outcome(ReadRosterCsv(c.csv, {})), c.outcome) << c.label;
  }
}

TEST(RosterCsv, BadRowsAreReportedByLine) {
  const std::string csv =
      "Name,User ID\n"
      "Al,ABCDEFGHIJK\n"       // 2: eleven characters
      "Bo,SMITH\n"             // 3
      "Cy,smith\n"             // 4: the same ID in another case
      ",EMPTY\n"               // 5: no name
      "Dee,A B\n"              // 6: a blank inside
      "Ed,A.B\n"               // 7: "." cannot stand in the home directory's name
      "Fu\xE2\x82\xACx,FUX\n"  // 8: the euro sign is not in code page 437
      "Go,SMITH___\n"          // 9: another ID, the same home directory
      "Hu,\n"                  // 10: no ID
      "Ix\xFF,IX\n";           // 11: not UTF-8
  EXPECT_EQ(
      Outcome(ReadRosterCsv(csv, {})),
      (std::vector<std::string>{
          "3 Bo|SMITH",
          "line 2: the user ID 'ABCDEFGHIJK' has 11 characters (at most 10)",
          "line 4: the user ID SMITH is already on line 3",
          "line 5: the name is empty",
          "line 6: the user ID 'A B' has a blank inside",
          "line 7: the user ID 'A.B' holds a character that cannot stand in a directory name "
          "(use A-Z, 0-9 and !#$%&'()-@^_`{}~)",
          "line 8: the name 'Fu\xE2\x82\xACx' holds '\xE2\x82\xAC', which a student file cannot "
          "hold (code page 437)",
          "line 9: the user ID SMITH___ gives the home directory SMITH___.__, which line 3 has "
          "already",
          "line 10: the user ID is empty",
          "line 11: the name 'Ix\\xFF' holds bytes that are not UTF-8, which a student file "
          "cannot hold (code page 437)",
      }));
}

TEST(RosterCsv, ColumnsNamedOnTheCommandLine) {
  RosterColumns columns;
  columns.name = "Pupil";
  columns.user_id = "Network Login";
  EXPECT_EQ(Outcome(ReadRosterCsv("ID,Pupil,Network Login\n7,Ann,ANN\n", columns)),
            (std::vector<std::string>{"2 Ann|ANN"}));
  columns.user_id = "Account";
  EXPECT_EQ(Outcome(ReadRosterCsv("ID,Pupil,Network Login\n7,Ann,ANN\n", columns)),
            (std::vector<std::string>{"error: the header row (line 1) has no column 'Account'"}));
}

TEST(RosterCsv, StudentFileRecords) {
  std::vector<netshell::RosterStudent> students(2);
  students[0].name = "Adams, Grace";
  students[0].user_id = "ADAMSG";
  students[1].name = std::string(25, 'N');
  students[1].user_id = "STUDENT001";
  const std::string bytes = netshell::StudentFileBytes(students);
  ASSERT_EQ(bytes.size(), 102u);
  EXPECT_EQ(bytes.substr(0, 51),
            "00001Adams, Grace" + std::string(21, ' ') + "ADAMSG" + std::string(5, ' ') + "\r\n");
  EXPECT_EQ(bytes.substr(51 + 5, 25), std::string(25, 'N'));
  EXPECT_EQ(bytes.substr(51 + 38, 10), "STUDENT001");
  EXPECT_EQ(bytes.substr(51 + 48, 3), " \r\n");
}

}  // namespace
