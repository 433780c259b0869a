#include "desktop/login_item/login_item.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>


#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/io/unique_fd.h"
#include "core/settings/general_settings.h"
#include "desktop/app/accessors.h"
#include "desktop/login_item/desktop_entry.h"
#include "desktop/logging/log.h"

namespace quillory::desktop {

namespace {

std::string errno_text(int e) { return std::strerror(e); }

std::expected<std::filesystem::path, std::string> entry_path(const LoginItemState& state) {
  if (!state.item.quoted_path) return std::unexpected(state.item.quoted_path.error());
  if (!state.autostart) return std::unexpected("there is no configuration folder (neither XDG_CONFIG_HOME nor HOME is set)");
  return *state.autostart / state.item.file_name;
}

std::expected<void, std::string> write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(errno_text(errno));
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// The settings as the login item reads them; the error's log form.
std::expected<GeneralSettings, CommandError> read_settings(AppState& app) {
  return app_read(app, [](const Store& s) { return general_settings_get(s); });
}

}  // namespace

LoginItem login_item_new(bool development, const std::expected<std::filesystem::path, std::string>& exe) {
  LoginItem item{development ? "Quillory (debug)" : "Quillory",
                 development ? "com.tallowmere.quillory-debug.desktop" : "com.tallowmere.quillory.desktop",
                 std::unexpected(std::string{})};
  if (!exe) {
    item.quoted_path = std::unexpected("the executable's path is unknown: " + exe.error());
    return item;
  }
  auto quoted = exec_quoted_path(exe->native());
  if (!quoted) {
    item.quoted_path = std::unexpected("the executable's path is unknown: " + quoted.error());
    return item;
  }
  item.quoted_path = std::move(*quoted);
  return item;
}

std::optional<std::filesystem::path> autostart_folder() {
  if (const char* c = std::getenv("XDG_CONFIG_HOME"); c != nullptr && c[0] == '/') {
    return std::filesystem::path(c) / "autostart";
  }
  if (const char* h = std::getenv("HOME"); h != nullptr && h[0] == '/') {
    return std::filesystem::path(h) / ".config" / "autostart";
  }
  return std::nullopt;
}

std::expected<std::filesystem::path, std::string> running_executable() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected(ec.message());
  return p;
}

std::expected<void, std::string> login_item_add(const LoginItemState& state) {
  QUILLORY_TRY_ASSIGN(auto path, entry_path(state));
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return std::unexpected("the autostart folder could not be made: " + ec.message());
  // Written beside the entry and renamed over it, so a reader never sees half a file.
  std::string temp = (path.parent_path() / ("." + state.item.file_name + ".XXXXXX")).native();
  UniqueFd fd(::mkstemp(temp.data()));
  if (!fd.ok()) return std::unexpected("the login item could not be written: " + errno_text(errno));
  auto written = write_all(fd.get(), autostart_entry(state.item.name, *state.item.quoted_path));
  if (written && ::fchmod(fd.get(), 0644) != 0) written = std::unexpected(errno_text(errno));
  if (written && ::fsync(fd.get()) != 0) written = std::unexpected(errno_text(errno));
  if (written) {
    if (const int e = fd.close_now(); e != 0) written = std::unexpected(errno_text(e));
  }
  if (written && std::rename(temp.c_str(), path.c_str()) != 0) written = std::unexpected(errno_text(errno));
  if (!written) {
    ::unlink(temp.c_str());
    return std::unexpected("the login item could not be written: " + written.error());
  }
  return {};
}

std::expected<void, std::string> login_item_remove(const LoginItemState& state) {
  QUILLORY_TRY_ASSIGN(auto path, entry_path(state));
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return std::unexpected("the login item could not be removed: " + errno_text(errno));
  }
  return {};
}

std::expected<bool, std::string> login_item_is_on(const LoginItemState& state) {
  QUILLORY_TRY_ASSIGN(auto path, entry_path(state));
  // Without waiting: a pipe in the entry's place would otherwise hold the
  // login item's lock until something writes to it.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.ok()) {
    if (errno == ENOENT) return false;
    return std::unexpected(errno_text(errno));
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(errno_text(errno));
  if (!S_ISREG(st.st_mode)) return std::unexpected("the autostart entry is not a file");
  std::string text;
  char buf[4096];
  while (true) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(errno_text(errno));
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
    if (text.size() > (1u << 20)) break;  // a desktop entry is small; the switches sit near the top
  }
  return autostart_entry_enabled(text);
}

std::expected<void, std::string> login_item_apply_setting(LoginItemState& state, AppState& app) {
  std::lock_guard lock(state.mutex);
  auto settings = read_settings(app);
  if (!settings) return std::unexpected("the setting could not be read: " + command_error_log_text(settings.error()));
  if (!settings->launch_at_login) return login_item_remove(state);
  if (!state.allowed) return std::unexpected("a debug build registers a login item only while QUILLORY_DATA_DIR is set");
  return login_item_add(state);
}

void login_item_check_at_launch(LoginItemState& state, AppState& app) {
  std::lock_guard lock(state.mutex);
  auto settings = read_settings(app);
  if (!settings) {
    if (settings.error().code != "no_store") {
      log_warn(kLogLaunch, "the login item was not checked, because the setting could not be read: " +
                               command_error_log_text(settings.error()));
    }
    return;
  }
  // An item the user removed is not put back at launch.
  if (settings->launch_at_login) return;
  auto on = login_item_is_on(state);
  if (!on) {
    log_warn(kLogLaunch, "the login item could not be checked: " + on.error());
    return;
  }
  if (!*on) return;
  if (auto removed = login_item_remove(state); !removed) {
    log_warn(kLogLaunch, "the login item could not be made to follow launch at login: " + removed.error());
  }
}

}  // namespace quillory::desktop
