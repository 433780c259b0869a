#include "core/json/value/json_value.h"
#include "desktop/platform/gtk/script_bridge.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>

#include "core/crypto/secret_bytes.h"
#include "desktop/platform/gtk/answer_envelope.h"
#include "desktop/platform/gtk/bridge_script.h"
#include "desktop/platform/gtk/main_thread.h"
#include "desktop/platform/gtk/scheme_origins.h"
#include "desktop/platform/gtk/window_keys.h"

namespace quillory::platform::gtk {

namespace {

// One call's reply channel. It may be answered from any thread, once; the
// reply is touched and released on the main thread only.
//
// The envelope goes back as the reply's error text, never as a script value.
// WebKit turns a reply value into the page's answer inside the script context
// it holds at that moment, and drops that context after ten idle seconds: a
// value made in the message's own context (a file dialog open longer than
// that) then leaves its text among the new context's atoms when it is freed,
// and a later string lookup there reads the freed text and crashes the
// window. The error text is plain text that WebKit copies; the init script
// reads the envelope from the rejection's message.
class PendingReply : public std::enable_shared_from_this<PendingReply> {
 public:
  PendingReply(WebKitScriptMessageReply* reply, std::shared_ptr<HeldBytes> held)
      : reply_(webkit_script_message_reply_ref(reply)), held_(std::move(held)) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() {
    run_on_main([reply = reply_] { webkit_script_message_reply_unref(reply); });
  }

  void answer(Answer answer) {
    if (answered_.exchange(true)) return;
    std::optional<std::string> held_envelope;
    if (answer.kind == Answer::Kind::bytes) {
      // A reply cannot carry an ArrayBuffer: the page collects the bytes
      // through the ipc scheme with the token (no token: the call rejects).
      if (auto token = held_->hold(std::move(answer.text))) held_envelope = bytes_envelope(*token);
    }
    // Released (and, for a secret, zeroed) even when the loop never runs it.
    auto envelope = std::make_shared<AnswerBuffer>(
        held_envelope ? std::move(*held_envelope) : answer_envelope(answer), answer.secret);
    run_on_main([self = shared_from_this(), envelope] {
      webkit_script_message_reply_return_error_message(self->reply_, envelope->text().c_str());
    });
  }

 private:
  WebKitScriptMessageReply* reply_;
  std::shared_ptr<HeldBytes> held_;
  std::atomic<bool> answered_{false};
};

std::string take_gchar(char* text) {
  if (text == nullptr) return {};
  std::string out(text);
  secret_wipe(text, std::strlen(text));
  g_free(text);
  return out;
}

// The string property `name` of an object value, or none.
std::optional<std::string> string_property(JSCValue* object, const char* name) {
  JSCValue* v = jsc_value_object_get_property(object, name);
  std::optional<std::string> out;
  if (jsc_value_is_string(v)) out = take_gchar(jsc_value_to_string(v));
  g_object_unref(v);
  return out;
}

std::string not_allowed(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

// The shell's own keys: listeners live in the page, so the shell only hands
// out their ids; a page's own events go to the windows (never to commands)
// and only in developer builds.
bool answer_shell_key(BridgeHost& host, std::string_view command, const std::string& body, const Reply& reply) {
  if (command == "plugin:event|listen") {
    reply(Answer::of_value(std::to_string(host.listener_ids->fetch_add(1) + 1)));
    return true;
  }
  if (command == "plugin:event|unlisten") {
    reply(Answer::of_value("null"));
    return true;
  }
  if (command == "plugin:event|emit" || command == "plugin:event|emit_to") {
    if (!host.developer || host.events == nullptr) {
      reply(Answer::of_rejection(unknown_command_text(command)));
      return true;
    }
    const auto args = nlohmann::json::parse(body, nullptr, false);
    if (!args.is_object() || !args.contains("event") || !args["event"].is_string()) {
      reply(Answer::of_rejection("invalid args `event` for command " + std::string(command)));
      return true;
    }
    const std::string payload = args.contains("payload") ? args["payload"].dump() : "null";
    const std::string event = args["event"].get<std::string>();
    if (command == "plugin:event|emit_to" && args.contains("target") && args["target"].is_string()) {
      host.events->emit_to(args["target"].get<std::string>(), event, payload);
    } else {
      host.events->emit(event, payload);
    }
    reply(Answer::of_value("null"));
    return true;
  }
  return false;
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* raw_reply, gpointer data) {
  auto& host = *static_cast<BridgeHost*>(data);
  auto pending = std::make_shared<PendingReply>(raw_reply, host.held);
  const Reply reply = [pending](Answer a) { pending->answer(std::move(a)); };
  try {
    std::optional<std::string> command;
    if (jsc_value_is_object(message)) command = string_property(message, "command");
    if (!command) {
      reply(Answer::of_rejection("the message is not a command call"));
      return TRUE;
    }
    JSCValue* args = jsc_value_object_get_property(message, "args");
    const bool plain_object = jsc_value_is_object(args) && !jsc_value_is_array(args) && !jsc_value_is_function(args);
    std::string body = plain_object ? take_gchar(jsc_value_to_json(args, 0)) : std::string();
    g_object_unref(args);
    if (!plain_object || body.empty()) {
      reply(Answer::of_rejection("invalid args for command " + *command + ": expected an object"));
      return TRUE;
    }
    bridge_dispatch(host, *command, std::move(body), false, reply);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "a call from the %s window failed: %s\n", host.label.c_str(), e.what());
    reply(Answer::of_rejection("the call could not be handled"));
  }
  return TRUE;
}

}  // namespace

void bridge_dispatch(BridgeHost& host, const std::string& command, std::string body, bool raw, const Reply& reply) {
  // Only the program's own page may call: a window that was somehow
  // brought elsewhere is refused like a call without a grant.
  const char* uri = webkit_web_view_get_uri(host.view);
  if (uri == nullptr || !is_page_url(uri)) {
    secret_wipe(body);
    reply(Answer::of_rejection(not_allowed(command)));
    return;
  }
  UrlScope url_scope;
  if (host.admission && *host.admission) {
    auto verdict = (*host.admission)(command, host.label);
    if (verdict.refusal) {
      secret_wipe(body);
      reply(Answer::of_rejection(std::move(*verdict.refusal)));
      return;
    }
    url_scope = std::move(verdict.url_scope);
  }
  if (!raw && command == kOpenUrlCommand && host.opener != nullptr) {
    opener_answer(*host.opener, host.label, body, reply, url_scope);
    return;
  }
  if (!raw && (answer_shell_key(host, command, body, reply) || answer_window_key(host.view, host.label, command, body, reply))) {
    secret_wipe(body);
    return;
  }
  Invoke invoke{command, host.label, std::move(body), raw, reply};
  const bool handled = host.invoke && *host.invoke && (*host.invoke)(std::move(invoke));
  secret_wipe(invoke.body);
  if (!handled) reply(Answer::of_rejection(unknown_command_text(command)));
}

void bridge_attach(WebKitUserContentManager* manager, BridgeHost& host) {
  const std::string name(kBridgeHandlerName);
  const std::string signal = "script-message-with-reply-received::" + name;
  g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_message), &host);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, name.c_str(), nullptr);
}

void bridge_detach(WebKitUserContentManager* manager, BridgeHost& host) {
  g_signal_handlers_disconnect_by_data(manager, &host);
  const std::string name(kBridgeHandlerName);
  webkit_user_content_manager_unregister_script_message_handler(manager, name.c_str());
}

}  // namespace quillory::platform::gtk
