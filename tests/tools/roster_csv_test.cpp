/*
 * Checks a CSV roster's way from file bytes to student file records, mostly against exact texts.
 * DecodeRosterCsv turns bytes into UTF-8 or one error; ReadRosterCsv finds the name and user ID
 * columns and sorts the rows into students and refusals, or gives one error for the whole file;
 * StudentFileBytes lays students out as records of fixed length. Outcome flattens an import into
 * lines of text, so that one comparison covers names, IDs, line numbers and reasons. The stages
 * are tested apart, each with input written by hand, and the tests share no state.
 */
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
       {"error: the header row (line 1) has no user ID column (User ID, Username, Login or ID: "
        "Benutzername, Identifiant, Usuario, Nome utente, Gebruikersnaam, Nazwa "
        "u\xC5\xBCytkownika, "
        "Utilizador); give --id-column; the headers found: 'Name', 'Grade'"}},
      {"nothing at all", "\r\n\r\n", {"error: the file holds no header row"}},
      {"a quote never closed swallows no rows",
       "Name,ID\r\nAl,AL\r\n\"Unclosed, Bo,BO\r\nCy,CY\r\n",
       {"error: line 3: a field's opening quote (\") is never closed, so the rest of the file "
        "would be read into that one field"}},
  };
  // Empty columns leave the reader to find the name and ID columns by their headers.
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
      "Fu\xE4\xB8\xADx,FUX\n"  // 8: a letter with no spelling in code page 437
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
          "line 8: the name 'Fu\xE4\xB8\xADx' holds '\xE4\xB8\xAD', which a student file cannot "
          "hold (code page 437)",
          "line 9: the user ID SMITH___ gives the home directory SMITH___.__, which line 3 has "
          "already",
          "line 10: the user ID is empty",
          "line 11: the name 'Ix\\xFF' holds bytes that are not UTF-8, which a student file "
          "cannot hold (code page 437)",
      }));
}

TEST(RosterCsv, ColumnsNamedOnTheCommandLine) {
  // The file also has a column headed ID, which would do as the user ID if none were named. The
  // named column wins, so the result is ANN and not 7.
  RosterColumns columns;
  columns.name = "Pupil";
  columns.user_id = "Network Login";
  EXPECT_EQ(Outcome(ReadRosterCsv("ID,Pupil,Network Login\n7,Ann,ANN\n", columns)),
            (std::vector<std::string>{"2 Ann|ANN"}));
  // Two name columns: last name, then first name.
  RosterColumns two;
  // The two parts are joined as "last, first" whatever the order of the columns. Where the first
  // name is empty, the last name stands alone without a comma, as in "3 Solo|SOLO".
  two.name = "Nachname";
  two.first_name = "Vorname";
  EXPECT_EQ(Outcome(ReadRosterCsv("Vorname;Nachname;Login\nAnna;Berg;BERGA\n;Solo;SOLO\n", two)),
            (std::vector<std::string>{"2 Berg, Anna|BERGA", "3 Solo|SOLO"}));
  // A column named by the caller must exist. The reader does not fall back on the Vorname header
  // it would know by itself, since that could store names from a column nobody asked for.
  two.first_name = "Rufname";
  EXPECT_EQ(Outcome(ReadRosterCsv("Vorname;Nachname;Login\nAnna;Berg;BERGA\n", two)),
            (std::vector<std::string>{"error: the header row (line 1) has no column 'Rufname'; "
                                      "the headers found: 'Vorname', 'Nachname', 'Login'"}));
  // A file with only one of Last Name and First Name: its names are half
  // names, and the import says so.
  const RosterImport half = ReadRosterCsv("Last Name,User ID\nBerg,BERGA\n", {});
  // The row is still imported: a lone surname column is a warning, not an error.
  EXPECT_EQ(Outcome(half), (std::vector<std::string>{"2 Berg|BERGA"}));
  EXPECT_EQ(half.warnings,
            (std::vector<std::string>{
                "the header row (line 1) has a Last Name column but no first name column: only "
                "last names are stored (give --name-column twice, last name then first name)"}));
  // With both halves present there is nothing to warn of, which shows that the warning comes from
  // the missing column and not from the header "Last Name" itself.
  EXPECT_EQ(ReadRosterCsv("Last Name,First Name,User ID\nBerg,Anna,BERGA\n", {}).warnings,
            std::vector<std::string>{});
  // The name column is still "Pupil" from above and is found, so the message names the ID column
  // alone.
  columns.user_id = "Account";
  EXPECT_EQ(Outcome(ReadRosterCsv("ID,Pupil,Network Login\n7,Ann,ANN\n", columns)),
            (std::vector<std::string>{"error: the header row (line 1) has no column 'Account'; "
                                      "the headers found: 'ID', 'Pupil', 'Network Login'"}));
  // Every column that is missing at once.
  columns.name = "Pupil Name";
  EXPECT_EQ(Outcome(ReadRosterCsv("ID,Pupil,Network Login\n7,Ann,ANN\n", columns)),
            (std::vector<std::string>{"error: the header row (line 1) has no column 'Pupil Name' "
                                      "and no column 'Account'; the headers found: 'ID', "
                                      "'Pupil', 'Network Login'"}));
}

