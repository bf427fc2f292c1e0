// The one place a DOS path ("CLASS1\SUB", "..\X", "\A\B\") is taken apart
// into its names: the DOS layer's paths and drive folders and the network
// shell's volume paths all go through it, each choosing what ".." at the
// root and an empty part mean for it.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// What ".." does when no folder is left to take back.
enum class DotDotAtRoot : uint8_t {
  kStay,    // stays at the root, as DOS does ("CD .." at the root)
  kRefuse,  // the path is refused (a volume path never leads above its root)
};

// What a part between two separators ("A\\B") means; a separator at the end
// ("A\") is always allowed.
enum class EmptyPart : uint8_t { kSkip, kRefuse };

enum class DosPathSplit : uint8_t {
  kOk,
  kAboveRoot,  // ".." at the root under DotDotAtRoot::kRefuse
  kEmptyPart,  // an empty part under EmptyPart::kRefuse
  kBadName,    // the name callback refused a part
};

// Takes text apart at "\" and "/" and applies its parts in order to
// *components, which holds the folders the path starts from: "." changes
// nothing, ".." takes back the last folder, and any other part is given to
// name (with whether it is the last part), which puts the form to keep in
// *stored or returns false to refuse the path. climbed, when given, sees
// the folders just before ".." takes one back. Stops at the first refusal.
DosPathSplit SplitDosPath(
    std::string_view text, DotDotAtRoot dot_dot, EmptyPart empty,
    const std::function<bool(std::string_view part, bool last_part, std::string* stored)>& name,
    std::vector<std::string>* components,
    const std::function<void(const std::vector<std::string>& before)>& climbed = nullptr);

}  // namespace platform
