// Interrupt vectors and the host signals that stand in for the PC's
// interrupts. Signal handlers only record what happened and wake the
// backend; the work runs later in ordinary program flow (ServicePendingSignals),
// except for the synchronous faults (SIGFPE, the stack overflow's SIGSEGV),
// whose handlers do not return.
#include "platform/pc/interrupts.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "platform/pc/backend.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine_parts.h"

namespace platform {
namespace {

InterruptVector vectors[256];
volatile sig_atomic_t interrupts_disabled = 0;
volatile sig_atomic_t break_deferred = 0;
volatile sig_atomic_t break_key_pending = 0;
volatile sig_atomic_t terminate_pending = 0;
volatile sig_atomic_t resize_pending = 0;
volatile sig_atomic_t resume_pending = 0;
void (*volatile fatal_signal_restorer)() = nullptr;

// Signals whose default action ends the process (most with a core dump):
// each gives the terminal back first. SIGSEGV and SIGFPE have handlers of
// their own that end the same way. SIGXFSZ is ignored instead (below).
constexpr int kFatalSignals[] = {SIGQUIT, SIGABRT, SIGBUS,    SIGILL,  SIGTRAP, SIGSYS,   SIGUSR1,
                                 SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGSTKFLT};
InterruptHandler stack_overflow_handler = nullptr;
InterruptHandler terminate_handler = nullptr;
int wake_pipe[2] = {-1, -1};
bool host_handlers_installed = false;
int stack_fits_override = -1;  // tests: 0 or 1; -1 asks the host

// The program's stack: its top and the limit it may grow to, for telling a
// stack overflow from any other bad access.
uintptr_t stack_top = 0;
uintptr_t stack_limit_bytes = 0;
constexpr size_t kAltStackBytes = 1 << 20;
constexpr rlim_t kStackNeededBytes = 512 * 1024;

void Wake() {
  if (wake_pipe[1] >= 0) {
    const char byte = 1;
    ssize_t ignored = write(wake_pipe[1], &byte, 1);
    (void)ignored;
  }
}

void DeliverBreak() {
  // The BIOS Ctrl-Break: vector 1Bh, and an empty key word in the buffer.
  break_key_pending = 1;
  if (vectors[kVectorCtrlBreak].handler != nullptr) vectors[kVectorCtrlBreak].handler();
}

void OnSignal(int signal_number) {
  switch (signal_number) {
    case SIGINT:
      if (interrupts_disabled)
        break_deferred = 1;
      else
        DeliverBreak();
      break;
    case SIGTERM:
    case SIGHUP:
      terminate_pending = 1;
      break;
    case SIGWINCH:
      resize_pending = 1;
      break;
    case SIGCONT:
      resume_pending = 1;
      break;
    default:
      break;
  }
  Wake();
}

// Gives the terminal back and ends the process with the signal's own
// status (and core dump), as if no handler had been there.
void EndWithSignal(int signal_number) {
  if (void (*restorer)() = fatal_signal_restorer) {
    fatal_signal_restorer = nullptr;
    restorer();
  }
  signal(signal_number, SIG_DFL);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal_number);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(signal_number);
}

void OnFatalSignal(int signal_number) { EndWithSignal(signal_number); }

void OnDivideError(int) {
  if (vectors[kVectorDivideError].handler != nullptr) vectors[kVectorDivideError].handler();
  // No handler, or it returned: the default action.
  EndWithSignal(SIGFPE);
}

void OnSegmentationFault(int signal_number, siginfo_t* info, void*) {
  const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
  const uintptr_t low = stack_top > stack_limit_bytes ? stack_top - stack_limit_bytes : 0;
  const bool in_stack_guard = stack_top != 0 && address < stack_top &&
                              address + (1u << 20) >= low && address < low + (256u << 10);
  if (in_stack_guard && stack_overflow_handler != nullptr) stack_overflow_handler();
  EndWithSignal(signal_number);
}

void InstallHostHandlers() {
  if (host_handlers_installed) return;
  host_handlers_installed = true;
  if (pipe(wake_pipe) == 0) {
    for (int fd : wake_pipe) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  }
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGCONT}) sigaction(s, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
  // A write past the host's file-size limit (ulimit -f) fails with EFBIG,
  // which DOS reports as a full disk, instead of ending the program.
  signal(SIGXFSZ, SIG_IGN);

  struct sigaction fatal {};
  fatal.sa_handler = OnFatalSignal;
  sigemptyset(&fatal.sa_mask);
  fatal.sa_flags = SA_ONSTACK | SA_NODEFER;
  for (int s : kFatalSignals) {
    // A signal the host told us to ignore (nohup, a parent's SIG_IGN) stays ignored.
    struct sigaction before {};
    if (sigaction(s, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(s, &fatal, nullptr);
  }

  struct sigaction fpe {};
  fpe.sa_handler = OnDivideError;
  sigemptyset(&fpe.sa_mask);
  fpe.sa_flags = SA_NODEFER;
  sigaction(SIGFPE, &fpe, nullptr);

  // A stack overflow is caught on a stack of its own.
  static void* alt_stack = std::malloc(kAltStackBytes);
  if (alt_stack != nullptr) {
    stack_t ss{};
    ss.ss_sp = alt_stack;
    ss.ss_size = kAltStackBytes;
    sigaltstack(&ss, nullptr);
  }
  struct sigaction segv {};
  segv.sa_sigaction = OnSegmentationFault;
  sigemptyset(&segv.sa_mask);
  segv.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigaction(SIGSEGV, &segv, nullptr);

  int marker = 0;
  stack_top = reinterpret_cast<uintptr_t>(&marker);
  rlimit limit{};
  if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    stack_limit_bytes = static_cast<uintptr_t>(limit.rlim_cur);
  else
    stack_limit_bytes = static_cast<uintptr_t>(8) << 20;
}

}  // namespace

void InterruptsReset() {
  for (auto& v : vectors) v = InterruptVector{};
  interrupts_disabled = 0;
  break_deferred = 0;
  break_key_pending = 0;
  terminate_pending = 0;
  resize_pending = 0;
  resume_pending = 0;
  stack_overflow_handler = nullptr;
  terminate_handler = nullptr;
  InstallHostHandlers();
}

void RaiseHostSignal(int signal_number) {
  if (signal_number == SIGINT || signal_number == SIGTERM || signal_number == SIGHUP ||
      signal_number == SIGWINCH)
    OnSignal(signal_number);
  else
    raise(signal_number);
}

InterruptVector GetInterruptVector(uint8_t number) { return vectors[number]; }

void SetInterruptVector(uint8_t number, InterruptVector vector) {
  DisableInterrupts();
  vectors[number] = vector;
  EnableInterrupts();
}

void DisableInterrupts() { interrupts_disabled = 1; }

void EnableInterrupts() {
  interrupts_disabled = 0;
  if (break_deferred) {
    break_deferred = 0;
    DeliverBreak();
  }
}

void SetStackOverflowHandler(InterruptHandler handler) { stack_overflow_handler = handler; }

void SetStackFitsOverride(int fits) { stack_fits_override = fits; }

bool StackFits() {
  if (stack_fits_override >= 0) return stack_fits_override != 0;
  rlimit limit{};
  if (getrlimit(RLIMIT_STACK, &limit) != 0) return true;
  return limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= kStackNeededBytes;
}

void SetTerminateHandler(InterruptHandler handler) { terminate_handler = handler; }

int SignalWakeFd() { return wake_pipe[0]; }

void SetFatalSignalRestorer(void (*restorer)()) { fatal_signal_restorer = restorer; }

bool TakeResumeSignal() {
  if (!resume_pending) return false;
  resume_pending = 0;
  return true;
}

bool TakeResizeSignal() {
  if (!resize_pending) return false;
  resize_pending = 0;
  return true;
}

void ServicePendingSignals() {
  if (break_key_pending) {
    break_key_pending = 0;
    KeyboardFeedHost(0x0000);
  }
  if (terminate_pending && terminate_handler != nullptr) {
    terminate_pending = 0;
    terminate_handler();
  }
}

}  // namespace platform
