// The classrooms the benchmarks run on, made in a folder of their own:
// the workstation a program is started on (its settings file, a class on
// volume SYS with its student file and homes), or the headless machine on
// a teacher's folder and a folder of homes for the benchmarks that call the
// distribution program's code in their own process.
#pragma once
#include <string>
#include <vector>

namespace bench {

struct BenchStudent {
  std::string name;
  std::string user_id;
};

// In base: workstation.toml (C: base/teacher, H: the root of volume SYS in
// base/sys, T: SYS:CLASSES, the shell's state in base/state; dos_settings,
// "[dos]" lines, before the drives), the class's description (class_name +
// ".ITM") and student file (".STU", the roster import's records) in
// SYS:CLASSES, and an empty home for each student in its folder, named as
// handout names it. The host paths of the homes, in the roster's order.
std::vector<std::string> WriteClassroom(const std::string& base, const std::string& class_name,
                                        const std::vector<BenchStudent>& students,
                                        const std::string& dos_settings = "");

// The headless machine on two local drives, C: the folder base/teacher (the
// current drive) and H: base/class (the students' homes).
void StartHeadlessClassroom(const std::string& base);

}  // namespace bench
