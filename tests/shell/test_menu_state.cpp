// Menu states and report menus.

#include "core/u_IniFile.h"
#include "shell/u_MenuState.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

std::vector<TMenuItemState> Menu() {
    TMenuItemState file{"TspFile", "文件", true, true, false, {}};
    file.children = {{"TspNew", "新建", true, true, false, {}}, {"", "", true, true, true, {}},
                     {"TspOpen", "打开", true, true, false, {}}};
    return {file, {"TbxSave", "保存", true, true, false, {}}};
}

TEST(MenuState, ReadsCaptionsVisibilityAndEnabling) {
    const auto ini = TIniFile::Parse("[_Caption]\nTspNewCaption=新建工程\n"
                                     "[Zb_New]\nTspFileVisible=1\nTspFileEnabled=1\nTspNewVisible=1\nTspNewEnabled=0\n"
                                     "TbxSaveVisible=1\nTbxSaveEnabled=1\n");
    auto items = Menu();
    ApplyMenuState(ini, MenuStateSection(true, true), items);
    EXPECT_TRUE(items[0].visible);
    EXPECT_EQ(items[0].children[0].caption, "新建工程");
    EXPECT_TRUE(items[0].children[0].visible);
    EXPECT_FALSE(items[0].children[0].enabled);
    EXPECT_TRUE(items[0].children[1].visible); // the separator is left alone
    EXPECT_FALSE(items[0].children[2].visible); // not in the section
    EXPECT_TRUE(items[1].enabled);
}

TEST(MenuState, AMissingSectionHidesEverything) {
    auto items = Menu();
    ApplyMenuState(TIniFile::Parse("[Zb_New]\nTbxSaveVisible=1\n"), "Tb_initialize", items);
    EXPECT_FALSE(items[0].visible);
    EXPECT_FALSE(items[0].children[0].visible);
    EXPECT_FALSE(items[1].visible);
    EXPECT_FALSE(items[1].enabled);
    EXPECT_STREQ(MenuStateSection(false, true), "tb_new");
    EXPECT_STREQ(MenuStateSection(false, false), "Tb_initialize");
}

TEST(ReportMenus, BidReportsByTheirNumberTenderReportsAsFound) {
    // Characters 5 and 6 read 10, 02 and xx.
    const std::vector<std::string> files = {"TB3-10投标总价.fr3", "TB3-02封面.FR3", "TB3-xx说明.fr3", "readme.txt"};
    EXPECT_EQ(ReportCaptions(files, true), (std::vector<std::string>{"TB3-xx说明", "TB3-02封面", "TB3-10投标总价"}));
    EXPECT_EQ(ReportCaptions(files, false), (std::vector<std::string>{"TB3-10投标总价", "TB3-02封面", "TB3-xx说明"}));
    // Counted in GBK bytes ("表" is two), so "表3-10a" reads 10 and "表3-01b" 1.
    EXPECT_EQ(ReportCaptions({"表3-10a.fr3", "表3-01b.fr3"}, true), (std::vector<std::string>{"表3-01b", "表3-10a"}));
}

} // namespace
} // namespace kv
