#include "desktop/platform/answer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

namespace quillory::platform {
namespace {

constexpr std::string_view kShort = "\"pin 4711\"";  // fits a string's inline buffer
const std::string kLong(200, 's');                   // lives on the heap

// Whether the bytes of `s` up to its capacity are all zero.
bool all_zero(const std::string& s) {
  const char* p = s.data();
  return std::all_of(p, p + s.capacity(), [](char c) { return c == 0; });
}

bool holds(const void* storage, std::size_t size, std::string_view needle) {
  std::string_view bytes(static_cast<const char*>(storage), size);
  return bytes.find(needle) != std::string_view::npos;
}

TEST(Answer, ASecretAnswerLeavesNoTextInItsStorageWhenDestroyed) {
  // A short text lives inside the answer itself: after destruction its
  // storage is all that is left to look at.
  for (bool secret : {true, false}) {
    alignas(Answer) unsigned char storage[sizeof(Answer)];
    auto* a = new (storage) Answer(Answer::Kind::value, std::string(kShort), secret);
    a->~Answer();
    EXPECT_EQ(holds(storage, sizeof storage, kShort), !secret) << "secret " << secret;
  }
}

TEST(Answer, MovingOrWipingASecretAnswerZeroesWhatItLetsGoOf) {
  for (const std::string& text : {std::string(kShort), kLong}) {
    Answer source = Answer::of_secret_value(text);
    Answer moved(std::move(source));
    EXPECT_EQ(moved.text, text);
    EXPECT_TRUE(moved.secret);
    EXPECT_TRUE(source.text.empty());
    EXPECT_TRUE(all_zero(source.text));

    Answer assigned = Answer::of_value("null");
    assigned = std::move(moved);
    EXPECT_EQ(assigned.text, text);
    EXPECT_TRUE(all_zero(moved.text));

    Answer copy = assigned;  // a copy of a secret is secret too
    EXPECT_TRUE(copy.secret);
    copy.wipe();
    EXPECT_TRUE(copy.text.empty());
    EXPECT_TRUE(all_zero(copy.text));
    EXPECT_EQ(assigned.text, text);
  }
}

TEST(Answer, AnOrdinaryAnswerIsLeftAsItIs) {
  Answer a = Answer::of_value(kLong);
  a.wipe();
  EXPECT_EQ(a.text, kLong);
}

TEST(AnswerBuffer, ASecretBufferIsZeroedWhenMovedFromOrWiped) {
  AnswerBuffer source(kLong, true);
  AnswerBuffer moved(std::move(source));
  EXPECT_EQ(moved.text(), kLong);
  EXPECT_TRUE(all_zero(source.text()));
  const char* heap = moved.text().data();
  moved.wipe();
  EXPECT_TRUE(moved.text().empty());
  EXPECT_EQ(moved.text().data(), heap);  // the same buffer, now zeroed
  EXPECT_TRUE(all_zero(moved.text()));

  AnswerBuffer plain(kLong, false);
  plain.wipe();
  EXPECT_EQ(plain.text(), kLong);
}

}  // namespace
}  // namespace quillory::platform
