/*
 * Turns the bytes of a spreadsheet's CSV into numbered student records in three steps a caller
 * makes in order: DecodeRosterCsv gives UTF-8 text, ReadRosterCsv gives the accepted students and
 * the refused rows, and StudentFileBytes writes the accepted ones. ReadRosterCsv splits the text
 * into rows, matches the first row that is not empty against the header names, then takes each
 * later row through a chain of checks that ends at its first fault. Names pass through
 * ToCodePage437Transliterated, which uses ToCodePage437 for one character at a time. Nothing is
 * kept between calls, and faults come back as text in the results, so error must be looked at
 * before students is used.
 */
#include "tools/roster_csv.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "distribution/class_data.h"
#include "platform/pc/code_page_437.h"
#include "platform/pc/text_encoding.h"
#include "platform/pc/utf8.h"
#include "tools/output.h"

namespace netshell {
namespace {

// line is where the row starts in the file, not its index: a quoted field may span several lines.
// Rows are not padded to the header's width, so a column has to be read through Field.
struct CsvRow {
  int line = 0;
  std::vector<std::string> fields;
};

// Splits the CSV into rows of fields. A quoted field keeps separators and
// line ends; "" inside it is one quote; text after its closing quote is
// kept, as spreadsheets read such a field back. A quote that is never
// closed takes the rest of the file into its field: *unclosed_line is then
// the line it opened on (0 when every quote was closed).
std::vector<CsvRow> SplitCsv(std::string_view text, char separator, int* unclosed_line) {
  std::vector<CsvRow> rows;
  CsvRow row;
  std::string field;
  int line = 1;
  row.line = line;
  bool quoted = false;
  // Kept apart from field, because a field that began with a quote can still be empty: only this
  // flag tells "" from nothing read.
  bool field_started = false;  // something (even "") was read for this field
  auto end_field = [&] {
    row.fields.push_back(field);
    field.clear();
    field_started = false;
  };
  // Callers raise line before they call this, since the next row takes its starting line from it.
  // A blank line still gives a row with one empty field, which AllEmpty recognises later.
  auto end_row = [&] {
    end_field();
    rows.push_back(row);
    row = CsvRow{};
    row.line = line;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"') {
        // A doubled quote is taken as a pair, so the second one cannot close the field: "a""b"
        // gives a"b.
        if (i + 1 < text.size() && text[i + 1] == '"') {
          field += '"';
          ++i;
        } else {
          // field_started stays true, so text after the closing quote is added and a further quote
          // is an ordinary character: "a"b"c gives ab"c.
          quoted = false;
        }
      } else {
        // Only LF is counted here, so a CR LF inside a quoted field raises the line once. Without
        // this count, each later row would be reported too high up in the file.
        if (c == '\n') ++line;
        field += c;
      }
      continue;
    }
    // A quote opens a quoted field only as its first character; in 5" pipe it is plain text.
    if (c == '"' && !field_started) {
      quoted = true;
      field_started = true;
      *unclosed_line = line;
    } else if (c == separator) {
      end_field();
    } else if (c == '\r' || c == '\n') {
      // The LF of a CR LF is skipped, or it would end a second, empty row and count one line too
      // many.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      ++line;
      end_row();
    } else {
      field += c;
      field_started = true;
    }
  }
  // Ends a last row that has no line end. After a final line end all three tests are false and no
  // extra row appears; a file ending in a separator still gets its last, empty field.
  if (field_started || !field.empty() || !row.fields.empty()) end_row();
  // Until here *unclosed_line holds the line of the last quote that opened a field, whether or not
  // it was closed.
  if (!quoted) *unclosed_line = 0;
  return rows;
}

std::string Trimmed(std::string_view text) {
  size_t start = 0;
  size_t end = text.size();
  while (start < end && (text[start] == ' ' || text[start] == '\t')) ++start;
  while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  return std::string(text.substr(start, end - start));
}

