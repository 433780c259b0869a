/*
 * Tests GioFileHandover against a message bus and data folders made for the test. Where a file
 * manager is wanted, RecordingFileManager claims its bus name and answers from a thread of its
 * own, because the test thread may be blocked inside reveal meanwhile. The bus has to be up before
 * the manager and the handover connect to its address. The last test needs other environment
 * variables than the fixture sets, so it works out its answer in a child process and passes it
 * back as an exit code.
 */
#include "desktop/platform/gio/gio_file_handover.h"
#include "desktop/platform/gio/private_bus_test_support.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillory::platform {
namespace {

namespace fs = std::filesystem;

// GDBus checks incoming calls against this description; the two arguments are the array of strings
// and the string that on_call unpacks.
constexpr const char* kIntrospection =
    "<node><interface name='org.freedesktop.FileManager1'>"
    "<method name='ShowItems'><arg type='as' name='uris' direction='in'/>"
    "<arg type='s' name='startup' direction='in'/></method></interface></node>";

// A stand-in file manager on the bus that records each ShowItems call.
class RecordingFileManager {
 public:
  explicit RecordingFileManager(const std::string& address) {
    // GDBus delivers method calls to the context that is thread-default when the object is
    // registered, so this private context is pushed before connecting and registering.
    context_ = g_main_context_new();
    g_main_context_push_thread_default(context_);
    GError* error = nullptr;
    bus_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    node_ = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable = {&RecordingFileManager::on_call, nullptr, nullptr, {}};
    g_dbus_connection_register_object(bus_, "/org/freedesktop/FileManager1", node_->interfaces[0], &vtable, this,
                                      nullptr, nullptr);
    // The name is requested after the object is registered, so a caller that finds the name owned
    // also finds the object. The call is synchronous: the bus has dealt with the request before
    // the constructor returns.
    GVariant* owned = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.FileManager1", 4u), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        nullptr);
    if (owned != nullptr) g_variant_unref(owned);
    g_main_context_pop_thread_default(context_);
    loop_ = g_main_loop_new(context_, FALSE);
    // From here on the context belongs to this thread, which runs on_call for each incoming call.
    thread_ = std::thread([this] {
      g_main_context_push_thread_default(context_);
      g_main_loop_run(loop_);
      g_main_context_pop_thread_default(context_);
    });
  }
  ~RecordingFileManager() {
    // The loop is stopped and its thread joined first, so on_call can no longer run while the
    // connection and the members it uses are released.
    g_main_loop_quit(loop_);
    thread_.join();
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
    g_dbus_node_info_unref(node_);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }
  // Returns a copy made under the lock, since on_call appends from the loop thread.
  std::vector<std::string> shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  static void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
    auto* me = static_cast<RecordingFileManager*>(self);
    if (std::string(method) == "ShowItems") {
      GVariantIter* uris = nullptr;
      const char* startup = nullptr;
      // The iterator must be freed, while the &s strings are borrowed from the message;
      // emplace_back makes the copies that outlive it.
      g_variant_get(parameters, "(as&s)", &uris, &startup);
      const char* uri = nullptr;
      std::lock_guard lock(me->mutex_);
      while (g_variant_iter_next(uris, "&s", &uri)) me->shown_.emplace_back(uri);
      g_variant_iter_free(uris);
    }
    // An empty reply, sent after the URIs are stored: a caller that waits for the answer finds
    // them in shown().
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  GDBusNodeInfo* node_ = nullptr;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> shown_;
};

class GioFileHandoverTest : public ::testing::Test {
 protected:
  // The process id keeps test runs going on at the same time out of each other's folders.
  fs::path dir = fs::temp_directory_path() / ("quillory-reveal-" + std::to_string(getpid()));
  void SetUp() override {
    fs::create_directories(dir / "empty-share");
    // No program is registered for anything here: a fallback never starts one.
    setenv("XDG_DATA_DIRS", (dir / "empty-share").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "empty-share").c_str(), 1);
    std::ofstream(dir / "a note.txt") << "hello";
  }
  void TearDown() override { fs::remove_all(dir); }
};

TEST_F(GioFileHandoverTest, RevealAsksTheFileManagerToShowTheItem) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address().empty());
  RecordingFileManager manager(bus.address());
  GioFileHandover handover(bus.address());
  EXPECT_EQ(handover.reveal(dir / "a note.txt"), std::nullopt);
  // The item travels as a URI, so the space in its name has to arrive as %20.
  EXPECT_EQ(manager.shown(), std::vector<std::string>{"file://" + (dir / "a%20note.txt").string()});
}

TEST_F(GioFileHandoverTest, WithoutAFileManagerTheFolderIsOpenedAndItsFailureReported) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address().empty());
  GioFileHandover handover(bus.address());
  // Nothing is registered for folders in this environment, so nothing starts.
  const auto why = handover.reveal(dir / "a note.txt");
  // A value is the reason of a failure and nullopt means success, so this expects the fallback to
  // the parent folder to have failed.
  ASSERT_TRUE(why);
  EXPECT_FALSE(handover.has_program_for(dir / "a note.txt"));
  EXPECT_TRUE(handover.open_file(dir / "a note.txt"));
}

// A file whose name the type database does not know has no program, even
// with a catch-all program set as the default for unknown files; a known
// type with a default program has one. Run in a process of its own: GIO
// reads the environment's data folders once.
TEST(GioFileHandoverPrograms, AnUnknownTypeHasNoProgramWhateverTakesUnknownFiles) {
  // The threadsafe style starts the test binary afresh for the child, so GIO there has not yet
  // read the data folders when the lambda sets them.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto answer = [] {
    const fs::path dir = fs::temp_directory_path() / ("quillory-programs-" + std::to_string(getpid()));
    fs::create_directories(dir / "share" / "applications");
    fs::create_directories(dir / "config");
    std::ofstream(dir / "share" / "applications" / "catchall.desktop")
        << "[Desktop Entry]\nType=Application\nName=Catch all\nExec=/bin/true %f\n"
           "MimeType=application/octet-stream;text/plain;\n";
    std::ofstream(dir / "config" / "mimeapps.list")
        << "[Default Applications]\napplication/octet-stream=catchall.desktop\ntext/plain=catchall.desktop\n";
    std::ofstream(dir / "quillory.mcpb") << "PK";
    std::ofstream(dir / "a note.txt") << "hello";
    setenv("XDG_DATA_HOME", (dir / "share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("XDG_DATA_DIRS", "/usr/share", 1);  // the type database
    GioFileHandover handover;
    // One bit for each wrong answer: 1 when the unknown type has a program, 2 when the text file
    // has none. Both wrong gives 3, and 0 means both are right.
    const int code = (handover.has_program_for(dir / "quillory.mcpb") ? 1 : 0) |
                     (handover.has_program_for(dir / "a note.txt") ? 0 : 2);
    // Removed here by hand, because the _Exit that follows runs no cleanup.
    fs::remove_all(dir);
    return code;
  };
  EXPECT_EXIT(std::_Exit(answer()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quillory::platform
