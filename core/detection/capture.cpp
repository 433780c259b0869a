/*
 * Turns captured HTML into plain text and runs the detector on it once; the kind, the vault
 * suggestion and the tags all come from that one text and detection.
 */
#include "core/detection/capture.h"

#include "core/body/body_parts.h"
#include "core/detection/detect.h"
#include "core/detection/hashtags.h"

namespace quillory {

Result<CaptureDetection> capture_detect_text(std::string_view html, const KindSwitches& switches) {
  return capture_detect_text_at(html, switches, time_now_local());
}

Result<CaptureDetection> capture_detect_text_at(std::string_view html, const KindSwitches& switches,
                                                const DateTime& now) {
  // Tested before the conversion, so a refused body is never parsed; a body of exactly
  // kBodyMaxBytes still passes.
  if (html.size() > kBodyMaxBytes) return fail(CoreError(ErrorCode::body_too_large));
  // Pictures add nothing to the plain text, so none is kept.
  const PlainText plain = body_plain_text_of_html(html, keep_no_picture());
  const Detection d = detect_analyze(plain.text, plain.pre_spans, DetectionOptions{400, switches}, now);
  CaptureDetection out;
  out.kind = d.kind;
  out.suggestVault = !d.hints.secretLike.empty();
  // The tag search comes last because it takes the finished detection as input.
  out.tags = detect_hashtags(plain.text, plain.pre_spans, plain.code_spans, d);
  return out;
}

}  // namespace quillory
