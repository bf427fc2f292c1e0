#include "platform/pc/backend.h"

namespace platform {
namespace {

// Stands in before a machine is started and after it is shut down: draws
// nothing, reads nothing, and the time stands at midnight of day 0.
class IdleBackend : public Backend {
 public:
  void Present() override {}
  void WaitInput(int) override {}
  LocalTime Now() override { return {0, 0}; }
  void Bell() override {}
  void Close() override {}
};

IdleBackend idle_backend;
Backend* current_backend = &idle_backend;

}  // namespace

Backend& CurrentBackend() { return *current_backend; }
void SetBackend(Backend* backend) {
  current_backend = backend != nullptr ? backend : &idle_backend;
}

}  // namespace platform
