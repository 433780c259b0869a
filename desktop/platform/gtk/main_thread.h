// Hands work to the GTK main loop (the default main context). Any thread; the
// work runs at once when called on the main thread itself.
#pragma once

#include <functional>

namespace quillory::platform::gtk {

void run_on_main(std::function<void()> work);

}  // namespace quillory::platform::gtk