// Rosters as schools export them, in their language, read with no column
// named on the command line: surname, first name and login.
TEST(RosterCsv, HeadersInTheLanguagesOfSchools) {
  // What a header means can depend on its neighbours: "Nome" is the first name beside Cognome,
  // Apelido or Sobrenome, and the German "Name" is the surname beside Vorname. Capitals match too,
  // accented letters included (PRÉNOM, IMIĘ). The Portuguese row has the first name on the left,
  // so taking the columns by position would give "Anna, Berg".
  struct Case {
    const char* language;
    std::string csv;
  } cases[] = {
      {"German", "Nachname;Vorname;Benutzername\nBerg;Anna;bergan\n"},
      {"German, Name beside Vorname", "Name;Vorname;Klasse;Anmeldename\nBerg;Anna;7b;bergan\n"},
      {"French", "Nom;Pr\xC3\xA9nom;Nom d'utilisateur\nBerg;Anna;bergan\n"},
      {"French in capitals", "NOM;PR\xC3\x89NOM;IDENTIFIANT\nBerg;Anna;bergan\n"},
      {"Spanish", "Apellidos;Nombre;Usuario\nBerg;Anna;bergan\n"},
      {"Italian", "Cognome;Nome;Nome utente\nBerg;Anna;bergan\n"},
      {"Dutch", "Achternaam;Voornaam;Gebruikersnaam\nBerg;Anna;bergan\n"},
      {"Polish", "Nazwisko;Imi\xC4\x99;Login\nBerg;Anna;bergan\n"},
      {"Polish in capitals", "NAZWISKO;IMI\xC4\x98;NAZWA U\xC5\xBBYTKOWNIKA\nBerg;Anna;bergan\n"},
      {"Portuguese", "Nome;Apelido;Utilizador\nAnna;Berg;bergan\n"},
      {"Brazilian Portuguese", "Sobrenome;Nome;Usu\xC3\xA1rio\nBerg;Anna;bergan\n"},
  };
  for (const Case& c : cases) {
    const RosterImport import = ReadRosterCsv(c.csv, {});
    EXPECT_EQ(Outcome(import), std::vector<std::string>{"2 Berg, Anna|BERGAN"}) << c.language;
    // Had one of the two name headers gone unrecognised, the import could still hold a student,
    // but with half a name and a warning.
    EXPECT_EQ(import.warnings, std::vector<std::string>{}) << c.language;
  }
  // Neither column is known here, and both gaps are told in one message, so the user can name both
  // at once.
  EXPECT_EQ(Outcome(ReadRosterCsv("Klasse;Geburtsdatum\n7b;2012-01-01\n", {})),
            (std::vector<std::string>{
                "error: the header row (line 1) has no name column (Name, or Last Name and First "
                "Name: Nachname, Vorname; Nom, Pr\xC3\xA9nom; Apellidos, Nombre; Cognome, Nome; "
                "Achternaam, Voornaam; Nazwisko, Imi\xC4\x99; Sobrenome, Nome); give --name-column "
                "and no user ID column (User ID, Username, Login or ID: Benutzername, Identifiant, "
                "Usuario, Nome utente, Gebruikersnaam, Nazwa u\xC5\xBCytkownika, Utilizador); give "
                "--id-column; the headers found: 'Klasse', 'Geburtsdatum'"}));
}

// A "?" or U+FFFD where a letter stood: an earlier export lost it. Stored
// with "?" and said, or refused with --strict.
TEST(RosterCsv, LettersLostBeforeExportAreSaid) {
  const std::string csv =
      "Name,Login\n\"W\xC3\xB3jcik, ?ukasz\",WOJCIKL\n\"M\xEF\xBF\xBDller, Anna\",MULLERA\n"
      "\"Berg, Anna\",BERGA\n";
  const RosterImport kept = ReadRosterCsv(csv, {});
  EXPECT_EQ(Outcome(kept),
            (std::vector<std::string>{"2 W\xA2jcik, ?ukasz|WOJCIKL", "3 M?ller, Anna|MULLERA",
                                      "4 Berg, Anna|BERGA"}));
  // The indexing below needs three students, so a wrong count has to end the test here.
  ASSERT_EQ(kept.students.size(), 3u);
  EXPECT_TRUE(kept.students[0].letters_lost);
  EXPECT_TRUE(kept.students[1].letters_lost);
  EXPECT_FALSE(kept.students[2].letters_lost);
  // The third argument turns strict on: the two marked rows move from students to refused, and the
  // sound row is still imported.
  const RosterImport strict = ReadRosterCsv(csv, {}, true);
  ASSERT_EQ(strict.refused.size(), 2u);
  EXPECT_EQ(strict.refused[0].reason,
            "the name 'W\xC3\xB3jcik, ?ukasz' holds '?' or U+FFFD where a letter stood: letters "
            "probably lost before export (without --strict it is stored as it is, with '?')");
  EXPECT_EQ(strict.students.size(), 1u);
}

