// netshell: the workstation's network shell from the command line. It runs
// on the same stand-in PC as the programs (the DOS_WORKSTATION settings, the
// shell's state file and its lock) and makes the same shell requests, so
// what it shows and sets is what handout and prnsel find.
#include <iostream>
#include <string>

#include "classroom_version.h"
#include "platform/pc/machine.h"
#include "tools/commands.h"
#include "tools/output.h"

namespace {

// One string literal, joined from adjacent pieces and printed as it stands. Nothing ties it to the
// code that parses the commands, so a changed subcommand, option, default or limit has to be
// changed here by hand as well. The three queue IDs shown are one number in three notations:
// 0x01020304 is 16909060.
constexpr const char* kHelp =
    "Usage: netshell [--json] [COMMAND ...]\n"
    "The workstation's network shell: drive mappings, the LPT capture and\n"
    "the classes on the server, for the workstation that DOS_WORKSTATION\n"
    "names (the same settings and shell state that handout and prnsel use).\n"
    "\n"
    "  netshell                          the drives and the capture\n"
    "  netshell map                      the drives and where each leads\n"
    "  netshell map S: SYS:PATH          map a drive letter to a volume path\n"
    "  netshell map del S:               remove a drive mapping\n"
    "  netshell capture                  whether LPT output is captured, and where\n"
    "  netshell capture printer N        capture to file-server printer N (0-4)\n"
    "  netshell capture queue QUEUE      capture to a print queue: its ID\n"
    "                                    (16909060, 0x01020304 or 01020304h) or name\n"
    "  netshell capture end              end the capture\n"
    "  netshell printers                 the printers and queues, their CUPS\n"
    "                                    destinations and whether each takes jobs\n"
    "  netshell check [--stations FILE]  the settings' folders, the state folder,\n"
    "                                    the CUPS destinations and a print-station\n"
    "                                    file (a DOS path), each problem named\n"
    "  netshell class import CLASS CSV --title TEXT [--skip-bad-rows]\n"
    "                 [--name-column NAME [--name-column FIRST]] [--id-column NAME]\n"
    "                 [--encoding NAME] [--strict] [--replace]\n"
    "                                    a roster (CSV) becomes the class's student\n"
    "                                    file and class description; --name-column\n"
    "                                    twice: last name, then first name; --strict\n"
    "                                    refuses names with letters code page 437\n"
    "                                    lacks (else transliterated); --replace\n"
    "                                    replaces a class that is there, keeping\n"
    "                                    its old files as .BAK and .IBK\n"
    "  netshell class homes CLASS [--owners]\n"
    "                                    make the students' missing home directories;\n"
    "                                    --owners (root): give each to the account\n"
    "                                    named by the user ID in lower case (2770)\n"
    "  netshell class check CLASS        check a class; print the handout command\n"
    "  netshell class handout CLASS FILE... [--existing skip|overwrite] [--dry-run]\n"
    "                                    copy host files into every student's home\n"
    "                                    (their names and dates kept), recorded in\n"
    "                                    the class directory's .handouts\n"
    "  netshell class collect CLASS PATTERN... --into DIR [--update] [--due TIME]\n"
    "                 [--include-untouched] [--existing skip|overwrite] [--dry-run]\n"
    "                                    copy the students' changed files that match\n"
    "                                    the patterns (*.docx, QUIZ?.*) into DIR/USERID/;\n"
    "                                    --update takes a newer version, keeping the\n"
    "                                    earlier one as NAME.~1~\n"
    "  netshell class status CLASS FILE... [--due TIME] [--csv]\n"
    "                                    each student's copy of each file: missing,\n"
    "                                    deleted, untouched or changed (date, and on\n"
    "                                    time or late), and a summary\n"
    "  netshell class return CLASS DIR [--into SUBFOLDER] [--existing backup|skip]\n"
    "                 [--dry-run]        copy DIR/USERID/'s files (marked work) into\n"
    "                                    each home; a student's file of that name is\n"
    "                                    kept as NAME.~1~ (or, skip, not replaced)\n"
    "\n"
    "Class options: --class-dir DIR (the class directory below SYS:, as\n"
    "handout's fourth argument; default: drive T:'s folder + \\CLASS) and\n"
    "--student-file PATH (a DOS path; default T:CLASS.STU). CSV is a host\n"
    "file, or - for standard input.\n"
    "handout, collect, status and return work on every student, or on those\n"
    "--students ID[,ID...] names; files keep their long names. TIME is local:\n"
    "'2024-03-15 14:00', or a day (its end). On a terminal, handout, collect\n"
    "and return show their progress on standard error (--quiet: not).\n"
    "\n"
    "  --json    print the result as JSON\n"
    "  --help    show this text (also -h)\n"
    "  --version show the version (also -V)\n"
    "\n"
    "Exit status: 0 done; 1 the shell refused, a file, row or check is bad, or\n"
    "a copy failed; 2 bad arguments or settings.\n";

}  // namespace

