#include "tools/roster_csv.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "distribution/class_data.h"
#include "platform/pc/code_page_437.h"
#include "tools/output.h"

namespace netshell {
namespace {

struct CsvRow {
  int line = 0;
  std::vector<std::string> fields;
};

// Splits the CSV into rows of fields. A quoted field keeps separators and
// line ends; "" inside it is one quote; text after its closing quote is
// kept, as spreadsheets read such a field back.
std::vector<CsvRow> SplitCsv(std::string_view text, char separator) {
  std::vector<CsvRow> rows;
  CsvRow row;
  std::string field;
  int line = 1;
  row.line = line;
  bool quoted = false;
  bool field_started = false;  // something (even "") was read for this field
  auto end_field = [&] {
    row.fields.push_back(field);
    field.clear();
    field_started = false;
  };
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
        if (i + 1 < text.size() && text[i + 1] == '"') {
          field += '"';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        if (c == '\n') ++line;
        field += c;
      }
      continue;
    }
    if (c == '"' && !field_started) {
      quoted = true;
      field_started = true;
    } else if (c == separator) {
      end_field();
    } else if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      ++line;
      end_row();
    } else {
      field += c;
      field_started = true;
    }
  }
  if (field_started || !field.empty() || !row.fields.empty()) end_row();
  return rows;
}

std::string Trimmed(std::string_view text) {
  size_t start = 0;
  size_t end = text.size();
  while (start < end && (text[start] == ' ' || text[start] == '\t')) ++start;
  while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  return std::string(text.substr(start, end - start));
}

