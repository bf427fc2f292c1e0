// The shell's printers, queues and capture on a real, private CUPS server.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/printer_device.h"
#include "platform/pc/keyboard.h"
#include "private_cups.h"
#include "shell_fixture.h"
#include "skip_kind.h"

namespace shell_test {
namespace {

class CupsShell : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    cups = std::make_unique<PrivateCups>();
    if (!cups->running()) SKIP_SET_UP_MISSING() << "no private CUPS server: " << cups->why();
    for (const char* name : {"laser", "colour", "library", "desk", "other"})
      ASSERT_TRUE(cups->AddPrinter(name)) << name;
    platform::PrintSetting& print = settings.server.print;
    print.backend = platform::PrintBackendKind::kCups;
    print.printer_destinations[1] = "laser";
    print.printer_destinations[3] = "colour";
    print.local_destination = "desk";
    print.queue_destinations = {{kLaserQueue, "library"}};
    Start();
  }
  void TearDown() override { cups.reset(); }

  static uint8_t PrinterStatus(uint8_t number) {
    Exchange exchange({0x06, number}, 255);
    return exchange.Call(0xE0);
  }
  static uint8_t CaptureStatusCode() { return SimpleCall(0xF003); }
  // Read Queue Current Status: the completion code and the status byte.
  static uint8_t QueueStatus(uint32_t id, uint8_t* status) {
    Exchange exchange({0x66, static_cast<uint8_t>(id >> 24), static_cast<uint8_t>(id >> 16),
                       static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id)},
                      255);
    const uint8_t code = exchange.Call(0xE3);
    *status = exchange.reply[6];
    return code;
  }
  static uint8_t StartCapture() { return SimpleCall(0xDF00, 0x00); }
  static uint8_t EndCapture() { return SimpleCall(0xDF00, 0x01); }
  static void SetServerPrinter(uint8_t number) {
    std::vector<uint8_t> flags = CaptureFlags(26);
    flags[3] = number;
    SetCaptureFlags(flags, 26);
  }

  std::unique_ptr<PrivateCups> cups;
};

TEST_F(CupsShell, PrintersExistWhenTheirDestinationTakesJobs) {
  EXPECT_NE(PrinterStatus(0), 0) << "no destination in the settings";
  EXPECT_EQ(PrinterStatus(1), 0);
  EXPECT_NE(PrinterStatus(2), 0);
  EXPECT_EQ(PrinterStatus(3), 0);
  ASSERT_TRUE(cups->Run({"cupsreject", "colour"}));
  EXPECT_NE(PrinterStatus(3), 0) << "not accepting jobs";
  ASSERT_TRUE(cups->Run({"lpadmin", "-x", "laser"}));
  EXPECT_NE(PrinterStatus(1), 0) << "removed from CUPS";
}

