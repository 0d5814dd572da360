// The catalogue's INI rules, the menu tree it builds, and the reading of catalogue directories.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "devices/catalogue.h"
#include "devices/device_menu.h"

namespace zembrix {
namespace {

DeviceCatalogue FromText(const std::string& text, const std::string& file = "a.chp") {
  DeviceCatalogue catalogue;
  catalogue.AddText(text, file);
  return catalogue;
}

TEST(CatalogueIni, LookupRules) {
  const DeviceCatalogue c = FromText(
      "Orphan=before any section\r\n"
      "[Chip A]\r\n"
      "; a comment=no\r\n"
      "\r\n"
      "Level1 = AVR\r\n"
      "InitClass=First\r\n"
      "initclass=Second\r\n"
      " Spaced=1\n"
      "Value= keeps spaces \n"
      "Eq=a=b\n"
      "[chip a]\n"
      "ItemCaption=from the second section\n"
      "[Other]\n"
      "Orphan=here\n");
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"Chip A", "InitClass", "First"},       // the first matching key wins
      {"CHIP a", "INITCLASS", "First"},       // sections and keys without letter case
      {"Chip A", "Level1", ""},               // "Level1 " is another key
      {"Chip A", "Level1 ", " AVR"},          // ... whose value begins with a space
      {"Chip A", " Spaced", "1"},             // nothing is trimmed
      {"Chip A", "Value", " keeps spaces "},  //
      {"Chip A", "Eq", "a=b"},                // the key ends at the first "="
      {"Chip A", "; a comment", ""},          // comment lines are skipped
      {"Chip A", "ItemCaption", ""},          // repeated sections: lookups use the first
      {"Other", "Orphan", "here"},            // entries before the first section are ignored
      {"Missing", "Anything", ""},            //
  };
  for (const Case& c2 : cases)
    EXPECT_EQ(c.ReadString(c2.section, c2.key), c2.expected) << c2.section << "/" << c2.key;
  EXPECT_EQ(c.SectionNames(), (std::vector<std::string>{"Chip A", "chip a", "Other"}));
}

// Four device sections from two files: shared submenus, captions compared with case, order of first use.
TEST(DeviceMenu, SharedSubmenusCaseAndOrder) {
  DeviceCatalogue c;
  c.AddText("[Chip M8]\nLevel1=AVR\nInitClass=TfrmATMEL_AVR\nItemCaption=ATmega8\n", "1.chp");
  c.AddText(
      "[Chip M16]\nLevel1=AVR\nInitClass=TfrmATMEL_AVR\nItemCaption=ATmega16\n"
      "[Chip Low]\nLevel1=avr\nInitClass=TfrmATMEL_AVR\nItemCaption=low\n"
      "[Chip Top]\nInitClass=TfrmEproms\nItemCaption=Top\n",
      "2.chp");
  std::vector<CatalogueError> errors;
  const MenuEntry root = BuildDeviceMenu(c, errors);
  EXPECT_TRUE(errors.empty());
  ASSERT_EQ(root.Children.size(), 3u);
  EXPECT_EQ(root.Children[0].Caption, "AVR");
  ASSERT_EQ(root.Children[0].Children.size(), 2u);
  EXPECT_EQ(root.Children[0].Children[0].Name, "M8");
  EXPECT_EQ(root.Children[0].Children[1].Caption, "ATmega16");
  EXPECT_EQ(root.Children[1].Caption, "avr");
  EXPECT_EQ(root.Children[2].Name, "Top");
  EXPECT_TRUE(root.Children[2].IsDevice);
}

