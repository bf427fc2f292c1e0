// netshell class return CLASS DIR [--into SUBFOLDER]: the marked work of
// DIR/<USERID>/ back into each student's home, or a subfolder of it (made
// when missing, the student's). Never over a student's file: a file of
// that name is kept as a numbered backup (NAME.~1~) before the marked copy
// takes its name, or, with --existing skip, left alone and the marked copy
// not returned; a file that holds the same bytes already is there. What is
// returned is the student's (as a hand-out is) and goes into the record.
#include <algorithm>
#include <iostream>

#include "platform/dos/drives.h"
#include "platform/pc/code_page_437.h"
#include "platform/pc/host_console.h"
#include "tools/class_copy.h"
#include "tools/class_record.h"
#include "tools/output.h"
#include "tools/progress_line.h"

namespace netshell {
namespace {

// --into: names of folders below the home, each one a folder may take.
bool SplitSubfolder(const std::string& text, std::vector<std::string>* names) {
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\\' && text[i] != '/') continue;
    const std::string name = text.substr(start, i - start);
    start = i + 1;
    if (name.empty()) continue;
    if (name == "." || name == ".." || !platform::DosLongNameAllowed(name.c_str())) return false;
    names->push_back(name);
  }
  return !names->empty();
}

struct Returned {
  std::string problem;
  std::vector<Found> files;
  size_t backups_left = 0;            // numbered backups in DIR/<USERID>, not returned
  std::vector<std::string> returned;  // names
  std::vector<std::pair<std::string, std::string>> kept;  // name, the student's own kept as
  std::vector<std::string> there;                         // the same bytes were there already
  std::vector<std::string> skipped;
  std::vector<std::string> failed;  // "NAME: why"
};

// The folder the marked work goes into, made when missing: 0 or the code,
// *folder the long path, *there whether it is there (a dry run makes none).
uint16_t Destination(const Home& home, const std::vector<std::string>& below, bool make,
                     std::string* folder, bool* there) {
  *folder = home.path;
  *there = true;
  for (const std::string& name : below) {
    *folder = Within(*folder, name);
    Found found;
    if (const uint16_t code = LookAt(*folder, &found); code != 0) return code;
    if (found.exists && (found.attributes & platform::kAttrDirectory) == 0)
      return platform::kDosAccessDenied;
    if (!found.exists && !make) {
      *there = false;
      return 0;
    }
    if (!found.exists) {
      if (const uint16_t code =
              platform::DosLongMakeDirectory(folder->c_str(), platform::kReplaceForFolderOwner);
          code != 0)
        return code;
    }
  }
  return 0;
}

}  // namespace