// A header name as compared: in capitals (letters outside ASCII too),
// without blanks, "_", "-", "." and apostrophes ("Nom d'utilisateur").
std::string HeaderKey(std::string_view text) {
  std::string key;
  // strchr also finds the terminating NUL of its list, so a NUL byte needs the second test to be
  // kept. "Last_Name" and "last name" both become LASTNAME.
  for (char c : platform::Capitals(text))
    if (std::strchr(" _-.'\t", c) == nullptr || c == '\0') key += c;
  // These are sequences of several bytes, which the loop over single bytes above cannot match, so
  // they are erased whole afterwards.
  for (const char* apostrophe : {"\xE2\x80\x99", "\xC2\xA0"})  // ’ and a non-breaking space
    for (size_t at = key.find(apostrophe); at != std::string::npos; at = key.find(apostrophe))
      key.erase(at, std::strlen(apostrophe));
  return key;
}

// The headers schools' exports give the columns, as HeaderKey writes
// them: English, German, French, Spanish, Italian, Dutch, Polish and
// Portuguese, with and without their accents. A whole name ("Name"); a
// last name and a first name ("Nachname", "Vorname"); the login.
const std::vector<std::string> kWholeNameHeaders = {
    "NAME",         "STUDENTNAME",       "FULLNAME",
    "STUDENT",      "VOLLSTÄNDIGERNAME", "VOLLSTAENDIGERNAME",
    "NOMCOMPLET",   "NOMBRECOMPLETO",    "NOMECOMPLETO",
    "NAAM",         "VOLLEDIGENAAM",     "IMIĘINAZWISKO",
    "IMIEINAZWISKO"};
const std::vector<std::string> kLastNameHeaders = {
    "LASTNAME",   "SURNAME",      "FAMILYNAME", "NACHNAME",  "FAMILIENNAME",
    "NOM",        "NOMDEFAMILLE", "APELLIDO",   "APELLIDOS", "COGNOME",
    "ACHTERNAAM", "NAZWISKO",     "SOBRENOME",  "APELIDO",   "APELIDOS"};
const std::vector<std::string> kFirstNameHeaders = {
    "FIRSTNAME", "GIVENNAME", "FORENAME", "VORNAME", "PRÉNOM", "PRENOM",
    "NOMBRE",    "NOME",      "VOORNAAM", "IMIĘ",    "IMIE",   "PRIMEIRONOME"};
// The order is a preference, because FindColumn tries the keys in turn: with the columns "ID" and
// "Username", the second is taken, as USERNAME stands before ID here.
const std::vector<std::string> kLoginHeaders = {"USERID",
                                                "USERNAME",
                                                "USER",
                                                "LOGIN",
                                                "LOGINID",
                                                "ID",
                                                "BENUTZERNAME",
                                                "BENUTZER",
                                                "ANMELDENAME",
                                                "BENUTZERKENNUNG",
                                                "KENNUNG",
                                                "IDENTIFIANT",
                                                "NOMDUTILISATEUR",
                                                "UTILISATEUR",
                                                "USUARIO",
                                                "USUÁRIO",
                                                "NOMBREDEUSUARIO",
                                                "NOMEUTENTE",
                                                "UTENTE",
                                                "GEBRUIKERSNAAM",
                                                "GEBRUIKER",
                                                "INLOGNAAM",
                                                "NAZWAUŻYTKOWNIKA",
                                                "NAZWAUZYTKOWNIKA",
                                                "UŻYTKOWNIK",
                                                "UZYTKOWNIK",
                                                "UTILIZADOR",
                                                "NOMEDEUTILIZADOR",
                                                "NOMEDEUSUÁRIO",
                                                "NOMEDEUSUARIO"};

// A name whose letters an earlier export already lost: "?" or U+FFFD (the
// replacement character) where a letter stood.
bool LettersLost(std::string_view name) {
  return name.find('?') != std::string_view::npos ||
         name.find("\xEF\xBF\xBD") != std::string_view::npos;
}

// The outer loop runs over the keys, so an earlier key wins over a column further left; of two
// columns with the same header the left one is taken. The keys must already be in HeaderKey's
// form. Returns -1 when nothing matches.
int FindColumn(const std::vector<std::string>& header, const std::vector<std::string>& keys) {
  for (const std::string& key : keys)
    for (size_t i = 0; i < header.size(); ++i)
      if (HeaderKey(header[i]) == key) return static_cast<int>(i);
  return -1;
}

