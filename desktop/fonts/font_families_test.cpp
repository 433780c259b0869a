/*
 * Tests the font list at two levels. The FontFamilies tests feed hand-made entries to the name
 * rule and to font_family_list, so order, twins and the limit are checked without depending on
 * installed fonts. The InstalledFonts tests run the whole path through fontconfig: install writes
 * font copies and a private configuration, points FONTCONFIG_FILE at it and reloads. TearDown
 * undoes that, as the variable and fontconfig's state are shared by the whole process.
 */
#include "desktop/fonts/font_families.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace quillory::desktop {
namespace {

namespace fs = std::filesystem;

TEST(FontFamilies, NameRule) {
  // The cases of 128 and 129 letters sit on either side of the limit. The one with 0xF0 bytes is
  // only 96 bytes long, so it fails on its encoding and not on its length.
  const struct {
    std::string name;
    bool allowed;
  } cases[] = {
      {"DejaVu Sans", true},
      {"Noto_Serif-CJK 2.0", true},
      {"\xE6\x80\x9D\xE6\xBA\x90\xE9\xBB\x91\xE4\xBD\x93", true},  // CJK letters
      {"\xD9\xA3 Arabic digit", true},
      {std::string(128, 'a'), true},
      {std::string(129, 'a'), false},
      {std::string(64, 'a') + std::string(32, '\xF0') , false},  // not UTF-8
      {"Tom & Jerry", false},
      {"Bob's Hand", false},
      {"Sans (Bold)", false},
      {"C++ Mono", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(font_family_name_allowed(c.name), c.allowed) << c.name;
  // 64 characters outside the basic plane are 128 UTF-16 units; one more is too many.
  std::string wide;
  for (int i = 0; i < 64; ++i) wide += "\xF0\x9D\x90\x80";  // U+1D400, a letter
  EXPECT_TRUE(font_family_name_allowed(wide));
  EXPECT_FALSE(font_family_name_allowed(wide + "a"));
}

TEST(FontFamilies, PicksTheEnglishNameSortsAndDropsCaseTwins) {
  const std::vector<FontFamilyNames> families = {
      {{"zeta"}, {"en"}},
      {{"Deutsch", "English"}, {"de", "en"}},
      {{"Erste", "Zweite"}, {"fr", "de"}},
      {{"Beta Sans"}, {"en"}},
      {{"beta sans"}, {"en"}},
      {{"Ampersand & Co"}, {"en"}},
      {{"alpha"}, {}},
      {{"Alpha Z"}, {"en"}},
  };
  // Eight entries give six names: "beta sans" is the twin of the earlier "Beta Sans", and "&"
  // fails the name rule. "Erste" is the first name of a family without an English one, and "alpha"
  // precedes "Alpha Z" because its key is a prefix of the other.
  EXPECT_EQ(font_family_list(families).value(),
            (std::vector<std::string>{"alpha", "Alpha Z", "Beta Sans", "English", "Erste", "zeta"}));
  EXPECT_TRUE(font_family_list({}).value().empty());

  // Letters past ASCII sort by their lower-case form too; only ASCII case
  // makes twins.
  const std::vector<FontFamilyNames> scripts = {
      {{"\u00C9mile"}, {"en"}}, {{"\u00E9cole"}, {"en"}}, {{"\u00E9mile"}, {"en"}},
      {{"\u0394elta"}, {"en"}}, {{"\u03B1lpha"}, {"en"}}, {{"Zed"}, {"en"}},
  };
  // The order follows the first bytes of the keys: "z" is 7A, "é" is C3 A9, "α" is CE B1 and "δ"
  // is CE B4. "Émile" and "émile" share a key, so they keep their input order.
  EXPECT_EQ(font_family_list(scripts).value(), (std::vector<std::string>{"Zed", "\u00E9cole", "\u00C9mile", "\u00E9mile",
                                                                  "\u03B1lpha", "\u0394elta"}));
}

// fontconfig gives an entry per style that names itself apart: a PC with
// some 450 large families has far more than 4,096 entries, yet lists them.
TEST(FontFamilies, TheLimitCountsFamiliesNotTheirStyles) {
  // Makes nine entries per family, which all pick the plain family name because the first name is
  // already English: 4,096 families become 36,864 entries.
  const auto styled = [](int families) {
    std::vector<FontFamilyNames> entries;
    for (int f = 0; f < families; ++f) {
      const std::string family = "Family " + std::to_string(f);
      for (const char* style : {"", " Light", " Thin", " Medium", " SemiBold", " ExtraBold", " Black", " Condensed",
                                " ExtraLight"}) {
        entries.push_back({{family, family + style}, {"en", "en"}});
      }
    }
    return entries;
  };
  auto listed = font_family_list(styled(4096));
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->size(), 4096u);
  EXPECT_EQ(listed->front(), "Family 0");
  auto over = font_family_list(styled(4097));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().code, "fonts_unavailable");
  EXPECT_EQ(over.error().message, "Quillory could not read the installed fonts.");
  // Families left out by the name rule still count.
  auto ruled = styled(4096);
  // The extra name makes 4,097 distinct ones, one over the limit, though only 4,096 of them could
  // be listed.
  ruled.push_back({{"Tom & Jerry"}, {"en"}});
  EXPECT_FALSE(font_family_list(ruled));
}

// A private fontconfig set-up: copies of one font, each renamed at scan time.
class InstalledFonts : public ::testing::Test {
 protected:
  fs::path dir = fs::temp_directory_path() / ("quillory-fonts-" + std::to_string(::getpid()));
  const fs::path source = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

