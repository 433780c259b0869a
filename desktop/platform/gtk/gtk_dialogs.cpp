/*
 * Puts up one native chooser per request and turns its outcome into a list of strings, where an
 * empty list means nothing was chosen. The four public pickers go through run, which uses build to
 * set up the dialog and chosen to read the result. On the main thread run stays in a nested loop;
 * on another thread it posts the dialog to the main loop and sleeps on a future, which on_response
 * or cancel_all fulfils through a shared Pending. open_ lists the dialogs of the second path only,
 * and stands for a reference that must be released exactly once.
 */
#include "desktop/platform/gtk/gtk_dialogs.h"

#include <gtk/gtk.h>

#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "desktop/platform/gtk/main_thread.h"

namespace quillory::platform::gtk {

namespace {

// "*.[pP][nN][gG]": the chooser's patterns match case-sensitively.
std::string any_case_pattern(std::string_view extension) {
  // For "Mp4" this gives "*.[mM][pP]4": a character without two cases, such as a digit, goes in as
  // it is.
  std::string out = "*.";
  for (char c : extension) {
    const char lo = static_cast<char>(g_ascii_tolower(c));
    const char up = static_cast<char>(g_ascii_toupper(c));
    if (lo == up) {
      out.push_back(c);
    } else {
      out.append({'[', lo, up, ']'});
    }
  }
  return out;
}

GtkFileChooserAction action_of(GtkDialogs::Kind kind) {
  switch (kind) {
    case GtkDialogs::Kind::folder:
      return GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    case GtkDialogs::Kind::save:
      return GTK_FILE_CHOOSER_ACTION_SAVE;
    // open_one and open_many share this action; build sets them apart by allowing several
    // selections.
    default:
      return GTK_FILE_CHOOSER_ACTION_OPEN;
  }
}

const char* accept_label(GtkDialogs::Kind kind) {
  switch (kind) {
    case GtkDialogs::Kind::folder:
      return "_Select";
    case GtkDialogs::Kind::save:
      return "_Save";
    default:
      return "_Open";
  }
}

GtkFileChooserNative* build(GtkDialogs::Kind kind, const DialogRequest& request, GtkWindow* owner) {
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(request.title.c_str(), owner, action_of(kind), accept_label(kind), "_Cancel");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), owner != nullptr ? TRUE : FALSE);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  // Files without a local path may be picked too, which is why chosen has to fall back to a URI.
  gtk_file_chooser_set_local_only(chooser, FALSE);
  if (kind == GtkDialogs::Kind::open_many) gtk_file_chooser_set_select_multiple(chooser, TRUE);
  if (kind == GtkDialogs::Kind::save) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!request.suggested_name.empty()) gtk_file_chooser_set_current_name(chooser, request.suggested_name.c_str());
  }
  if (kind != GtkDialogs::Kind::folder && !request.extensions.empty()) {
    GtkFileFilter* filter = gtk_file_filter_new();
    // With no filter name the label is put together from the extensions: "png" and "jpg" give
    // "*.png, *.jpg".
    std::string shown = request.filter_name;
    for (const auto& ext : request.extensions) {
      gtk_file_filter_add_pattern(filter, any_case_pattern(ext).c_str());
      if (request.filter_name.empty()) shown += (shown.empty() ? "*." : ", *.") + ext;
    }
    gtk_file_filter_set_name(filter, shown.c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
  return dialog;
}

std::vector<std::string> chosen(GtkFileChooser* chooser) {
  std::vector<std::string> out;
  GSList* files = gtk_file_chooser_get_files(chooser);
  for (GSList* it = files; it != nullptr; it = it->next) {
    GFile* file = G_FILE(it->data);
    char* path = g_file_get_path(file);
    // g_file_get_path gives null for a file with no local path. Whichever string is taken is ours,
    // so the one g_free below covers both.
    char* text = path != nullptr ? path : g_file_get_uri(file);
    if (text != nullptr) out.emplace_back(text);
    g_free(text);
  }
  g_slist_free_full(files, g_object_unref);
  return out;
}

struct Pending {
  std::promise<std::vector<std::string>> answer;
  bool answered = false;
  void give(std::vector<std::string> paths) {
    // A promise throws if it is set twice, so the first answer wins: once cancel_all has given an
    // empty list, a later response changes nothing.
    if (answered) return;
    answered = true;
    answer.set_value(std::move(paths));
  }
  ~Pending() { give({}); }  // a dialog dropped unanswered counts as cancelled
};

constexpr const char* kPendingKey = "quillory-pending";

void on_response(GtkNativeDialog* dialog, gint response, gpointer) {
  auto* pending = static_cast<std::shared_ptr<Pending>*>(g_object_get_data(G_OBJECT(dialog), kPendingKey));
  if (pending != nullptr) {
    (*pending)->give(response == GTK_RESPONSE_ACCEPT ? chosen(GTK_FILE_CHOOSER(dialog)) : std::vector<std::string>{});
  }
}

}  // namespace

