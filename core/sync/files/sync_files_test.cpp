/*
 * Checks the head, order and shared files and the sync paths as text in, text out, without a
 * drive. Golden texts pin the exact bytes written, and reading them back and writing again shows
 * that nothing is lost on the way. Other tests feed in members of the wrong type or form and check
 * which ones are dropped and which make the whole read fail. The helpers at the top give fixed ids
 * and times, so the expected strings can be put together by hand.
 */
#include <gtest/gtest.h>

#include "core/sync/files/head_file.h"
#include "core/sync/files/shared_file.h"
#include "core/sync/files/sync_paths.h"

namespace quillory {
namespace {

// The two device ids differ only in their last character.
constexpr const char* kDev = "01HZZZZZZZZZZZZZZZZZZZZZZA";
constexpr const char* kOther = "01HZZZZZZZZZZZZZZZZZZZZZZB";
constexpr const char* kNote = "01HQ3W5X7Y8Z9ABCDEFGHJKMNP";
constexpr const char* kStack = "01HQ3W5X7Y8Z9ABCDEFGHJKMN1";

// at(0) is 2026-01-01T00:00:00.000Z, and each step of `s` adds one second, so at(2) is written as
// 00:00:02.000Z.
Timestamp at(int s) { return Timestamp{std::chrono::milliseconds{1'767'225'600'000LL + s * 1000LL}}; }
// The members stand in the order the writer gives them, "device" before "hlc", so the text can be
// pasted into a golden string.
std::string stamp_text(int s, const char* dev = kDev) {
  return std::string(R"({"device":")") + dev + R"(","hlc":")" + time_format_stamp(at(s)) + R"("})";
}

TEST(HeadFile, NewRecordWritesTheGoldenTextAndReadsBack) {
  HeadFile h;
  h.device = kDev;
  h.seq = 3;
  h.floor = 1;
  h.stack.name = {Stamp{at(1), kDev}, "Work", {}};
  // Only the value is set. A field without a stamp is written without a "stamp" member, as the
  // golden text shows for "view".
  h.stack.view.value = StackView::grid;
  h.entries.push_back({.note = kNote, .seq = 2, .vv = {{kDev, at(2)}}});
  // The largest unsigned 64-bit value. It would lose digits if it passed through a double on the
  // way out or back.
  h.cursors[kOther] = 18446744073709551615ULL;
  h.written_at = at(3);
  h.name = "Desk";
  const std::string text = sync_head_file_write(h);
  // Members come in byte order, and the absent "newest" and "order" are written as null instead of
  // being left out. A changed byte here means a changed file format.
  EXPECT_EQ(text, std::string(R"({"cursors":{")") + kOther + R"(":18446744073709551615},"device":")" + kDev +
                      R"(","entries":[{"note":")" + kNote + R"(","seq":2,"vv":{")" + kDev +
                      R"(":"2026-01-01T00:00:02.000Z"}}],"floor":1,"fmt":1,"name":"Desk","newest":null,"order":null,"seq":3,)" +
                      R"("stack":{"claude":{"value":false},"color":{"value":null},"name":{"stamp":)" + stamp_text(1) +
                      R"(,"value":"Work"},"theme":{"value":null},"view":{"value":"grid"}},"writtenAt":"2026-01-01T00:00:03.000Z"})");
  auto back = sync_head_file_parse(text);
  ASSERT_TRUE(back) << back.error().display();
  // The heads are compared member by member because `back` also holds the object it was read from
  // in `kept`, while the `kept` of `h` is empty.
  EXPECT_EQ(back->stack, h.stack);
  EXPECT_EQ(back->cursors, h.cursors);
  EXPECT_EQ(back->name, "Desk");
  EXPECT_EQ(sync_head_file_write(*back), text);
}

// Puts an unknown member at each level, in the head, the stack, a stack field and an entry, and
// changes `seq` in between, so the text has to be built anew around them.
TEST(HeadFile, UnknownMembersSurviveAReadAndRewrite) {
  const std::string text = std::string(R"({"fmt":1,"extra":[1.5],"device":")") + kDev +
                           R"(","seq":1,"name":"Old","stack":{"x":1,"name":{"value":"N","y":true}},"entries":[{"note":")" +
                           kNote + R"(","seq":1,"vv":{},"z":"keep"}]})";
  auto h = sync_head_file_parse(text);
  ASSERT_TRUE(h);
  h->seq = 2;
  h->name.reset();  // no display name now: the file keeps the one it had
  auto again = sync_head_file_parse(sync_head_file_write(*h));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->kept["extra"], nlohmann::json::parse("[1.5]"));
  EXPECT_EQ(again->kept["name"], "Old");
  EXPECT_EQ(again->name, "Old");
  EXPECT_EQ(again->stack.other.at("x"), 1);
  EXPECT_EQ(again->stack.name.other.at("y"), true);
  EXPECT_EQ(again->entries.at(0).kept["z"], "keep");
}

