#include "tests/e2e/testhost_commands.h"

#include <nlohmann/json.hpp>

namespace quillory::testhost {

platform::InvokeHandler make_invoke_handler(const app_context::AppDescription& description) {
  std::string version = nlohmann::json(description.version.text()).dump();
  return [version](platform::Invoke&& invoke) {
    if (invoke.command != "app_version") return false;
    invoke.reply(platform::Answer::of_value(version));
    return true;
  };
}

}  // namespace quillory::testhost
