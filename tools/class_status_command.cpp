// netshell class status: for each student and file handed out, what became
// of it, decided by content: missing (never handed out to them), deleted
// (handed out and gone), untouched (the same bytes as a version handed out,
// by SHA-256), changed (with the date of the change, and, with --due, on
// time or late by how much). The record of hand-outs says who was given
// what; the teacher's own file stands in for a student the record knows
// nothing of. The table ends with a summary line.
#include <iostream>
#include <set>

#include "platform/pc/code_page_437.h"
#include "tools/class_copy.h"
#include "tools/class_record.h"
#include "tools/output.h"
#include "tools/progress_line.h"

namespace netshell {
namespace {

// A file asked about: its name in the homes, and the teacher's own copy's
// hash when the teacher's file can be read.
struct AskedFile {
  std::string host;
  std::string name;
  std::string sha256;  // "" when the teacher's file is not there
};

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A code page 437 text padded with blanks to width characters, as UTF-8.
std::string Padded(const std::string& cp437, size_t width) {
  std::string text = cp437;
  if (text.size() < width) text.append(width - text.size(), ' ');
  return FromCodePage437(text);
}

// UTF-8 text padded with blanks to width characters; a longer text gets
// two blanks after it.
std::string PaddedText(const std::string& utf8, size_t width) {
  size_t characters = 0;
  for (char c : utf8) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return utf8 + std::string(characters + 2 <= width ? width - characters : 2, ' ');
}

struct Tally {
  size_t changed = 0, late = 0, untouched = 0, deleted = 0, never = 0, no_home = 0, links = 0,
         unreadable = 0;
  std::string Text(bool due) const {
    std::string text = Count(changed, "changed", "changed") +
                       (due ? " (" + std::to_string(late) + " late)" : "") + ", " +
                       std::to_string(untouched) + " untouched, " + std::to_string(deleted) +
                       " deleted, " + std::to_string(never) + " never given";
    if (no_home)
      text += ", " + Count(no_home, "without a home directory", "without a home directory");
    if (links)
      text += ", " + Count(links, "a link to another user's file", "links to another user's file");
    if (unreadable) text += ", " + Count(unreadable, "could not be read", "could not be read");
    return text;
  }
};

}  // namespace

int Status(const CopyOptions& options, const ClassSetup& setup,
           const std::vector<Student>& students, bool json) {
  if (setup.arguments.empty())
    return UsageError("class status takes the class name and the files handed out");
  if (json && options.csv) return UsageError("--json and --csv: one of the two");
  const Record record = ReadRecord(platform::Utf8FromCodePage437(setup.class_dir));
  for (const std::string& damaged : record.damaged)
    Fail(kExitOk, "the record " + damaged + " (passed over)");
  if (!record.unreadable.empty())
    Fail(kExitOk, "the record of hand-outs cannot be read (" + record.unreadable +
                      "): each file is compared with the teacher's own");
  const Given given(record);
  std::vector<AskedFile> files;
  for (const std::string& path : setup.arguments) {
    AskedFile file{path, BaseName(path), ""};
    if (!platform::DosLongNameAllowed(file.name.c_str()))
      return Fail(kExitRefused, Shown(file.name) + ": no file in a home can have this name");
    uint16_t handle = platform::kDosNoHandle;
    uint16_t code = platform::DosOpenHostFile(path.c_str(), &handle);
    if (code == 0) {
      file.sha256 = Sha256Of(handle, &code);
      code = CloseAfter(handle, code);
    }
    // Without the teacher's file, the record alone tells what was handed out.
    if (code != 0 && given.ToAnybody(file.name) == nullptr)
      return Fail(kExitRefused, Shown(file.name) + ": cannot read " + Quoted(path) + ": " +
                                    Reason(code, "") + ", and the record knows no hand-out of it");
    files.push_back(file);
  }

  const bool with_due = options.has_due;
  if (options.csv)
    std::cout << "user_id,name,file,state,date,size" << (with_due ? ",late_by" : "") << "\r\n";
  if (!json && !options.csv)
    std::cout << Padded("User ID", 12) << Padded("Name", 27) << PaddedText("File", 14) << "State\n";
  std::string items;
  Tally tally;
  for (const Student& student : students) {
    Home home;
    std::string problem;
    const bool has_home = StudentHome(setup.class_dir, student, &home, &problem);
    const std::string id = student.Id();
    for (const AskedFile& file : files) {
      std::string state = "no home directory";
      std::string detail;  // what the table says after the state
      if (!has_home && problem.find("cannot be reached") != std::string::npos) state = problem;
      Found there;
      std::string late;
      int64_t late_seconds = 0;
      const std::set<std::string>* handed = given.To(id, file.name);
      if (has_home) {
        const std::string path = Within(home.path, file.name);
        uint16_t code = LookAt(path, &there);
        if (code == 0 && there.exists && (there.attributes & platform::kAttrDirectory) != 0)
          there = Found();
        if (code != 0) {
          state = "could not be read: " + Reason(code, home.dos);
        } else if (!there.exists) {
          state = handed != nullptr ? "deleted" : "missing";
        } else {
          uint16_t theirs = platform::kDosNoHandle;
          std::string hash;
          code = platform::DosLongOpen(path.c_str(), platform::kOpenRead, &theirs);
          if (code == 0) {
            hash = Sha256Of(theirs, &code);
            code = CloseAfter(theirs, code);
          }
          // The versions this student was given; for a student the record
          // knows nothing of, any version handed out, or the teacher's own.
          std::set<std::string> versions;
          if (handed != nullptr) {
            versions = *handed;
          } else {
            if (const std::set<std::string>* any = given.ToAnybody(file.name)) versions = *any;
            if (!file.sha256.empty()) versions.insert(file.sha256);
          }
          if (code == platform::kDosLinkRefused) {
            // The link rule holds here too: what a link of theirs leads to
            // is not theirs to show.
            state = "a link to another user's file";
            there = Found();
          } else if (code != 0) {
            state = "could not be read: " + Reason(code, home.dos);
          } else if (versions.count(hash) != 0) {
            state = "untouched";
          } else {
            state = "changed";
            late = LateFor(options, there.date, there.time, &late_seconds);
            detail = "  " + DateText(there.date, there.time) + ", " + ByteCount(there.size) +
                     (with_due ? ", " + (late.empty() ? std::string("on time") : late) : "");
          }
        }
      }
      if (state == "changed") {
        ++tally.changed;
        tally.late += late.empty() ? 0 : 1;
      } else if (state == "untouched") {
        ++tally.untouched;
      } else if (state == "deleted") {
        ++tally.deleted;
      } else if (state == "missing") {
        ++tally.never;
      } else if (state == "a link to another user's file") {
        ++tally.links;
      } else if (state == "no home directory" ||
                 state.find("cannot be reached") != std::string::npos) {
        ++tally.no_home;
      } else {
        ++tally.unreadable;
      }
      const std::string date = there.exists ? DateText(there.date, there.time) : "";
      const std::string size = there.exists ? std::to_string(there.size) : "";
      if (json) {
        items += std::string(items.empty() ? "" : ", ") + "{\"user_id\": " + Json(id) +
                 ", \"name\": " + Json(FromCodePage437(student.name)) +
                 ", \"file\": " + Json(file.name) + ", \"state\": " + Json(state) +
                 ", \"date\": " + (there.exists ? Json(date) : "null") +
                 ", \"size\": " + (there.exists ? size : "null") +
                 (with_due && state == "changed"
                      ? std::string(", \"late\": ") + (late.empty() ? "false" : "true") +
                            ", \"late_by_seconds\": " + std::to_string(late_seconds)
                      : "") +
                 "}";
      } else if (options.csv) {
        std::cout << CsvCell(Shown(id)) << "," << CsvCell(Shown(FromCodePage437(student.name)))
                  << "," << CsvCell(Shown(file.name)) << "," << CsvCell(state) << ","
                  << CsvCell(date) << "," << CsvCell(size)
                  << (with_due ? "," + CsvCell(late.empty() ? "" : LateText(late_seconds)) : "")
                  << "\r\n";
      } else {
        std::cout << Shown(Padded(student.user_id, 12)) << Shown(Padded(student.name, 27))
                  << PaddedText(Shown(file.name), 14) << state << detail << "\n";
      }
    }
  }
  if (json) {
    std::cout << "{\"class\": " << Json(setup.name) << ", \"status\": [" << items
              << "], \"summary\": {\"changed\": " << tally.changed
              << ", \"late\": " << (with_due ? std::to_string(tally.late) : "null")
              << ", \"untouched\": " << tally.untouched << ", \"deleted\": " << tally.deleted
              << ", \"never_given\": " << tally.never << ", \"no_home\": " << tally.no_home
              << ", \"links\": " << tally.links << ", \"unreadable\": " << tally.unreadable
              << "}}\n";
  } else if (!options.csv) {
    std::cout << tally.Text(with_due) << ".\n";
  }
  return kExitOk;
}

}  // namespace netshell
