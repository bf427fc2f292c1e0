// The CUPS print back end, through libcups. Each file-server printer and
// queue of the settings names a CUPS destination; the capture in force is
// the destination lp prints to without -d (LPDEST, PRINTER, the user's
// lpoptions default, the server's default), read afresh at every question,
// so a change made outside (lpoptions -d, a desktop dialog) shows as it is.
// A default that names no printer or queue of the settings is "not
// captured". The shell's state file keeps only what CUPS cannot hold: the
// capture flags' other bytes and the target chosen while not captured.
//
// Every request to the print server runs on a worker thread of its own,
// and the requests of one action of the program share one bound: together
// they wait at most kActionBudgetMs. An action is what the program does
// between taking two keys from the user (for a program that takes none,
// netshell, the whole run); a switch of printer makes a dozen requests, so
// a bound per request would add up. libcups's timeouts do not cover all of
// its sub-requests (cupsGetNamedDest waits on a default connection of its
// own), and a server that accepts connections and never answers (a stopped
// cupsd, a link cut in the middle of a request) would hold the program for
// good. A request that finds no answer (the bound spent, the server not
// reached) makes the server silent: for kActionBudgetMs after it every
// request fails at once with the same reason, so the rest of the action,
// and the screen that follows it, do not wait again. Esc during the wait
// gives it up, and the rest of that action fails at once in the same way.
// A late answer is dropped, and the worker that waits for it lets its
// connection go and changes nothing from then on (the user's default, a
// job): what it was to set stays as it was. A request that finds such a
// worker still running waits for it to end first, within its own share of
// the bound. A fresh thread also starts libcups afresh: its server, its
// last error and its default connection live per thread, so nothing of one
// request lingers into the next.
//
// libcups is loaded only when this back end is chosen: linked into every
// program it would bring the print system's whole client stack (TLS,
// Kerberos, service discovery) into each start of handout and prnsel,
// doubling their start time and memory, though most workstations use the
// emulated back end. Its header gives the types and the functions' forms.
#include <cups/cups.h>
#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>

#include "platform/pc/keyboard.h"
#include "platform/shell/network_shell.h"
#include "platform/shell/print_backend.h"