TEST_F(CupsShell, CaptureIsTheUsersDefaultDestination) {
  EXPECT_FALSE(Captured());
  SetServerPrinter(3);
  ASSERT_EQ(StartCapture(), 0);
  EXPECT_EQ(cups->DefaultDestination(), "colour");
  EXPECT_TRUE(Captured());
  // lp, like every program printing through CUPS, now prints there.
  ASSERT_TRUE(cups->Run({"sh", "-c", "echo to-the-capture | lp"}));
  EXPECT_TRUE(cups->WaitForOutput("colour", "to-the-capture"));

  // A queue: its destination becomes the default, and the flags say so.
  ASSERT_EQ(EndCapture(), 0);
  EXPECT_EQ(cups->DefaultDestination(), "desk") << "the local printer is the default again";
  EXPECT_FALSE(Captured());
  ASSERT_EQ(SelectQueue(kLaserQueue), 0);
  ASSERT_EQ(StartCapture(), 0);
  EXPECT_EQ(cups->DefaultDestination(), "library");
  std::vector<uint8_t> flags = CaptureFlags();
  EXPECT_EQ(flags[55], 1);
  EXPECT_EQ(flags[57], 0x01);
  EXPECT_EQ(flags[60], 0x04);

  // A change made outside shows as it is.
  ASSERT_TRUE(cups->Run({"lpoptions", "-d", "laser"}));
  EXPECT_TRUE(Captured());
  flags = CaptureFlags();
  EXPECT_EQ(flags[3], 1);
  EXPECT_EQ(flags[55], 0);
  ASSERT_TRUE(cups->Run({"lpoptions", "-d", "other"}));
  EXPECT_FALSE(Captured()) << "a default of no printer or queue of the settings";

  // A destination that does not take jobs cannot be captured.
  ASSERT_EQ(EndCapture(), 0);
  ASSERT_TRUE(cups->Run({"cupsreject", "colour"}));
  SetServerPrinter(3);
  EXPECT_NE(StartCapture(), 0);
  EXPECT_EQ(cups->DefaultDestination(), "desk");
  // Without a local printer in the settings, the end removes the user's default.
  settings.server.print.local_destination.clear();
  Start();
  SetServerPrinter(1);
  ASSERT_EQ(StartCapture(), 0);
  ASSERT_EQ(EndCapture(), 0);
  EXPECT_EQ(cups->DefaultDestination(), "");
}

TEST_F(CupsShell, PrnOutputIsOneJobToTheCapture) {
  SetServerPrinter(1);
  ASSERT_EQ(StartCapture(), 0);
  uint16_t written = 0;
  ASSERT_EQ(platform::DosWrite(4, "first part, ", 12, &written), 0);
  ASSERT_EQ(platform::DosWrite(4, "second part\f", 12, &written), 0);
  EXPECT_EQ(cups->Output("laser"), "") << "nothing is sent before the capture ends";
  ASSERT_EQ(EndCapture(), 0);
  EXPECT_TRUE(cups->WaitForOutput("laser", "first part, second part\f"));
  // Not captured: the local printer.
  ASSERT_EQ(platform::DosWrite(4, "local job", 9, &written), 0);
  std::string error;
  ASSERT_TRUE(platform::PrinterDeviceFlush(&error)) << error;
  EXPECT_TRUE(cups->WaitForOutput("desk", "local job"));
}

TEST_F(CupsShell, ServerGoneIsAFailureNeverAHang) {
  SetServerPrinter(1);
  ASSERT_EQ(StartCapture(), 0);
  uint16_t written = 0;
  ASSERT_EQ(platform::DosWrite(4, "kept job", 8, &written), 0);
  cups->Stop();
  EXPECT_FALSE(Captured());
  // The print system's failure, naming the server; the state file is fine.
  EXPECT_EQ(CaptureStatusCode(), platform::kShellPrintSystemFailure);
  EXPECT_NE(platform::ShellLastPrintError().find("the print server " + cups->Socket()),
            std::string::npos)
      << platform::ShellLastPrintError();
  EXPECT_EQ(platform::ShellLastPrintError().find("state"), std::string::npos);
  EXPECT_NE(PrinterStatus(1), 0);
  EXPECT_NE(StartCapture(), 0);
  // The job cannot be sent: the capture stays, and the job is kept on disk.
  EXPECT_EQ(EndCapture(), platform::kShellPrintSystemFailure);
  std::string error;
  EXPECT_TRUE(platform::PrinterDeviceFlush(&error)) << "the failed job was handed back: " << error;
  const std::string message = platform::ShellLastPrintError();
  const size_t at = message.find("kept in ");
  ASSERT_NE(at, std::string::npos) << message;
  EXPECT_EQ(ReadFile(message.substr(at + 8)), "kept job");
}

