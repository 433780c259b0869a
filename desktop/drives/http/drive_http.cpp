/*
 * Sends a drive request with its access token and turns whatever goes wrong into one DriveError,
 * usually with a log line. drive_send_authorized is the main path: it gets a token, sends, renews
 * the token after a 401, and asks drive_classify_failure and drive_repeat_wait whether to wait and
 * send again. An answer it does not class as a passing failure goes back to the caller, who still
 * has to judge the status, for instance with drive_check_status. The helpers for waiting,
 * classifying and reporting are separate functions because the upload loop uses them with its own
 * order of steps.
 */
#include "desktop/drives/http/drive_http.h"

#include <algorithm>
#include <string>
#include <thread>

#include "core/errors/try.h"
#include "desktop/drives/http/answer_records.h"
#include "desktop/drives/http/drive_text.h"
#include "desktop/logging/log.h"
#include "desktop/runtime/runtime.h"

namespace quillory::desktop {

namespace {

// Repeats, not sends: attempts 0 and 1 may wait and try again, so a request that keeps being
// throttled is sent three times.
constexpr int kMostRequestRepeats = 2;
constexpr std::uint64_t kLongestWaitedRetryAfter = 30;
// Bounds the wait reported in the error, not a wait made here: a Retry-After above 30 is not slept
// through but handed to the caller, cut to this many seconds.
constexpr std::uint64_t kLongestRateLimit = 3600;
constexpr std::uint64_t kRateLimitWithoutNumber = 60;
constexpr int kMostRedirects = 10;
// The longest single sleep, and so roughly how late a stop is noticed during a wait.
constexpr std::chrono::milliseconds kStopCheck{50};

std::string trace_line(const DriveHttp& http, DriveOp op, std::string_view rest) {
  std::string text(http.name());
  text += ": ";
  text += drive_op_name(op);
  text += rest;
  return text;
}

// The time limits and the size cap split the kinds differently. An upload gets the long content
// limits because its request is large, but the JSON cap because its answer is small. A JSON
// exchange has a stall time of zero and is bounded by its request timeout.
ExchangeRules rules_for(const DriveHttp& http, AnswerKind kind, int max_redirects) {
  const auto& s = http.settings();
  const bool content = kind != AnswerKind::json;
  return ExchangeRules{
      .connect_timeout = s.durations.connect_timeout,
      .request_timeout = content ? s.durations.content_timeout : s.durations.request_timeout,
      .stall_time = content ? s.durations.stall_time : std::chrono::seconds(0),
      .stall_speed = s.durations.stall_speed,
      .answer_cap = kind == AnswerKind::content ? s.caps.content_answer : s.caps.json_answer,
      .max_redirects = max_redirects,
      .loopback_http = s.loopback_http,
      .stop = s.stop,
      .cancelled = s.interrupted,
      .https_only = false,
      .ca_file = {},
  };
}

// A server error becomes offline whatever Retry-After says. Throttling carries a wait: 45 stays
// 45, 7200 is cut to 3600, and no number gives 60.
DriveError stop_repeating(const DriveHttp& http, DriveOp op, FailureClass cls, const HttpAnswer& answer,
                          std::optional<std::uint64_t> number) {
  log_warn(kLogDrives, trace_line(http, op, " got " + std::to_string(answer.status) + ", and stops for now"));
  if (cls == FailureClass::server_error) return DriveError::offline();
  const std::uint64_t wait = number ? std::min(*number, kLongestRateLimit) : kRateLimitWithoutNumber;
  return DriveError::rate_limited(std::chrono::seconds(wait));
}

// Looks for error.errors[].reason and accepts one matching entry among several. The type is
// checked at each level, so a body of another shape answers false and the 403 stays an ordinary
// refusal.
bool rate_limit_reason(const nlohmann::json& body) {
  if (!body.is_object()) return false;
  auto error = body.find("error");
  if (error == body.end() || !error->is_object()) return false;
  auto errors = error->find("errors");
  if (errors == error->end() || !errors->is_array()) return false;
  return std::ranges::any_of(*errors, [](const nlohmann::json& e) {
    if (!e.is_object()) return false;
    auto reason = e.find("reason");
    return reason != e.end() && reason->is_string() &&
           (*reason == "rateLimitExceeded" || *reason == "userRateLimitExceeded");
  });
}

}  // namespace

// The settings are copied, but the stop flag in them is a plain pointer, so the flag must outlive
// this object. Creating the handles may fail without an error here; drive_send_authorized asks
// usable() before it sends.
DriveHttp::DriveHttp(DriveProvider provider, std::shared_ptr<AccessTokens> tokens, std::string key,
                     DriveHttpSettings settings)
    : provider_(provider), tokens_(std::move(tokens)), key_(std::move(key)), settings_(settings),
      handles_(std::make_unique<CurlHandles>()) {}

DriveError drive_stopped_error(const DriveHttp& http, DriveOp op) {
  log_info(kLogDrives, trace_line(http, op, " was stopped, so it is offline"));
  return DriveError::offline();
}

// Time-outs, failed or lost connections and a stop become offline. What could not be sent or read
// becomes failed.
DriveError drive_transport_error(const DriveHttp& http, DriveOp op, AnswerKind kind, TransportFailure failure) {
  switch (failure) {
    case TransportFailure::not_sent:
    case TransportFailure::redirect_failed:
      log_warn(kLogDrives, trace_line(http, op, " could not be sent"));
      return drive_failed(http, op);
    case TransportFailure::disallowed_address:
      return drive_answer_unreadable(http, op);
    case TransportFailure::too_large:
      // Only file content can be too large as a file. A JSON answer over its cap says nothing
      // about the file's size, so it counts as unreadable.
      if (kind != AnswerKind::content) return drive_answer_unreadable(http, op);
      log_warn(kLogDrives, trace_line(http, op, "'s answer was too large"));
      return DriveError::too_large();
    case TransportFailure::stopped:
      return drive_stopped_error(http, op);
    case TransportFailure::timed_out:
      log_info(kLogDrives, trace_line(http, op, " timed out, so it is offline"));
      return DriveError::offline();
    case TransportFailure::could_not_connect:
      log_info(kLogDrives, trace_line(http, op, " could not connect, so it is offline"));
      return DriveError::offline();
    case TransportFailure::lost_connection:
      log_info(kLogDrives, trace_line(http, op, " lost its connection, so it is offline"));
      return DriveError::offline();
  }
  return drive_failed(http, op);
}

// The stop is checked before the time, so a stopped client answers false even when the wait is
// zero or already over. The steady clock keeps the wait right when the system time is changed.
bool drive_wait_unless_stopped(const DriveHttp& http, std::chrono::nanoseconds wait) {
  const auto until = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (http.stopped()) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now >= until) return true;
    std::this_thread::sleep_for(std::min<std::chrono::nanoseconds>(until - now, kStopCheck));
  }
}

