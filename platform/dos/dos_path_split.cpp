// DOS path parts: "." and ".." applied, the names kept in the caller's form.
#include "platform/dos/dos_path_split.h"

namespace platform {

// One pass over the text edits *components in place, so a refusal leaves the changes made by the
// parts before it.
DosPathSplit SplitDosPath(
    std::string_view text, DotDotAtRoot dot_dot, EmptyPart empty,
    const std::function<bool(std::string_view part, bool last_part, std::string* stored)>& name,
    std::vector<std::string>* components,
    const std::function<void(const std::vector<std::string>& before)>& climbed) {
  size_t start = 0;
  // i runs one past the end so that the end closes the last part: "A\" gives "A" with last_part
  // false, then an empty last part.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\\' && text[i] != '/') continue;
    const std::string_view part = text.substr(start, i - start);
    const bool last_part = i == text.size();
    start = i + 1;
    if (part == ".") continue;
    if (part == "..") {
      if (components->empty()) {
        if (dot_dot == DotDotAtRoot::kRefuse) return DosPathSplit::kAboveRoot;
        continue;
      }
      // Must come before the pop: the folder being left is still the last one in the list.
      if (climbed) climbed(*components);
      components->pop_back();
      continue;
    }
    if (part.empty()) {
      // A leading separator also makes an empty part, so under kRefuse "\A" is refused unless the
      // caller strips it first.
      if (last_part || empty == EmptyPart::kSkip) continue;
      return DosPathSplit::kEmptyPart;
    }
    std::string stored;
    if (!name(part, last_part, &stored)) return DosPathSplit::kBadName;
    components->push_back(std::move(stored));
  }
  return DosPathSplit::kOk;
}

}  // namespace platform