// Cells of blanks and tabs count as empty, so a row such as ", ,," is skipped like a blank line.
bool AllEmpty(const CsvRow& row) {
  for (const std::string& field : row.fields)
    if (!Trimmed(field).empty()) return false;
  return true;
}

// A column of -1 and a row too short to reach the column both read as an empty cell, so callers
// need no bounds checks of their own.
std::string Field(const CsvRow& row, int column) {
  return column >= 0 && static_cast<size_t>(column) < row.fields.size()
             ? Trimmed(row.fields[static_cast<size_t>(column)])
             : std::string();
}

// Lower-case letters fail, so the caller must convert to capitals first. NUL is ruled out by hand
// because strchr would find it at the end of its list.
bool UserIdCharacter(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return c != '\0' && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

// The home directory name handout derives from the user ID.
std::string HomeOf(const std::string& user_id) {
  char entry[kStudentEntryBytes];
  // HomeDirName gets a whole student entry, so one is made up here: blanks throughout, a closing
  // NUL, and the user ID in its column. The blanks left over pad a shorter ID.
  std::memset(entry, ' ', sizeof entry - 1);
  entry[kStudentEntryBytes - 1] = '\0';
  std::memcpy(entry + kStudentUserIdColumn, user_id.data(),
              std::min(user_id.size(), kRosterUserIdChars));
  char home[kHomeDirNameChars + 1];
  HomeDirName(entry, home);
  return home + 1;  // without the leading backslash
}

// The line (from 1) that the byte at offset stands on.
int LineAt(std::string_view text, size_t offset) {
  offset = std::min(offset, text.size());
  return 1 +
         static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(offset), '\n'));
}

// Byte E9 becomes "E9h". The parameter is unsigned so that bytes from 80h up do not turn into
// negative numbers when passed to snprintf.
std::string ByteText(unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "%02Xh", byte);
  return text;
}

// What a file that is not UTF-8 most likely is, and how to read it.
std::string NotUtf8Message(std::string_view bytes, size_t bad_offset) {
  // bad_offset must lie inside bytes, as the byte there is quoted.
  const std::string where = "line " + std::to_string(LineAt(bytes, bad_offset)) + ", byte " +
                            ByteText(static_cast<unsigned char>(bytes[bad_offset]));
  const std::string save_hint = ", or save the file as \"CSV UTF-8\"";
  // UTF-16 without its byte-order mark: every other byte of Latin text is 0.
  size_t zeros_even = 0;
  // Their position gives the byte order: "A" is 41 00 in UTF-16LE, with the zero at odd offset 1,
  // and 00 41 in UTF-16BE, with the zero at an even one.
  size_t zeros_odd = 0;
  for (size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] == '\0') ++(i % 2 == 0 ? zeros_even : zeros_odd);
  // One zero byte is enough to choose UTF-16 over Windows-1252, and a tie counts as UTF-16LE.
  if (zeros_even + zeros_odd > 0)
    return "the file is not UTF-8 (" + where +
           "): it looks like UTF-16 without a byte-order mark; give --encoding " +
           (zeros_odd >= zeros_even ? "UTF-16LE" : "UTF-16BE") + save_hint;
  return "the file is not UTF-8 (" + where +
         "): it looks like Windows-1252, as spreadsheets save \"CSV\"; give --encoding "
         "windows-1252" +
         save_hint;
}

}  // namespace

