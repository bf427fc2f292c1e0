// The SHA-256 of an open file, for the class commands that tell a file as
// it was handed out from one that changed: read as a copy reads it, to the
// end the host gives (never to a length known before), in large blocks
// from the file's start without moving its position, and hashed by
// libcrypto (OpenSSL's EVP interface).
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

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
  const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(),
                                                                   EVP_MD_CTX_free);
  if (context == nullptr || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
    return kDosInsufficientMemory;
  static uint8_t block[1 << 18];
  for (off_t at = 0;;) {
    int injected = 0;
    const bool fake = InjectedHostErrno(kHostFaultRead, &injected);
    const ssize_t got = fake ? -1 : pread(fd, block, sizeof block, at);
    if (fake) errno = injected;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return CopyError(errno, fd, fd);
    if (got == 0) break;
    if (EVP_DigestUpdate(context.get(), block, static_cast<size_t>(got)) != 1)
      return kDosInsufficientMemory;
    at += got;
    *bytes += static_cast<uint64_t>(got);
  }
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1 || length != 32)
    return kDosInsufficientMemory;
  return kDosOk;
}

}  // namespace platform
