// A sealed note leaves none of its plain text on disk: not its last version,
// and not the versions that ordinary edits replaced before the seal. An edit
// frees the old row's space (zeroed, since secure_delete is on), but when a
// page is rebuilt to share its rows with a neighbour, the old bytes of the
// rows it moved stay in the page's unused space, and a later edit of such a
// row never reaches that stale copy.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/notes/note_accessors.h"
#include "core/vault/vault_test_fixture.h"

namespace quillory {
namespace {

namespace fs = std::filesystem;

class VaultSealResidueTest : public vault_test::VaultTest {
 protected:
  // Random lower-case words of about `bytes` bytes in all.
  static std::string filler(std::mt19937& rng, std::size_t bytes) {
    std::uniform_int_distribution<int> length(3, 9);
    std::uniform_int_distribution<int> letter('a', 'z');
    std::string out;
    while (out.size() < bytes) {
      if (!out.empty()) out += ' ';
      for (int i = length(rng); i > 0; --i) out += static_cast<char>(letter(rng));
    }
    return out;
  }

  void edit(const std::string& id, const std::string& text) {
    NotePatch patch;
    patch.html = "<p>" + text + "</p>";
    auto r = note_update_accessor(store(), id, patch);
    ASSERT_TRUE(r) << r.error().display();
  }

  // Each version of the note has a marker word at its start, middle and end;
  // no filler holds one (they carry digits).
  static std::vector<std::string> markers_of(int seed, int version) {
    std::vector<std::string> out;
    for (const char* where : {"start", "mid", "end"}) {
      out.push_back("mk" + std::to_string(seed) + "v" + std::to_string(version) + where);
    }
    return out;
  }

  static std::vector<std::string> all_markers(int seed) {
    std::vector<std::string> out;
    for (int version = 0; version <= 3; ++version) {
      const auto m = markers_of(seed, version);
      out.insert(out.end(), m.begin(), m.end());
    }
    return out;
  }

  static std::string version_text(std::mt19937& rng, int seed, int version, std::size_t bytes) {
    const auto m = markers_of(seed, version);
    return m[0] + " " + filler(rng, bytes / 2) + " " + m[1] + " " + filler(rng, bytes / 2) + " " + m[2];
  }

  // Every marker found in the raw bytes of the database and its companions.
  static std::vector<std::string> found_on_disk(const fs::path& database, const std::vector<std::string>& markers) {
    std::vector<std::string> found;
    for (const char* companion : {"", "-wal", "-shm"}) {
      const fs::path file = database.string() + companion;
      std::ifstream in(file, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      for (const auto& m : markers) {
        if (bytes.find(m) != std::string::npos) found.push_back(m + " in " + file.filename().string());
      }
    }
    return found;
  }

  void ordinary_notes(int count) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<std::size_t> size(100, 800);
    for (int i = 0; i < count; ++i) create("<p>" + filler(rng, size(rng)) + "</p>");
  }

  // One round: a note, edited three times with growing bodies (about 2, 4
  // and 6 KB), the eight notes made after it edited after each edit so its
  // pages are rebuilt, eight more notes made, then the seal. Answers each
  // marker of each version that is still on disk.
  std::vector<std::string> seal_after_edits(int seed) {
    std::mt19937 rng(static_cast<std::mt19937::result_type>(seed));
    std::uniform_int_distribution<std::size_t> size(100, 1500);
    const std::string id = create("<p>" + version_text(rng, seed, 0, 1000) + "</p>").id;
    std::vector<std::string> neighbours;
    for (int i = 0; i < 8; ++i) neighbours.push_back(create("<p>" + filler(rng, size(rng)) + "</p>").id);
    for (int version = 1; version <= 3; ++version) {
      edit(id, version_text(rng, seed, version, 2000 * static_cast<std::size_t>(version)));
      for (const auto& n : neighbours) edit(n, filler(rng, size(rng)));
    }
    for (int i = 0; i < 8; ++i) create("<p>" + filler(rng, size(rng)) + "</p>");
    auto sealed = vault_seal_note(store(), *session_, id, "Label");
    EXPECT_TRUE(sealed) << sealed.error().display();
    return found_on_disk(test_store().database_path(), all_markers(seed));
  }
};

// Rounds of fixed seeds in one store of 150 ordinary notes. Before the scrub
// rewrote every page, round 21 left the first word of its note's last
// version in a full-text table's page, with the store open and once closed.
TEST_F(VaultSealResidueTest, NoVersionOfASealedNoteStaysOnDisk) {
  constexpr int kRounds = 21;
  ordinary_notes(150);
  std::vector<std::string> found;
  for (int seed = 1; seed <= kRounds; ++seed) {
    for (auto& f : seal_after_edits(seed)) found.push_back(f);
  }
  const fs::path database = test_store().database_path();
  test_store().close();
  for (int seed = 1; seed <= kRounds; ++seed) {
    for (auto& f : found_on_disk(database, all_markers(seed))) found.push_back(f + " once closed");
  }
  EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
}

}  // namespace
}  // namespace quillory