// The prefix has 21 characters and the padded number 5, which makes a 26-character id that sorts
// by `n`. `n` must lie between 0 and 99999: with more digits the unsigned 5 - digits.size() wraps
// round.
std::string numbered(int n) {
  const std::string digits = std::to_string(n);
  return "01HQ3W5X7Y8Z9ABCDEFGH" + std::string(5 - digits.size(), '0') + digits;
}

// Readers refuse a head past their limit, so the writer never makes one: it
// raises the floor over the oldest entries, and a reader whose cursor lies
// below that floor looks at every note file of the PC again.
TEST(HeadFile, AHeadTooLongForItsReadersRaisesItsFloorOverTheOldestSeqs) {
  HeadFile h;
  h.device = kDev;
  h.seq = 40;
  h.floor = 2;
  for (int i = 0; i < 60; ++i) {
    // Two entries share each seq: 0 and 1 have seq 3, 2 and 3 have seq 4, and so on up to 58 and
    // 59 with seq 32.
    h.entries.push_back({.note = numbered(i), .seq = 3 + static_cast<std::uint64_t>(i / 2), .vv = {{kDev, at(i)}}});
  }
  const std::string whole = sync_head_file_write(h);
  HeadFile same = h;
  // The limit is inclusive: a head of exactly that length comes back whole and unchanged.
  EXPECT_EQ(sync_head_file_write_within(same, whole.size()), whole);
  EXPECT_EQ(same, h);

  HeadFile cut = h;
  // An early entry takes 108 bytes and a comma. Dropping two frees 218, short of 250, so a third
  // must go, and the fourth goes with it because both have seq 4.
  const auto bytes = sync_head_file_write_within(cut, whole.size() - 250);  // about three entries
  ASSERT_TRUE(bytes);
  EXPECT_LE(bytes->size(), whole.size() - 250);
  // `cut` itself is trimmed to match the bytes, so the caller's record and the file agree
  // afterwards.
  EXPECT_EQ(*bytes, sync_head_file_write(cut));
  EXPECT_EQ(cut.floor, 4u);  // seqs 3 and 4 go whole: four entries
  ASSERT_EQ(cut.entries.size(), 56u);
  EXPECT_EQ(cut.entries.front().note, numbered(4));
  EXPECT_EQ(cut.seq, 40u);
  auto back = sync_head_file_parse(*bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->floor, 4u);

  // Past the entries, the members this program does not know go; past those, nothing fits.
  HeadFile padded = h;
  // The padding alone is far over the limit of 600, so dropping the entries is not enough. The
  // floor ends at 32, the highest seq among them.
  padded.kept["padding"] = std::string(10'000, 'p');
  auto small = sync_head_file_write_within(padded, 600);
  ASSERT_TRUE(small);
  EXPECT_TRUE(padded.entries.empty());
  EXPECT_EQ(padded.floor, 32u);
  EXPECT_FALSE(padded.kept.contains("padding"));
  // Entries and padding are already gone here, and what remains is still longer than 100 bytes.
  EXPECT_FALSE(sync_head_file_write_within(padded, 100));
}

TEST(HeadFile, MembersDegradeButDeviceAndSeqAreRequired) {
  const std::string base = std::string(R"({"fmt":1,"device":")") + kDev + R"(",)";
  // The form of the number counts as well as its value: 1.0 is refused although it equals 1.
  for (const char* bad : {R"("seq":"7")", R"("seq":-1)", R"("seq":1.0)"}) {
    EXPECT_FALSE(sync_head_file_parse(base + bad + "}")) << bad;
  }
  EXPECT_FALSE(sync_head_file_parse(R"({"fmt":1,"device":"nope","seq":1})"));
  // The device is bad and "seq" is missing too, yet the error is about the format, so "fmt" is
  // judged before the members.
  EXPECT_EQ(sync_head_file_parse(R"({"fmt":2,"device":"x"})").error().code(), ErrorCode::sync_too_new);
  // Every member after "seq" is unusable in some way except the last entry and the null colour,
  // and the read still has to succeed.
  auto h = sync_head_file_parse(base + R"("seq":1,"floor":-1,"name":"  ","newest":"soon","order":{"hlc":1},)" +
                                R"("cursors":{"short":1,")" + kOther + R"(":-2},"entries":[5,{"seq":1},{"note":")" +
                                kNote + R"(","seq":2.5},{"note":")" + kNote + R"(","seq":4}],)" +
                                R"("stack":{"name":{"value":"   "},"theme":{"stamp":)" + stamp_text(1) +
                                R"(,"value":""},"color":{"stamp":)" + stamp_text(2) + R"(,"value":null},"view":{"value":"tiles"}}})");
  ASSERT_TRUE(h) << h.error().display();
  EXPECT_EQ(h->floor, 0U);
  EXPECT_FALSE(h->name);
  EXPECT_FALSE(h->newest);
  EXPECT_FALSE(h->order);
  // One cursor fails by its key, which is no ULID, the other by its negative value.
  EXPECT_TRUE(h->cursors.empty());
  // Of four items the number, the one without a note and the one with seq 2.5 are skipped. Only
  // the item with seq 4 is left.
  ASSERT_EQ(h->entries.size(), 1U);
  EXPECT_EQ(h->entries[0].seq, 4U);
  EXPECT_EQ(h->stack.name, Stamped<std::string>{});
  // The theme's stamp was readable, but its empty value drops the whole field, stamp included. The
  // same holds for a view of an unknown name.
  EXPECT_EQ(h->stack.theme, Stamped<std::optional<std::string>>{});
  EXPECT_TRUE(h->stack.color.stamp);  // null colour: a present version meaning no colour
  EXPECT_EQ(h->stack.view, Stamped<StackView>{});

  // A time whose UTC year leaves 0000 to 9999 is as unreadable as "soon".
  auto edge = sync_head_file_parse(base + R"("seq":1,"newest":"0000-01-01T00:30:00+01:00",)" +
                                   R"("writtenAt":"9999-12-31T23:30:00-01:00"})");
  // In UTC the first time falls at 23:30 on the last day before year 0000, and the second at 00:30
  // on the first day of year 10000.
  ASSERT_TRUE(edge) << edge.error().display();
  EXPECT_FALSE(edge->newest);
  EXPECT_FALSE(edge->written_at);
}

