// Test support: a private D-Bus session bus for this test process, and on it
// a Secret Service (gnome-keyring-daemon, secrets component only, its login
// keyring created and unlocked with a fixed password, in a temporary HOME).
//
//   PrivateSession s;                  // the bus; DBUS_SESSION_BUS_ADDRESS points to it
//   if (!s.start_keyring()) GTEST_SKIP() << s.why();
//
// The address must be set before anything in the process reaches the session
// bus: start one session per test program (a gtest Environment) and keep it.
// Both daemons are children of the test and are ended by their process ids.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace quillory::native::testing {

class PrivateSession {
 public:
  PrivateSession() {
    char tmpl[] = "/tmp/quillory-bus-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
      why_ = "no temporary folder";
      return;
    }
    dir_ = tmpl;
    if (!on_path("dbus-daemon")) {
      why_ = "dbus-daemon is not installed (scripts/install-deps installs it)";
      return;
    }
    std::ofstream(dir_ / "bus.conf") << R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:dir=)" << dir_.string()
                                     << R"(</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
)";
    int out[2];
    if (pipe(out) != 0) return;
    const std::string config = "--config-file=" + (dir_ / "bus.conf").string();
    bus_pid_ = fork();
    if (bus_pid_ == 0) {
      dup2(out[1], 1);
      close(out[0]);
      execlp("dbus-daemon", "dbus-daemon", config.c_str(), "--nofork", "--print-address=1", nullptr);
      _exit(127);
    }
    close(out[1]);
    std::string line;
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    close(out[0]);
    if (line.empty()) {
      why_ = "dbus-daemon did not start";
      return;
    }
    address_ = line;
    setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
  }

  ~PrivateSession() {
    for (pid_t p : {keyring_pid_, bus_pid_}) {
      if (p > 0) {
        kill(p, SIGTERM);
        waitpid(p, nullptr, 0);
      }
    }
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }

  PrivateSession(const PrivateSession&) = delete;
  PrivateSession& operator=(const PrivateSession&) = delete;

  [[nodiscard]] bool bus_ok() const { return !address_.empty(); }
  [[nodiscard]] const std::string& address() const { return address_; }
  [[nodiscard]] const std::string& why() const { return why_; }

  // Starts the Secret Service on the bus and waits for its name (10 s).
  [[nodiscard]] bool start_keyring() {
    if (!bus_ok()) return false;
    if (keyring_pid_ > 0) return true;
    if (!on_path("gnome-keyring-daemon")) {
      why_ = "gnome-keyring-daemon is not installed (scripts/install-deps installs gnome-keyring)";
      return false;
    }
    const auto home = dir_ / "home";
    std::filesystem::create_directories(home / ".local" / "share");
    int in[2];
    if (pipe(in) != 0) return false;
    keyring_pid_ = fork();
    if (keyring_pid_ == 0) {
      dup2(in[0], 0);
      close(in[1]);
      int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 1);
      dup2(devnull, 2);
      setenv("HOME", home.c_str(), 1);
      setenv("XDG_DATA_HOME", (home / ".local" / "share").c_str(), 1);
      setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
      execlp("gnome-keyring-daemon", "gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets",
             nullptr);
      _exit(127);
    }
    close(in[0]);
    // The login keyring's password; the keyring is created and left unlocked.
    const char password[] = "quillory-test";
    (void)!write(in[1], password, sizeof(password) - 1);
    close(in[1]);
    if (!wait_for_name("org.freedesktop.secrets", std::chrono::seconds(10))) {
      why_ = "gnome-keyring-daemon did not take the Secret Service name";
      return false;
    }
    return true;
  }

  [[nodiscard]] bool wait_for_name(const char* name, std::chrono::milliseconds limit) const {
    GError* error = nullptr;
    GDBusConnection* c = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (c == nullptr) {
      g_clear_error(&error);
      return false;
    }
    const auto end = std::chrono::steady_clock::now() + limit;
    bool found = false;
    while (!found && std::chrono::steady_clock::now() < end) {
      GVariant* r = g_dbus_connection_call_sync(c, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name),
                                                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, &error);
      if (r != nullptr) {
        gboolean has = FALSE;
        g_variant_get(r, "(b)", &has);
        g_variant_unref(r);
        found = has != FALSE;
      }
      g_clear_error(&error);
      if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    g_object_unref(c);
    return found;
  }

 private:
  static bool on_path(const char* program) {
    const std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
  }

  std::filesystem::path dir_;
  std::string address_;
  std::string why_;
  pid_t bus_pid_ = -1;
  pid_t keyring_pid_ = -1;
};

// One session for a whole test program, made before its first test and ended
// after its last:
//   const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new PrivateSessionEnvironment);
//   if (!PrivateSessionEnvironment::session().start_keyring()) GTEST_SKIP() << ...;
class PrivateSessionEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { current() = new PrivateSession(); }
  void TearDown() override {
    delete current();
    current() = nullptr;
  }
  static PrivateSession& session() { return *current(); }

 private:
  static PrivateSession*& current() {
    static PrivateSession* made = nullptr;
    return made;
  }
};

}  // namespace quillory::native::testing
