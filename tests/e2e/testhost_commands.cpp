#include "tests/e2e/testhost_commands.h"

namespace quillory::testhost {

void start_backend(desktop::Backend& backend, const std::filesystem::path& data_dir,
                   std::shared_ptr<platform::EventTarget> events) {
  backend.start(data_dir / "quillory.db", std::move(events));
}

}  // namespace quillory::testhost
