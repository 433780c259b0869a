/*
 * Checks ULID text, ordering and validity. Generators with a fixed byte as their random source
 * make the expected ids exact, while the thread test uses the process-wide generator with its real
 * source.
 */
#include "core/ids/ulid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

namespace quillory {
namespace {

using std::chrono::milliseconds;

UlidGenerator::RandomSource filled_with(std::uint8_t byte) {
  return [byte](std::span<std::uint8_t> out) {
    std::fill(out.begin(), out.end(), byte);
    return true;
  };
}

TEST(Ulid, EncodesTimeAndRandomBitsInCrockfordBase32) {
  UlidGenerator zeros(filled_with(0));
  EXPECT_EQ(zeros.next(Timestamp{milliseconds{1469918176385}}).value(), "01ARYZ6S410000000000000000");
  UlidGenerator ones(filled_with(0xFF));
  // A time before 1970 counts as 0, giving ten zeros. The 80 one-bits fill the other sixteen
  // characters, five bits each, with Z.
  EXPECT_EQ(ones.next(Timestamp{milliseconds{-5}}).value(), "0000000000ZZZZZZZZZZZZZZZZ");
}

TEST(Ulid, NeverGoesBackwards) {
  // Any byte below 0xFF at the end leaves room to count up: the second and third ids end in 0x11
  // and 0x12 instead of drawing new bits.
  UlidGenerator gen(filled_with(0x10));
  const Timestamp t{milliseconds{1'700'000'000'000}};
  const std::string first = gen.next(t).value();
  const std::string same_ms = gen.next(t).value();
  const std::string earlier = gen.next(t - milliseconds{5000}).value();
  const std::string later = gen.next(t + milliseconds{1}).value();
  EXPECT_LT(first, same_ms);
  EXPECT_LT(same_ms, earlier);
  // The first ten characters hold the 48-bit time, the rest the random bits.
  EXPECT_EQ(earlier.substr(0, 10), first.substr(0, 10)) << "the time part stays the last id's";
  EXPECT_LT(earlier, later);
  EXPECT_NE(later.substr(0, 10), first.substr(0, 10));
}

TEST(Ulid, ExhaustedMillisecondMovesToTheNextWithFreshBits) {
  UlidGenerator gen(filled_with(0xFF));
  const Timestamp t{milliseconds{1'700'000'000'000}};
  const std::string full = gen.next(t).value();
  // Eighty one-bits cannot be increased, so the generator moves its time on by 1 ms and draws
  // again. The result equals the first id of a new generator at t + 1 ms.
  const std::string next = gen.next(t).value();
  const std::string one_ms_later = UlidGenerator(filled_with(0xFF)).next(t + milliseconds{1}).value();
  EXPECT_LT(full, next);
  EXPECT_EQ(next, one_ms_later);
}

TEST(Ulid, FailingRandomSourceIsInternal) {
  UlidGenerator gen([](std::span<std::uint8_t>) { return false; });
  auto got = gen.next(Timestamp{});
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().code(), ErrorCode::internal);
}

TEST(Ulid, ProcessGeneratorIsUniqueAndOrderedAcrossThreads) {
  const Timestamp t = time_now_ms();
  std::vector<std::vector<std::string>> made(4);
  std::vector<std::thread> threads;
  for (auto& ids : made) {
    // Each thread appends to its own vector, and `made` does not grow while they run, so the test
    // needs no lock of its own.
    threads.emplace_back([&ids, t] {
      for (int i = 0; i < 500; ++i) ids.push_back(new_ulid_at(t).value());
    });
  }
  for (auto& th : threads) th.join();
  std::set<std::string> all;
  for (const auto& ids : made) {
    // Sorting is checked per thread, since the order between threads is not fixed. is_sorted lets
    // equal neighbours pass; the set size below, 4 times 500, is what rules out duplicates.
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    for (const auto& id : ids) {
      EXPECT_TRUE(ulid_decodes(id)) << id;
      all.insert(id);
    }
  }
  EXPECT_EQ(all.size(), 2000u);
}

// The characters alone, and the characters that also decode to 128 bits.
TEST(Ulid, TextAndDecodingRules) {
  struct Case { const char* text; bool text_valid; bool decodes; };
  // I, L, O and U are outside the alphabet wherever they stand. A first character of 8 or more is
  // in it but needs more than 128 bits, so only the second check refuses it.
  const Case cases[] = {
      {"01ARYZ6S41TSV4RRFFQ69G5FAV", true, true},
      {"01aryz6s41tsv4rrffq69g5fav", true, true},
      {"01ARYZ6S41TSV4RRFFQ69G5FA", false, false},
      {"01ARYZ6S41TSV4RRFFQ69G5FAVX", false, false},
      {"01ARYZ6S41TSV4RRFFQ69G5FAI", false, false},
      {"01ARYZ6S41TSV4RRFFQ69G5FAL", false, false},
      {"01ARYZ6S41TSV4RRFFQ69G5FAO", false, false},
      {"01ARYZ6S41TSV4RRFFQ69G5FAU", false, false},
      {"01ARYZ6S41TSV4RRFFQ69G5FA-", false, false},
      {"7ZZZZZZZZZZZZZZZZZZZZZZZZZ", true, true},
      {"8ZZZZZZZZZZZZZZZZZZZZZZZZZ", true, false},
      {"80000000000000000000000000", true, false},
      {"Z1ARYZ6S41TSV4RRFFQ69G5FAV", true, false},
      {"z1aryz6s41tsv4rrffq69g5fav", true, false},
      {"U1ARYZ6S41TSV4RRFFQ69G5FAV", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ulid_text_is_valid(c.text), c.text_valid) << c.text;
    EXPECT_EQ(ulid_decodes(c.text), c.decodes) << c.text;
  }
}

}  // namespace
}  // namespace quillory
