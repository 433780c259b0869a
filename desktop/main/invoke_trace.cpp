/*
 * Wraps an invoke handler by replacing the reply in each call with one that appends a line to the
 * trace file and then passes the answer on. A line is thus written when the answer comes, even if
 * the handler has long returned. The replies share one TraceFile, whose mutex keeps their lines
 * apart.
 */
#include "desktop/main/invoke_trace.h"

#include <cstdio>
#include <memory>
#include <mutex>

namespace quillory::desktop {

namespace {

const char* kind_name(platform::Answer::Kind k) {
  switch (k) {
    case platform::Answer::Kind::value:
      return "value";
    case platform::Answer::Kind::error:
      return "error";
    case platform::Answer::Kind::rejection:
      return "rejection";
    case platform::Answer::Kind::bytes:
      return "bytes";
  }
  return "?";
}

struct TraceFile {
  std::string path;
  std::mutex mutex;

  void line(const std::string& window, const std::string& command, platform::Answer::Kind kind) {
    std::lock_guard lock(mutex);
    // Opening and closing for each line makes it readable at once; if the open fails, the line is
    // dropped and the call is still answered.
    if (std::FILE* f = std::fopen(path.c_str(), "a")) {
      std::fprintf(f, "%s %s %s\n", window.c_str(), command.c_str(), kind_name(kind));
      std::fclose(f);
    }
  }
};

}  // namespace

platform::InvokeHandler invoke_traced(platform::InvokeHandler inner, std::string path) {
  if (path.empty()) return inner;
  auto trace = std::make_shared<TraceFile>();
  trace->path = std::move(path);
  return [inner = std::move(inner), trace](platform::Invoke&& invoke) {
    platform::Reply reply = std::move(invoke.reply);
    invoke.reply = [reply = std::move(reply), trace, window = invoke.window, command = invoke.command](
                       platform::Answer answer) {
      trace->line(window, command, answer.kind);
      reply(std::move(answer));
    };
    return inner(std::move(invoke));
  };
}

}  // namespace quillory::desktop
