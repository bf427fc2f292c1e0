#include "tools/commands.h"
#include "tools/output.h"

namespace netshell {

int ClassCommand(const Words& words, bool json) {
  (void)words;
  (void)json;
  return UsageError("class commands are not available yet");
}

}  // namespace netshell