TEST(HeadFile, EntryListsCompareWithTheirRawForm) {
  // Dereferences the result unchecked, so each item passed in must be a readable entry.
  auto read = [](const std::string& item) { return *sync_head_entry_read(nlohmann::json::parse(item)); };
  const std::string core = std::string(R"("note":")") + kNote + R"(","seq":1,"vv":{})";
  const HeadEntry plain = read("{" + core + "}");
  EXPECT_TRUE(sync_records_eq({}, {}));
  // The order of the members within an object does not matter.
  EXPECT_TRUE(sync_records_eq({plain}, {read(R"({"vv":{},"seq":1,"note":")" + std::string(kNote) + R"("})")}));
  // A plain nlohmann comparison would call 1 and 1.0 equal, so this case needs a stricter one.
  EXPECT_FALSE(sync_records_eq({read("{" + core + R"(,"extra":1})")}, {read("{" + core + R"(,"extra":1.0})")}));
  EXPECT_FALSE(sync_records_eq({plain}, {read("{" + core + R"(,"extra":1})")}));
  // Equal fields are not enough: an entry built by hand has an empty `kept`, an entry read from
  // text does not.
  EXPECT_FALSE(sync_records_eq({plain}, {HeadEntry{.note = kNote, .seq = 1}}));
  HeadEntry two = plain;
  two.seq = 2;
  EXPECT_FALSE(sync_records_eq({plain, two}, {two, plain}));
  EXPECT_FALSE(sync_records_eq({plain, two}, {plain, two, two}));
}

TEST(OrderFile, GoldenTextAndLenientLists) {
  OrderFile o;
  o.stamp = Stamp{at(1), kDev};
  o.manual = {kNote};
  EXPECT_EQ(sync_order_file_write(o), std::string(R"({"fmt":1,"manual":[")") + kNote + R"("],"pinned":[],"stamp":)" +
                                          stamp_text(1) + "}");
  // The first item is a number, the second has 25 characters, the fourth contains U, which is not
  // in the ULID alphabet, and the last is null. The lower-case id is kept as spelled, and a
  // "pinned" that is no list reads as empty.
  auto read = sync_order_file_parse(std::string(R"({"fmt":1,"manual":[5,"01HQ3W5X7Y8Z9ABCDEFGHJKMN",")") +
                                    "01hq3w5x7y8z9abcdefghjkmnp" + R"(","01HQ3W5X7Y8Z9ABCDEFGHJKMNU",null],"pinned":{},"x":{"y":2}})");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->manual, std::vector<std::string>{"01hq3w5x7y8z9abcdefghjkmnp"});
  EXPECT_TRUE(read->pinned.empty());
  EXPECT_FALSE(read->stamp);
  EXPECT_NE(sync_order_file_write(*read).find(R"("x":{"y":2})"), std::string::npos);
}