TEST(RosterCsv, LettersOutsideCodePage437AreTransliterated) {
  // A letter that code page 437 has is converted and not listed; one it lacks is replaced by plain
  // letters and listed. One letter may become several: "€" is stored as "EUR".
  struct Case {
    std::string name;     // as the CSV has it (UTF-8)
    std::string stored;   // in code page 437
    std::string letters;  // those transliterated, as UTF-8
  } cases[] = {
      {"\xC5\x81ukasz W\xC3\xB3jcik", "Lukasz W\xA2jcik", "\xC5\x81"},  // Ł; ó stays
      {"Dvo\xC5\x99\xC3\xA1k", "Dvor\xA0k", "\xC5\x99"},                // ř; á stays
      {"\xC3\x98stergaard", "Ostergaard", "\xC3\x98"},
      {"\305\236ahin", "Sahin", "\xC5\x9E"},
      {"Strau\xC3\x9F M\xC3\xBCller", "Strau\xE1 M\x81ller", ""},  // ß and ü are there
      {"Ko\xC5\x82\xC5\x82\xC4\x85taj \xE2\x82\xAC", "Kollataj EUR",
       "\xC5\x82\xC4\x85\xE2\x82\xAC"},  // each letter named once
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string csv = "Name,ID\n" + c.name + ",X\n";
    const RosterImport lenient = ReadRosterCsv(csv, {});
    // The streamed text is worked out only on failure; with no student, its first entry is the
    // refusal or the error that tells why.
    ASSERT_EQ(lenient.students.size(), 1u) << Outcome(lenient)[0];
    EXPECT_EQ(lenient.students[0].name, c.stored);
    // The name as the CSV had it is kept beside the stored one, so a report can show both.
    EXPECT_EQ(lenient.students[0].original, c.name);
    // The letters come as a list of UTF-8 strings, joined here for one comparison. In "Kołłątaj €"
    // the "ł" occurs twice but is listed once, which gives "łą€".
    std::string letters;
    for (const std::string& letter : lenient.students[0].transliterated) letters += letter;
    EXPECT_EQ(letters, c.letters);
    const RosterImport strict = ReadRosterCsv(csv, {}, true);
    // Strict refuses a row just when a letter was replaced. "Strauß Müller" has an empty list and
    // passes, although its bytes change on the way to code page 437.
    EXPECT_EQ(strict.students.size(), c.letters.empty() ? 1u : 0u);
    EXPECT_EQ(strict.refused.size(), c.letters.empty() ? 0u : 1u);
  }
  // The reason is written in UTF-8 throughout: the name that would be stored shows "á" as C3 A1,
  // not as the code page 437 byte A0 that a student record would hold.
  EXPECT_EQ(Outcome(ReadRosterCsv("Name,ID\nDvo\xC5\x99\xC3\xA1k,X\n", {}, true)),
            (std::vector<std::string>{"line 2: the name 'Dvo\xC5\x99\xC3\xA1k' holds "
                                      "'\xC5\x99', which code page 437 lacks (without --strict "
                                      "it is stored as 'Dvor\xC3\xA1k')"}));
}

