// The SHA-256 of an open file, for the class commands that tell a file as
// it was handed out from one that changed: read as a copy reads it, to the
// end the host gives (never to a length known before), in large blocks
// from the file's start without moving its position, and hashed by
// Nettle (GNU's cryptographic library, which picks the processor's SHA
// instructions where it has them).
#include <nettle/sha2.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"

namespace platform {

using namespace dos;

uint16_t DosFileSha256(uint16_t handle, uint8_t digest[32], uint64_t* bytes) {
  *bytes = 0;
  uint16_t code = 0;
  if (InjectedFault(kFaultRead, &code)) return code;
  const int fd = HostDescriptor(handle);
  if (fd < 0) return kDosInvalidHandle;
  sha256_ctx context;
  sha256_init(&context);
  static uint8_t block[1 << 16];
  for (off_t at = 0;;) {
    int injected = 0;
    const bool fake = InjectedHostErrno(kHostFaultRead, &injected);
    const ssize_t got = fake ? -1 : pread(fd, block, sizeof block, at);
    if (fake) errno = injected;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return CopyError(errno, fd, fd);
    if (got == 0) break;
    sha256_update(&context, static_cast<size_t>(got), block);
    at += got;
    *bytes += static_cast<uint64_t>(got);
  }
  sha256_digest(&context, SHA256_DIGEST_SIZE, digest);
  return kDosOk;
}

}  // namespace platform