// A server that accepts and never answers (a stopped cupsd): every request
// ends with the print system's failure, naming the server, and once the
// server runs again the shell works again.
TEST_F(CupsShell, AServerThatDoesNotAnswerIsBoundedAndNamed) {
  SetServerPrinter(1);
  ASSERT_EQ(StartCapture(), 0);
  cups->Pause();
  EXPECT_EQ(CaptureStatusCode(), platform::kShellPrintSystemFailure);
  const std::string message = platform::ShellLastPrintError();
  EXPECT_NE(message.find("the print server " + cups->Socket() + " did not answer within 5 s"),
            std::string::npos)
      << message;
  EXPECT_EQ(PrinterStatus(1), platform::kShellPrintSystemFailure);
  EXPECT_EQ(EndCapture(), platform::kShellPrintSystemFailure);
  cups->Resume();
  // The late answer of the request that waited is dropped; the next ones
  // are answered once it is in.
  uint8_t code = 0xFF;
  for (int i = 0; i < 200 && (code = CaptureStatusCode()) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(code, 0) << platform::ShellLastPrintError();
  EXPECT_TRUE(Captured());
  EXPECT_EQ(cups->DefaultDestination(), "laser");
}

// A port of 127.0.0.1 where every new connection attempt is dropped, as a
// firewall between the workstation and its print server drops them: a
// listener that never accepts, its one-place queue filled by a connection
// of its own, so the kernel answers no further SYN.
class DroppingPort {
 public:
  DroppingPort() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener_ < 0 ||
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 0) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return;
    port_ = ntohs(address.sin_port);
    for (int& filler : fillers_) {
      filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
  }
  ~DroppingPort() {
    for (int filler : fillers_)
      if (filler >= 0) close(filler);
    if (listener_ >= 0) close(listener_);
  }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
  bool ready() const { return port_ != 0; }

 private:
  int listener_ = -1;
  int fillers_[2] = {-1, -1};
  int port_ = 0;
};

// A print server that cannot be reached (every connection attempt dropped):
// the requests of one action, however many, wait for it once, within the
// action's bound, and each says why. (A bound per request would make the
// six below wait about half a minute.)
TEST_F(CupsShell, AServerThatCannotBeReachedIsWaitedForOncePerAction) {
  DroppingPort port;
  ASSERT_TRUE(port.ready());
  setenv("CUPS_SERVER", port.Address().c_str(), 1);
  Start();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(CaptureStatusCode(), platform::kShellPrintSystemFailure);
  const std::string message = platform::ShellLastPrintError();
  EXPECT_EQ(PrinterStatus(1), platform::kShellPrintSystemFailure);
  EXPECT_EQ(PrinterStatus(3), platform::kShellPrintSystemFailure);
  SetServerPrinter(3);
  EXPECT_EQ(StartCapture(), platform::kShellPrintSystemFailure);
  EXPECT_EQ(EndCapture(), platform::kShellPrintSystemFailure);
  EXPECT_EQ(CaptureStatusCode(), platform::kShellPrintSystemFailure);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_LT(waited, std::chrono::seconds(15)) << "the action's bound is 5 s";
  EXPECT_NE(message.find("the print server " + port.Address() + " cannot be reached"),
            std::string::npos)
      << message;
  EXPECT_EQ(platform::ShellLastPrintError(), message) << "the same reason for the whole action";
}

// A slow link to the print server: a relay on a port of 127.0.0.1 that
// holds every chunk delay_ms before passing it on, both ways.
class SlowLink {
 public:
  SlowLink(const std::string& to_address, int delay_ms) : delay_ms_(delay_ms) {
    const size_t colon = to_address.rfind(':');
    to_port_ = std::atoi(to_address.c_str() + colon + 1);
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(0);
    socklen_t size = sizeof address;
    if (listener_ < 0 ||
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return;
    port_ = ntohs(address.sin_port);
    accepting_ = std::thread([this] { Accept(); });
  }
  ~SlowLink() {
    stopping_ = true;
    shutdown(listener_, SHUT_RDWR);
    if (accepting_.joinable()) accepting_.join();
    for (int fd : sockets_) shutdown(fd, SHUT_RDWR);
    for (std::thread& relay : relays_) relay.join();
    for (int fd : sockets_) close(fd);
    close(listener_);
  }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
  bool ready() const { return port_ != 0; }

 private:
  static sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
  }
  void Accept() {
    for (;;) {
      const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0 || stopping_) {
        if (client >= 0) close(client);
        return;
      }
      const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      const sockaddr_in to = Loopback(to_port_);
      if (connect(server, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        close(client);
        close(server);
        continue;
      }
      sockets_.push_back(client);
      sockets_.push_back(server);
      relays_.emplace_back([this, client, server] { Relay(client, server); });
      relays_.emplace_back([this, client, server] { Relay(server, client); });
    }
  }
  void Relay(int from, int to) {
    char chunk[65536];
    for (ssize_t got; (got = read(from, chunk, sizeof chunk)) > 0;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms_));
      if (write(to, chunk, static_cast<size_t>(got)) != got) break;
    }
    shutdown(to, SHUT_WR);
  }

  int delay_ms_;
  int to_port_ = 0;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread accepting_;
  std::vector<int> sockets_;  // the relays' sockets, closed at the end
  std::vector<std::thread> relays_;
};