TEST(DeviceMenu, LevelsAndSectionNames) {
  const DeviceCatalogue c = FromText(
      "[Chip X]\nLevel1=A\nLevel2=B\nInitClass=TfrmEproms\nItemCaption=X chip\n"
      "[Chip Y]\nLevel1=A\nLevel3=C\nInitClass=TfrmEproms\nItemCaption=Y chip\n"
      "[chip Lower]\nInitClass=TfrmEproms\n"
      "[Chip  Two]\nInitClass=TfrmEproms\nItemCaption=two spaces\n"
      "[Chip NoClass]\nItemCaption=nothing\n"
      "[Chip Spaced]\nInitClass=TfrmEproms\nItemCaption = ATmega8\n");
  std::vector<CatalogueError> errors;
  const MenuEntry root = BuildDeviceMenu(c, errors);
  // The section without InitClass makes no device, and says so; "ItemCaption " is not "ItemCaption", so
  // its device is reported and left out instead of opening without a caption.
  ASSERT_EQ(errors.size(), 2u) << FormatCatalogueErrors(errors);
  EXPECT_EQ(errors[0].section, "Chip NoClass");
  EXPECT_EQ(errors[0].key, "InitClass");
  EXPECT_EQ(errors[1].section, "Chip Spaced");
  EXPECT_EQ(errors[1].key, "ItemCaption ");
  const auto list = ListDeviceEntries(root);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].entry->Caption, "X chip");
  EXPECT_EQ(list[0].path, "A > B");
  EXPECT_EQ(list[1].entry->Name, "Y");  // no Level2: directly in A
  EXPECT_EQ(list[1].path, "A");
  EXPECT_EQ(list[2].entry->Name, "Two");  // listed, but "Chip Two" does not exist
  EXPECT_EQ(c.ReadString("Chip " + list[2].entry->Name, "InitClass"), "");
}

// The keys a family reads are declared: a misspelt one, or a number out of its range, is a catalogue
// error that leaves the device out, instead of the family's default taking its place without a word.
TEST(DeviceMenu, FamilyKeysMisspeltOrOutOfRangeAreReported) {
  const std::string page =
      "InitClass=TfrmATMEL_AVR_PAGE_ICP\nItemCaption=P\nArea_1_content=FLASH|F\n"
      "Area_1_data=CODE,0,$3F,16\nParam_1_content=Lock|LB|LOCKBITS\n"
      "Param_1_choice1=Off\nParam_1_choice1_icon=6\nParam_1_choice1_data=11xxxxxx\n";
  struct Case {
    const char* extra;
    const char* key;  // nullptr: no error
  };
  const Case cases[] = {
      {"FlashPageWords=32\nPollReady=1\nWaitFlashUs=4500\n", nullptr},
      {"FlashPagewords=16\n", nullptr},  // keys are compared without letter case
      {"FlashPageWord=32\n", "FlashPageWord"},
      {"FlashPageWords=0\n", "FlashPageWords"},
      {"PollReady=2\n", "PollReady"},
      {"WaitEraseUs=soon\n", "WaitEraseUs"},
      {"Area_1_dta=CODE,0,$3F,16\n", "Area_1_dta"},
  };
  for (const Case& c : cases) {
    const DeviceCatalogue catalogue =
        FromText("[Chip P]\n" + page + c.extra + "[Chip E]\nInitClass=TfrmEproms\n");
    std::vector<CatalogueError> errors;
    const MenuEntry root = BuildDeviceMenu(catalogue, errors);
    const std::size_t devices = ListDeviceEntries(root).size();
    if (c.key == nullptr) {
      EXPECT_TRUE(errors.empty()) << c.extra << FormatCatalogueErrors(errors);
      EXPECT_EQ(devices, 2u) << c.extra;
      continue;
    }
    ASSERT_EQ(errors.size(), 1u) << c.extra << FormatCatalogueErrors(errors);
    EXPECT_EQ(errors[0].section, "Chip P");
    EXPECT_EQ(errors[0].key, c.key);
    EXPECT_EQ(errors[0].line, 10u) << c.extra;  // the first line after the header and the page's eight
    EXPECT_EQ(devices, 1u) << c.extra;          // the other device still loads
  }
}