std::optional<std::chrono::nanoseconds> drive_repeat_wait(const DriveHttp& http, const HttpAnswer& answer,
                                                         int attempt) {
  const auto number = retry_after_number(answer.retry_after);
  // With a Retry-After of 31 the first attempt already stops; with 5 both attempts wait five
  // units; attempt 2 stops whatever the header says.
  if ((number && *number > kLongestWaitedRetryAfter) || attempt >= kMostRequestRepeats) return std::nullopt;
  const auto& d = http.settings().durations;
  // The number is at most 30 here, so neither the cast nor the product can overflow with the
  // default unit of one second.
  if (number) return std::chrono::nanoseconds(d.retry_after_unit * static_cast<std::int64_t>(*number));
  return drive_backoff_jitter(attempt == 0 ? d.first_backoff : d.second_backoff);
}

DriveError drive_piece_stops(const DriveHttp& http, DriveOp op, FailureClass cls, const HttpAnswer& answer) {
  log_warn(kLogDrives, trace_line(http, op, " got " + std::to_string(answer.status) + " on a chunk, and stops for now"));
  if (cls == FailureClass::server_error) return DriveError::offline();
  const auto number = retry_after_number(answer.retry_after);
  return DriveError::rate_limited(
      std::chrono::seconds(number ? std::min(*number, kLongestRateLimit) : kRateLimitWithoutNumber));
}

DriveError drive_failed(const DriveHttp& http, DriveOp op) { return DriveError::failed(trace_line(http, op, " failed")); }

DriveError drive_failed_with_status(const DriveHttp& http, DriveOp op, std::uint16_t status) {
  log_warn(kLogDrives, trace_line(http, op, " failed with " + std::to_string(status)));
  return drive_failed(http, op);
}

DriveError drive_answer_unreadable(const DriveHttp& http, DriveOp op) {
  log_warn(kLogDrives, trace_line(http, op, "'s answer did not read"));
  return drive_failed(http, op);
}

// Only 2xx passes, so a 304 or a 409 ends as failed. A caller that gives such a status a meaning
// must look at it before calling this.
DriveResult<HttpAnswer> drive_check_status(const DriveHttp& http, DriveOp op, HttpAnswer answer) {
  if (answer.status >= 200 && answer.status <= 299) return answer;
  if (answer.status == 404) return std::unexpected(DriveError::not_found());
  if (answer.status == 413) return std::unexpected(DriveError::too_large());
  return std::unexpected(drive_failed_with_status(http, op, answer.status));
}