// A print server that answers, but slowly: the requests of one action
// together get 5 s, so the one that would pass that is cut, with the
// bound's reason; a key read between them begins a new action each time,
// and then every one is answered.
TEST_F(CupsShell, TheRequestsOfOneActionShareOneBound) {
  SlowLink link(cups->TcpAddress(), 400);
  ASSERT_TRUE(link.ready());
  setenv("CUPS_SERVER", link.Address().c_str(), 1);
  Start();
  // More than one bound's worth of requests, a key before each.
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; std::chrono::steady_clock::now() - start < std::chrono::seconds(6); ++i) {
    platform::HeadlessPushKey(0x1C0D);
    platform::KeyboardRead();
    ASSERT_EQ(PrinterStatus(1), 0) << i << ": " << platform::ShellLastPrintError();
  }
  uint8_t code = 0;
  for (int i = 0; i < 20 && code == 0; ++i) code = PrinterStatus(1);
  EXPECT_EQ(code, platform::kShellPrintSystemFailure);
  EXPECT_NE(platform::ShellLastPrintError().find("did not answer within 5 s"), std::string::npos)
      << platform::ShellLastPrintError();
}

// What the programs report is where lp prints.
TEST_F(CupsShell, TheCaptureReadsWhereLpPrints) {
  // A user default that names a removed destination is no capture, and a
  // capture replaces it.
  ASSERT_TRUE(cups->Run({"lpoptions", "-d", "colour"}));
  ASSERT_TRUE(cups->Run({"lpadmin", "-x", "colour"}));
  EXPECT_EQ(CaptureStatusCode(), 0);
  EXPECT_FALSE(Captured());
  SetServerPrinter(1);
  ASSERT_EQ(StartCapture(), 0) << platform::ShellLastPrintError();
  EXPECT_EQ(cups->DefaultDestination(), "laser");

  // LPDEST decides for lp: it is read back, and a capture it would
  // overrule is refused, saying why.
  setenv("LPDEST", "desk", 1);
  EXPECT_FALSE(Captured()) << "desk is the local printer";
  SetServerPrinter(1);
  EXPECT_EQ(StartCapture(), platform::kShellPrintSystemFailure);
  EXPECT_NE(platform::ShellLastPrintError().find("LPDEST"), std::string::npos)
      << platform::ShellLastPrintError();
  setenv("LPDEST", "laser", 1);
  EXPECT_TRUE(Captured());
  unsetenv("LPDEST");

  // A default on a destination that only a queue outside the bindery names
  // is no capture.
  settings.server.print.queue_destinations.push_back({0x0BADBAD0, "other"});
  // A printer and a queue on one destination: the queue chosen reads back.
  settings.server.print.queue_destinations[0].second = "laser";
  Start();
  ASSERT_TRUE(cups->Run({"lpoptions", "-d", "other"}));
  EXPECT_FALSE(Captured());
  ASSERT_EQ(SelectQueue(kLaserQueue), 0);
  ASSERT_EQ(StartCapture(), 0) << platform::ShellLastPrintError();
  EXPECT_EQ(cups->DefaultDestination(), "laser");
  std::vector<uint8_t> flags = CaptureFlags();
  EXPECT_EQ(flags[55], 1);
  EXPECT_EQ(flags[60], 0x04);
}

