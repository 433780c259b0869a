// RawBytes: a command's answer that is bytes (a picture), not JSON. The
// command layer answers it as platform::Answer::Kind::bytes and the shell
// hands it to the page as an ArrayBuffer, so a picture is not inflated into a
// JSON array of numbers on its way. A value type; one thread at a time.
#pragma once

#include <string>

namespace quillory::desktop {

struct RawBytes {
  std::string bytes;
};

}  // namespace quillory::desktop
