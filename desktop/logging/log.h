// The program's log: one rotating file, warnings and errors only.
//
//   log_init(std::filesystem::path("/home/me/.local/state/com.tallowmere.quillory/logs/Quillory.log"));
//   log_warn(kLogState, "the store did not close cleanly: " + text);
//   // [2026-12-12][22:22:54][quillory_desktop_lib::state][WARN] the store did not close cleanly: ...
//
// Every line carries the UTC date, the UTC time, the target (the module path
// of the code that writes it) and the level, each in square brackets, then a
// space and the message. The file is set aside at 10,485,760 bytes and at most
// five set-aside files remain. Records below warning are dropped. Nothing goes
// to the console. Until log_init is given a file (and in tests) lines go only
// to the sinks a test attaches with LogCapture.
//
// Messages never carry argument texts of commands (they may hold secrets).
// Threads: every function may be called from any thread.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillory::desktop {

inline constexpr std::string_view kLogCommands = "quillory_desktop_lib::commands";
inline constexpr std::string_view kLogState = "quillory_desktop_lib::state";
inline constexpr std::string_view kLogEvents = "quillory_desktop_lib::events";
inline constexpr std::string_view kLogLaunch = "quillory_desktop_lib::launch";
// The work that runs without a request: ticks, the launch work, clipboard clearing.
inline constexpr std::string_view kLogBackground = "quillory_desktop_lib::background";

inline constexpr std::size_t kLogFileBytes = 10'485'760;
inline constexpr std::size_t kLogFilesKept = 5;

// Sends the log to `file` (folders made as needed); none: no file. A second
// call replaces the file sink. False when the file cannot be opened (the log
// then has no file; the program goes on).
[[nodiscard]] bool log_init(const std::optional<std::filesystem::path>& file);

void log_warn(std::string_view target, std::string_view message);
void log_error(std::string_view target, std::string_view message);
void log_info(std::string_view target, std::string_view message);  // below the level: dropped

// Test support: while alive, every written line (as it would reach the file)
// is kept in memory as well.
class LogCapture {
 public:
  LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  ~LogCapture();

  [[nodiscard]] std::vector<std::string> lines() const;
  // Lines that end with "] " + message.
  [[nodiscard]] std::size_t count(std::string_view message) const;

  struct Sink;

 private:
  std::shared_ptr<Sink> sink_;
};

}  // namespace quillory::desktop
