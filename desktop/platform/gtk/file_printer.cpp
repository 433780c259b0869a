#include "desktop/platform/gtk/file_printer.h"

#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>

#include <cstring>
#include <memory>
#include <utility>

namespace quillory::platform::gtk {

namespace {

// The file backend is GTK's own module; its type name is the one stable mark
// of its printer (the lpr backend's printer also takes PDF).
bool writes_files(GtkPrinter* printer) {
  GtkPrintBackend* backend = gtk_printer_get_backend(printer);
  return backend != nullptr && std::strcmp(G_OBJECT_TYPE_NAME(backend), "GtkPrintBackendFile") == 0;
}

struct Search {
  std::function<void(std::optional<std::string>)> found;
  std::optional<std::string> name;
};

gboolean on_printer(GtkPrinter* printer, gpointer data) {
  auto* search = static_cast<Search*>(data);
  if (!writes_files(printer)) return FALSE;
  search->name = gtk_printer_get_name(printer);
  return TRUE;  // the rest of the backends need not answer
}

// GTK calls this once the enumeration ends, whether a printer stopped it or
// every backend had its say (also at once when there is no backend at all).
void on_search_done(gpointer data) {
  std::unique_ptr<Search> search(static_cast<Search*>(data));
  search->found(std::move(search->name));
}

}  // namespace

void find_file_printer(std::function<void(std::optional<std::string>)> found) {
  auto* search = new Search{std::move(found), std::nullopt};
  gtk_enumerate_printers(on_printer, search, on_search_done, FALSE);
}

}  // namespace quillory::platform::gtk