namespace platform {
namespace {

// The functions of libcups this back end calls, named as the library names
// them so that the calls below read as plain libcups calls; null until the
// library is loaded.
decltype(&::httpConnect2) httpConnect2 = nullptr;
decltype(&::httpClose) httpClose = nullptr;
decltype(&::httpSetTimeout) httpSetTimeout = nullptr;
decltype(&::cupsServer) cupsServer = nullptr;
decltype(&::cupsSetServer) cupsSetServer = nullptr;
decltype(&::ippPort) ippPort = nullptr;
decltype(&::cupsEncryption) cupsEncryption = nullptr;
decltype(&::cupsLastError) cupsLastError = nullptr;
decltype(&::cupsLastErrorString) cupsLastErrorString = nullptr;
decltype(&::cupsGetNamedDest) cupsGetNamedDest = nullptr;
decltype(&::cupsGetOption) cupsGetOption = nullptr;
decltype(&::cupsFreeDests) cupsFreeDests = nullptr;
decltype(&::cupsGetDests2) cupsGetDests2 = nullptr;
decltype(&::cupsSetDests2) cupsSetDests2 = nullptr;
decltype(&::cupsAddOption) cupsAddOption = nullptr;
decltype(&::cupsFreeOptions) cupsFreeOptions = nullptr;
decltype(&::cupsPrintFile2) cupsPrintFile2 = nullptr;
decltype(&::ippNewRequest) ippNewRequest = nullptr;
decltype(&::cupsDoRequest) cupsDoRequest = nullptr;
decltype(&::ippFindAttribute) ippFindAttribute = nullptr;
decltype(&::ippGetString) ippGetString = nullptr;
decltype(&::ippDelete) ippDelete = nullptr;

template <typename Function>
bool Bind(void* library, const char* name, Function* function) {
  *function = reinterpret_cast<Function>(dlsym(library, name));
  return *function != nullptr;
}

// Loads libcups once; false (for the rest of the run) when it cannot be
// loaded or lacks a function.
bool CupsLoaded() {
  static const bool loaded = [] {
    void* library = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return false;
    return Bind(library, "httpConnect2", &httpConnect2) && Bind(library, "httpClose", &httpClose) &&
           Bind(library, "httpSetTimeout", &httpSetTimeout) &&
           Bind(library, "cupsServer", &cupsServer) &&
           Bind(library, "cupsSetServer", &cupsSetServer) && Bind(library, "ippPort", &ippPort) &&
           Bind(library, "cupsEncryption", &cupsEncryption) &&
           Bind(library, "cupsLastError", &cupsLastError) &&
           Bind(library, "cupsLastErrorString", &cupsLastErrorString) &&
           Bind(library, "cupsGetNamedDest", &cupsGetNamedDest) &&
           Bind(library, "cupsGetOption", &cupsGetOption) &&
           Bind(library, "cupsFreeDests", &cupsFreeDests) &&
           Bind(library, "cupsGetDests2", &cupsGetDests2) &&
           Bind(library, "cupsSetDests2", &cupsSetDests2) &&
           Bind(library, "cupsAddOption", &cupsAddOption) &&
           Bind(library, "cupsFreeOptions", &cupsFreeOptions) &&
           Bind(library, "cupsPrintFile2", &cupsPrintFile2) &&
           Bind(library, "ippNewRequest", &ippNewRequest) &&
           Bind(library, "cupsDoRequest", &cupsDoRequest) &&
           Bind(library, "ippFindAttribute", &ippFindAttribute) &&
           Bind(library, "ippGetString", &ippGetString) && Bind(library, "ippDelete", &ippDelete);
  }();
  return loaded;
}

// How long the requests of one action may wait for the print server in
// all, connections included.
constexpr int kActionBudgetMs = 5000;
constexpr int kWaitStepMs = 50;  // the screen and the keys are served this often meanwhile
// A connection's own time-out ends this much before the request's share of
// the bound, so that a server that cannot be reached is named as such.
constexpr int kConnectMarginMs = 500;
constexpr int kLeastConnectMs = 100;
// How often a worker that reads or writes looks whether it was given up.
constexpr double kAbandonCheckSeconds = 0.25;

// --- the bounded worker --------------------------------------------------------

// What one request brings back from its worker.
struct CupsAnswer {
  bool reached = false;  // the server was connected and answered
  std::string error;     // why not, or what it refused
  std::string name;      // a destination's name (a default), "" : none
  DestinationState state = DestinationState::kUnreachable;
  PrintSurvey survey;
  bool done = false;      // the request's own success (a default set, a job sent)
  bool given_up = false;  // the user gave the wait up
};

using CupsWork = std::function<void(http_t* http, CupsAnswer* answer)>;

std::mutex server_name_mutex;
std::string last_server_name = "the print server";  // for messages when none answers

std::string ServerName() {
  const std::lock_guard<std::mutex> lock(server_name_mutex);
  return last_server_name;
}

// Text from outside (a destination name, a server name, the server's own
// status message), fit for a message: printable ASCII only, so nothing it
// holds reaches a terminal raw.
std::string Printable(const std::string& text) {
  std::string shown;
  for (char c : text) shown += c >= ' ' && c <= '~' ? c : '?';
  return shown;
}

std::string LastCupsError() {
  const char* text = cupsLastErrorString();
  return text != nullptr && text[0] != '\0' ? Printable(text) : "no answer";
}

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The workers and the program meet under one lock: a worker puts its
// answer in its slot and says so; the program waits for that, or for the
// workers it gave up on to end before it starts another.
std::mutex workers_mutex;
std::condition_variable worker_ended;
int workers_running = 0;

// The worker's side: libcups pointed at the server (CUPS_SERVER first, as
// for lp, then the settings), one connection, the work, the answer.
struct Slot {
  bool ready = false;  // under workers_mutex, with answer
  CupsAnswer answer;
  std::string configured_server;
  CupsWork work;
  int connect_ms = 0;
  // Set once the program stopped waiting: the worker changes nothing more
  // and lets its connection go. cancel is libcups's own flag for a
  // connection being made.
  std::atomic<bool> abandoned{false};
  int cancel = 0;
};

thread_local Slot* worker_slot = nullptr;  // the worker's own request

// On the worker: whether the program gave this request up. A step that
// would change something (the user's default, a job) is taken only while
// it has not.
bool Abandoned() { return worker_slot != nullptr && worker_slot->abandoned.load(); }

// libcups asks this when a read or write has waited kAbandonCheckSeconds:
// go on waiting (1) unless the request was given up.
int KeepWaiting(http_t*, void* slot) { return static_cast<Slot*>(slot)->abandoned.load() ? 0 : 1; }

void* RunWorker(void* argument) {
  auto* holder = static_cast<std::shared_ptr<Slot>*>(argument);
  const std::shared_ptr<Slot> slot = *holder;
  delete holder;
  worker_slot = slot.get();
  CupsAnswer answer;
  const char* from_environment = std::getenv("CUPS_SERVER");
  if ((from_environment == nullptr || from_environment[0] == '\0') &&
      !slot->configured_server.empty())
    cupsSetServer(slot->configured_server.c_str());
  const std::string host = cupsServer();
  const std::string name =
      "the print server " +
      Printable(host.empty() || host[0] == '/' ? host : host + ":" + std::to_string(ippPort()));
  {
    const std::lock_guard<std::mutex> lock(server_name_mutex);
    last_server_name = name;
  }
  http_t* http = httpConnect2(host.c_str(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                              slot->connect_ms, &slot->cancel);
  if (http == nullptr) {
    answer.error = name + " cannot be reached: " + LastCupsError();
  } else {
    answer.reached = true;
    httpSetTimeout(http, kAbandonCheckSeconds, KeepWaiting, slot.get());
    slot->work(http, &answer);
    httpClose(http);
    if (!answer.reached && answer.error.empty())
      answer.error = name + " did not answer: " + LastCupsError();
  }
  {
    const std::lock_guard<std::mutex> lock(workers_mutex);
    slot->answer = std::move(answer);
    slot->ready = true;
    --workers_running;
  }
  worker_ended.notify_all();
  worker_slot = nullptr;
  return nullptr;
}

enum class WaitEnd { kDone, kDeadline, kGivenUp };

// Waits until done() holds (checked under workers_mutex), the deadline
// passes or the user gives the wait up, in short steps that never reach
// past the deadline: between them the screen shows the notice, typed keys
// are kept and a request to end the program is honoured.
template <typename Done>
WaitEnd WaitForWorkers(std::chrono::steady_clock::time_point deadline, Done done) {
  for (;;) {
    {
      const auto step = std::min<std::chrono::steady_clock::duration>(
          std::chrono::milliseconds(kWaitStepMs),
          std::max<std::chrono::steady_clock::duration>(deadline - std::chrono::steady_clock::now(),
                                                        std::chrono::steady_clock::duration{0}));
      std::unique_lock<std::mutex> lock(workers_mutex);
      if (worker_ended.wait_for(lock, step, done)) return WaitEnd::kDone;
    }
    if (std::chrono::steady_clock::now() >= deadline) return WaitEnd::kDeadline;
    ShellPauseWhileWaiting(0);
    if (ShellWaitGivenUp()) return WaitEnd::kGivenUp;
  }
}

// Runs work against the print server on a thread of its own and waits for
// it at most wait_ms, or until the user gives the wait up; a worker given
// up on earlier that still runs is waited for first, within the same time
// (two requests at once would race for the user's default). The answer's
// reached is false, with the reason in error, when the server could not be
// asked in time.
CupsAnswer AskPrintServer(const std::string& configured_server, int64_t wait_ms, CupsWork work) {
  CupsAnswer answer;
  if (!CupsLoaded()) {
    answer.error = "the print system's library (libcups.so.2) cannot be loaded";
    return answer;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  ShellNoticeWait(true);
  WaitEnd end = WaitForWorkers(deadline, [] { return workers_running == 0; });
  if (end == WaitEnd::kDeadline)
    answer.error = ServerName() + " did not answer (an earlier request still waits for it)";
  std::shared_ptr<Slot> slot;
  if (end == WaitEnd::kDone) {
    slot = std::make_shared<Slot>();
    slot->configured_server = configured_server;
    slot->work = std::move(work);
    const auto left_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                             deadline - std::chrono::steady_clock::now())
                             .count();
    slot->connect_ms =
        static_cast<int>(std::max<int64_t>(left_ms - kConnectMarginMs, kLeastConnectMs));
    // The worker takes no signal: SIGINT, SIGWINCH and the rest stay the
    // program's, on its own thread.
    sigset_t all_signals;
    sigset_t previous;
    sigfillset(&all_signals);
    pthread_sigmask(SIG_SETMASK, &all_signals, &previous);
    {
      const std::lock_guard<std::mutex> lock(workers_mutex);
      ++workers_running;
    }
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    auto* holder = new std::shared_ptr<Slot>(slot);
    const int started = pthread_create(&thread, &attributes, RunWorker, holder);
    pthread_attr_destroy(&attributes);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (started != 0) {
      delete holder;
      const std::lock_guard<std::mutex> lock(workers_mutex);
      --workers_running;
      slot.reset();
      answer.error = "no thread can be started to ask the print server";
    }
  }
  if (slot != nullptr) {
    end = WaitForWorkers(deadline, [&] { return slot->ready; });
    // An answer that came in as the wait ended is taken: what it did is
    // done. Otherwise the worker is told it is on its own.
    const std::lock_guard<std::mutex> lock(workers_mutex);
    if (slot->ready) {
      answer = std::move(slot->answer);
      end = WaitEnd::kDone;
    } else {
      slot->abandoned = true;
      __atomic_store_n(&slot->cancel, 1, __ATOMIC_SEQ_CST);
    }
  }
  ShellNoticeWait(false);
  answer.given_up = end == WaitEnd::kGivenUp;
  if (answer.given_up) answer.error = "the wait for " + ServerName() + " was given up";
  if (!answer.reached && answer.error.empty())
    answer.error =
        ServerName() + " did not answer within " + std::to_string(kActionBudgetMs / 1000) + " s";
  return answer;
}

// The bound of one action: what its requests have waited so far, and the
// silence after a request that found no answer.
class PrintAction {
 public:
  // Asks the print server within what is left of the action's bound.
  CupsAnswer Ask(const std::string& configured_server, CupsWork work) {
    const int64_t now_ms = NowMs();
    if (Silent(now_ms)) {
      CupsAnswer silent;
      silent.error = silence_;
      return silent;
    }
    // A new action: the first request since the program took a key, or
    // since the server fell silent (the first of all has nothing spent).
    if (silent_since_ms_ != 0 || platform::KeyboardReadCount() != keys_read_) {
      silent_since_ms_ = 0;
      spent_ms_ = 0;
      keys_read_ = platform::KeyboardReadCount();
    }
    CupsAnswer answer;
    const int64_t left_ms = kActionBudgetMs - spent_ms_;
    if (left_ms > 0) {
      answer = AskPrintServer(configured_server, left_ms, std::move(work));
    } else {
      answer.error =
          ServerName() + " did not answer within " + std::to_string(kActionBudgetMs / 1000) + " s";
    }
    const int64_t end_ms = NowMs();
    spent_ms_ += end_ms - now_ms;
    if (!answer.reached) {
      silent_since_ms_ = end_ms;
      silence_ = answer.error;
      silence_given_up_ = answer.given_up;
    }
    return answer;
  }

 private:
  // A server that found no answer is silent for kActionBudgetMs. One the
  // user gave up on is silent for the rest of that action only: the user
  // chose not to wait, which says nothing of the server, and the next key
  // may ask it again.
  bool Silent(int64_t now_ms) const {
    if (silent_since_ms_ == 0 || now_ms - silent_since_ms_ >= kActionBudgetMs) return false;
    return !silence_given_up_ || platform::KeyboardReadCount() == keys_read_;
  }

  uint32_t keys_read_ = 0;  // the keyboard's read count when the action began
  int64_t spent_ms_ = 0;
  int64_t silent_since_ms_ = 0;  // 0: the server is not silent
  std::string silence_;          // why it is
  bool silence_given_up_ = false;
};

// --- requests (each runs on the worker) ---------------------------------------

// Whether the named destination exists and takes jobs.
DestinationState AskDestination(http_t* http, const std::string& name, CupsAnswer* answer) {
  cups_dest_t* dest = cupsGetNamedDest(http, name.c_str(), nullptr);
  if (dest == nullptr) {
    if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) return DestinationState::kMissing;
    answer->reached = false;
    return DestinationState::kUnreachable;
  }
  const char* accepting =
      cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
  const bool ready = accepting == nullptr || std::strcmp(accepting, "true") == 0;
  cupsFreeDests(1, dest);
  return ready ? DestinationState::kReady : DestinationState::kRejecting;
}

// The destination lp prints to without -d; "" when there is none, or the
// one the user's default names does not exist (lp then prints nowhere).
bool AskDefault(http_t* http, std::string* name) {
  name->clear();
  cups_dest_t* dest = cupsGetNamedDest(http, nullptr, nullptr);
  if (dest == nullptr) {
    const ipp_status_t status = cupsLastError();
    return status == IPP_STATUS_ERROR_NOT_FOUND || status <= IPP_STATUS_OK_CONFLICTING;
  }
  *name = dest->name;
  cupsFreeDests(1, dest);
  return true;
}

// The server's own default (CUPS-Get-Default), whatever the user's is.
bool AskServerDefault(http_t* http, std::string* name) {
  name->clear();
  ipp_t* response = cupsDoRequest(http, ippNewRequest(IPP_OP_CUPS_GET_DEFAULT), "/");
  if (response == nullptr) return cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND;
  if (ipp_attribute_t* attribute = ippFindAttribute(response, "printer-name", IPP_TAG_NAME)) {
    const char* text = ippGetString(attribute, 0, nullptr);
    if (text != nullptr) *name = text;
  }
  ippDelete(response);
  return true;
}

// Makes name the user's default destination (as `lpoptions -d` does), or,
// with an empty name, removes the user's default.
bool SetUserDefault(http_t* http, const std::string& name, CupsAnswer* answer) {
  cups_dest_t* dests = nullptr;
  const int count = cupsGetDests2(http, &dests);
  // "Not found" is an answer (no destinations), not a server that failed.
  if (count == 0 && cupsLastError() > IPP_STATUS_OK_CONFLICTING &&
      cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND) {
    answer->reached = false;
    return false;
  }
  bool found = name.empty();
  for (int i = 0; i < count; ++i) {
    const bool chosen = dests[i].instance == nullptr && name == dests[i].name;
    dests[i].is_default = chosen ? 1 : 0;
    found = found || chosen;
  }
  bool ok = found;
  if (!found) answer->error = "no CUPS destination \"" + name + "\"";
  if (ok && Abandoned()) {
    ok = false;
    answer->reached = false;
  }
  if (ok && cupsSetDests2(http, count, dests) != 0) {
    ok = false;
    answer->error = "the user's default destination cannot be written: " + LastCupsError();
  }
  cupsFreeDests(count, dests);
  return ok;
}

bool OptionIs(const cups_dest_t& dest, const char* option, const char* value) {
  const char* text = cupsGetOption(option, dest.num_options, dest.options);
  return text != nullptr && std::strcmp(text, value) == 0;
}

// LPDEST, then PRINTER (unless it is "lp"), as lp reads them: a destination
// chosen there wins over the user's default, so a capture cannot change
// where lp prints. *variable names the one set.
std::string EnvironmentDestination(std::string* variable) {
  for (const char* name : {"LPDEST", "PRINTER"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] == '\0') continue;
    if (std::strcmp(name, "PRINTER") == 0 && std::strcmp(value, "lp") == 0) continue;
    *variable = name;
    return value;
  }
  return std::string();
}

class CupsPrintBackend : public PrintBackend {
 public:
  explicit CupsPrintBackend(const ServerSetting& server) : server_(server) {}

