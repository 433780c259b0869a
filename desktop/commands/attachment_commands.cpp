// The picture commands: a picture's bytes from the page (the raw request
// body), or a picture file the user picks in the desktop's file chooser.
// Both answer the stored picture's record; neither changes a note nor
// announces anything (a note links the picture when its body is saved).
#include <memory>
#include <optional>

#include "core/attachments/picture_type.h"
#include "desktop/app/attachment_accessors.h"
#include "desktop/commands/attachment_from_path.h"
#include "desktop/commands/command_handlers.h"
#include "desktop/commands/kit/command_kit.h"

namespace quillory::desktop {

namespace {

platform::Answer refused_now(std::string_view detail) {
  return answer_of(Answer<void>(std::unexpected(command_error_from_core(CoreError::invalid_input(std::string(detail))))));
}

}  // namespace

asio::awaitable<platform::Answer> cmd_attachment_add(CommandContext& ctx, Call& call) {
  // Both checks before any body starts.
  if (!call.payload.is_raw()) co_return refused_now("a picture arrives as raw bytes, not JSON");
  if (call.payload.bytes().size() > kAttachmentMaxBytes) co_return refused_now("a picture is over the size limit");
  // The body takes the bytes over rather than copying them a second time.
  QUILLORY_RUN(ctx, [payload = std::make_shared<InvokePayload>(std::move(call.payload))](AppState& app) {
    return state_attachment_add(app, payload->bytes());
  });
}

asio::awaitable<platform::Answer> cmd_attachment_pick_image(CommandContext& ctx, Call& call) {
  platform::DialogRequest request;
  request.window = call.window;
  request.title = "Add a picture";
  request.extensions = {"png", "jpg", "jpeg", "gif", "webp"};
  request.filter_name = "Pictures";
  // The dialog waits for the user on the blocking pool, after AppState is
  // found (without it nothing is shown).
  QUILLORY_RUN(ctx, [request = std::move(request), dialogs = ctx.dialogs()](AppState& app)
                        -> Answer<std::optional<Attachment>> {
    if (!dialogs) return std::unexpected(internal_error());
    return attachment_add_from_path(dialogs->pick_file(request), app);
  });
}

}  // namespace quillory::desktop
