/*
 * Checks the theme ZIP inspection by building archives in memory and comparing the sentence each
 * one gets. Most start from the entries of a passing package and alter one thing, in an entry, a
 * header field or the archive's layout, so the sentence shows which check caught it. The last
 * tests read back what the export writes and open real folders, files and links from a temporary
 * folder.
 */
#include "core/themes/zip/theme_source.h"

#include <gtest/gtest.h>

#include "core/json/json.h"
#include "core/themes/ops/theme_ops_test_support.h"
#include "core/themes/zip/theme_zip_build.h"
#include "core/themes/zip/zip_test_support.h"

namespace quillory {
namespace {

namespace fs = std::filesystem;
using theme_ops_fixtures::message_of;
using theme_ops_fixtures::package;
using theme_ops_fixtures::TempDir;
using theme_ops_fixtures::tree;
using theme_ops_fixtures::write_file;
using zip_fixtures::Archive;
using zip_fixtures::Entry;


// The entries of a passing package, in the order an export writes them.
std::vector<Entry> good_entries(const std::string& id = "night") {
  // Other tests rely on these positions: 0 is theme.json, 1 is theme.css, and the assets follow
  // from 2 in name order.
  const ThemePackage p = package(id);
  std::vector<Entry> entries = {{.name = "theme.json", .data = theme_manifest_write_json(p.manifest)},
                                {.name = "theme.css", .data = p.css}};
  for (const auto& [name, bytes] : p.assets) entries.push_back({.name = name, .data = bytes});
  return entries;
}

std::string good_zip() { return zip_fixtures::build(Archive{.entries = good_entries()}); }

// An empty result means the archive was accepted.
std::string inspect(const std::string& zip) { return message_of(theme_source_inspect(zip)); }

TEST(ThemeZipInspect, AGoodZipGivesTheValidatedPackage) {
  std::vector<Entry> entries = good_entries();
  // A listed, empty images/ folder is allowed but leaves no trace: the assets compared below must
  // equal the package's own.
  entries.insert(entries.begin(), Entry{.name = "images/", .data = "", .deflate = false, .external = 040755u << 16});
  auto pkg = theme_source_inspect(zip_fixtures::build(Archive{.entries = entries}));
  ASSERT_TRUE(pkg) << message_of(pkg);
  EXPECT_EQ(pkg->manifest, package().manifest);
  EXPECT_EQ(pkg->css, package().css);
  EXPECT_EQ(pkg->assets, package().assets);
}

TEST(ThemeZipInspect, EndRecordAndDirectoryPlacement) {
  const std::string good = good_zip();
  // One byte after the end record is enough to make it invalid, as the record must close the file.
  EXPECT_EQ(inspect(good + "x"), "The theme ZIP has no valid end record.");
  // An end record takes at least 22 bytes, so 21 cannot hold one.
  EXPECT_EQ(inspect(std::string(21, 'P')), "The theme ZIP has no valid end record.");
  // 65535 is the longest comment the record's 16-bit length can state, so the record lies as far
  // from the end of the file as the format allows.
  EXPECT_EQ(inspect(zip_fixtures::build(Archive{.entries = good_entries(), .comment = std::string(65535, 'c')})), "");
  EXPECT_EQ(inspect(zip_fixtures::build(Archive{.entries = good_entries(), .after = "junk"})),
            "The theme ZIP has no valid end record.");
  const std::string portable = "The theme ZIP is too large, uses multiple disks, or is not a portable ZIP.";
  // The 7 bytes in front move the end record while the stored directory offset stays the same, so
  // offset plus size no longer meets it.
  EXPECT_EQ(inspect(zip_fixtures::build(Archive{.entries = good_entries(), .before = "MZ stub"})), portable);
  EXPECT_EQ(inspect(zip_fixtures::build(Archive{.entries = good_entries(), .disk = 1})), portable);
  EXPECT_EQ(inspect(zip_fixtures::build(Archive{.entries = good_entries(), .total_entries = 0xFFFF})), portable);
  // theme.json alone is one entry, below the minimum of two.
  EXPECT_EQ(inspect(zip_fixtures::build(Archive{.entries = {good_entries()[0]}})), portable);
  // These zero bytes hold no end record either; the sentence shows that the size is tested first.
  EXPECT_EQ(inspect(std::string(kThemeZipMaxBytes + 1, '\0')), "The compressed theme ZIP exceeds 33 MB.");
}

TEST(ThemeZipInspect, EntryCounts) {
  // The total counts theme.json, theme.css and the fixture's assets too. Numbering starts at the
  // current count, which keeps the added names distinct.
  auto with_pictures = [](std::size_t total) {
    std::vector<Entry> entries = good_entries();
    for (std::size_t i = entries.size(); i < total; ++i) {
      entries.push_back({.name = "images/p" + std::to_string(i) + ".png", .data = theme_fixtures::png(1, 1)});
    }
    return zip_fixtures::build(Archive{.entries = entries});
  };
  // 132 entries pass the structure; the package rule then allows 128 assets.
  EXPECT_EQ(inspect(with_pictures(132)), "A theme may contain at most 128 assets.");
  EXPECT_EQ(inspect(with_pictures(133)), "The theme ZIP is too large, uses multiple disks, or is not a portable ZIP.");
  Archive many{.entries = good_entries(), .total_entries = 65535};
  EXPECT_EQ(inspect(zip_fixtures::build(many)),
            "The theme ZIP is too large, uses multiple disks, or is not a portable ZIP.");
}

// Every hostile archive is refused with its sentence, before anything is
// stored; the inspection never writes, so the file-system check is the
// import's own test.
TEST(ThemeZipInspect, HostileArchivesAreRefused) {
  const std::string unsafe = "The theme ZIP contains an unsafe path or unexpected file.";
  const std::string links = "The theme ZIP contains duplicate names, links, or encrypted files.";
  const std::string regular = "The theme ZIP must contain regular files.";
  const std::string folder = "The theme ZIP contains an unexpected folder.";
  const std::string png = theme_fixtures::png(1, 1);
  struct Case {
    // Printed on a failure, as many cases share a sentence.
    const char* what;
    Entry extra;
    std::string message;
  };
  // The name with a NUL is given its length, 9 + 1 + 4 = 14, since the literal would otherwise be
  // cut at the NUL. A backslash is not folded into a slash, so images\bg.png is an unsafe path and
  // not a duplicate of images/bg.png. The encrypted entry fails when it is opened, before the flag
  // test with the links sentence. 8388609 is one byte over the 8 MiB allowed for a picture. A
  // wrong checksum shows up as a read failure, hence the damaged file sentence.
  const std::vector<Case> cases = {
      {"parent", {.name = "../x", .data = "x"}, unsafe},
      {"absolute", {.name = "/abs", .data = "x"}, unsafe},
      {"inner parent", {.name = "images/../../x.png", .data = png}, unsafe},
      {"backslashes", {.name = "images\\..\\x.png", .data = png}, unsafe},
      {"drive", {.name = "C:\\x", .data = "x"}, unsafe},
      {"NUL", {.name = std::string("theme.css\0.png", 14), .data = "x"}, unsafe},
      {"dot slash", {.name = "./theme.css", .data = "x"}, unsafe},
      {"nested css", {.name = "css/theme.css", .data = "x"}, unsafe},
      {"capital folder", {.name = "Images/a.png", .data = png}, unsafe},
      {"link", {.name = "images/a.png", .data = "/etc/passwd", .external = 0120777u << 16}, links},
      {"fifo", {.name = "images/a.png", .data = "", .external = 0010644u << 16}, regular},
      {"char device", {.name = "images/a.png", .data = "", .external = 0020644u << 16}, regular},
      {"block device", {.name = "images/a.png", .data = "", .external = 0060644u << 16}, regular},
      {"socket", {.name = "images/a.png", .data = "", .external = 0140644u << 16}, regular},
      {"folder mode", {.name = "images/a.png", .data = "", .external = 040755u << 16}, regular},
      {"DOS folder", {.name = "images/a.png", .data = "", .made_by = 0, .external = 0x10}, regular},
      {"folder entry", {.name = "css/", .data = "", .deflate = false, .external = 040755u << 16}, folder},
      {"backslash folder", {.name = "fonts\\", .data = "", .deflate = false, .external = 040755u << 16}, folder},
      {"folder with data", {.name = "fonts/", .data = "x", .deflate = false}, folder},
      {"same name, other case", {.name = "THEME.CSS", .data = "x"}, links},
      {"same name, backslash", {.name = "images\\bg.png", .data = png}, unsafe},
      {"encrypted flag", {.name = "images/a.png", .data = png, .flags = 1},
       "The theme ZIP contains an encrypted or unreadable file."},
      {"bzip2", {.name = "images/a.png", .data = png, .method_override = 12},
       "The theme ZIP contains an encrypted or unreadable file."},
      {"unknown method", {.name = "images/a.png", .data = png, .method_override = 93},
       "The theme ZIP contains an encrypted or unreadable file."},
      {"declared too large", {.name = "images/a.png", .data = png, .declared_size = 8388609},
       "A theme ZIP entry exceeds its size limit."},
      {"bad checksum", {.name = "images/a.png", .data = png, .crc = 1}, "A theme ZIP file is damaged."},
  };
  for (const Case& c : cases) {
    std::vector<Entry> entries = good_entries();
    entries.push_back(c.extra);
    EXPECT_EQ(inspect(zip_fixtures::build(Archive{.entries = entries})), c.message) << c.what;
  }
}

TEST(ThemeZipInspect, DuplicateAndOverlappingEntries) {
  const std::string dup = "The theme ZIP has duplicate or overlapping entries.";
  std::vector<Entry> twice = good_entries();
  // Repeats theme.css under the very same name, which the exact comparison catches before any
  // entry is opened.
  twice.push_back(twice[1]);
  EXPECT_EQ(inspect(zip_fixtures::build(Archive{.entries = twice})), dup);
  std::vector<Entry> overlapping = good_entries();
  // The name is new, but offset 0 points at the first entry's local header, so its data starts
  // where theme.json's does.
  overlapping.push_back({.name = "images/b.png", .data = overlapping[2].data, .local_offset = 0});
  EXPECT_EQ(inspect(zip_fixtures::build(Archive{.entries = overlapping})), dup);
}

// Bombs and lying sizes: nothing past an entry's limit plus one byte is
// ever inflated, whatever the headers say.
TEST(ThemeZipInspect, BombsAndLyingSizes) {
  const std::string declared = "A theme ZIP entry exceeds its declared size.";
  // 64 MiB of zeros deflates by roughly a thousand to one, which is why the whole archive stays
  // under 200 KiB.
  const std::string big(64 * 1024 * 1024, '\0');
  std::vector<Entry> bomb = good_entries();
  // The declared 1000 passes the size limit, so the entry is read. Reading stops at 8388609 bytes,
  // one over the picture limit, and the sentence is about the declared size.
  bomb.push_back({.name = "images/bomb.png", .data = big, .declared_size = 1000});
  const std::string bomb_zip = zip_fixtures::build(Archive{.entries = bomb});
  EXPECT_LT(bomb_zip.size(), 200u * 1024);
  EXPECT_EQ(inspect(bomb_zip), declared);

  std::vector<Entry> honest = good_entries();
  // With its true size declared, the same data is refused before any of it is read.
  honest.push_back({.name = "images/bomb.png", .data = big});
  EXPECT_EQ(inspect(zip_fixtures::build(Archive{.entries = honest})), "A theme ZIP entry exceeds its size limit.");

  // Ten real bytes are declared as one less and one more. For 9 the buffer of 10 fills, a second
  // pass finds no more data, and 10 differs from 9; for 11 the data ends early at 10.
  for (std::uint32_t lie : {9u, 11u}) {
    std::vector<Entry> lying = good_entries();
    lying.push_back({.name = "images/ten.png", .data = "0123456789", .declared_size = lie});
    EXPECT_EQ(inspect(zip_fixtures::build(Archive{.entries = lying})), declared) << lie;
  }
}

TEST(ThemeZipInspect, MissingPartsAreNamedAfterTheManifestParses) {
  std::vector<Entry> no_css = good_entries();
  // The manifest is still present and parses, so the missing sheet is the first thing to fail.
  no_css.erase(no_css.begin() + 1);
  EXPECT_EQ(inspect(zip_fixtures::build(Archive{.entries = no_css})), "The ZIP has no theme.css.");
  std::vector<Entry> no_json = good_entries();
  no_json.erase(no_json.begin());
  EXPECT_EQ(inspect(zip_fixtures::build(Archive{.entries = no_json})), "The ZIP has no theme.json.");
  std::vector<Entry> latin1 = good_entries();
  // In UTF-8 the byte E9 opens a three-byte sequence, and the letter t cannot continue it.
  latin1[1].data = "\xe9t\xe9";
  EXPECT_EQ(inspect(zip_fixtures::build(Archive{.entries = latin1})), "theme.css is not UTF-8 text.");
}

TEST(ThemeZipBuild, ExportsAreByteIdenticalAndReadBack) {
  const ThemePackage p = package();
  auto first = theme_zip_build(p);
  ASSERT_TRUE(first) << message_of(first);
  // Two exports match only while nothing in the archive depends on the clock; the builder gives
  // every entry a fixed date.
  EXPECT_EQ(*first, *theme_zip_build(p));
  auto back = theme_source_inspect(*first);
  ASSERT_TRUE(back) << message_of(back);
  EXPECT_EQ(back->manifest, p.manifest);
  EXPECT_EQ(back->assets, p.assets);
}

TEST(ThemeSourceOpen, FoldersZipFilesAndLinks) {
  TempDir dir;
  const fs::path folder = dir.path() / "night";
  write_file(folder / "theme.json", theme_manifest_write_json(package().manifest));
  write_file(folder / "theme.css", package().css);
  write_file(folder / "images" / "bg.png", package().assets.at("images/bg.png"));
  EXPECT_EQ(message_of(theme_source_open(folder)), "");
  write_file(dir.path() / "night.zip", good_zip());
  EXPECT_EQ(message_of(theme_source_open(dir.path() / "night.zip")), "");
  fs::create_symlink(dir.path() / "night.zip", dir.path() / "link.zip");
  // The link's target is a good archive, so the refusal is for the link itself.
  EXPECT_EQ(message_of(theme_source_open(dir.path() / "link.zip")), "Theme packages cannot contain reparse points.");
  EXPECT_EQ(message_of(theme_source_open(dir.path() / "missing.zip")), "The theme source could not be read.");
  write_file(dir.path() / "huge.zip", std::string(kThemeZipMaxBytes + 1, '\0'));
  // The file reader applies the ZIP limit first, so its own sentence appears and not the
  // inspection's.
  EXPECT_EQ(message_of(theme_source_open(dir.path() / "huge.zip")), "A package file exceeds its size limit.");
}

}  // namespace
}  // namespace quillory