// Works in two stages: the loop takes out the options that belong to netshell as a whole, then the
// first remaining word picks the subcommand, whose result becomes the exit status. For "netshell
// map --json S: SYS:PUBLIC", words is {map, S:, SYS:PUBLIC} and MapCommand gets {S:, SYS:PUBLIC}
// with json true.
int main(int argc, char** argv) {
  bool json = false;
  netshell::Words words;
  // Starts at 1 because argv[0] is the program's own path, which is needed again for ClassCommand
  // at the end.
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    // Help and version answer as soon as the loop reaches them, before the command name is checked
    // and before the machine is started. They therefore work with unusable settings, and "netshell
    // nonsense --help" prints the help. Whichever of the two comes first wins.
    if (word == "--help" || word == "-h") {
      std::cout << kHelp;
      return netshell::kExitOk;
    }
    if (word == "--version" || word == "-V") {
      std::cout << "netshell " << CLASSROOM_VERSION << "\n";
      return netshell::kExitOk;
    }
    // Accepted at any position, also after the subcommand, and not passed on: the subcommands
    // learn of it only through their json parameter. Giving it twice changes nothing.
    if (word == "--json") {
      json = true;
      continue;
    }
    // Everything else is kept in its order, options such as --due or --stations included, since
    // only the subcommand knows which of them take a value. A misspelt option in front, such as
    // "--jsn", becomes words[0] and is refused below as an unknown command.
    words.push_back(word);
  }
  // A wrong name is refused before the machine is started. This list and the dispatch below must
  // agree: a name added only here would end up in ClassCommand, and one added only below would
  // never be reached.
  if (!words.empty() && words[0] != "map" && words[0] != "capture" && words[0] != "class" &&
      words[0] != "printers" && words[0] != "check")
    return netshell::UsageError("unknown command " + netshell::Quoted(words[0]));
  // Has to come before every subcommand, since they work on the settings and the shell that it
  // brings up. A failure ends the run with the status for bad arguments or settings, and no
  // further message is printed here.
  if (!platform::MachineStartCommandLine("netshell")) return netshell::kExitUsage;
  // Must stay ahead of the next lines: with no words, begin() + 1 would lie past the end of the
  // vector and words[0] would not exist.
  if (words.empty()) return netshell::StatusCommand(json);
  // Dropping the subcommand lets each command count its own arguments from 0, and an empty rest is
  // valid: "netshell map" alone makes MapCommand list the drives.
  const netshell::Words rest(words.begin() + 1, words.end());
  if (words[0] == "map") return netshell::MapCommand(rest, json);
  if (words[0] == "capture") return netshell::CaptureCommand(rest, json);
  if (words[0] == "printers") return netshell::PrintersCommand(rest, json);
  if (words[0] == "check") return netshell::CheckCommand(rest, json);
  // Only "class" can get this far, because the check above has refused other names and the lines
  // before have returned for the rest.
  return netshell::ClassCommand(rest, json, argv[0]);
}