  DestinationState PrinterState(uint8_t number, std::string* why) override {
    if (number >= 5) return DestinationState::kNotSet;
    return State(server_.print.printer_destinations[number], why);
  }
  DestinationState QueueState(uint32_t queue_id, std::string* why) override {
    return State(QueueDestination(queue_id), why);
  }

  bool ReadCapture(ShellState* state, std::string* error) override {
    std::string current;
    if (!DefaultDestination(&current, error)) return false;
    CaptureFlagsBlock& flags = state->capture_flags;
    state->captured = false;
    if (current.empty()) return true;
    // The target the state names wins when it prints there too (a printer
    // and a queue on one destination: what was chosen reads back).
    const CaptureTarget stored = CaptureTargetOf(*state);
    if (DestinationOf(stored) == current) {
      state->captured = true;
      return true;
    }
    for (uint8_t number = 0; number < 5; ++number) {
      if (server_.print.printer_destinations[number] == current) {
        state->captured = true;
        flags.set_server_printer(number);
        flags.set_queue_flag(0);
        return true;
      }
    }
    for (const auto& [id, destination] : server_.print.queue_destinations) {
      if (destination != current || !InBindery(id)) continue;
      state->captured = true;
      flags.set_queue_flag(1);
      flags.set_queue_id(id);
      return true;
    }
    return true;
  }

