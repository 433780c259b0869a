#include "desktop/platform/gtk/answer_envelope.h"

#include "core/json/json_writer.h"

namespace quillory::platform::gtk {

std::string answer_envelope(const Answer& answer) {
  JsonWriter w;
  w.begin_object();
  switch (answer.kind) {
    case Answer::Kind::value:
      w.field("ok", true).key("value").raw(answer.text);
      break;
    case Answer::Kind::error:
      w.field("ok", false).key("error").raw(answer.text);
      break;
    case Answer::Kind::rejection:
      w.field("ok", false).field("error", answer.text);
      break;
  }
  w.end_object();
  return w.take();
}

}  // namespace quillory::platform::gtk
