// netshell class collect: the students' work from every home into
// DIR/<USERID>/, deciding by content. A file the record says was handed
// to the student and that holds the same bytes still (untouched) is named
// and not taken; a file already collected is kept when the student's holds
// the same bytes, and a newer version is taken only with --update, which
// keeps the earlier one beside it as a numbered backup (QUIZ2.TXT.~1~).
// Each copy is whole or refused and holds the very bytes that were hashed.
#include <algorithm>
#include <functional>
#include <iostream>
#include <set>

#include "platform/dos/drives.h"
#include "platform/pc/code_page_437.h"
#include "tools/class_copy.h"
#include "tools/class_record.h"
#include "tools/output.h"
#include "tools/progress_line.h"

namespace netshell {
namespace {

// The patterns of a collection: one name each (long or DOS, with * and ?),
// no path.
int CheckPatterns(const std::vector<std::string>& patterns) {
  if (patterns.empty())
    return UsageError("class collect takes the class name, patterns (*.TXT) and --into DIR");
  for (const std::string& pattern : patterns)
    if (pattern.empty() || pattern.size() > platform::kDosLongNameBytes || pattern == "." ||
        pattern == ".." || pattern.find_first_of("\\/") != std::string::npos)
      return UsageError("a pattern is one file name with ? and * (QUIZ?.*), not " +
                        Quoted(pattern));
  return kExitOk;
}

// The record's warnings on standard error, once.
void Warn(const Record& record) {
  for (const std::string& damaged : record.damaged)
    Fail(kExitOk, "the record " + damaged + " (passed over)");
  if (!record.unreadable.empty())
    Fail(kExitOk, "the record of hand-outs cannot be read (" + record.unreadable +
                      "): no file is known as handed out");
}

struct Handed {
  Home home;
  std::string problem;  // no home, a search that failed, a folder that cannot be made
  std::vector<Found> files;
  std::vector<std::string> handed_in;  // every file found but the untouched ones
  std::vector<std::string> copied;     // as listed: the name, and how late
  std::vector<std::string> copied_names;
  std::vector<std::string> untouched;
  std::vector<std::string> kept;     // the copy collected before holds the same bytes
  std::vector<std::string> differs;  // a newer version, not taken
  std::vector<std::pair<std::string, std::string>> updated;  // name, the earlier one's backup
  std::vector<std::pair<std::string, int64_t>> late;         // name, seconds
  std::vector<std::string> failed;                           // "NAME: why"
};

// Whether two open files hold the same bytes, by their hashes; code on failure.
uint16_t SameContent(const std::string& theirs, const std::string& path, bool* same) {
  *same = false;
  uint16_t handle = platform::kDosNoHandle;
  uint16_t code = platform::DosLongOpen(path.c_str(), platform::kOpenRead, &handle);
  if (code != 0) return code;
  const std::string ours = Sha256Of(handle, &code);
  code = CloseAfter(handle, code);
  *same = code == 0 && ours == theirs;
  return code;
}

// One file of a student's: taken, kept, named or refused, into h.
void CollectFile(const CopyOptions& options, const Given& given, const Student& student,
                 const Found& file, char letter, bool folder_there,
                 const std::function<uint16_t()>& make_folder, Handed& h) {
  const std::string& name = file.name;
  auto fail = [&](const std::string& why) {
    h.handed_in.push_back(name);
    h.failed.push_back(Shown(name) + ": " + why);
  };
  // A name a path cannot address or a folder of ours cannot take.
  if (!platform::DosLongNameAllowed(name.c_str())) {
    fail(
        "its name cannot be written in the teacher's folder (not UTF-8 text, a control "
        "character or a backslash in it)");
    return;
  }
  const std::string source_path = Within(h.home.path, name);
  uint16_t source = platform::kDosNoHandle;
  uint16_t code = platform::DosLongOpen(source_path.c_str(), platform::kOpenRead, &source);
  if (code != 0) {
    fail(Reason(code, h.home.dos));
    return;
  }
  // The look before the hash: the copy must hold the bytes hashed.
  platform::DosFileLook before;
  code = platform::DosLookAtFile(source, &before);
  const std::string destination = std::string(1, letter) + ":\\" + name;
  Found there;
  if (code == 0 && folder_there) code = LookAt(destination, &there);
  const std::set<std::string>* handed = given.To(student.Id(), name);
  std::string hash;
  if (code == 0 && (handed != nullptr || there.exists)) hash = Sha256Of(source, &code);
  if (code != 0) {
    fail(Reason(code, h.home.dos));
    CloseReadFile(source);
    return;
  }
  const bool untouched = handed != nullptr && handed->count(hash) != 0;
  if (untouched && !options.include_untouched) {
    h.untouched.push_back(name);
    CloseReadFile(source);
    return;
  }
  if (!untouched) h.handed_in.push_back(name);
  int64_t late_seconds = 0;
  const std::string late = LateFor(options, file.date, file.time, &late_seconds);
  if (!late.empty()) h.late.emplace_back(name, late_seconds);
  std::string backup;
  if (there.exists) {
    auto refuse = [&](const std::string& why) {
      h.failed.push_back(Shown(name) + ": " + why);
      CloseReadFile(source);
    };
    bool same = false;
    if ((there.attributes & platform::kAttrDirectory) != 0)
      return refuse("a folder of that name is in the way");
    // A look that failed says nothing of a copy collected before.
    if ((code = SameContent(hash, destination, &same)) != 0)
      return refuse(Reason(code, destination));
    if (same || (!options.update && !options.overwrite)) {
      (same ? h.kept : h.differs).push_back(name);
      CloseReadFile(source);
      return;
    }
    if (options.update &&
        (code = NumberedBackup(std::string(1, letter) + ":\\", there.name, &backup)) != 0)
      return refuse(Reason(code, destination));
  }
  const std::string shown_copy = Shown(name) + (late.empty() ? "" : " (" + late + ")");
  // The student's folder is made for the first file taken.
  if (!options.dry_run && !folder_there && make_folder() != 0) {
    CloseReadFile(source);
    return;
  }
  if (!options.dry_run) {
    const std::string backup_path = std::string(1, letter) + ":\\" + backup;
    if (!backup.empty() &&
        (code = platform::DosLongRename(destination.c_str(), backup_path.c_str())) != 0) {
      h.failed.push_back(Shown(name) + ": the earlier copy cannot be kept as " + Shown(backup) +
                         " (" + Reason(code, destination) + "); nothing was taken");
      CloseReadFile(source);
      return;
    }
    std::string why;
    // The copy in place is whole whatever the close of its source says.
    code = CopyInto(source, destination, platform::kReplacePrivate, before, &why);
    CloseReadFile(source);
    if (code != 0) {
      // The earlier copy goes back under its name.
      if (!backup.empty())
        why += KeptBack(platform::DosLongRename(backup_path.c_str(), destination.c_str()),
                        "the earlier copy", backup, destination);
      h.failed.push_back(Shown(name) + ": " + why);
      return;
    }
  } else {
    CloseReadFile(source);
  }
  if (!backup.empty()) h.updated.emplace_back(name, backup);
  h.copied.push_back(shown_copy);
  h.copied_names.push_back(name);
}

}  // namespace

int Collect(const CopyOptions& options, const ClassSetup& setup,
            const std::vector<Student>& students, bool json) {
  if (int status = CheckPatterns(setup.arguments); status != kExitOk) return status;
  if (options.into.empty())
    return UsageError("class collect needs --into DIR, where the work goes");
  const char letter = FreeDriveLetter();
  if (letter == 0) return Fail(kExitRefused, "no drive letter is free for the folder --into names");
  const Record record = ReadRecord(platform::Utf8FromCodePage437(setup.class_dir));
  Warn(record);
  const Given given(record);

  std::vector<Handed> handed(students.size());
  uint64_t total_bytes = 0;
  // First every student's files, so the progress line knows the work.
  for (size_t s = 0; s < students.size(); ++s) {
    Handed& h = handed[s];
    if (!StudentHome(setup.class_dir, students[s], &h.home, &h.problem)) continue;
    std::set<std::string> names;  // each file once, whatever patterns it matches
    for (const std::string& pattern : setup.arguments) {
      const std::string search = Within(h.home.path, pattern);
      platform::DosFindData data;
      uint16_t code = platform::DosLongFindFirst(search.c_str(), platform::kAttrReadOnly, &data);
      for (; code == 0; code = platform::DosLongFindNext(&data)) {
        Found found = FromFindData(data);
        if (names.insert(found.name).second) {
          total_bytes += found.size;
          h.files.push_back(found);
        }
      }
      if (code != platform::kDosNoMoreFiles && code != platform::kDosFileNotFound)
        h.problem = "cannot search " + Quoted(Within(h.home.dos, pattern)) + ": " +
                    Reason(code, h.home.dos);
    }
  }

  const std::string into = options.into;
  if (!options.dry_run) {
    // The folder itself is made when missing (not its parents).
    if (const uint16_t code = platform::DosSubstHostFolder(letter, into.c_str(), true); code != 0)
      return Fail(kExitRefused, FolderNotMade(into, code));
  }
  ProgressLine progress(!options.quiet && !options.dry_run, static_cast<int>(students.size()),
                        total_bytes);
  uint64_t done_bytes = 0;
  for (size_t s = 0; s < students.size(); ++s) {
    Handed& h = handed[s];
    std::string folder;
    if (h.files.empty()) {
      progress.Update(static_cast<int>(s + 1), done_bytes);
      continue;
    }
    if (!FolderName(students[s].user_id, &folder)) {
      h.problem = "the user ID cannot name a folder";
      continue;
    }
    const std::string target = into + "/" + folder;
    // The folder is looked into when it is there, and made (the teacher's
    // alone, 0700, never a link) only when a file is taken into it.
    uint16_t made = platform::DosSubstPrivateFolder(letter, into.c_str(), folder.c_str(), false);
    if (made != 0 && made != platform::kDosPathNotFound) {
      h.problem = FolderNotMade(target, made);
      continue;
    }
    auto make_folder = [&] {
      made = platform::DosSubstPrivateFolder(letter, into.c_str(), folder.c_str(), true);
      if (made != 0) h.problem = FolderNotMade(target, made);
      return made;
    };
    for (const Found& file : h.files) {
      if (!h.problem.empty()) break;
      CollectFile(options, given, students[s], file, letter, made == 0, make_folder, h);
      done_bytes += file.size;
      progress.Update(static_cast<int>(s), done_bytes);
    }
    progress.Update(static_cast<int>(s + 1), done_bytes);
  }
  progress.Finish();
  platform::DriveRemove(letter);

  size_t failures = 0;
  size_t files_copied = 0;
  size_t untouched = 0;
  size_t from_students = 0;
  std::vector<std::string> nothing;
  std::string items;
  for (size_t s = 0; s < students.size(); ++s) {
    const Handed& h = handed[s];
    const std::string id = students[s].Id();
    failures += h.failed.size() + (h.problem.empty() ? 0 : 1);
    if (h.handed_in.empty() && h.problem.empty()) nothing.push_back(id);
    files_copied += h.copied.size();
    untouched += h.untouched.size();
    if (!h.copied.empty()) ++from_students;
    if (json) {
      std::string folder;
      FolderName(students[s].user_id, &folder);
      std::string updated;
      for (const auto& [name, backup] : h.updated)
        updated += std::string(updated.empty() ? "" : ", ") + "{\"file\": " + Json(name) +
                   ", \"earlier_kept_as\": " + Json(backup) + "}";
      std::string late;
      for (const auto& [name, seconds] : h.late)
        late += std::string(late.empty() ? "" : ", ") + "{\"file\": " + Json(name) +
                ", \"late_by\": " + Json(LateText(seconds)) +
                ", \"late_by_seconds\": " + std::to_string(seconds) + "}";
      items += std::string(items.empty() ? "" : ", ") + "{\"user_id\": " + Json(id) +
               ", \"name\": " + Json(FromCodePage437(students[s].name)) +
               ", \"folder\": " + Json(h.files.empty() ? "" : into + "/" + folder) +
               ", \"handed_in\": " + JsonList(h.handed_in) +
               ", \"copied\": " + JsonList(h.copied_names) +
               ", \"untouched\": " + JsonList(h.untouched) + ", \"kept\": " + JsonList(h.kept) +
               ", \"differs\": " + JsonList(h.differs) + ", \"updated\": [" + updated +
               "], \"late\": [" + late + "], \"failed\": " + JsonList(h.failed) +
               ", \"problem\": " + (h.problem.empty() ? "null" : Json(h.problem)) + "}";
      continue;
    }
    std::string line = students[s].Label() + ": ";
    if (!h.problem.empty()) {
      line += "failed, " + h.problem;
    } else if (h.files.empty()) {
      line += "nothing";
    } else {
      // A newer version taken is said with its backup, not listed twice.
      std::vector<std::string> parts;
      for (size_t i = 0; i < h.copied.size(); ++i)
        if (std::none_of(h.updated.begin(), h.updated.end(),
                         [&](const auto& u) { return u.first == h.copied_names[i]; }))
          parts.push_back(h.copied[i]);
      std::string list = Listed(parts);
      for (const auto& [name, backup] : h.updated)
        list += (list.empty() ? "" : "; ") + name + ": newer version " +
                (options.dry_run ? "would be " : "") + "taken (earlier kept as " + backup + ")";
      line += list.empty() ? "nothing new" : list;
      if (!h.untouched.empty())
        line += "; untouched since handed out, not collected: " + Listed(h.untouched);
      if (!h.kept.empty()) line += "; kept the copy already collected of " + Listed(h.kept);
      if (!h.differs.empty())
        line += "; newer version not taken (--update takes it): " + Listed(h.differs);
      for (const std::string& failed : h.failed) line += "; failed " + failed;
    }
    std::cout << Shown(line) << "\n";
  }
  if (json) {
    std::cout << "{\"class\": " << Json(setup.name) << ", \"into\": " << Json(into)
              << ", \"dry_run\": " << (options.dry_run ? "true" : "false") << ", \"students\": ["
              << items << "], \"handed_in_nothing\": " << JsonList(nothing) << "}\n";
  } else {
    std::cout << Count(files_copied, "file", "files") << (options.dry_run ? " would be" : "")
              << " copied into " << Quoted(into) << " from "
              << Count(from_students, "student", "students") << "; " << untouched
              << " untouched, not collected; " << nothing.size() << " handed in nothing";
    std::cout << (nothing.empty() ? "" : ": " + Shown(Listed(nothing))) << ".\n";
    if (options.dry_run) std::cout << "Nothing was written (--dry-run).\n";
  }
  if (failures == 0) return kExitOk;
  return Fail(kExitRefused, Count(failures, "failure", "failures") + " (see above)");
}

}  // namespace netshell
