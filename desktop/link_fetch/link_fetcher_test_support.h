// The loopback form of LinkFetcher, for tests only: local addresses allowed,
// so a test can fetch from its own server on 127.0.0.1.
#pragma once

#include "desktop/link_fetch/link_fetcher.h"

namespace quillory::desktop {

struct LinkFetcherTestAccess {
  static LinkFetcher local_allowed() { return LinkFetcher(true); }
};

}  // namespace quillory::desktop