  void SetUp() override {
    if (!fs::exists(source)) GTEST_SKIP() << "no DejaVu font to copy";
    fs::create_directories(dir / "fonts");
  }
  // Runs after a skipped SetUp too, when dir was not created; remove_all then does nothing.
  void TearDown() override {
    fs::remove_all(dir);
    ::unsetenv("FONTCONFIG_FILE");
    FcFini();  // the next use starts from the system set-up again
  }

  void install(const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>>& fonts) {
    std::string rules;
    for (std::size_t i = 0; i < fonts.size(); ++i) {
      const auto file = dir / "fonts" / ("f" + std::to_string(i) + ".ttf");
      fs::copy_file(source, file, fs::copy_options::overwrite_existing);
      rules += "<match target=\"scan\"><test name=\"file\"><string>" + file.string() + "</string></test>";
      rules += "<edit name=\"family\" mode=\"assign_replace\">";
      // Names go into the XML as they are, so the caller must escape them, as "Tom &amp; Jerry"
      // does below.
      for (const auto& n : fonts[i].first) rules += "<string>" + n + "</string>";
      rules += "</edit><edit name=\"familylang\" mode=\"assign_replace\">";
      for (const auto& l : fonts[i].second) rules += "<string>" + l + "</string>";
      rules += "</edit></match>";
    }
    const auto conf = dir / "fonts.conf";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // fontconfig is told to load it.
    std::ofstream(conf) << "<?xml version=\"1.0\"?><fontconfig><dir>" << (dir / "fonts").string()
                        << "</dir><cachedir>" << (dir / "cache").string() << "</cachedir>" << rules
                        << "</fontconfig>";
    ::setenv("FONTCONFIG_FILE", conf.c_str(), 1);
    ASSERT_EQ(FcInitReinitialize(), FcTrue);
  }
};

TEST_F(InstalledFonts, ListsTheFoldersFamiliesByTheRules) {
  install({
      {{"Zeta Sans"}, {"en"}},
      {{"Deutscher Name", "English Name"}, {"de", "en"}},
      {{"Premier", "Zweiter"}, {"fr", "de"}},
      {{"Tom &amp; Jerry"}, {"en"}},
      {{"alpha mono"}, {"en"}},
      {{"ALPHA MONO"}, {"en"}},
      {{"Big Sans", "Big Sans Light"}, {"en", "en"}},  // styles of one family
      {{"Big Sans", "Big Sans Condensed"}, {"en", "en"}},
  });
  auto names = installed_font_families();
  ASSERT_TRUE(names);
  // Eight fonts come down to five: one name fails the rule, two differ only in case, and the two
  // "Big Sans" entries pick the same name.
  ASSERT_EQ(names->size(), 5u);
  // Which twin survives depends on the order in which fontconfig lists the fonts, so either is
  // accepted.
  EXPECT_TRUE((*names)[0] == "alpha mono" || (*names)[0] == "ALPHA MONO") << (*names)[0];
  EXPECT_EQ((std::vector<std::string>(names->begin() + 1, names->end())),
            (std::vector<std::string>{"Big Sans", "English Name", "Premier", "Zeta Sans"}));
}

TEST_F(InstalledFonts, AnEmptyFolderIsAnEmptyList) {
  install({});
  auto names = installed_font_families();
  ASSERT_TRUE(names);
  EXPECT_TRUE(names->empty());
}

}  // namespace
}  // namespace quillory::desktop