TEST(SharedFile, EmptyFileAndGoldenEntries) {
  EXPECT_EQ(shared_file_write({}), R"({"fmt":1,"smartStacks":{},"tagColors":{}})");
  SharedFile f;
  f.tag_colors["work"] = {Stamp{at(1), kDev}, {PaperColor::blue, false}, {{"z", 1}}};
  // A tombstone without a definition. It is written as null and must read back as absent for the
  // comparison at the end to hold.
  f.smart_stacks["smart-1"] = {Stamp{at(2), kDev}, {std::nullopt, true}, {}};
  const std::string text = shared_file_write(f);
  EXPECT_EQ(text, R"({"fmt":1,"smartStacks":{"smart-1":{"definition":null,"deleted":true,"stamp":)" + stamp_text(2) +
                      R"(}},"tagColors":{"work":{"color":"blue","deleted":false,"stamp":)" + stamp_text(1) + R"(,"z":1}}})");
  auto back = shared_file_read(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, f);
}

TEST(SharedFile, HostileMembersAreLeftOut) {
  // "WORK" sorts before "Work", so the later teal entry is met first and the earlier pink one must
  // not replace it.
  const std::string s1 = stamp_text(1), s2 = stamp_text(2);
  auto f = shared_file_read(R"({"fmt":1,"other":true,"tagColors":{"Work":{"stamp":)" + s1 + R"(,"color":"pink"},)" +
                            R"("WORK":{"stamp":)" + s2 + R"(,"color":"teal"},"   ":{"stamp":)" + s1 + R"(},)" +
                            R"(" Mixed ":{"stamp":)" + s1 + R"(},"bad":{"stamp":)" + s1 + R"(,"color":"red"},)" +
                            R"("del":{"stamp":)" + s1 + R"(,"deleted":"yes"},"nostamp":{"color":"blue"},"num":5},)" +
                            R"("smartStacks":{"smart-":{"stamp":)" + s1 + R"(,"deleted":true},"smart-x":{"stamp":)" + s1 +
                            R"(,"definition":null},"smart-y":{"stamp":)" + s1 + R"(,"definition":[]},"other":{"stamp":)" + s1 +
                            R"(,"deleted":true},")" + "smart-" + std::string(59, 'x') + R"(":{"stamp":)" + s1 + R"(,"deleted":true}}})");
  ASSERT_TRUE(f) << f.error().display();
  // Left are "work" and " mixed ". The others fall to a blank name, an unknown colour, a "deleted"
  // that is no boolean, a missing stamp and a value that is no object.
  ASSERT_EQ(f->tag_colors.size(), 2U);
  EXPECT_EQ(f->tag_colors.at("work").value.color, PaperColor::teal);
  EXPECT_FALSE(f->tag_colors.at(" mixed ").value.color);
  // Only the bare prefix with its tombstone passes. The rest lack a usable definition, lack the
  // prefix, or are 65 bytes long (6 + 59).
  EXPECT_EQ(f->smart_stacks.size(), 1U);
  EXPECT_TRUE(f->smart_stacks.contains("smart-"));
  EXPECT_EQ(f->rest.at("other"), true);
  auto arrays = shared_file_read(R"({"fmt":1,"tagColors":[],"smartStacks":"x"})");
  ASSERT_TRUE(arrays);
  EXPECT_TRUE(arrays->tag_colors.empty());
  // The string value alone is as long as the limit, so the text around it takes the file past it.
  EXPECT_EQ(shared_file_read(std::string(R"({"fmt":1,"x":")") + std::string(kSharedFileMaxBytes, 'x') + "\"}").error().code(),
            ErrorCode::invalid_input);
  EXPECT_EQ(shared_file_read(R"({"fmt":2})").error().code(), ErrorCode::sync_too_new);
}

