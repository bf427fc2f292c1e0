// How netshell prints: plain text a person reads, or JSON for scripts; and
// outside text (paths, names, arguments) with its control bytes shown
// escaped, so that nothing a file or an argument holds acts on the terminal.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace netshell {

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitRefused = 1;  // the shell refused, or a file or row was bad
inline constexpr int kExitUsage = 2;    // bad arguments

// Outside text as a message may quote it: control characters (C1 included)
// and bytes that are not UTF-8 as \xNN, backslashes as they are (DOS paths
// keep theirs).
std::string Shown(std::string_view text);
// Shown() in single quotes, for quoting outside text in a message.
std::string Quoted(std::string_view text);
// Text of the DOS side (code page 437: names from a student file) as the
// UTF-8 the host's terminal shows, control bytes as \xNN.
std::string FromCodePage437(std::string_view text);
// A JSON string literal (quotes included): control characters (C1
// included) as \u00NN, and a byte that is not UTF-8 as the text \xNN, as
// Shown() writes it.
std::string Json(std::string_view text);
// One cell of a CSV row: quoted when it holds a comma, a quote or a line
// end; a cell that a spreadsheet would take for a formula (one beginning
// with =, +, -, @, a tab or a CR) starts with a ' that keeps it text.
std::string CsvCell(const std::string& text);
// A count with its noun: "1 copy", "2 copies", "0 problems".
std::string Count(size_t n, const std::string& one, const std::string& more);

// "netshell: " + message on standard error; returns status.
int Fail(int status, const std::string& message);
// The same, then "Try 'netshell --help'."
int UsageError(const std::string& message);

}  // namespace netshell
