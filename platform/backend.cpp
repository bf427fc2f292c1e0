/*
 * Keeps one process-wide backend pointer; SetBackend must run before CurrentBackend dereferences
 * it.
 */
#include "platform/backend.h"

namespace platform {
namespace {
Backend* current_backend = nullptr;
}  // namespace

Backend& CurrentBackend() { return *current_backend; }
void SetBackend(Backend* backend) { current_backend = backend; }

}  // namespace platform
