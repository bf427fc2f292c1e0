// Outside text (a settings key, a path, a file name, a state file's line)
// as a message may quote it on the host's terminal: a control byte in it
// could otherwise set the window title or clear the screen.
#pragma once
#include <string>
#include <string_view>

namespace platform {

// The text with every control byte (00h-1Fh, 7Fh, and the C1 controls
// U+0080-U+009F) and every byte that is not part of valid UTF-8 written as
// \xNN; other text, backslashes included, stays as it is. keep_newlines
// leaves line ends of a message of several lines alone.
std::string VisibleText(std::string_view text, bool keep_newlines = false);

}  // namespace platform