// What a spreadsheet saves as "CSV" in other encodings, as the UTF-8 the
// reader takes, or the one message that says what to do.
TEST(RosterCsv, EncodingsOfSpreadsheetFiles) {
  // The length is given because the text holds NUL bytes, at the first of which a plain C string
  // would end: 2 bytes of mark and 8 characters of 2 bytes make 18. "Ł" is U+0141, so its bytes
  // are 41 01 here and 01 41 below, where "A" is written \x41 because \x01A would be read as the
  // single byte 1Ah.
  const std::string utf16le("\xFF\xFEN\0a\0m\0e\0\n\0A\0\x41\x01\n\0", 18);  // "Name\nAŁ\n"
  const std::string utf16be("\xFE\xFF\0N\0a\0m\0e\0\n\0A\x01\x41\0\n", 18);
  struct Case {
    const char* label;
    std::string bytes;
    // Empty means that the caller named no encoding: the file is then read by its byte-order mark,
    // or as UTF-8. A guess is put into the message but not acted on, so Windows-1252 text is
    // refused until its encoding is named.
    std::string encoding;
    std::string utf8;   // what it reads as
    std::string error;  // or the message
  } cases[] = {
      {"UTF-8 with its mark", "\xEF\xBB\xBFName\n\xC3\xBC\n", "", "Name\n\xC3\xBC\n", ""},
      {"UTF-16, little end first, by its mark", utf16le, "", "Name\nA\xC5\x81\n", ""},
      {"UTF-16, big end first, by its mark", utf16be, "", "Name\nA\xC5\x81\n", ""},
      {"Windows-1252 taken for UTF-8", "Name\nGr\xFC\xDF Gott\n", "", "",
       "the file is not UTF-8 (line 2, byte FCh): it looks like Windows-1252, as spreadsheets "
       "save \"CSV\"; give --encoding windows-1252, or save the file as \"CSV UTF-8\""},
      {"Windows-1252 named", "Name\nGr\xFC\xDF Gott \x80\n", "windows-1252",
       "Name\nGr\xC3\xBC\xC3\x9F Gott \xE2\x82\xAC\n", ""},
      {"UTF-16 without its mark", std::string("N\0a\0\xE9\0", 6), "", "",
       "the file is not UTF-8 (line 1, byte E9h): it looks like UTF-16 without a byte-order "
       "mark; give --encoding UTF-16LE, or save the file as \"CSV UTF-8\""},
      {"UTF-16 of plain letters without its mark, big end first", std::string("\0N\0a\0m\0e", 8),
       "", "",
       "the file is not UTF-8 (line 1, byte 00h): it looks like UTF-16 without a byte-order "
       "mark; give --encoding UTF-16BE, or save the file as \"CSV UTF-8\""},
      {"a byte the named encoding lacks", "Name\nA\x81\n", "windows-1252", "",
       "the file is not windows-1252 text (byte 81h on line 2)"},
      {"UTF-8 cut inside a letter", "Name\nA\xC3", "UTF-8", "",
       "the file is not UTF-8 text (byte C3h on line 2)"},
      {"no such encoding", "Name\n", "klingon", "",
       "the encoding 'klingon' is not known (iconv -l lists the names)"},
  };
  for (const Case& c : cases) {
    const netshell::RosterText text = netshell::DecodeRosterCsv(c.bytes, c.encoding);
    // Both fields are compared in each case: a failure must leave no half-decoded text, and a
    // success no message.
    EXPECT_EQ(text.utf8, c.utf8) << c.label;
    EXPECT_EQ(text.error, c.error) << c.label;
  }
}

TEST(RosterCsv, LimitsOfAStudentFile) {
  // Names and IDs are numbered from 1, so no row is refused as a duplicate and the count of
  // students alone decides.
  auto roster = [](int students) {
    std::string csv = "Name,ID\n";
    for (int i = 1; i <= students; ++i)
      csv += "S" + std::to_string(i) + ",ID" + std::to_string(i) + "\n";
    return ReadRosterCsv(csv, {});
  };
  EXPECT_EQ(roster(642).students.size(), 642u);
  EXPECT_EQ(roster(642).error, "");
  // One student too many is an error for the whole roster, not a refusal of the last row.
  EXPECT_EQ(roster(643).error,
            "the roster has 643 students, more than the 642 a student file holds");
  // A user ID of ten characters fills its field; the home directory name
  // takes all ten.
  EXPECT_EQ(Outcome(ReadRosterCsv("Name,ID\nAl,student001\nBo,STUDENT0.1\n", {})),
            (std::vector<std::string>{"2 Al|STUDENT001",
                                      "line 3: the user ID 'STUDENT0.1' holds a character that "
                                      "cannot stand in a directory name (use A-Z, 0-9 and "
                                      "!#$%&'()-@^_`{}~)"}));
}

// A record is 51 bytes: a five-digit number, the name from offset 5, the user ID from offset 38, a
// blank at 48, then CR LF. For the first student that is 5 + 12 + 21 + 6 + 5 + 2 = 51, the 21
// blanks filling the name out to offset 38.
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
  // The second student has the longest name and ID, 25 and 10 characters. Both must arrive whole
  // and at the same offsets as short ones, with one blank still left between the ID and the line
  // end.
  EXPECT_EQ(bytes.substr(51 + 5, 25), std::string(25, 'N'));
  EXPECT_EQ(bytes.substr(51 + 38, 10), "STUDENT001");
  EXPECT_EQ(bytes.substr(51 + 48, 3), " \r\n");
}

}  // namespace