RosterText DecodeRosterCsv(std::string_view bytes, const std::string& encoding) {
  RosterText result;
  const bool utf16_mark = bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') ||
                                                (bytes[0] == '\xFE' && bytes[1] == '\xFF'));
  // An encoding the caller names wins over a byte-order mark, and the mark wins over the default
  // of UTF-8. The guesses in NotUtf8Message are only made when neither was there.
  const std::string used = !encoding.empty() ? encoding : utf16_mark ? "UTF-16" : "UTF-8";
  size_t bad_offset = 0;
  switch (platform::DecodeToUtf8(bytes, used.c_str(), &result.utf8, &bad_offset)) {
    case platform::TextDecodeStatus::kOk:
      // NUL is UTF-8 but never text: a UTF-16 file of plain letters
      // without its byte-order mark reads as valid UTF-8 full of them.
      if (encoding.empty() && !utf16_mark && bytes.find('\0') != std::string_view::npos) {
        // The decoding itself succeeded, so the text is dropped here to keep it from being
        // returned beside an error.
        result.utf8.clear();
        result.error = NotUtf8Message(bytes, bytes.find('\0'));
      }
      break;
    case platform::TextDecodeStatus::kUnknownEncoding:
      result.error = "the encoding '" + Shown(used) + "' is not known (iconv -l lists the names)";
      break;
    case platform::TextDecodeStatus::kInvalidBytes:
      bad_offset = std::min(bad_offset, bytes.size() - 1);  // a failure stops before the end
      if (encoding.empty() && !utf16_mark) {
        result.error = NotUtf8Message(bytes, bad_offset);
      } else {
        // Line numbers count LF bytes, which UTF-16 does not have alone.
        const std::string where = used.rfind("UTF-16", 0) == 0 || used.rfind("utf-16", 0) == 0
                                      ? "at byte " + std::to_string(bad_offset)
                                      : "on line " + std::to_string(LineAt(bytes, bad_offset));
        result.error = "the file is not " + Shown(used) + " text (byte " +
                       ByteText(static_cast<unsigned char>(bytes[bad_offset])) + " " + where + ")";
      }
      break;
  }
  return result;
}

bool ToCodePage437(std::string_view utf8, std::string* cp437, std::string* bad) {
  // Spreadsheets write a non-breaking space where a blank was meant.
  std::string text(utf8);
  // The search goes on from the blank just written, which cannot match again, so the loop ends.
  for (size_t at = text.find("\xC2\xA0"); at != std::string::npos; at = text.find("\xC2\xA0", at))
    text.replace(at, 2, " ");
  std::string refused;
  if (platform::CodePage437FromUtf8(text, cp437, &refused)) return true;
  // An empty refused means there is no character to show. ReadRosterCsv compares bad with this
  // exact wording to leave out the quotes around it, so the two texts must change together.
  if (bad != nullptr) *bad = refused.empty() ? "bytes that are not UTF-8" : refused;
  return false;
}

// Works character by character, so that one letter outside code page 437 is respelled while its
// neighbours keep their exact form. Both output lists start empty, and after a return of false
// *cp437 holds only the part before the refused character.
bool ToCodePage437Transliterated(std::string_view utf8, std::string* cp437,
                                 std::vector<std::string>* transliterated, std::string* bad) {
  cp437->clear();
  transliterated->clear();
  std::string piece;
  for (size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    // A byte that starts no sequence is a piece of its own, refused below.
    const int length = std::max(1, platform::Utf8SequenceLength(lead));
    // substr stops at the end of the text, so a sequence cut off there gives a shorter piece.
    // Moving on by the size of that piece, at least one byte, keeps i within the text and the loop
    // moving.
    const std::string_view character = utf8.substr(i, static_cast<size_t>(length));
    i += character.size();
    std::string refused;
    if (ToCodePage437(character, &piece, &refused)) {
      *cp437 += piece;
      continue;
    }
    // Only a whole character that code page 437 lacks is transliterated;
    // control characters and broken bytes are refused as they are.
    if (lead < 0x80 || refused != character ||
        !platform::TransliterateToCodePage437(character, &piece)) {
      if (bad != nullptr) *bad = refused;
      return false;
    }
    *cp437 += piece;
    // Each letter is listed once however often it occurs: a name with two "Ł" reports one.
    if (std::find(transliterated->begin(), transliterated->end(), refused) == transliterated->end())
      transliterated->push_back(refused);
  }
  return true;
}