// A bad name or a repeated entry skips only that section; the rest still load.
TEST(DeviceMenu, BadEntriesAreReportedAndSkipped) {
  const DeviceCatalogue c = FromText(
      "[Chip 8bad]\nInitClass=TfrmEproms\n"
      "[Chip Good]\nInitClass=TfrmEproms\nItemCaption=good\n"
      "[Chip Good]\nInitClass=TfrmEproms\n"
      "[Chip BadArea]\nInitClass=TfrmEproms\nArea_1_content=C|d\nArea_1_data=CODE,10,5,8\n"
      "[Chip Later]\nInitClass=TfrmEproms\n",
      "x.chp");
  std::vector<CatalogueError> errors;
  const MenuEntry root = BuildDeviceMenu(c, errors);
  const auto list = ListDeviceEntries(root);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].entry->Name, "Good");
  EXPECT_EQ(list[1].entry->Name, "Later");
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0].section, "Chip 8bad");
  EXPECT_EQ(errors[0].line, 1u);
  EXPECT_EQ(errors[1].section, "Chip Good");
  EXPECT_EQ(errors[1].line, 6u);  // the repeated header, not the first one
  EXPECT_EQ(errors[2].section, "Chip BadArea");
  EXPECT_EQ(errors[2].key, "Area_1_data");
  EXPECT_EQ(errors[2].file, "x.chp");
  EXPECT_NE(FormatCatalogueErrors(errors).find("x.chp, line 11 [Chip BadArea] Area_1_data: "),
            std::string::npos);
}

// Menu paths are followed level by level without recursion; a path deeper than the limit is reported and
// its device left out, the others load.
TEST(DeviceMenu, DeepPathsDoNotExhaustTheStack) {
  std::string text = "[Chip Deep]\nInitClass=K\n";
  for (int level = 1; level <= 17000; ++level) text += "Level" + std::to_string(level) + "=M\n";
  std::string fits = "[Chip Fits]\nInitClass=K\n";
  for (std::size_t level = 1; level <= kMaxMenuDepth; ++level)
    fits += "Level" + std::to_string(level) + "=M\n";
  const DeviceCatalogue c = FromText(text + fits + "[Chip Top]\nInitClass=K\n");
  std::vector<CatalogueError> errors;
  const MenuEntry root = BuildDeviceMenu(c, errors);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].section, "Chip Deep");
  EXPECT_EQ(errors[0].key, "Level" + std::to_string(kMaxMenuDepth + 1));
  const auto list = ListDeviceEntries(root);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].entry->Name, "Fits");
  EXPECT_EQ(std::count(list[0].path.begin(), list[0].path.end(), '>'), std::ptrdiff_t(kMaxMenuDepth - 1));
  EXPECT_EQ(list[1].entry->Name, "Top");
  ASSERT_NE(FindMenuEntry(root, "Fits"), nullptr);
}

TEST(DeviceMenu, FindsEntriesDepthFirst) {
  const DeviceCatalogue c = FromText(
      "[Chip Deep]\nLevel1=A\nInitClass=K\n"
      "[Chip Top]\nInitClass=K\n");
  std::vector<CatalogueError> errors;
  const MenuEntry root = BuildDeviceMenu(c, errors);
  ASSERT_NE(FindMenuEntry(root, "Deep"), nullptr);
  EXPECT_EQ(FindMenuEntry(root, "Top")->Caption, "");
  EXPECT_EQ(FindMenuEntry(root, "deep"), nullptr);  // names compare exactly
}

class CatalogueDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("zembrix_catalogue_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  std::filesystem::path dir_;
};

TEST_F(CatalogueDirectory, FilesInByteOrderAndUnreadableOnesSkipped) {
  Write("b.chp", "\xEF\xBB\xBF[Chip B]\r\nInitClass=K\r\n");  // a byte order mark is dropped
  Write("a.chp", "[Chip A]\nInitClass=K\n");
  Write("Z.chp", "[Chip Z]\nInitClass=K\n");
  Write("notes.txt", "[Chip T]\nInitClass=K\n");
  std::filesystem::create_directory(dir_ / "dir.chp");
  const LoadedCatalogue loaded = LoadDeviceCatalogue({dir_});
  EXPECT_EQ(loaded.catalogue.SectionNames(), (std::vector<std::string>{"Chip Z", "Chip A", "Chip B"}));
  ASSERT_EQ(loaded.errors.size(), 1u);
  EXPECT_NE(loaded.errors[0].file.find("dir.chp"), std::string::npos);
  EXPECT_EQ(ListDeviceEntries(loaded.menu).size(), 3u);
}

