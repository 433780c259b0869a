// DriveHttp and the drive request pipeline both drive clients share.
//
//   auto answer = drive_send_authorized(http, DriveOp::list, AnswerKind::json,
//                                       [&] { return HttpRequest{.url = address}; });
//   if (!answer) return std::unexpected(answer.error());       // already logged
//   auto ok = drive_check_status(http, op, std::move(*answer));
//
// drive_send_authorized gets the access token, attaches it, sends, renews the
// token once after a 401, waits and repeats at most twice on throttling
// (429, 503, a Google Drive 403 naming a rate limit) and server errors (500,
// 502, 504), and turns every failure into one DriveError with its log line
// under "quillory_desktop_lib::drives::http". The builder makes the request
// afresh for every send. The pieces of an upload go without a token through
// drive_upload_pieces (chunked_upload.h). Everything blocks the calling thread; the waits and transfers end
// within a second when the stop flag is set or `interrupted` answers true (the operation then answers offline).
//
// Threads: a DriveHttp is immutable after construction and may be shared.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/sync/drive/cloud_drive.h"
#include "desktop/drives/http/access_tokens.h"
#include "desktop/drives/http/drive_provider.h"
#include "desktop/drives/http/http_exchange.h"
#include "desktop/drives/http/listing_budget.h"