  bool StartCapture(const CaptureTarget& target, std::string* error) override {
    const std::string name = DestinationOf(target);
    if (name.empty()) {
      *error = "no CUPS destination for this printer";
      return false;
    }
    if (Overridden(name, error)) return false;
    const CupsAnswer answer =
        action_.Ask(server_.print.print_server, [name](http_t* http, CupsAnswer* a) {
          a->state = AskDestination(http, name, a);
          if (a->state == DestinationState::kReady) a->done = SetUserDefault(http, name, a);
        });
    if (!answer.reached) {
      *error = answer.error;
      return false;
    }
    if (answer.state != DestinationState::kReady) {
      *error = Problem(name, answer.state);
      return false;
    }
    if (!answer.done) *error = answer.error;
    return answer.done;
  }

  bool EndCapture(std::string* error) override {
    const std::string& local = server_.print.local_destination;
    if (Overridden(local, error)) return false;
    if (local.empty()) {
      // Without a local printer the server's default takes the output once
      // the user's default goes: that is no local printer unless it is one
      // of the shell's own printers or queues, so it is refused and the
      // capture stays as it is.
      const CupsAnswer answer =
          action_.Ask(server_.print.print_server, [](http_t* http, CupsAnswer* a) {
            if (!AskServerDefault(http, &a->name)) a->reached = false;
          });
      if (!answer.reached) {
        *error = answer.error;
        return false;
      }
      if (!answer.name.empty() && !OwnDestination(answer.name)) {
        *error =
            "no local printer is set ([server.print] local), and without a capture the "
            "print server's default, \"" +
            Printable(answer.name) + "\", would print: the capture is kept";
        return false;
      }
    }
    const CupsAnswer answer = action_.Ask(
        server_.print.print_server,
        [local](http_t* http, CupsAnswer* a) { a->done = SetUserDefault(http, local, a); });
    *error = answer.error;
    return answer.reached && answer.done;
  }