TEST_F(CatalogueDirectory, OnlyRegularFilesAreRead) {
  Write("a.chp", "[Chip A]\nInitClass=K\n");
  ASSERT_EQ(::mkfifo((dir_ / "pipe.chp").c_str(), 0600), 0);  // opening it for reading would block
  std::filesystem::create_symlink("/dev/zero", dir_ / "zero.chp");
  const LoadedCatalogue loaded = LoadDeviceCatalogue({dir_});
  ASSERT_EQ(loaded.errors.size(), 2u);
  EXPECT_NE(loaded.errors[0].file.find("pipe.chp"), std::string::npos);
  EXPECT_NE(loaded.errors[1].file.find("zero.chp"), std::string::npos);
  EXPECT_EQ(loaded.errors[1].message, "Cannot read the file: it is not a regular file");
  EXPECT_EQ(loaded.catalogue.SectionNames(), (std::vector<std::string>{"Chip A"}));
}

TEST_F(CatalogueDirectory, StandardPlacesInOrder) {
  const char* old = std::getenv("XDG_DATA_HOME");
  const std::string saved = old != nullptr ? old : "";
  const char* old_dirs = std::getenv("XDG_DATA_DIRS");
  const std::string saved_dirs = old_dirs != nullptr ? old_dirs : "";
  setenv("XDG_DATA_HOME", dir_.c_str(), 1);
  // Relative and empty entries are not data directories.
  setenv("XDG_DATA_DIRS", "/opt/a/share::relative/share:/opt/b/share", 1);
  const auto dirs = CatalogueDirectories();
  ASSERT_EQ(dirs.size(), 6u);
  const auto exe_dir = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  EXPECT_EQ(dirs.front(), exe_dir);
  // An installed tree's own catalogue, wherever the tree is.
  EXPECT_EQ(dirs[1], exe_dir.parent_path() / "share" / "zembrix" / "devices");
  EXPECT_EQ(dirs[2].filename(), "devices");
  EXPECT_EQ(dirs[3], dir_ / "zembrix" / "devices");
  EXPECT_EQ(dirs[4], std::filesystem::path("/opt/a/share/zembrix/devices"));
  EXPECT_EQ(dirs[5], std::filesystem::path("/opt/b/share/zembrix/devices"));
  if (old != nullptr)
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
  if (old_dirs != nullptr)
    setenv("XDG_DATA_DIRS", saved_dirs.c_str(), 1);
  else
    unsetenv("XDG_DATA_DIRS");
}

TEST_F(CatalogueDirectory, EmptyOrMissingDirectoryGivesEmptyMenu) {
  const LoadedCatalogue loaded = LoadDeviceCatalogue({dir_, dir_ / "missing"});
  EXPECT_TRUE(loaded.catalogue.Empty());
  EXPECT_TRUE(loaded.menu.Children.empty());
  EXPECT_TRUE(loaded.errors.empty());
}

}  // namespace
}  // namespace zembrix

namespace zembrix {
namespace {

TEST(MnemonicCaptions, EachEntryTakesAFreeLetterAndSharesOnlyWhenNoneIsLeft) {
  EXPECT_EQ(MnemonicCaptions({"Socket", "Sample & hold", "In circuit", "27xx"}, "c"),
            (std::vector<std::string>{"&Socket", "S&ample && hold", "&In circuit", "&27xx"}));
  EXPECT_EQ(MnemonicCaptions({"27", "72", "2727"}), (std::vector<std::string>{"&27", "&72", "&2727"}));
}

}  // namespace
}  // namespace zembrix
