// The bid edition opening a bid file (.tbs) or a bid project file: the
// tender it was made from goes back into the program folder.

#include "shell/project/u_LifeCycle.h"
#include "core/u_Archive.h"
#include "core/u_IniFile.h"
#include "test_util.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace kv {
namespace {

TEST(OpenBidFile, TheProjectsTenderGoesIntoBusConfAndVersionIni) {
    test::TTempDir home;
    TFolders folders{home.path(), home / "scratch"};
    folders.EnsureFolders();
    TScriptedProjectUi ui;
    ui.attributes = TAttrInput{"某水库", "某县水利局", "123456", "123456", "654321", "654321"};
    // A project saved while the program knew its tender: its Version.ini carries it.
    test::WriteFile(home / "Version.ini", "[SoftVersion]\nVersionNo=3.5.0.1\n[ZBFileInfo]\nVersion=2.1\n"
                                          "ProjectID={TENDER-7}\nProjectName=某水库除险加固工程\n");
    const fs::path qx = home / "saved/某水库.QX";
    {
        TProjectLifeCycle lc(folders, true, {}, ui);
        ASSERT_TRUE(lc.New());
        ui.saveFile = qx;
        ASSERT_TRUE(lc.Save());
        ui.Answer(TPromptButton::No);
        ASSERT_TRUE(lc.Close());
    }
    // The bid file around it, as generation packs it.
    test::WriteFile(home / "saved/BusConf.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><bus><files count=\"1\">"
                                                "<file name=\"某水库.QX\" location=\"\" type=\".QX\" description=\"\"/>"
                                                "</files></bus>");
    const fs::path tbs = home / "下载/某水库.tbs";
    fs::create_directories(tbs.parent_path());
    {
        TArchiveWriter w(tbs);
        TAddOptions o;
        o.password = TSecuritySettings{}.PackPassword;
        w.AddFile(qx, "某水库.QX", o);
        w.AddFile(home / "saved/BusConf.xml", "BusConf.xml", o);
        w.Commit();
    }
    for (const fs::path& file : {tbs, qx}) {
        SCOPED_TRACE(file.filename().string());
        // Another machine: the program folder knows another tender.
        test::WriteFile(home / "Version.ini", "[SoftVersion]\nVersionNo=3.5.0.1\n");
        test::WriteFile(home / "BusConf.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><bus prjid=\"{OTHER}\"/>");
        fs::remove_all(home / "投标文件");
        TProjectLifeCycle bid(folders, false, {}, ui);
        ui.openFile = file;
        ui.password = "123456";
        ASSERT_TRUE(bid.Open());
        const std::string bus = test::ReadFile(home / "BusConf.xml");
        EXPECT_NE(bus.find("prjid=\"{TENDER-7}\""), std::string::npos) << bus;
        EXPECT_NE(bus.find("prjname=\"某水库除险加固工程\""), std::string::npos) << bus;
        const TIniFile version = TIniFile::Load(home / "Version.ini");
        EXPECT_EQ(version.ReadString("ZBFileInfo", "Version"), "2.1");
        EXPECT_EQ(version.ReadString("SoftVersion", "VersionNo"), "3.5.0.1");
        // The project file is kept in 投标文件 either way.
        EXPECT_TRUE(fs::exists(home / "投标文件/某水库.QX"));
        ui.Answer(TPromptButton::No);
        bid.Close();
    }
}

} // namespace
} // namespace kv