int Return(const CopyOptions& options, const ClassSetup& setup,
           const std::vector<Student>& students, bool json) {
  if (setup.arguments.size() != 1)
    return UsageError(
        "class return takes the class name and the folder of marked work, DIR "
        "(DIR/<USERID>/ for each student)");
  const std::string dir = setup.arguments[0];
  std::vector<std::string> below;
  if (!options.into.empty() && !SplitSubfolder(options.into, &below))
    return UsageError("--into takes a folder in the home (Marked, or Marked\\Quiz 2), not " +
                      Quoted(options.into));
  const char letter = FreeDriveLetter();
  if (letter == 0) return Fail(kExitRefused, "no drive letter is free for the folder DIR");
  const std::string root = std::string(1, letter) + ":\\";

  std::vector<Returned> returned(students.size());
  uint64_t total_bytes = 0;
  for (size_t s = 0; s < students.size(); ++s) {
    Returned& r = returned[s];
    std::string folder;
    if (!FolderName(students[s].user_id, &folder)) {
      r.problem = "the user ID cannot name a folder";
      continue;
    }
    const std::string marked = dir + "/" + folder;
    const uint16_t code = platform::DosSubstHostFolder(letter, marked.c_str(), false);
    if (code == platform::kDosPathNotFound || code == platform::kDosFileNotFound) continue;
    if (code != 0) {
      r.problem = "cannot read " + Quoted(marked) + ": " + Reason(code, "");
      continue;
    }
    platform::DosFindData data;
    uint16_t found =
        platform::DosLongFindFirst((root + "*").c_str(), platform::kAttrReadOnly, &data);
    for (; found == 0; found = platform::DosLongFindNext(&data)) {
      Found file = FromFindData(data);
      if (IsNumberedBackup(file.name)) {
        ++r.backups_left;
        continue;
      }
      total_bytes += file.size;
      r.files.push_back(file);
    }
    if (found != platform::kDosNoMoreFiles && found != platform::kDosFileNotFound)
      r.problem = "cannot read " + Quoted(marked) + ": " + Reason(found, "");
    platform::DriveRemove(letter);
  }

  ProgressLine progress(!options.quiet && !options.dry_run, static_cast<int>(students.size()),
                        total_bytes);
  uint64_t done_bytes = 0;
  std::vector<RecordLine> record;
  const std::string when = platform::LocalTimeNowText();
  const std::string into = options.into.empty() ? "" : [&] {
    std::string joined;
    for (const std::string& name : below) joined += (joined.empty() ? "" : "\\") + name;
    return joined;
  }();
  for (size_t s = 0; s < students.size(); ++s) {
    Returned& r = returned[s];
    const Student& student = students[s];
    if (r.files.empty() || !r.problem.empty()) {
      progress.Update(static_cast<int>(s + 1), done_bytes);
      continue;
    }
    Home home;
    if (!StudentHome(setup.class_dir, student, &home, &r.problem)) continue;
    std::string folder;
    bool folder_there = true;
    const uint16_t made = Destination(home, below, !options.dry_run, &folder, &folder_there);
    if (made != 0) {
      r.problem = "cannot make the folder " + Quoted(options.into) + " in the home: " +
                  (made == platform::kDosAccessDenied ? "a file is in the way, or the home "
                                                        "takes no folder"
                                                      : Reason(made, home.dos));
      continue;
    }
    std::string marked_folder;
    FolderName(student.user_id, &marked_folder);
    const std::string marked = dir + "/" + marked_folder;
    // Read before; gone or moved meanwhile, it returns nothing.
    if (const uint16_t code = platform::DosSubstHostFolder(letter, marked.c_str(), false);
        code != 0) {
      r.problem = "cannot read " + Quoted(marked) + ": " + Reason(code, "");
      continue;
    }
    for (const Found& file : r.files) {
      done_bytes += file.size;
      const std::string& name = file.name;
      auto fail = [&](const std::string& why) { r.failed.push_back(Shown(name) + ": " + why); };
      if (!platform::DosLongNameAllowed(name.c_str())) {
        fail(
            "its name cannot be written in a home (not UTF-8 text, a control character or a "
            "backslash in it)");
        continue;
      }
      uint16_t source = platform::kDosNoHandle;
      uint16_t code = platform::DosLongOpen((root + name).c_str(), platform::kOpenRead, &source);
      platform::DosFileLook before;
      std::string hash;
      if (code == 0) code = platform::DosLookAtFile(source, &before);
      if (code == 0) hash = Sha256Of(source, &code);
      const std::string destination = Within(folder, name);
      Found there;
      if (code == 0 && folder_there) code = LookAt(destination, &there);
      if (code != 0) {
        fail(Reason(code, home.dos));
        if (source != platform::kDosNoHandle) CloseReadFile(source);
        continue;
      }
      RecordLine line{when, "return", into, name, before.bytes, DateText(file.date, file.time),
                      hash, {}};
      std::string backup;
      std::string result = "returned";
      if (there.exists && (there.attributes & platform::kAttrDirectory) != 0) {
        fail("a folder of that name is in the way");
        result = "failed";
      } else if (there.exists) {
        uint16_t theirs = platform::kDosNoHandle;
        code = platform::DosLongOpen(destination.c_str(), platform::kOpenRead, &theirs);
        std::string their_hash;
        if (code == 0) {
          their_hash = Sha256Of(theirs, &code);
          code = CloseAfter(theirs, code);
        }
        if (code != 0) {
          fail(Reason(code, home.dos));
          result = "failed";
        } else if (their_hash == hash) {
          r.there.push_back(name);
          result = "already there";
        } else if (options.skip_existing) {
          r.skipped.push_back(name);
          result = "skipped";
        } else if ((code = NumberedBackup(folder, there.name, &backup)) != 0) {
          fail(Reason(code, home.dos));
          result = "failed";
        }
      }
      if (result == "returned" && !options.dry_run) {
        const std::string backup_path = Within(folder, backup);
        std::string why;
        if (!backup.empty() && (code = platform::DosLongRename(Within(folder, there.name).c_str(),
                                                               backup_path.c_str())) != 0) {
          fail("the student's " + Shown(there.name) + " cannot be kept as " + Shown(backup) + " (" +
               Reason(code, home.dos) + "); nothing was returned");
          result = "failed";
        } else if ((code = CopyInto(source, destination, platform::kReplaceForFolderOwner, before,
                                    &why)) != 0) {
          // The student's own file goes back under its name.
          if (!backup.empty())
            why += KeptBack(
                platform::DosLongRename(backup_path.c_str(), Within(folder, there.name).c_str()),
                "the student's " + Shown(there.name), backup, home.dos);
          fail(why);
          result = "failed";
        }
      }
      CloseReadFile(source);
      if (result == "returned") {
        r.returned.push_back(name);
        if (!backup.empty()) r.kept.emplace_back(name, backup);
      }
      line.to.emplace_back(student.Id(), result);
      record.push_back(line);
      progress.Update(static_cast<int>(s), done_bytes);
    }
    platform::DriveRemove(letter);
    progress.Update(static_cast<int>(s + 1), done_bytes);
  }
  progress.Finish();

  std::string record_problem;
  if (!options.dry_run) {
    std::string written;
    if (const uint16_t code =
            WriteRecord(platform::Utf8FromCodePage437(setup.class_dir), record, &written);
        code != 0)
      record_problem = "the record of this return could not be written (" +
                       Quoted(RecordFolder(setup.class_dir)) + ": " +
                       Reason(code, setup.class_dir) + ")";
  }

  size_t failures = 0;
  size_t files_returned = 0;
  size_t to_students = 0;
  size_t skipped = 0;
  size_t nothing = 0;  // students with nothing marked in DIR
  std::string items;
  for (size_t s = 0; s < students.size(); ++s) {
    const Returned& r = returned[s];
    failures += r.failed.size() + (r.problem.empty() ? 0 : 1);
    files_returned += r.returned.size();
    skipped += r.skipped.size();
    if (!r.returned.empty()) ++to_students;
    if (json) {
      std::string kept;
      for (const auto& [name, backup] : r.kept)
        kept += std::string(kept.empty() ? "" : ", ") + "{\"file\": " + Json(name) +
                ", \"theirs_kept_as\": " + Json(backup) + "}";
      items += std::string(items.empty() ? "" : ", ") + "{\"user_id\": " + Json(students[s].Id()) +
               ", \"name\": " + Json(FromCodePage437(students[s].name)) +
               ", \"returned\": " + JsonList(r.returned) + ", \"theirs_kept\": [" + kept +
               "], \"already_there\": " + JsonList(r.there) +
               ", \"skipped\": " + JsonList(r.skipped) + ", \"failed\": " + JsonList(r.failed) +
               ", \"problem\": " + (r.problem.empty() ? "null" : Json(r.problem)) + "}";
      continue;
    }
    // A student with nothing marked is counted, not listed.
    if (r.problem.empty() && r.files.empty()) {
      ++nothing;
      continue;
    }
    std::string line = students[s].Label() + ": ";
    if (!r.problem.empty()) {
      line += "failed, " + r.problem;
    } else {
      // A file returned over one of theirs is said with their backup.
      std::vector<std::string> plain;
      for (const std::string& name : r.returned)
        if (std::none_of(r.kept.begin(), r.kept.end(),
                         [&](const auto& kept) { return kept.first == name; }))
          plain.push_back(name);
      std::string list = Listed(plain);
      for (const auto& [name, backup] : r.kept)
        list += (list.empty() ? "" : "; ") + name + ": returned, theirs " +
                (options.dry_run ? "would be " : "") + "kept as " + backup;
      line += list.empty() ? "nothing returned" : list;
      if (!r.there.empty()) line += "; there already: " + Listed(r.there);
      if (!r.skipped.empty())
        line +=
            "; skipped, the student has a file of that name (--existing backup keeps "
            "theirs as a numbered backup): " +
            Listed(r.skipped);
      for (const std::string& failed : r.failed) line += "; failed " + failed;
    }
    std::cout << Shown(line) << "\n";
  }
  if (json) {
    std::cout << "{\"class\": " << Json(setup.name) << ", \"from\": " << Json(dir)
              << ", \"into\": " << Json(into)
              << ", \"dry_run\": " << (options.dry_run ? "true" : "false") << ", \"students\": ["
              << items << "]}\n";
  } else {
    std::cout << Count(files_returned, "file", "files") << (options.dry_run ? " would be" : "")
              << " returned to " << Count(to_students, "student", "students") << "; " << skipped
              << " skipped; " << nothing << " with nothing to return.\n";
    if (options.dry_run) std::cout << "Nothing was written (--dry-run).\n";
  }
  if (!record_problem.empty()) Fail(kExitRefused, record_problem);
  if (failures == 0) return record_problem.empty() ? kExitOk : kExitRefused;
  return Fail(kExitRefused, Count(failures, "failure", "failures") + " (see above)");
}

}  // namespace netshell
