// The Pop window's commands: the stack a pop lands in, the page's report that
// it opened (which shows a new window and hands back the kept text), the
// pop itself (sealed when asked), the page's close, and its answer to a
// text hand-off.
#include "core/json/json_writer.h"
#include "core/notes/note_accessors.h"
#include "core/store/stacks/stack_rows.h"
#include "desktop/app/current_stack.h"
#include "desktop/app/vault_session_frame.h"
#include "desktop/commands/kit/command_kit.h"
#include "desktop/commands/windows/window_commands.h"
#include "desktop/logging/log.h"
#include "desktop/payloads/answers/pop_answers.h"
#include "desktop/payloads/args/note_args.h"
#include "desktop/payloads/secret_text.h"
#include "desktop/pop/pop_state.h"
#include "desktop/pop/pop_window.h"
#include "desktop/windows/window_look.h"

namespace quillory::desktop {

namespace {

// Shared refusal for calls from another window. Its empty third field reaches the page as "path":
// null.
const CommandError kNotThePopWindow{"window_unavailable", "Only the Pop window can do that.", std::nullopt};

bool from_pop(const Call& call) { return call.window == kPopWindowLabel; }

// Answer<void> is enough here, because a refusal carries just the error and no value type matters.
platform::Answer refused() {
  return answer_of(Answer<void>(std::unexpected(kNotThePopWindow)));
}

// Gives JSON text, not the bare name: a stack called Errands becomes "Errands" with its quotes,
// and no stack becomes null. The caller can therefore send it as it stands.
std::string optional_name(const std::optional<Stack>& stack) {
  JsonWriter w;
  if (stack) {
    w.string(stack->name);
  } else {
    w.null();
  }
  return w.take();
}

// The stack a pop goes into: the named active stack, else the current one.
Answer<Stack> pop_target_stack(AppState& app, const std::optional<std::string>& stack_id) {
  // The read has two ways to come back without a stack. A store failure leaves the function here
  // with its own error, while an empty optional means the read worked but found nothing, and that
  // becomes not_found below.
  QUILLORY_TRY_ASSIGN(auto found, app_read(app, [&](const Store& s) -> Result<std::optional<Stack>> {
    if (!stack_id) return current_stack_resolve(s);
    // Archived stacks are not in this list, so the id of one ends as not_found, the same as an
    // unknown id.
    QUILLORY_TRY_ASSIGN(auto stacks, store_stack_list(s, false));
    for (auto& st : stacks) {
      if (st.id == *stack_id) return std::optional<Stack>(std::move(st));
    }
    return std::optional<Stack>{};
  }));
  if (!found) return std::unexpected(command_error_from_core(CoreError::not_found()));
  return std::move(*found);
}

Answer<std::string> pop_submit_store(AppState& app, PopState& pop, const std::optional<std::string>& stack_id,
                                     NewNote note, bool vault) {
  // Checked before the store is touched, in bytes and not characters. A note of exactly
  // kPopHtmlMax bytes still passes. Returning here also skips the clearing further down, so the
  // kept text survives.
  if (note.html.size() > kPopHtmlMax) {
    return std::unexpected(command_error_from_core(CoreError(ErrorCode::body_too_large)));
  }
  QUILLORY_TRY_ASSIGN(auto stack, pop_target_stack(app, stack_id));
  // Overrides whatever the page sent, so #words in a pop become tags even if the note arrived with
  // this off.
  note.hashtags = true;
  // The plain path names the tags area as well as notes, because saving a note with #words can add
  // tags too.
  Answer<Note> made = vault ? state_note_create_vaulted(app, stack.id, note)
                            : app_write(app, {Area::notes, Area::tags},
                                        [&](const Store& s) { return note_create_accessor(s, stack.id, note); });
  // The kept text goes once the note is made, and also on scrub_failed, although the page still
  // gets that error. After other failures it stays, so the next pop_opened can hand it back.
  if (made || made.error().code == "scrub_failed") pop_capture_clear(pop);
  if (!made) return std::unexpected(made.error());
  return stack.name;
}

}  // namespace

asio::awaitable<platform::Answer> cmd_pop_stack(CommandContext& ctx, Call& call) {
  if (!from_pop(call)) co_return refused();
  auto work = command_guard(ctx.runtime(), [app = ctx.app()]() -> Answer<std::string> {
    if (!app) return std::unexpected(no_store_error());
    QUILLORY_TRY_ASSIGN(auto current, app_read(*app, [](const Store& s) { return current_stack_resolve(s); }));
    return optional_name(current);
  });
  auto result = co_await std::move(work);
  if (!result) co_return answer_of(Answer<void>(std::unexpected(result.error())));
  // The text is already JSON from optional_name, so it is sent unchanged; encoding it again would
  // quote it twice.
  co_return platform::Answer::of_value(std::move(*result));
}

asio::awaitable<platform::Answer> cmd_pop_opened(CommandContext& ctx, Call& call) {
  if (!from_pop(call)) co_return refused();
  auto work = command_guard(ctx.runtime(), [app = ctx.app(), handle = ctx.handle()]() -> Answer<SecretText> {
    if (!app) return std::unexpected(no_store_error());
    auto pop = handle->state<PopState>();
    if (!pop) return std::unexpected(internal_error());
    // Taking empties the slot, so the text is handed out once: a second pop_opened answers with
    // null html, vault false and a null stackId.
    std::optional<PopCapture> kept = pop_capture_take(*pop);
    {
      // The lock covers just the show and is released before the answer is built.
      std::lock_guard window(pop->window_lock);
      pop_first_show(*pop, *handle);
    }
    PopOpened opened;
    if (kept) {
      opened.html.emplace(SecretText::take(kept->html));
      opened.vault = kept->vault;
      opened.stack_id = std::move(kept->stack_id);
    }
    return pop_opened_answer(std::move(opened));
  });
  auto result = co_await std::move(work);
  if (!result) co_return answer_of(Answer<void>(std::unexpected(result.error())));
  // The kept text may have come from the Vault: the answer is zeroed once sent.
  co_return platform::Answer::of_secret_value(std::string(result->view()));
}

asio::awaitable<platform::Answer> cmd_pop_submit(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(stack_id, read_optional_arg<std::string>("pop_submit", "stackId", call.payload));
  QUILLORY_ARG(note, ipc_arg_new_note("pop_submit", call.payload));
  QUILLORY_ARG(vault, read_arg<bool>("pop_submit", "vault", call.payload));
  // The arguments are read before this check, so a call from another window with unreadable
  // arguments fails on those first and does not get this refusal.
  if (!from_pop(call)) co_return refused();
  QUILLORY_RUN(ctx, [handle = ctx.handle(), stack_id = std::move(*stack_id), note = std::move(*note),
                     vault = *vault](AppState& app) mutable -> Answer<std::string> {
    auto pop = handle->state<PopState>();
    if (!pop) return std::unexpected(internal_error());
    auto saved = pop_submit_store(app, *pop, stack_id, std::move(note), vault);
    if (!saved) {
      const std::string& code = saved.error().code;
      // These three codes go back to the page without a warning in the log. Others, such as
      // body_too_large or not_found, are logged too, and the page receives the error in both
      // cases.
      if (code != "vault_not_set_up" && code != "vault_locked" && code != "no_store") {
        log_warn(kLogPop, "the Pop window's note was not saved: " + command_error_log_text(saved.error()));
      }
    }
    return saved;
  });
}

asio::awaitable<platform::Answer> cmd_pop_close(CommandContext& ctx, Call& call) {
  if (!from_pop(call)) co_return refused();
  QUILLORY_RUN(ctx, [handle = ctx.handle()](AppState&) -> Answer<void> {
    auto pop = handle->state<PopState>();
    if (!pop) return std::unexpected(internal_error());
    // Closing when there is no window still succeeds. Whether the window is destroyed or just
    // hidden depends on the keep_pop_warm setting.
    pop_close_window(*pop, *handle);
    return {};
  });
}

// Unlike its neighbours, this command does not refuse other windows. It passes the caller's label
// and the id on to pop_handoff_deliver and answers null whether or not anyone was waiting, so the
// page cannot tell a late answer from one that arrived.
asio::awaitable<platform::Answer> cmd_pop_handoff(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(id, read_arg<std::uint64_t>("pop_handoff", "id", call.payload));
  QUILLORY_ARG(html, read_arg<std::string>("pop_handoff", "html", call.payload));
  QUILLORY_ARG(vault, read_arg<bool>("pop_handoff", "vault", call.payload));
  QUILLORY_ARG(stack_id, read_optional_arg<std::string>("pop_handoff", "stackId", call.payload));
  PopCapture capture(std::move(*html), std::move(*stack_id), *vault);
  // A moved-from string can still hold its characters, since short strings are stored inside the
  // object and copied. The wipe has to follow the construction of the capture, or the capture
  // would receive emptied text.
  wipe_string(*html);
  if (auto pop = ctx.handle()->state<PopState>()) pop_handoff_deliver(*pop, call.window, *id, std::move(capture));
  co_return platform::Answer::of_value("null");
}

}  // namespace quillory::desktop