// A fault of the whole file returns early with error set; a fault of one row goes to refused and
// reading continues. Columns are settled once from the header, and the row loop relies on them.
RosterImport ReadRosterCsv(std::string_view csv, const RosterColumns& columns, bool strict) {
  RosterImport result;
  // Left in place, the mark would become part of the first header, which would then match no key.
  if (csv.size() >= 3 && csv.substr(0, 3) == "\xEF\xBB\xBF") csv.remove_prefix(3);
  // Spreadsheets set to a decimal comma separate fields with ";".
  const size_t first_line_end = csv.find_first_of("\r\n");
  const std::string_view first_line = csv.substr(0, first_line_end);
  // ";" is taken only when the first line has no comma at all: "Name;User ID" is split at ";",
  // while a line holding both, or neither, is split at ",".
  const char separator = first_line.find(',') == std::string_view::npos &&
                                 first_line.find(';') != std::string_view::npos
                             ? ';'
                             : ',';
  int unclosed_line = 0;
  const std::vector<CsvRow> rows = SplitCsv(csv, separator, &unclosed_line);
  // Checked before the rows are used, since students after the open quote would otherwise vanish
  // into one field without a word.
  if (unclosed_line != 0) {
    result.error = "line " + std::to_string(unclosed_line) +
                   ": a field's opening quote (\") is never closed, so the rest of the file "
                   "would be read into that one field";
    return result;
  }
  size_t header_at = 0;
  while (header_at < rows.size() && AllEmpty(rows[header_at])) ++header_at;
  if (header_at == rows.size()) {
    result.error = "the file holds no header row";
    return result;
  }
  const CsvRow& header = rows[header_at];
  const std::string at_line = " (line " + std::to_string(header.line) + ")";
  // Either name_column is set and used alone, or it is -1 and the name is built from the other
  // two. -1 means there is no such column.
  int name_column = -1;
  int last_column = -1;
  int first_column = -1;
  // Every column that is not there is named at once, with the headers the
  // row has.
  std::vector<std::string> missing;
  auto no_column = [&](const std::string& name) {
    missing.push_back("no column '" + Shown(name) + "'");
  };
  if (!columns.name.empty() && !columns.first_name.empty()) {
    // The wanted name and the headers both go through HeaderKey, so "last name" finds "Last_Name".
    last_column = FindColumn(header.fields, {HeaderKey(columns.name)});
    first_column = FindColumn(header.fields, {HeaderKey(columns.first_name)});
    if (last_column < 0) no_column(columns.name);
    if (first_column < 0) no_column(columns.first_name);
  } else if (!columns.name.empty()) {
    name_column = FindColumn(header.fields, {HeaderKey(columns.name)});
    if (name_column < 0) no_column(columns.name);
  } else {
    // "Nom;Prénom" sets last 0 and first 1. "Name;Vorname" sets name 0 and first 1, and the swap
    // below turns that into last 0 and first 1 with no whole name.
    last_column = FindColumn(header.fields, kLastNameHeaders);
    first_column = FindColumn(header.fields, kFirstNameHeaders);
    name_column = FindColumn(header.fields, kWholeNameHeaders);
    // A whole name is taken as it is; but a first name beside a "Name"
    // column and no last name ("Name;Vorname") makes that column the last
    // name's.
    if (first_column >= 0 && last_column < 0 && name_column >= 0)
      std::swap(last_column, name_column);
    // Clearing the pair keeps the rule that a whole name and name parts are never both in use.
    if (name_column >= 0) last_column = first_column = -1;
    if (name_column < 0 && last_column < 0 && first_column < 0)
      missing.push_back(
          "no name column (Name, or Last Name and First Name: Nachname, Vorname; "
          "Nom, Prénom; Apellidos, Nombre; Cognome, Nome; Achternaam, Voornaam; "
          "Nazwisko, Imię; Sobrenome, Nome); give --name-column");
    // One of the two: the names are half names, which the teacher must know.
    else if (name_column < 0 && (last_column < 0 || first_column < 0))
      result.warnings.push_back(
          "the header row" + at_line + " has a " +
          Shown(header.fields[static_cast<size_t>(std::max(last_column, first_column))]) +
          " column but no " + (last_column < 0 ? "last" : "first") + " name column: only " +
          (last_column < 0 ? "first" : "last") +
          " names are stored (give --name-column twice, last name then first name)");
  }
  const std::string id_header = columns.user_id.empty() ? "" : HeaderKey(columns.user_id);
  // A column asked for, such as "Kürzel", is looked up alone: if it is absent, that is reported
  // even when the header has a usual login column.
  const int id_column = FindColumn(
      header.fields, id_header.empty() ? kLoginHeaders : std::vector<std::string>{id_header});
  if (id_column < 0) {
    if (columns.user_id.empty())
      missing.push_back(
          "no user ID column (User ID, Username, Login or ID: Benutzername, "
          "Identifiant, Usuario, Nome utente, Gebruikersnaam, Nazwa "
          "użytkownika, Utilizador); give --id-column");
    else
      no_column(columns.user_id);
  }
  if (!missing.empty()) {
    std::string found;
    for (const std::string& field : header.fields)
      if (!Trimmed(field).empty())
        found += (found.empty() ? "'" : ", '") + Shown(Trimmed(field)) + "'";
    std::string problems;
    // Joins the problems as a sentence: two give "a and b", three give "a, b and c".
    for (size_t i = 0; i < missing.size(); ++i)
      problems += (i == 0 ? "" : i + 1 == missing.size() ? " and " : ", ") + missing[i];
    result.error = "the header row" + at_line + " has " + problems +
                   "; the headers found: " + (found.empty() ? "none" : found);
    return result;
  }

  // Only accepted rows are entered in these maps, so a refused row does not block a later row with
  // the same user ID.
  std::map<std::string, int> ids;    // user ID -> line
  std::map<std::string, int> homes;  // home directory name -> line
  for (size_t r = header_at + 1; r < rows.size(); ++r) {
    const CsvRow& row = rows[r];
    if (AllEmpty(row)) continue;
    // Only records the reason. Each use is followed by continue, which is what keeps the row out
    // of students and gives it a single reason.
    auto refuse = [&](const std::string& reason) { result.refused.push_back({row.line, reason}); };
    std::string name_utf8 = Field(row, name_column);
    if (name_column < 0) {
      const std::string last = Field(row, last_column);
      const std::string first = Field(row, first_column);
      // "Doe" and "Jane" give "Doe, Jane". With one of them empty the other stands alone, without
      // a stray comma.
      name_utf8 = last.empty() || first.empty() ? last + first : last + ", " + first;
    }
    const std::string id_utf8 = Field(row, id_column);
    if (name_utf8.empty()) {
      refuse("the name is empty");
      continue;
    }
    RosterStudent student;
    student.line = row.line;
    // Taken before replacement, transliteration and cutting, so that a report can show the name as
    // it was read.
    student.original = name_utf8;
    student.letters_lost = LettersLost(name_utf8);
    if (student.letters_lost && strict) {
      refuse("the name '" + Shown(name_utf8) +
             "' holds '?' or U+FFFD where a letter stood: letters probably lost before export "
             "(without --strict it is stored as it is, with '?')");
      continue;
    }
    // The replacement character has no place in a student file: a "?".
    for (size_t at = name_utf8.find("\xEF\xBF\xBD"); at != std::string::npos;
         at = name_utf8.find("\xEF\xBF\xBD", at))
      name_utf8.replace(at, 3, "?");
    std::string bad;
    if (!ToCodePage437Transliterated(name_utf8, &student.name, &student.transliterated, &bad)) {
      refuse("the name '" + Shown(name_utf8) + "' holds " +
             (bad == "bytes that are not UTF-8" ? bad : "'" + Shown(bad) + "'") +
             ", which a student file cannot hold (code page 437)");
      continue;
    }
    // Tested after the conversion, because only that finds the lacking letters, and the message
    // can then show how the name would be stored.
    if (strict && !student.transliterated.empty()) {
      std::string letters;
      for (const std::string& letter : student.transliterated)
        letters += (letters.empty() ? "'" : ", '") + Shown(letter) + "'";
      refuse("the name '" + Shown(name_utf8) + "' holds " + letters +
             ", which code page 437 lacks (without --strict it is stored as '" +
             Shown(platform::Utf8FromCodePage437(student.name)) + "')");
      continue;
    }
    // Catches what the earlier test for an empty name lets through: Trimmed leaves non-breaking
    // spaces alone, and the conversion has since made them blanks.
    if (Trimmed(student.name).empty()) {
      refuse("the name '" + Shown(name_utf8) + "' has no letter a student file can hold");
      continue;
    }
    // Cut only now, when each character is one byte: cutting the UTF-8 text could split a
    // character, and a transliteration can lengthen the name.
    if (student.name.size() > kRosterNameChars) {
      student.name.resize(kRosterNameChars);
      student.name_cut = true;
    }
    if (id_utf8.empty()) {
      refuse("the user ID is empty");
      continue;
    }
    std::string upper;
    // Only a to z are changed, whatever the locale; bytes of other letters stay as they are and
    // are refused by UserIdCharacter below.
    for (char c : id_utf8) upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    // Field has trimmed the ends, so a blank found here is an inner one. It is tested before the
    // general character check to give a plainer reason.
    if (upper.find_first_of(" \t") != std::string::npos) {
      refuse("the user ID '" + Shown(id_utf8) + "' has a blank inside");
      continue;
    }
    // Must come before HomeOf, which copies no more than this many characters and would ignore the
    // rest.
    if (upper.size() > kRosterUserIdChars) {
      refuse("the user ID '" + Shown(id_utf8) + "' has " + std::to_string(upper.size()) +
             " characters (at most 10)");
      continue;
    }
    // The index of the first character that is not allowed, or npos. For "MüLLER" it is 1, the
    // first byte of "ü".
    const size_t odd = [&] {
      for (size_t i = 0; i < upper.size(); ++i)
        if (!UserIdCharacter(upper[i])) return i;
      return std::string::npos;
    }();
    if (odd != std::string::npos) {
      refuse("the user ID '" + Shown(id_utf8) +
             "' holds a character that cannot stand in a directory name (use A-Z, 0-9 and "
             "!#$%&'()-@^_`{}~)");
      continue;
    }
    student.user_id = upper;
    // Tested before the home directory: the same ID also gives the same home, and the repeated ID
    // is the clearer reason.
    if (const auto seen = ids.find(upper); seen != ids.end()) {
      refuse("the user ID " + upper + " is already on line " + std::to_string(seen->second));
      continue;
    }
    // User IDs that differ may still lead to one home directory name; the later row is refused so
    // that two students do not share it.
    const std::string home = HomeOf(upper);
    if (const auto seen = homes.find(home); seen != homes.end()) {
      refuse("the user ID " + upper + " gives the home directory " + home + ", which line " +
             std::to_string(seen->second) + " has already");
      continue;
    }
    // Entered only after the last check has passed, together with the student, so both maps
    // describe exactly the accepted rows.
    ids[upper] = row.line;
    homes[home] = row.line;
    result.students.push_back(student);
  }
  // Counts accepted students, not rows, and exactly the maximum still passes. The students stay in
  // the result beside the error.
  if (result.students.size() > kRosterMaxStudents)
    result.error = "the roster has " + std::to_string(result.students.size()) +
                   " students, more than the " + std::to_string(kRosterMaxStudents) +
                   " a student file holds";
  return result;
}

// Expects students as ReadRosterCsv accepts them, already in code page 437 and within the field
// widths.
std::string StudentFileBytes(const std::vector<RosterStudent>& students) {
  std::string bytes;
  long number = 0;
  for (const RosterStudent& student : students) {
    char record[StudentRecordLayout::kBytes];
    // The number is the place in the list, not the CSV line, so refused rows leave no gaps: the
    // first record is 1.
    WriteStudentRecord(++number, student.name, student.user_id, record);
    // The length is given explicitly, so a NUL inside a record would not end the copy early.
    bytes.append(record, sizeof record);
  }
  return bytes;
}

}  // namespace netshell