TEST(SyncPaths, OnlyCheckedIdsBecomePaths) {
  EXPECT_EQ(*sync_path_note_file(kStack, kDev, kNote),
            std::string("stacks/") + kStack + "/devices/" + kDev + "/notes/" + kNote + ".json");
  EXPECT_EQ(*sync_path_shared_file(kDev), std::string("devices/") + kDev + "/shared.json");
  EXPECT_FALSE(sync_path_head_file("../x", kDev));
  // With the slash this has the right length of 26, so a check of the length alone would let it
  // through.
  EXPECT_FALSE(sync_path_note_file(kStack, kDev, "01HQ3W5X7Y8Z9ABCDEFGHJKMN/"));
  // The hash must be lower case, whereas ULIDs are taken in either case.
  EXPECT_FALSE(sync_path_blob(kStack, std::string(64, 'A')));
  EXPECT_TRUE(sync_path_blob(kStack, std::string(64, 'a')));
  EXPECT_EQ(sync_note_file_name_id(std::string(kNote) + ".json"), kNote);
  EXPECT_FALSE(sync_note_file_name_id(std::string(kNote) + "x.json"));
  // Ids are checked by their characters only, as the files' readers take them.
  const std::string past7 = "ZZHQ3W5X7Y8Z9ABCDEFGHJKMNP";
  // A first character above 7 goes beyond a ULID's 128 bits, since 26 characters of 5 bits hold
  // 130. Such ids must still work in both directions, as a path and as a file name.
  const auto path = sync_path_note_file(past7, past7, past7);
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, "stacks/" + past7 + "/devices/" + past7 + "/notes/" + past7 + ".json");
  EXPECT_EQ(sync_note_file_name_id(past7 + ".json"), past7);
}

}  // namespace
}  // namespace quillory
