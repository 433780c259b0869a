#include "core/detection/regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace quillory::detect {
namespace {

// Per-thread match state: one match context with its own JIT stack. Limits are
// set on the context before each match, so patterns with different limits can
// share it.
struct ThreadMatchState {
  pcre2_match_context* ctx = nullptr;
  pcre2_jit_stack* jit_stack = nullptr;
  pcre2_match_data* md = nullptr;  // room for every group of every pattern here

  ThreadMatchState() {
    md = pcre2_match_data_create(64, nullptr);
    ctx = pcre2_match_context_create(nullptr);
    jit_stack = pcre2_jit_stack_create(32 * 1024, 1024 * 1024, nullptr);
    if (ctx && jit_stack) pcre2_jit_stack_assign(ctx, nullptr, jit_stack);
  }
  ~ThreadMatchState() {
    if (jit_stack) pcre2_jit_stack_free(jit_stack);
    if (ctx) pcre2_match_context_free(ctx);
    if (md) pcre2_match_data_free(md);
  }
  ThreadMatchState(const ThreadMatchState&) = delete;
  ThreadMatchState& operator=(const ThreadMatchState&) = delete;
};

ThreadMatchState& thread_state() {
  thread_local ThreadMatchState state;
  return state;
}

pcre2_code* compile(const std::string& pattern, uint32_t options, std::string& error) {
  pcre2_compile_context* cctx = pcre2_compile_context_create(nullptr);
  if (cctx) pcre2_set_newline(cctx, PCRE2_NEWLINE_LF);
  int err = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &err,
                                   &offset, cctx);
  if (cctx) pcre2_compile_context_free(cctx);
  if (!code) {
    PCRE2_UCHAR buf[256];
    pcre2_get_error_message(err, buf, sizeof buf);
    error = reinterpret_cast<const char*>(buf);
    error += " at offset " + std::to_string(offset);
  }
  return code;
}

constexpr uint32_t kOptions = PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY;

}  // namespace

Regex::Regex(std::string_view pattern, Limits limits) : pattern_(pattern), limits_(limits) {
  pcre2_code* code = compile(pattern_, kOptions | PCRE2_MATCH_INVALID_UTF, error_);
  if (!code) return;
  // JIT is an optimisation only: where it is missing the interpreter runs.
  (void)pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  uint32_t count = 0;
  (void)pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &count);
  if (count >= 64) {
    pcre2_code_free(code);
    error_ = "too many groups";
    return;
  }
  groups_ = count;
  code_ = code;
}

Regex::~Regex() {
  if (code_) pcre2_code_free(static_cast<pcre2_code*>(code_));
  if (anchored_) pcre2_code_free(static_cast<pcre2_code*>(anchored_));
}

void* Regex::anchored_code() const {
  std::call_once(anchored_once_, [this] {
    std::string ignored;
    pcre2_code* code = compile(pattern_, kOptions | PCRE2_MATCH_INVALID_UTF | PCRE2_ANCHORED, ignored);
    if (code) (void)pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    anchored_ = code;
  });
  return anchored_;
}

namespace {

// The engine ran out of one of its budgets: the attempt it was making ends,
// but says nothing about the rest of the text.
bool out_of_budget(int rc) {
  return rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
         rc == PCRE2_ERROR_JIT_STACKLIMIT;
}

// The start of the character after the one at `at`.
std::size_t next_char(std::string_view subject, std::size_t at) {
  ++at;
  while (at < subject.size() && (static_cast<unsigned char>(subject[at]) & 0xC0) == 0x80) ++at;
  return at;
}

}  // namespace

std::optional<RegexMatch> Regex::find(std::string_view subject, std::size_t from) const {
  if (!code_ || from > subject.size()) return std::nullopt;
  ThreadMatchState& ts = thread_state();
  if (!ts.ctx || !ts.md) return std::nullopt;
  pcre2_set_match_limit(ts.ctx, limits_.match);
  pcre2_set_depth_limit(ts.ctx, limits_.depth);
  const auto* subj = reinterpret_cast<PCRE2_SPTR>(subject.data());
  auto attempt = [&](void* code, std::size_t at) {
    return pcre2_match(static_cast<pcre2_code*>(code), subj, subject.size(), at, 0, ts.md, ts.ctx);
  };
  int rc = attempt(code_, from);
  // A budget ends an attempt, but the engine does not say at which start
  // position (compiled code even counts across positions). So the positions
  // from `from` on are then tried one at a time, each with a budget of its
  // own, up to the one that runs out: that one counts as no match, and the
  // search goes on after it. Each position is tried this way at most once
  // per call, so the walk stays linear in the text.
  while (out_of_budget(rc)) {
    void* anchored = anchored_code();
    if (anchored == nullptr) return std::nullopt;
    std::size_t at = from;
    while (true) {
      rc = attempt(anchored, at);
      if (rc > 0 || (rc != PCRE2_ERROR_NOMATCH && !out_of_budget(rc))) break;
      const bool spent = rc != PCRE2_ERROR_NOMATCH;
      if (at >= subject.size()) return std::nullopt;
      at = next_char(subject, at);
      if (spent) {
        from = at;
        rc = attempt(code_, from);
        break;
      }
    }
    if (rc > 0) break;
  }
  // Every other failure is "no match": detection has no errors.
  if (rc <= 0) return std::nullopt;
  const uint32_t pairs = groups_ + 1;
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(ts.md);
  RegexMatch m;
  m.spans_.resize(static_cast<std::size_t>(pairs) * 2);
  for (uint32_t i = 0; i < pairs; ++i) {
    const bool set = i < static_cast<uint32_t>(rc) && ov[2 * i] != PCRE2_UNSET;
    m.spans_[2 * i] = set ? ov[2 * i] : RegexMatch::npos;
    m.spans_[2 * i + 1] = set ? ov[2 * i + 1] : RegexMatch::npos;
  }
  return m;
}

std::vector<RegexMatch> Regex::find_all(std::string_view subject) const {
  std::vector<RegexMatch> out;
  for_each(subject, [&](const RegexMatch& m) { out.push_back(m); });
  return out;
}

int Regex::group_index(std::string_view name) const {
  if (!code_) return -1;
  std::string n(name);
  const int idx = pcre2_substring_number_from_name(static_cast<pcre2_code*>(code_),
                                                   reinterpret_cast<PCRE2_SPTR>(n.c_str()));
  return idx > 0 ? idx : -1;
}

}  // namespace quillory::detect