  bool SendJob(const ShellState& state, const std::string& host_path, std::string* error) override {
    ShellState now = state;
    if (!ReadCapture(&now, error)) return false;
    const std::string name =
        now.captured ? DestinationOf(CaptureTargetOf(now)) : server_.print.local_destination;
    if (name.empty()) {
      *error = "no CUPS destination to print to";
      return false;
    }
    const CupsAnswer answer =
        action_.Ask(server_.print.print_server, [name, host_path](http_t* http, CupsAnswer* a) {
          // What a DOS program sends to its printer port is in the
          // printer's own language: it goes to the printer unfiltered.
          if (Abandoned()) {
            a->reached = false;
            return;
          }
          cups_option_t* options = nullptr;
          const int count = cupsAddOption("raw", "true", 0, &options);
          const int job =
              cupsPrintFile2(http, name.c_str(), host_path.c_str(), "PRN", count, options);
          cupsFreeOptions(count, options);
          a->done = job != 0;
          if (!a->done) a->error = "CUPS destination \"" + name + "\": " + LastCupsError();
        });
    if (!answer.reached || !answer.done) {
      *error = answer.error;
      return false;
    }
    return true;
  }

  bool Survey(PrintSurvey* survey, std::string* error) override {
    CupsAnswer answer = action_.Ask(server_.print.print_server, [](http_t* http, CupsAnswer* a) {
      PrintSurvey& s = a->survey;
      cups_dest_t* dests = nullptr;
      const int count = cupsGetDests2(http, &dests);
      if (count == 0 && cupsLastError() > IPP_STATUS_OK_CONFLICTING &&
          cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND) {
        a->reached = false;
        return;
      }
      for (int i = 0; i < count; ++i) {
        if (dests[i].instance != nullptr) continue;
        DestinationStatus status;
        status.name = dests[i].name;
        status.accepting = !OptionIs(dests[i], "printer-is-accepting-jobs", "false");
        status.enabled = !OptionIs(dests[i], "printer-state", "5");  // 5: stopped
        s.destinations.push_back(status);
      }
      cupsFreeDests(count, dests);
      if (!AskDefault(http, &s.user_default) || !AskServerDefault(http, &s.server_default))
        a->reached = false;
    });
    if (!answer.reached) {
      *error = answer.error;
      return false;
    }
    *survey = std::move(answer.survey);
    survey->server = ServerName();
    return true;
  }

