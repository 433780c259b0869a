/*
 * Asks the system's polkit authority two things: whether the Hello action is registered, and
 * whether this process may perform it, prompting the user if needed. Each question fetches the
 * authority anew and blocks until it is answered. Failures to reach polkit come back as false or
 * unavailable, never as a denial, so callers can tell a missing service from a user who was
 * refused.
 */
#include "desktop/native/hello/polkit_verifier.h"

#include <unistd.h>

#include <polkit/polkit.h>

#include <memory>
#include <string_view>

namespace quillory::native {

namespace {

struct GObjectUnref {
  void operator()(void* p) const {
    if (p != nullptr) g_object_unref(p);
  }
};
template <class T>
using GRef = std::unique_ptr<T, GObjectUnref>;

// Null when the authority cannot be reached; the error's text is dropped, so callers test the
// pointer alone.
GRef<PolkitAuthority> authority() {
  GError* error = nullptr;
  GRef<PolkitAuthority> a(polkit_authority_get_sync(nullptr, &error));
  if (error != nullptr) g_error_free(error);
  return a;
}

}  // namespace

// The order of the tests decides when several flags are set: a dismissed prompt may still carry
// the challenge flag, and must not read as a missing agent.
UserVerifier::Verdict polkit_verdict(bool authorized, bool challenge, bool dismissed) {
  if (authorized) return UserVerifier::Verdict::authorized;
  if (dismissed) return UserVerifier::Verdict::dismissed;
  if (challenge) return UserVerifier::Verdict::unavailable;
  return UserVerifier::Verdict::denied;
}

bool PolkitVerifier::action_known() {
  auto a = authority();
  if (!a) return false;
  GError* error = nullptr;
  GList* actions = polkit_authority_enumerate_actions_sync(a.get(), nullptr, &error);
  if (error != nullptr) {
    g_error_free(error);
    return false;
  }
  bool found = false;
  for (GList* l = actions; l != nullptr; l = l->next) {
    const char* id = polkit_action_description_get_action_id(POLKIT_ACTION_DESCRIPTION(l->data));
    if (id != nullptr && std::string_view(id) == kHelloAction) found = true;
  }
  // The caller owns both the list and its elements, so each description is unreferenced along with
  // its node.
  g_list_free_full(actions, g_object_unref);
  return found;
}

UserVerifier::Verdict PolkitVerifier::verify(const void* /*window*/) {
  auto a = authority();
  if (!a) return Verdict::unavailable;
  // A start time of 0 makes polkit look up the process's real one, which guards against a reused
  // process id. The owner given is the real user id.
  GRef<PolkitSubject> subject(polkit_unix_process_new_for_owner(getpid(), 0, static_cast<gint>(getuid())));
  GError* error = nullptr;
  // Blocks while the agent's prompt is open; no cancellable is passed, so nothing here can cut it
  // short.
  GRef<PolkitAuthorizationResult> result(polkit_authority_check_authorization_sync(
      a.get(), subject.get(), kHelloAction, nullptr, POLKIT_CHECK_AUTHORIZATION_FLAGS_ALLOW_USER_INTERACTION,
      nullptr, &error));
  if (error != nullptr) {
    g_error_free(error);
    return Verdict::unavailable;
  }
  if (!result) return Verdict::unavailable;
  return polkit_verdict(polkit_authorization_result_get_is_authorized(result.get()) != FALSE,
                        polkit_authorization_result_get_is_challenge(result.get()) != FALSE,
                        polkit_authorization_result_get_dismissed(result.get()) != FALSE);
}

}  // namespace quillory::native
