// What a terminal type's keys send, read from its terminfo entry (kept apart
// from the tests because the terminfo headers define names such as `lines`
// and `columns` as macros).
#pragma once
#include <string>

namespace e2e {

// The bytes of the terminfo string capability (kcud1, kf1, ...) of the
// terminal type term; empty if the type or the capability is unknown.
std::string TerminfoString(const std::string& term, const char* capability);

}  // namespace e2e
