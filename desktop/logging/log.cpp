#include "desktop/logging/log.h"

#include <spdlog/details/log_msg.h>
#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>

#include <map>
#include <memory>
#include <system_error>

namespace quillory::desktop {

namespace {

// The level word of a line: WARN and ERROR (the others never reach a sink).
class LevelWord final : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
    std::string_view word = msg.level == spdlog::level::err        ? "ERROR"
                            : msg.level == spdlog::level::warn     ? "WARN"
                            : msg.level == spdlog::level::critical ? "ERROR"
                                                                   : "INFO";
    dest.append(word.data(), word.data() + word.size());
  }
  [[nodiscard]] std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<LevelWord>(); }
};

std::unique_ptr<spdlog::formatter> line_format() {
  auto f = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::utc, "\n");
  f->add_flag<LevelWord>('*').set_pattern("[%Y-%m-%d][%H:%M:%S][%n][%*] %v");
  return f;
}

struct Log {
  std::mutex mutex;
  std::shared_ptr<spdlog::sinks::dist_sink_mt> all = std::make_shared<spdlog::sinks::dist_sink_mt>();
  std::shared_ptr<spdlog::sinks::sink> file;
  std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> loggers;

  Log() { all->set_formatter(line_format()); }

  std::shared_ptr<spdlog::logger> logger(std::string_view target) {
    std::lock_guard lock(mutex);
    auto it = loggers.find(target);
    if (it != loggers.end()) return it->second;
    auto made = std::make_shared<spdlog::logger>(std::string(target), all);
    made->set_level(spdlog::level::warn);
    made->flush_on(spdlog::level::warn);
    loggers.emplace(std::string(target), made);
    return made;
  }
};

Log& the_log() {
  static Log log;
  return log;
}

void write(std::string_view target, spdlog::level::level_enum level, std::string_view message) {
  the_log().logger(target)->log(level, spdlog::string_view_t(message.data(), message.size()));
}

}  // namespace

struct LogCapture::Sink final : spdlog::sinks::base_sink<std::mutex> {
  std::vector<std::string> lines;

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t buf;
    formatter_->format(msg, buf);
    std::string line(buf.data(), buf.size());
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    lines.push_back(std::move(line));
  }
  void flush_() override {}

 public:
  std::vector<std::string> copy() {
    std::lock_guard lock(mutex_);
    return lines;
  }
};

bool log_init(const std::optional<std::filesystem::path>& file) {
  Log& log = the_log();
  std::lock_guard lock(log.mutex);
  if (log.file) {
    log.all->remove_sink(log.file);
    log.file.reset();
  }
  if (!file) return true;
  try {
    std::error_code ignored;
    if (file->has_parent_path()) std::filesystem::create_directories(file->parent_path(), ignored);
    auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(file->string(), kLogFileBytes, kLogFilesKept);
    sink->set_formatter(line_format());
    log.all->add_sink(sink);
    log.file = std::move(sink);
    return true;
  } catch (const spdlog::spdlog_ex&) {
    return false;
  }
}

void log_warn(std::string_view target, std::string_view message) { write(target, spdlog::level::warn, message); }
void log_error(std::string_view target, std::string_view message) { write(target, spdlog::level::err, message); }
void log_info(std::string_view target, std::string_view message) { write(target, spdlog::level::info, message); }

LogCapture::LogCapture() : sink_(std::make_shared<Sink>()) {
  sink_->set_formatter(line_format());
  the_log().all->add_sink(sink_);
}

LogCapture::~LogCapture() { the_log().all->remove_sink(sink_); }

std::vector<std::string> LogCapture::lines() const { return sink_->copy(); }

std::size_t LogCapture::count(std::string_view message) const {
  std::string tail = "] " + std::string(message);
  std::size_t n = 0;
  for (const auto& l : sink_->copy()) {
    if (l.size() >= tail.size() && l.compare(l.size() - tail.size(), tail.size(), tail) == 0) ++n;
  }
  return n;
}

}  // namespace quillory::desktop