// Without a local printer in the settings, the server's own default takes
// the output once the capture ends.
TEST_F(CupsShell, EndingTheCaptureWithoutALocalPrinter) {
  settings.server.print.local_destination.clear();
  Start();
  SetServerPrinter(1);
  ASSERT_EQ(StartCapture(), 0);
  // The server's default is no printer of the shell: the end is refused,
  // saying so, and the capture stays.
  ASSERT_TRUE(cups->Run({"lpadmin", "-d", "other"}));
  ASSERT_TRUE(cups->Run({"lpoptions", "-d", "laser"}));
  EXPECT_EQ(EndCapture(), platform::kShellPrintSystemFailure);
  EXPECT_NE(platform::ShellLastPrintError().find("\"other\""), std::string::npos)
      << platform::ShellLastPrintError();
  EXPECT_TRUE(Captured());
  EXPECT_EQ(cups->DefaultDestination(), "laser");
  // The server's default is printer 3: that is where the programs say
  // printing goes.
  ASSERT_TRUE(cups->Run({"lpadmin", "-d", "colour"}));
  ASSERT_EQ(EndCapture(), 0) << platform::ShellLastPrintError();
  EXPECT_TRUE(Captured());
  EXPECT_EQ(CaptureFlags()[3], 3);
}

// A destination that rejects jobs: its printer does not exist for the
// shell, and its queue takes no jobs, with the print system's reason.
TEST_F(CupsShell, RejectingDestinations) {
  uint8_t status = 0xFF;
  ASSERT_EQ(QueueStatus(kLaserQueue, &status), 0);
  EXPECT_EQ(status & platform::kQueueNoNewJobs, 0);
  ASSERT_TRUE(cups->Run({"cupsreject", "library"}));
  ASSERT_TRUE(cups->Run({"cupsreject", "colour"}));
  ASSERT_EQ(QueueStatus(kLaserQueue, &status), 0);
  EXPECT_NE(status & platform::kQueueNoNewJobs, 0);
  EXPECT_EQ(PrinterStatus(3), platform::kShellNoSuchPrinter);
  ASSERT_EQ(SelectQueue(kLaserQueue), 0);
  EXPECT_EQ(StartCapture(), platform::kShellPrintSystemFailure);
  EXPECT_NE(platform::ShellLastPrintError().find("\"library\" does not accept jobs"),
            std::string::npos)
      << platform::ShellLastPrintError();
  EXPECT_FALSE(Captured());
}

// The print server reached over IPP on TCP, named in the settings.
TEST_F(CupsShell, AServerOverTcpNamedInTheSettings) {
  const std::string socket = getenv("CUPS_SERVER");
  unsetenv("CUPS_SERVER");
  settings.server.print.print_server = cups->TcpAddress();
  Start();
  SetServerPrinter(3);
  EXPECT_EQ(StartCapture(), 0) << platform::ShellLastPrintError();
  EXPECT_TRUE(Captured());
  // The server stopped: named as the settings name it.
  cups->Pause();
  EXPECT_EQ(CaptureStatusCode(), platform::kShellPrintSystemFailure);
  EXPECT_NE(platform::ShellLastPrintError().find("the print server " + cups->TcpAddress()),
            std::string::npos)
      << platform::ShellLastPrintError();
  cups->Resume();
  setenv("CUPS_SERVER", socket.c_str(), 1);
  EXPECT_EQ(cups->DefaultDestination(), "colour");
  ASSERT_TRUE(cups->Run({"sh", "-c", "echo over-tcp | lp"}));
  EXPECT_TRUE(cups->WaitForOutput("colour", "over-tcp"));
}

}  // namespace
}  // namespace shell_test
