// How netshell prints: plain text a person reads, or JSON for scripts; and
// outside text (paths, names, arguments) with its control bytes shown
// escaped, so that nothing a file or an argument holds acts on the terminal.
#pragma once
#include <string>
#include <string_view>

namespace netshell {

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitRefused = 1;  // the shell refused, or a file or row was bad
inline constexpr int kExitUsage = 2;    // bad arguments

// Control characters (00h-1Fh, 7Fh) and bytes that are not UTF-8 as \xNN,
// the C1 controls as \u0080-\u009F, and a backslash before none: DOS paths
// keep their backslashes.
std::string Shown(std::string_view text);
// Shown() in single quotes, for quoting outside text in a message.
std::string Quoted(std::string_view text);
// Text of the DOS side (code page 437: names from a student file) as the
// UTF-8 the host's terminal shows, each byte as the PC shows it (control
// bytes as their glyphs, so none acts on the terminal).
std::string FromCodePage437(std::string_view text);
// A JSON string literal (quotes included).
std::string Json(std::string_view text);

// Decodes one UTF-8 character at text[*at] and moves *at past it; false
// for bytes that are not UTF-8 (overlong forms, surrogates and code points
// past U+10FFFF included), *at unchanged.
bool DecodeUtf8(std::string_view text, size_t* at, char32_t* out);

// "netshell: " + message on standard error; returns status.
int Fail(int status, const std::string& message);
// The same, then "Try 'netshell --help'."
int UsageError(const std::string& message);

}  // namespace netshell