// A header name as compared: lower case, without blanks, "_" and "-".
std::string HeaderKey(std::string_view text) {
  std::string key;
  for (char c : text) {
    if (c == ' ' || c == '_' || c == '-' || c == '\t') continue;
    key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return key;
}

int FindColumn(const std::vector<std::string>& header, const std::vector<std::string>& keys) {
  for (const std::string& key : keys)
    for (size_t i = 0; i < header.size(); ++i)
      if (HeaderKey(header[i]) == key) return static_cast<int>(i);
  return -1;
}

bool AllEmpty(const CsvRow& row) {
  for (const std::string& field : row.fields)
    if (!Trimmed(field).empty()) return false;
  return true;
}

std::string Field(const CsvRow& row, int column) {
  return column >= 0 && static_cast<size_t>(column) < row.fields.size()
             ? Trimmed(row.fields[static_cast<size_t>(column)])
             : std::string();
}

bool UserIdCharacter(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return c != '\0' && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

// The home directory name handout derives from the user ID.
std::string HomeOf(const std::string& user_id) {
  char entry[kStudentEntryBytes];
  std::memset(entry, ' ', sizeof entry - 1);
  entry[kStudentEntryBytes - 1] = '\0';
  std::memcpy(entry + kStudentUserIdColumn, user_id.data(),
              std::min(user_id.size(), kRosterUserIdChars));
  char home[kHomeDirNameChars + 1];
  HomeDirName(entry, home);
  return home + 1;  // without the leading backslash
}

}  // namespace

bool ToCodePage437(std::string_view utf8, std::string* cp437, std::string* bad) {
  // Spreadsheets write a non-breaking space where a blank was meant.
  std::string text(utf8);
  for (size_t at = text.find("\xC2\xA0"); at != std::string::npos; at = text.find("\xC2\xA0", at))
    text.replace(at, 2, " ");
  std::string refused;
  if (platform::CodePage437FromUtf8(text, cp437, &refused)) return true;
  if (bad != nullptr) *bad = refused.empty() ? "bytes that are not UTF-8" : refused;
  return false;
}

RosterImport ReadRosterCsv(std::string_view csv, const RosterColumns& columns) {
  RosterImport result;
  if (csv.size() >= 3 && csv.substr(0, 3) == "\xEF\xBB\xBF") csv.remove_prefix(3);
  // Spreadsheets set to a decimal comma separate fields with ";".
  const size_t first_line_end = csv.find_first_of("\r\n");
  const std::string_view first_line = csv.substr(0, first_line_end);
  const char separator = first_line.find(',') == std::string_view::npos &&
                                 first_line.find(';') != std::string_view::npos
                             ? ';'
                             : ',';
  const std::vector<CsvRow> rows = SplitCsv(csv, separator);
  size_t header_at = 0;
  while (header_at < rows.size() && AllEmpty(rows[header_at])) ++header_at;
  if (header_at == rows.size()) {
    result.error = "the file holds no header row";
    return result;
  }
  const CsvRow& header = rows[header_at];
  const std::string at_line = " (line " + std::to_string(header.line) + ")";
  int name_column = -1;
  int last_column = -1;
  int first_column = -1;
  if (!columns.name.empty()) {
    name_column = FindColumn(header.fields, {HeaderKey(columns.name)});
    if (name_column < 0) {
      result.error = "the header row" + at_line + " has no column '" + Shown(columns.name) + "'";
      return result;
    }
  } else {
    name_column = FindColumn(header.fields, {"name", "studentname", "fullname", "student"});
    if (name_column < 0) {
      last_column = FindColumn(header.fields, {"lastname", "surname", "familyname"});
      first_column = FindColumn(header.fields, {"firstname", "givenname", "forename"});
      if (last_column < 0 || first_column < 0) {
        result.error = "the header row" + at_line +
                       " names no name column (Name, or Last Name and First Name); give "
                       "--name-column";
        return result;
      }
    }
  }
  const std::string id_header = columns.user_id.empty() ? "" : HeaderKey(columns.user_id);
  const int id_column = FindColumn(
      header.fields, id_header.empty() ? std::vector<std::string>{"userid", "username", "user",
                                                                  "login", "loginid", "id"}
                                       : std::vector<std::string>{id_header});
  if (id_column < 0) {
    result.error =
        columns.user_id.empty()
            ? "the header row" + at_line +
                  " names no user ID column (User ID, Username, Login or ID); give "
                  "--id-column"
            : "the header row" + at_line + " has no column '" + Shown(columns.user_id) + "'";
    return result;
  }

  std::map<std::string, int> ids;    // user ID -> line
  std::map<std::string, int> homes;  // home directory name -> line
  for (size_t r = header_at + 1; r < rows.size(); ++r) {
    const CsvRow& row = rows[r];
    if (AllEmpty(row)) continue;
    auto refuse = [&](const std::string& reason) { result.refused.push_back({row.line, reason}); };
    std::string name_utf8 = Field(row, name_column);
    if (name_column < 0) {
      const std::string last = Field(row, last_column);
      const std::string first = Field(row, first_column);
      name_utf8 = last.empty() || first.empty() ? last + first : last + ", " + first;
    }
    const std::string id_utf8 = Field(row, id_column);
    if (name_utf8.empty()) {
      refuse("the name is empty");
      continue;
    }
    RosterStudent student;
    student.line = row.line;
    std::string bad;
    if (!ToCodePage437(name_utf8, &student.name, &bad)) {
      refuse("the name '" + Shown(name_utf8) + "' holds " +
             (bad == "bytes that are not UTF-8" ? bad : "'" + Shown(bad) + "'") +
             ", which a student file cannot hold (code page 437)");
      continue;
    }
    if (student.name.size() > kRosterNameChars) {
      student.name.resize(kRosterNameChars);
      student.name_cut = true;
    }
    if (id_utf8.empty()) {
      refuse("the user ID is empty");
      continue;
    }
    std::string upper;
    for (char c : id_utf8) upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    if (upper.find_first_of(" \t") != std::string::npos) {
      refuse("the user ID '" + Shown(id_utf8) + "' has a blank inside");
      continue;
    }
    if (upper.size() > kRosterUserIdChars) {
      refuse("the user ID '" + Shown(id_utf8) + "' has " + std::to_string(upper.size()) +
             " characters (at most 10)");
      continue;
    }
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
    if (const auto seen = ids.find(upper); seen != ids.end()) {
      refuse("the user ID " + upper + " is already on line " + std::to_string(seen->second));
      continue;
    }
    const std::string home = HomeOf(upper);
    if (const auto seen = homes.find(home); seen != homes.end()) {
      refuse("the user ID " + upper + " gives the home directory " + home + ", which line " +
             std::to_string(seen->second) + " has already");
      continue;
    }
    ids[upper] = row.line;
    homes[home] = row.line;
    result.students.push_back(student);
  }
  if (result.students.size() > kRosterMaxStudents)
    result.error = "the roster has more than " + std::to_string(kRosterMaxStudents) +
                   " students, the most a student file holds";
  return result;
}

std::string StudentFileBytes(const std::vector<RosterStudent>& students) {
  std::string bytes;
  int number = 0;
  for (const RosterStudent& student : students) {
    std::string record(kStudentRecordBytes - 2, ' ');
    char digits[8];
    std::snprintf(digits, sizeof digits, "%05d", ++number % 100000);
    record.replace(0, 5, digits);
    record.replace(5, std::min(student.name.size(), kRosterNameChars), student.name);
    record.replace(38, std::min(student.user_id.size(), kRosterUserIdChars), student.user_id);
    bytes += record + "\r\n";
  }
  return bytes;
}

}  // namespace netshell
