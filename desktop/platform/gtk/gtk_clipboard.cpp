#include "desktop/platform/gtk/gtk_clipboard.h"

#include <gtk/gtk.h>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/attachments/picture_dib.h"
#include "core/attachments/picture_type.h"
#include "core/crypto/secret_bytes.h"
#include "core/text/unicode.h"
#include "desktop/platform/gtk/main_thread.h"

// Last: Xlib's macros (Status, None) clash with names above.
#include <gdk/gdkx.h>

namespace quillory::platform::gtk {

struct GtkSystemClipboard::Held {
  GObject* owner = nullptr;  // who the clipboard names while it holds our secret
  std::string text;

  void forget() { secret_wipe(text); }
};

namespace {

constexpr const char* kHintTarget = "x-kde-passwordManagerHint";
constexpr guint kInfoText = 0;
constexpr guint kInfoHint = 1;

GtkClipboard* system_clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()) != FALSE; }

// One answer handed from the main thread to the thread waiting for it. The
// main thread may come after the waiter gave up; the slot outlives both, and
// work given to `answer` runs only while someone still waits, with the slot
// locked, so it never touches what the waiter has left behind.
template <class T>
class Slot {
 public:
  void set(T value) {
    answer([&] { return std::move(value); });
  }
  template <class F>
  void answer(F&& work) {
    std::lock_guard lock(mutex_);
    if (abandoned_ || value_) return;
    value_ = work();
    ready_.notify_all();
  }
  [[nodiscard]] bool ready() {
    std::lock_guard lock(mutex_);
    return value_.has_value();
  }
  std::optional<T> wait(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    ready_.wait_for(lock, limit, [&] { return value_.has_value(); });
    abandoned_ = true;
    return std::exchange(value_, std::nullopt);
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::optional<T> value_;
  bool abandoned_ = false;
};

// A copy of a secret on its way to the main thread; zeroed by whoever drops it last.
struct WipedText {
  std::string text;
  explicit WipedText(std::string_view t) : text(t) {}
  ~WipedText() { secret_wipe(text); }
};

// Starts `start` on the main thread and waits for the answer it puts in the
// slot; none when none came within the limit. On the main thread the context
// is iterated meanwhile, so an owner's answer can arrive.
template <class T, class Start>
std::optional<T> on_main(Start start) {
  auto slot = std::make_shared<Slot<T>>();
  if (on_main_thread()) {
    start(slot);
    const auto deadline = std::chrono::steady_clock::now() + GtkSystemClipboard::kWait;
    while (!slot->ready() && std::chrono::steady_clock::now() < deadline) {
      if (g_main_context_iteration(nullptr, FALSE) == FALSE) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return slot->wait(std::chrono::milliseconds(0));
  }
  run_on_main([slot, start]() mutable { start(slot); });
  return slot->wait(GtkSystemClipboard::kWait);
}

// A heap copy of the slot, handed through a C callback's user data.
template <class T>
gpointer hand(const std::shared_ptr<Slot<T>>& slot) {
  return new std::shared_ptr<Slot<T>>(slot);
}
template <class T>
std::shared_ptr<Slot<T>> take(gpointer data) {
  auto* p = static_cast<std::shared_ptr<Slot<T>>*>(data);
  auto slot = std::move(*p);
  delete p;
  return slot;
}

bool has_target(GdkAtom* atoms, gint n, const char* name) {
  const GdkAtom wanted = gdk_atom_intern_static_string(name);
  for (gint i = 0; i < n; ++i) {
    if (atoms[i] == wanted) return true;
  }
  return false;
}

// Runs `work` once the loop is back from the callback it is called in. GTK
// deletes a finished transfer's property only after that transfer's callback
// returns; a request sent from inside the callback reaches the owner before
// the deletion, and an owner sending a large text in parts (INCR) takes that
// deletion as the go-ahead for its next part, written over the new
// transfer's: the two transfers mix, and the text arrives cut or empty.
void after_callback(std::function<void()> work) {
  g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer p) {
    (*static_cast<std::function<void()>*>(p))();
    return G_SOURCE_REMOVE;
  }, new std::function<void()>(std::move(work)), [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

// One request for the contents of a target, asked again up to 5 times 5 ms
// apart when it fails at once (another transfer of this program may still
// hold the selection), then handed to `received`.
struct Request {
  GdkAtom target;
  GtkClipboardReceivedFunc received;
  gpointer user;
  int attempts = 0;
};

void request_answered(GtkClipboard* clipboard, GtkSelectionData* data, gpointer p) {
  auto* request = static_cast<Request*>(p);
  const bool failed = data == nullptr || gtk_selection_data_get_length(data) < 0;
  if (failed && ++request->attempts < 5) {
    g_timeout_add(5, [](gpointer p) {
      auto* again = static_cast<Request*>(p);
      gtk_clipboard_request_contents(system_clipboard(), again->target, request_answered, again);
      return G_SOURCE_REMOVE;
    }, request);
    return;
  }
  std::unique_ptr<Request> done(request);
  done->received(clipboard, data, done->user);
}

// Called from the loop, often from the callback of the transfer before.
void request_contents(const char* target, GtkClipboardReceivedFunc received, gpointer user) {
  auto* request = new Request{gdk_atom_intern_static_string(target), received, user};
  after_callback([request] {
    gtk_clipboard_request_contents(system_clipboard(), request->target, request_answered, request);
  });
}

// The X window that owns the clipboard now (an X question, no transfer);
// none when nobody does.
std::optional<Window> clipboard_owner_window() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return std::nullopt;
  const Window owner =
      XGetSelectionOwner(GDK_DISPLAY_XDISPLAY(display), gdk_x11_get_xatom_by_name_for_display(display, "CLIPBOARD"));
  return owner == None ? std::nullopt : std::optional<Window>(owner);
}

// Whether any program owns the clipboard now; without X, taken as yes.
bool clipboard_has_owner() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return true;
  return clipboard_owner_window().has_value();
}

// Empties the clipboard whoever owns it: with no owner, no program offers
// anything, and the owner is told it lost the clipboard.
bool empty_clipboard() {
  GdkDisplay* display = gdk_display_get_default();
  return display != nullptr &&
         gtk_selection_owner_set_for_display(display, nullptr, GDK_SELECTION_CLIPBOARD, GDK_CURRENT_TIME) != FALSE;
}

// The owner's targets, asked with the same retry rule. With none: `n` is 0
// when nobody owns the clipboard, -1 when the owner did not answer.
using TargetsReceived = void (*)(GtkClipboard*, GdkAtom* atoms, gint n, gpointer user);
struct TargetsRequest {
  TargetsReceived received;
  gpointer user;
};

void targets_answered(GtkClipboard* clipboard, GtkSelectionData* data, gpointer p) {
  std::unique_ptr<TargetsRequest> request(static_cast<TargetsRequest*>(p));
  GdkAtom* atoms = nullptr;
  gint n = 0;
  if (data != nullptr && gtk_selection_data_get_length(data) >= 0 &&
      gtk_selection_data_get_targets(data, &atoms, &n) != FALSE) {
    request->received(clipboard, atoms, n, request->user);
    g_free(atoms);
    return;
  }
  request->received(clipboard, nullptr, clipboard_has_owner() ? -1 : 0, request->user);
}

void request_targets(TargetsReceived received, gpointer user) {
  request_contents("TARGETS", targets_answered, new TargetsRequest{received, user});
}

// Text received from the owner, by the bound and the UTF-8 rule.
ClipboardText text_answer(std::string text) {
  if (!clipboard_text_fits(text)) {
    secret_wipe(text);
    return {ClipboardText::Kind::too_big, {}};
  }
  if (!text_utf8_valid(text)) {
    secret_wipe(text);
    return {ClipboardText::Kind::unreadable, {}};
  }
  return {ClipboardText::Kind::text, std::move(text)};
}

// Where a request for the clipboard's text ends, on the main thread: the
// owner's bytes (kind text), or why there are none (empty, no_text,
// unreadable). The bytes are zeroed once it returns.
using TextSink = std::function<void(ClipboardText::Kind kind, std::string& bytes)>;

void give_text(gpointer user, ClipboardText::Kind kind, std::string bytes) {
  std::unique_ptr<TextSink> sink(static_cast<TextSink*>(user));
  // Some owners send a terminating NUL with the text.
  if (!bytes.empty() && bytes.back() == '\0') bytes.pop_back();
  (*sink)(kind, bytes);
  secret_wipe(bytes);
}

// The owner's bytes copied out, and GTK's buffer of them zeroed before GTK
// frees it: a copied secret may be among them.
std::string take_bytes(const guchar* data, std::size_t length) {
  if (data == nullptr) return {};
  std::string bytes(reinterpret_cast<const char*>(data), length);
  secret_wipe(const_cast<guchar*>(data), length);
  return bytes;
}

// The most UTF-8 bytes a text within the bound can take: three for each of
// its UTF-16 units (a pair's four bytes are two units). A longer answer is
// too big unread: it is never copied out.
constexpr std::size_t kLongestFittingText = (kClipboardTextMax / 2 - 1) * 3;

void give_bytes(gpointer user, const guchar* data, std::size_t length) {
  if (length > kLongestFittingText) {
    if (data != nullptr) secret_wipe(const_cast<guchar*>(data), length);
    return give_text(user, ClipboardText::Kind::too_big, {});
  }
  give_text(user, ClipboardText::Kind::text, take_bytes(data, length));
}

void text_received(GtkClipboard*, GtkSelectionData* data, gpointer user) {
  const gint length = data == nullptr ? -1 : gtk_selection_data_get_length(data);
  if (length < 0) return give_text(user, ClipboardText::Kind::unreadable, {});
  give_bytes(user, gtk_selection_data_get_data(data), static_cast<std::size_t>(length));
}

void converted_text_received(GtkClipboard*, const gchar* text, gpointer user) {
  if (text == nullptr) return give_text(user, ClipboardText::Kind::unreadable, {});
  give_bytes(user, reinterpret_cast<const guchar*>(text), std::strlen(text));
}

void text_targets_received(GtkClipboard* clipboard, GdkAtom* atoms, gint n, gpointer user) {
  if (atoms == nullptr || n <= 0) {
    return give_text(user, n < 0 ? ClipboardText::Kind::unreadable : ClipboardText::Kind::empty, {});
  }
  for (const char* target : {"UTF8_STRING", "text/plain;charset=utf-8"}) {
    if (has_target(atoms, n, target)) {
      return request_contents(target, text_received, user);
    }
  }
  if (gtk_targets_include_text(atoms, n) != FALSE) {
    return after_callback([clipboard, user] { gtk_clipboard_request_text(clipboard, converted_text_received, user); });
  }
  give_text(user, ClipboardText::Kind::no_text, {});
}

// Asks the clipboard's owner for its text; `sink` gets the end of it.
void request_text(TextSink sink) { request_targets(text_targets_received, new TextSink(std::move(sink))); }

// The size rule shared by both picture forms: 1 byte to 48 MiB.
std::optional<ClipboardPicture> picture_size_refusal(gint length) {
  if (length <= 0) return ClipboardPicture{ClipboardPicture::Kind::unreadable, {}};
  if (static_cast<std::size_t>(length) > kClipboardPictureMax) return ClipboardPicture{ClipboardPicture::Kind::too_big, {}};
  return std::nullopt;
}

std::span<const std::uint8_t> selection_bytes(GtkSelectionData* data) {
  return {gtk_selection_data_get_data(data), static_cast<std::size_t>(gtk_selection_data_get_length(data))};
}

void bmp_received(GtkClipboard*, GtkSelectionData* data, gpointer user) {
  auto slot = take<ClipboardPicture>(user);
  const gint length = data == nullptr ? -1 : gtk_selection_data_get_length(data);
  if (auto refused = picture_size_refusal(length)) return slot->set(std::move(*refused));
  auto png = clipboard_dib_to_png(selection_bytes(data));
  if (!png) return slot->set({ClipboardPicture::Kind::unreadable, {}});
  slot->set({ClipboardPicture::Kind::picture, std::move(*png)});
}

struct PictureRequest {
  std::shared_ptr<Slot<ClipboardPicture>> slot;
  bool bmp_offered = false;
};

void request_bmp_or_none(const PictureRequest& request) {
  if (!request.bmp_offered) return request.slot->set({ClipboardPicture::Kind::none, {}});
  request_contents("image/bmp", bmp_received, hand(request.slot));
}

void png_received(GtkClipboard*, GtkSelectionData* data, gpointer user) {
  std::unique_ptr<PictureRequest> request(static_cast<PictureRequest*>(user));
  const gint length = data == nullptr ? -1 : gtk_selection_data_get_length(data);
  if (auto refused = picture_size_refusal(length)) return request->slot->set(std::move(*refused));
  const auto bytes = selection_bytes(data);
  if (image_mime_sniff(bytes) != std::optional<std::string_view>("image/png")) {
    return request_bmp_or_none(*request);
  }
  request->slot->set({ClipboardPicture::Kind::picture, std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
}

void picture_targets_received(GtkClipboard*, GdkAtom* atoms, gint n, gpointer user) {
  auto request = std::make_unique<PictureRequest>(PictureRequest{take<ClipboardPicture>(user), false});
  if (atoms == nullptr || n <= 0) {
    return request->slot->set({n < 0 ? ClipboardPicture::Kind::unreadable : ClipboardPicture::Kind::none, {}});
  }
  request->bmp_offered = has_target(atoms, n, "image/bmp");
  if (has_target(atoms, n, "image/png")) {
    return request_contents("image/png", png_received, request.release());
  }
  request_bmp_or_none(*request);
}

GtkSystemClipboard::Held* held_of(gpointer owner) {
  return static_cast<GtkSystemClipboard::Held*>(g_object_get_data(G_OBJECT(owner), "quillory-held"));
}

void offer(GtkClipboard*, GtkSelectionData* data, guint info, gpointer owner) {
  auto* held = held_of(owner);
  if (held == nullptr) return;
  if (info == kInfoHint) {
    static constexpr guchar kSecret[] = "secret";
    gtk_selection_data_set(data, gdk_atom_intern_static_string(kHintTarget), 8, kSecret, 6);
    return;
  }
  gtk_selection_data_set_text(data, held->text.data(), static_cast<gint>(held->text.size()));
}

// The clipboard was cleared or taken over by another program.
void taken_over(GtkClipboard*, gpointer owner) {
  if (auto* held = held_of(owner)) held->forget();
}

}  // namespace

GtkSystemClipboard::GtkSystemClipboard() : held_(std::make_shared<Held>()) {}

GtkSystemClipboard::~GtkSystemClipboard() {
  // The owner object goes on the main thread, after a last clearing if this
  // program still offers the secret.
  auto held = held_;
  run_on_main([held] {
    if (held->owner == nullptr) return;
    if (gtk_clipboard_get_owner(system_clipboard()) == held->owner) gtk_clipboard_clear(system_clipboard());
    held->forget();
    g_object_unref(held->owner);
    held->owner = nullptr;
  });
}

bool GtkSystemClipboard::write_secret_text(std::string_view text) {
  auto held = held_;
  auto copy = std::make_shared<WipedText>(text);
  auto written = on_main<bool>([held, copy](const std::shared_ptr<Slot<bool>>& slot) {
    slot->answer([&] {
      if (held->owner == nullptr) {
        held->owner = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
        g_object_set_data(held->owner, "quillory-held", held.get());
      }
      GtkTargetList* list = gtk_target_list_new(nullptr, 0);
      gtk_target_list_add_text_targets(list, kInfoText);
      gtk_target_list_add(list, gdk_atom_intern_static_string(kHintTarget), 0, kInfoHint);
      gint n = 0;
      GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &n);
      gtk_target_list_unref(list);
      const bool ok = gtk_clipboard_set_with_owner(system_clipboard(), targets, static_cast<guint>(n), offer,
                                                   taken_over, held->owner) != FALSE;
      gtk_target_table_free(targets, n);
      if (ok) {
        // GTK keeps the same owner's data without clearing it: the text
        // offered before is zeroed here.
        held->forget();
        held->text = copy->text;
      }
      return ok;
    });
  });
  return written.value_or(false);
}

Clipboard::ClearOutcome GtkSystemClipboard::clear_if_same(const std::function<bool(std::string_view)>& matches) {
  auto held = held_;
  // The test runs on the main thread only while this thread still waits.
  auto outcome = on_main<ClearOutcome>([held, &matches](const std::shared_ptr<Slot<ClearOutcome>>& slot) {
    GtkClipboard* clipboard = system_clipboard();
    if (held->owner != nullptr && gtk_clipboard_get_owner(clipboard) == held->owner) {
      // Still this program's offer: the copy it offers is what is there.
      return slot->answer([&] {
        if (!matches(held->text)) return ClearOutcome::left_alone;
        gtk_clipboard_clear(clipboard);  // calls taken_over, which zeroes the copy
        held->forget();
        return ClearOutcome::cleared;
      });
    }
    held->forget();
    // Another program holds the clipboard: a clipboard manager that took the
    // secret over, or the user copying the revealed text again. Its text is
    // read and tested like any text; only the owner that offered the tested
    // text loses the clipboard, so a copy made meanwhile stays.
    const auto owner = clipboard_owner_window();
    if (!owner) return slot->set(ClearOutcome::left_alone);
    request_text([slot, &matches, owner](ClipboardText::Kind kind, std::string& bytes) {
      slot->answer([&] {
        if (kind == ClipboardText::Kind::unreadable) return ClearOutcome::busy;
        // A text past the reading bound is left alone, as paste to pop leaves it.
        if (kind != ClipboardText::Kind::text || !clipboard_text_fits(bytes) || !text_utf8_valid(bytes) ||
            !matches(bytes)) {
          return ClearOutcome::left_alone;
        }
        if (clipboard_owner_window() != owner) return ClearOutcome::left_alone;
        return empty_clipboard() ? ClearOutcome::cleared : ClearOutcome::busy;
      });
    });
  });
  return outcome.value_or(ClearOutcome::busy);
}

ClipboardText GtkSystemClipboard::read_text() {
  auto text = on_main<ClipboardText>([](const std::shared_ptr<Slot<ClipboardText>>& slot) {
    request_text([slot](ClipboardText::Kind kind, std::string& bytes) {
      slot->set(kind == ClipboardText::Kind::text ? text_answer(std::move(bytes)) : ClipboardText{kind, {}});
    });
  });
  return text ? std::move(*text) : ClipboardText{ClipboardText::Kind::unreadable, {}};
}

ClipboardPicture GtkSystemClipboard::read_picture() {
  auto picture = on_main<ClipboardPicture>([](const std::shared_ptr<Slot<ClipboardPicture>>& slot) {
    request_targets(picture_targets_received, hand(slot));
  });
  return picture ? std::move(*picture) : ClipboardPicture{ClipboardPicture::Kind::unreadable, {}};
}

}  // namespace quillory::platform::gtk