namespace quillory::desktop {

inline constexpr std::string_view kLogDrives = "quillory_desktop_lib::drives::http";

// The limits of the client's exchanges. An exchange without file content
// (a listing, a look-up, a session's opening) has `request_timeout` from
// sending to the end of its answer. One that carries a file's content (a
// download, an upload or a piece of one) may be far larger than a slow line
// moves in that time: it ends when it moves fewer than `stall_speed` bytes a
// second for `stall_time`, and in any case after `content_timeout`, which
// lets the largest file through at 200 kbit/s.
struct DriveDurations {
  std::chrono::milliseconds first_backoff{1'000};
  std::chrono::milliseconds second_backoff{2'000};
  std::chrono::milliseconds connect_timeout{15'000};
  std::chrono::milliseconds request_timeout{120'000};
  std::chrono::milliseconds retry_after_unit{1'000};
  std::chrono::milliseconds content_timeout{10'800'000};
  std::chrono::seconds stall_time{60};
  std::size_t stall_speed = 1'024;
};

// Answer caps: JSON answers, and file content. Content is capped at the
// largest file the program writes, so every file of its own downloads whole
// while a broken or hostile drive cannot make a get hold more than that.
struct DriveCaps {
  std::size_t json_answer = 16 * 1024 * 1024;
  std::size_t content_answer = kDriveFileMaxBytes;
};

struct DriveHttpSettings {
  DriveDurations durations{};
  DriveCaps caps{};
  // Plain http is allowed only to loopback hosts, and only when the client's
  // configured base address is such an address (tests against a fake).
  bool loopback_http = false;
  const std::atomic<bool>* stop = nullptr;  // the worker's stop flag; may be null
  // Asked beside the stop flag (at least once a second in a transfer): true
  // ends the request as a set stop flag does. The sync worker answers true
  // while the store's sync interrupt is raised during a step it hands that
  // flag to. May be empty.
  std::function<bool()> interrupted;
  // The most pages one listing reads (page_trail.h): far above any real
  // folder, so only a drive that never stops paging reaches it.
  std::size_t most_pages = 10'000;
  // The most entries one listing holds: far above what a folder of the
  // program's own files holds (an import of 100 MB makes some 200,000 notes,
  // each a file in its PC's notes folder; this is ten of them in one stack),
  // so only a drive that hands out entries without end reaches it, and a
  // listing's memory stays bounded (some 300 MB of entries at the cap).
  std::size_t most_entries = 2'000'000;
  // What all listings of the drive read between them until it is renewed;
  // none: each listing is bounded alone.
  std::shared_ptr<ListingBudget> run_listings;
};

class DriveHttp {
 public:
  DriveHttp(DriveProvider provider, std::shared_ptr<AccessTokens> tokens, std::string key, DriveHttpSettings settings);

  [[nodiscard]] DriveProvider provider() const { return provider_; }
  [[nodiscard]] std::string_view name() const { return drive_provider_name(provider_); }
  [[nodiscard]] const std::string& key() const { return key_; }
  [[nodiscard]] const DriveHttpSettings& settings() const { return settings_; }
  [[nodiscard]] AccessTokens& tokens() const { return *tokens_; }
  [[nodiscard]] CurlHandles& handles() const { return *handles_; }
  [[nodiscard]] bool stopped() const {
    return (settings_.stop != nullptr && settings_.stop->load()) || (settings_.interrupted && settings_.interrupted());
  }

 private:
  DriveProvider provider_;
  std::shared_ptr<AccessTokens> tokens_;
  std::string key_;
  DriveHttpSettings settings_;
  std::unique_ptr<CurlHandles> handles_;
};

// Which cap an answer gets and what passing it means: a JSON answer that is
// too large does not read; file content that is too large is too_large. An
// upload is a request carrying file content whose answer is JSON. Content
// and uploads go under the content limits (DriveDurations).
enum class AnswerKind : std::uint8_t { json, content, upload };

using RequestBuilder = std::function<HttpRequest()>;

[[nodiscard]] DriveResult<HttpAnswer> drive_send_authorized(const DriveHttp& http, DriveOp op, AnswerKind kind,
                                                            const RequestBuilder& build);
// The token step: the access token, after forgetting `refused` when given.
[[nodiscard]] DriveResult<SecretText> drive_access_token(const DriveHttp& http, DriveOp op,
                                                         std::optional<std::string_view> refused);

// "{provider}: {op} failed", with no line.
[[nodiscard]] DriveError drive_failed(const DriveHttp& http, DriveOp op);
// Warns "{provider}: {op} failed with {status}".
[[nodiscard]] DriveError drive_failed_with_status(const DriveHttp& http, DriveOp op, std::uint16_t status);
// Warns "{provider}: {op}'s answer did not read".
[[nodiscard]] DriveError drive_answer_unreadable(const DriveHttp& http, DriveOp op);
// 2xx passes; 404 not_found and 413 too_large without a line; else failed with status.
[[nodiscard]] DriveResult<HttpAnswer> drive_check_status(const DriveHttp& http, DriveOp op, HttpAnswer answer);

enum class FailureClass : std::uint8_t { throttling, server_error, other };
[[nodiscard]] FailureClass drive_classify_failure(DriveProvider provider, const HttpAnswer& answer);

// The pieces of an upload (chunked_upload.h) go through these steps of the
// pipeline. The transfer rules of a piece: no redirect, the JSON cap, the
// content limits.
[[nodiscard]] ExchangeRules drive_piece_rules(const DriveHttp& http);
// Logs the cause ("could not be sent", "... so it is offline") and answers
// Failed, Offline or TooLarge.
[[nodiscard]] DriveError drive_transport_error(const DriveHttp& http, DriveOp op, AnswerKind kind,
                                               TransportFailure failure);
// The wait before repeat `attempt` (0, then 1) of an answer classed throttling
// or server error: the Retry-After of at most 30 units, else the random
// back-off; none when the pipeline stops instead.
[[nodiscard]] std::optional<std::chrono::nanoseconds> drive_repeat_wait(const DriveHttp& http,
                                                                        const HttpAnswer& answer, int attempt);
// Sleeps unless the stop flag is set meanwhile; false when it was.
[[nodiscard]] bool drive_wait_unless_stopped(const DriveHttp& http, std::chrono::nanoseconds wait);
// Informs "{provider}: {op} was stopped, so it is offline" and answers Offline.
[[nodiscard]] DriveError drive_stopped_error(const DriveHttp& http, DriveOp op);
// Warns "{provider}: {op} got {status} on a chunk, and stops for now" and
// answers Busy (throttling) or Offline (server error).
[[nodiscard]] DriveError drive_piece_stops(const DriveHttp& http, DriveOp op, FailureClass cls,
                                           const HttpAnswer& answer);

// A drive operation may not run on a thread of the async runtime or its
// blocking pool: there it logs "{provider}: {op} was called on the async
// runtime, and refused" and answers failed, having sent nothing.
[[nodiscard]] std::optional<DriveError> drive_refused_here(const DriveHttp& http, DriveOp op);

}  // namespace quillory::desktop