// A 401 falls under other, so a sender that renews tokens must test for it first.
FailureClass drive_classify_failure(DriveProvider provider, const HttpAnswer& answer) {
  switch (answer.status) {
    case 429:
    case 503:
      return FailureClass::throttling;
    case 500:
    case 502:
    case 504:
      return FailureClass::server_error;
    case 403: {
      if (provider != DriveProvider::google_drive) return FailureClass::other;
      // The body is parsed only for a Google Drive 403. One that does not parse leaves the 403 a
      // plain refusal, which is not repeated.
      auto body = json_value_from_slice(answer.body);
      return body && rate_limit_reason(*body) ? FailureClass::throttling : FailureClass::other;
    }
    default:
      return FailureClass::other;
  }
}

DriveResult<SecretText> drive_access_token(const DriveHttp& http, DriveOp op, std::optional<std::string_view> refused) {
  // Forgetting comes before asking, because the token store could otherwise hand back the very
  // token that was just refused.
  if (refused) http.tokens().forget(http.provider(), http.key(), *refused);
  auto token = http.tokens().token(http.provider(), http.key());
  if (token) return std::move(*token);
  switch (token.error()) {
    case TokenFailure::no_sign_in:
    case TokenFailure::refused:
      log_warn(kLogDrives, trace_line(http, op, " needs a new sign-in"));
      return std::unexpected(DriveError::sign_in_refused());
    case TokenFailure::no_client:
      log_warn(kLogDrives, std::string(http.name()) + ": this build has no client");
      return std::unexpected(drive_failed(http, op));
    // No line is logged here, unlike for a missing sign-in or client.
    case TokenFailure::unreachable:
      return std::unexpected(DriveError::offline());
    case TokenFailure::other:
      break;
  }
  return std::unexpected(drive_failed(http, op));
}

DriveResult<HttpAnswer> drive_send_authorized(const DriveHttp& http, DriveOp op, AnswerKind kind,
                                              const RequestBuilder& build) {
  if (!http.handles().usable()) {
    log_warn(kLogDrives, std::string(http.name()) + ": starting the client failed");
    return std::unexpected(drive_failed(http, op));
  }
  if (http.stopped()) return std::unexpected(drive_stopped_error(http, op));
  QUILLORY_TRY_ASSIGN(auto token, drive_access_token(http, op, std::nullopt));
  const ExchangeRules rules = rules_for(http, kind, kMostRedirects);
  // The two limits are counted apart, so a renewal uses up no repeat. For example 401, 503, 503,
  // 503 makes four sends and stops at the last answer.
  int attempt = 0;
  bool renewed = false;
  for (;;) {
    HttpRequest request = build();
    // The request gets its own copy, since the token is needed again for a repeat and to name the
    // refused one after a 401.
    request.bearer = SecretText(token.view());
    auto answer = http_exchange(http.handles(), request, rules);
    // A transport failure ends the call at once; only answers with a status are repeated here.
    if (!answer) return std::unexpected(drive_transport_error(http, op, kind, answer.error()));
    // This must come before the classification, which would class a 401 as other and return it to
    // the caller as a finished answer.
    if (answer->status == 401) {
      if (renewed) {
        log_warn(kLogDrives, trace_line(http, op, " was refused with a fresh sign-in"));
        return std::unexpected(DriveError::sign_in_refused());
      }
      // Stays set for the rest of the call, so a second 401 ends it even when throttled answers
      // came in between.
      renewed = true;
      QUILLORY_TRY_ASSIGN(auto fresh, drive_access_token(http, op, token.view()));
      token = std::move(fresh);
      continue;
    }
    const FailureClass cls = drive_classify_failure(http.provider(), *answer);
    // Also passes refusals such as 404 or 409, so getting an answer does not mean that the
    // operation succeeded.
    if (cls == FailureClass::other) return std::move(*answer);

    const auto wait = drive_repeat_wait(http, *answer, attempt);
    if (!wait) return std::unexpected(stop_repeating(http, op, cls, *answer, retry_after_number(answer->retry_after)));
    log_info(kLogDrives, trace_line(http, op, " got " + std::to_string(answer->status) + ", and tries again"));
    if (!drive_wait_unless_stopped(http, *wait)) return std::unexpected(drive_stopped_error(http, op));
    ++attempt;
  }
}

ExchangeRules drive_piece_rules(const DriveHttp& http) { return rules_for(http, AnswerKind::upload, 0); }

// No value means the operation may go on. A caller has to ask before its first request, as nothing
// in the send path checks the thread.
std::optional<DriveError> drive_refused_here(const DriveHttp& http, DriveOp op) {
  if (!on_runtime_thread()) return std::nullopt;
  log_error(kLogDrives, trace_line(http, op, " was called on the async runtime, and refused"));
  return drive_failed(http, op);
}

}  // namespace quillory::desktop