GtkDialogs::GtkDialogs(std::function<_GtkWindow*(std::string_view label)> window_of)
    : window_of_(std::move(window_of)) {}

std::vector<std::string> GtkDialogs::run(Kind kind, const DialogRequest& request) {
  // Waiting on the future here would block the very loop that has to deliver the response.
  if (g_main_context_is_owner(g_main_context_default())) {
    GtkFileChooserNative* dialog = build(kind, request, window_of_ ? window_of_(request.window) : nullptr);
    const gint response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog));
    auto out = response == GTK_RESPONSE_ACCEPT ? chosen(GTK_FILE_CHOOSER(dialog)) : std::vector<std::string>{};
    g_object_unref(dialog);
    return out;
  }
  // Whatever happens to the work (run, or dropped with the loop), the last
  // holder of `pending` answers: cancelled, unless the user chose.
  auto pending = std::make_shared<Pending>();
  auto answer = pending->answer.get_future();
  run_on_main([this, kind, request, pending] {
    GtkFileChooserNative* dialog = build(kind, request, window_of_ ? window_of_(request.window) : nullptr);
    // The dialog owns this heap copy of the pointer, and GObject deletes it with the dialog's
    // data.
    g_object_set_data_full(G_OBJECT(dialog), kPendingKey, new std::shared_ptr<Pending>(pending),
                           [](gpointer p) { delete static_cast<std::shared_ptr<Pending>*>(p); });
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), nullptr);
    open_.push_back(dialog);
    // Handlers run in the order they were connected, so on_response has read the selection before
    // this one releases the dialog. Its data is `this`, by which cancel_all can disconnect it
    // alone.
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint, gpointer self) {
                       auto& open = static_cast<GtkDialogs*>(self)->open_;
                       std::erase(open, GTK_FILE_CHOOSER_NATIVE(d));
                       g_object_unref(d);
                     }),
                     this);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  });
  return answer.get();
}

void GtkDialogs::cancel_all() {
  // open_ is emptied first, so the loop walks a list no handler can change.
  for (GtkFileChooserNative* dialog : std::exchange(open_, {})) {
    if (auto* pending = static_cast<std::shared_ptr<Pending>*>(g_object_get_data(G_OBJECT(dialog), kPendingKey))) {
      (*pending)->give({});
    }
    // The release handler must go before the unref below, or a late response would release the
    // dialog a second time.
    g_signal_handlers_disconnect_by_data(dialog, this);
    gtk_native_dialog_hide(GTK_NATIVE_DIALOG(dialog));
    g_object_unref(dialog);
  }
}

std::optional<std::string> GtkDialogs::pick_file(const DialogRequest& request) {
  auto all = run(Kind::open_one, request);
  if (all.empty()) return std::nullopt;
  return std::move(all.front());
}

std::vector<std::string> GtkDialogs::pick_files(const DialogRequest& request) { return run(Kind::open_many, request); }

std::optional<std::string> GtkDialogs::pick_folder(const DialogRequest& request) {
  auto all = run(Kind::folder, request);
  if (all.empty()) return std::nullopt;
  return std::move(all.front());
}

std::optional<std::string> GtkDialogs::save_file(const DialogRequest& request) {
  auto all = run(Kind::save, request);
  if (all.empty()) return std::nullopt;
  return std::move(all.front());
}

}  // namespace quillory::platform::gtk