 private:
  DestinationState State(const std::string& name, std::string* why) {
    if (name.empty()) {
      *why = "no CUPS destination is set for it";
      return DestinationState::kNotSet;
    }
    const CupsAnswer answer = action_.Ask(
        server_.print.print_server,
        [name](http_t* http, CupsAnswer* a) { a->state = AskDestination(http, name, a); });
    if (!answer.reached) {
      *why = answer.error;
      return DestinationState::kUnreachable;
    }
    if (answer.state != DestinationState::kReady) *why = Problem(name, answer.state);
    return answer.state;
  }
  static std::string Problem(const std::string& name, DestinationState state) {
    const std::string quoted = "CUPS destination \"" + Printable(name) + "\"";
    if (state == DestinationState::kMissing) return quoted + " does not exist";
    if (state == DestinationState::kRejecting) return quoted + " does not accept jobs";
    return quoted + " cannot be used";
  }
  // True (with the reason) when LPDEST or PRINTER names another
  // destination than name: lp would not print where the capture says.
  static bool Overridden(const std::string& name, std::string* error) {
    std::string variable;
    const std::string chosen = EnvironmentDestination(&variable);
    if (chosen.empty() || chosen == name) return false;
    *error = variable + " in the environment names \"" + Printable(chosen) +
             "\", where lp prints whatever the capture says: unset it to change the capture";
    return true;
  }
  bool InBindery(uint32_t id) const {
    for (const QueueSetting& queue : server_.queues)
      if (queue.id == id && queue.type == 0x0003) return true;
    return false;
  }
  // "" when the queue is not in the bindery or has no destination.
  std::string QueueDestination(uint32_t id) const {
    if (!InBindery(id)) return std::string();
    for (const auto& [queue_id, destination] : server_.print.queue_destinations)
      if (queue_id == id) return destination;
    return std::string();
  }
  std::string DestinationOf(const CaptureTarget& target) const {
    if (target.queue) return QueueDestination(target.queue_id);
    return target.printer < 5 ? server_.print.printer_destinations[target.printer] : std::string();
  }
  // A destination of one of the shell's printers or queues.
  bool OwnDestination(const std::string& name) const {
    for (const std::string& destination : server_.print.printer_destinations)
      if (destination == name) return true;
    for (const auto& [id, destination] : server_.print.queue_destinations)
      if (destination == name && InBindery(id)) return true;
    return false;
  }
  // The destination lp prints to; empty when there is none. False when the
  // print system cannot be asked.
  bool DefaultDestination(std::string* name, std::string* error) {
    const CupsAnswer answer =
        action_.Ask(server_.print.print_server, [](http_t* http, CupsAnswer* a) {
          if (!AskDefault(http, &a->name)) a->reached = false;
        });
    if (!answer.reached) {
      *error = answer.error;
      return false;
    }
    *name = answer.name;
    return true;
  }

  ServerSetting server_;
  PrintAction action_;
};

}  // namespace

std::unique_ptr<PrintBackend> CreateCupsPrintBackend(const ServerSetting& server) {
  return std::make_unique<CupsPrintBackend>(server);
}

}  // namespace platform
