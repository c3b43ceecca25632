// The project XML file and the sub-project holder.

#include "store/uKVXmlData.h"
#include "test_util.h"
#include "xml/u_SimpleXml.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace kv {
namespace {

int CountChildren(const fs::path& file, const std::string& name) {
    TSimpleXml doc;
    doc.LoadFromFile(file);
    int n = 0;
    for (int i = 0; i < doc.Root()->NodeCount(); ++i)
        n += doc.Root()->Nodes(i)->Name() == name;
    return n;
}

TEST(XmlDataBase, MissingFileIsCreatedAndLoadsNothing) {
    test::TTempDir dir;
    TKVXmlDataBase db(dir / "sub/ATemp.xml");
    ASSERT_TRUE(fs::exists(dir / "sub/ATemp.xml"));
    EXPECT_FALSE(db.LoadAll());
    EXPECT_EQ(db.JBXX.Count(), 0);
    TSimpleXml doc;
    doc.LoadFromFile(dir / "sub/ATemp.xml");
    EXPECT_EQ(doc.Root()->Name(), "bus");
    EXPECT_EQ(doc.Root()->ReadAttribute("prjtype"), "sl");
}

TEST(XmlDataBase, SaveTwiceKeepsOneListAndOtherChildren) {
    test::TTempDir dir;
    const auto file = dir / "ATemp.xml";
    TKVXmlDataBase db(file);
    db.WriteSubProjects({{"{A}", "{B}", "大坝工程", "{A}.dat"}});
    db.JBXX.Add();
    db.JBXX.Item(0)->Set("项目名称", std::string("工程名称"));
    db.JBXX.Item(0)->Set("内容", std::string("某 & \"水库\""));
    db.JBXX.Items(0)->R().FlagLock = 6;
    db.QTZYXM.Add();
    db.QTZYXM.Item(0)->Set("文件名", std::string("附件.pdf"));
    std::vector<std::string> texts;
    db.SaveAll([&](int, int, const std::string& t) { texts.push_back(t); });
    db.SaveAll();
    EXPECT_EQ(texts, (std::vector<std::string>{"正在保存基本信息数据...", "正在保存其他专业项目数据..."}));
    EXPECT_EQ(CountChildren(file, "jbxxs"), 1);
    EXPECT_EQ(CountChildren(file, "qtzyxms"), 1);
    EXPECT_EQ(CountChildren(file, "sprjs"), 1);

    TKVXmlDataBase again(file);
    EXPECT_TRUE(again.LoadAll());
    ASSERT_EQ(again.JBXX.Count(), 1);
    EXPECT_EQ(std::memcmp(again.JBXX.Item(0)->Data(), db.JBXX.Item(0)->Data(), 16), 0); // UID
    EXPECT_EQ(std::get<std::string>(again.JBXX.Item(0)->Get("内容")), "某 & \"水库\"");
    EXPECT_EQ(again.JBXX.Items(0)->R().FlagLock, 6);
    EXPECT_EQ(std::get<std::string>(again.QTZYXM.Item(0)->Get("文件名")), "附件.pdf");
    const auto subs = again.ReadSubProjects();
    ASSERT_EQ(subs.size(), 1u);
    EXPECT_EQ(subs[0].sprjname, "大坝工程");
    EXPECT_EQ(subs[0].sprjfilename, "{A}.dat");
}

TEST(XmlDataBase, RowsThatCannotBeReadAreDropped) {
    test::TTempDir dir;
    const auto file = dir / "ATemp.xml";
    test::WriteFile(file, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><bus prjtype=\"sl\"><jbxxs>"
                          "<jbxx sname=\"a\" flaglock=\"6\" uid=\"{00112233-4455-6677-8899-AABBCCDDEEFF}\"/>"
                          "<jbxx sname=\"no uid\" flaglock=\"6\"/>"
                          "<jbxx sname=\"bad lock\" flaglock=\"x\" uid=\"{00112233-4455-6677-8899-AABBCCDDEEFF}\"/>"
                          "<jbxx sname=\"bad uid\" flaglock=\"6\" uid=\"{zz}\"/>"
                          "</jbxxs></bus>");
    TKVXmlDataBase db(file);
    EXPECT_TRUE(db.LoadAll());
    ASSERT_EQ(db.JBXX.Count(), 1);
    EXPECT_EQ(std::get<std::string>(db.JBXX.Item(0)->Get("项目名称")), "a");
}

TEST(SubProject, FileNamesStayInsideTheWorkFolder) {
    test::TTempDir dir;
    TSPrjData byGuid(dir.path(), 0, "", "大坝", "{Q}", "{G}");
    EXPECT_EQ(byGuid.FileName, dir / "{G}.dat");
    EXPECT_TRUE(fs::exists(dir / "{G}.dat"));
    TSPrjData backslash(dir.path(), 1, "sub\\x.dat", "x", "", "");
    EXPECT_EQ(backslash.FileName, dir / "sub/x.dat");
    for (const char* bad : {"../x.dat", "/tmp/x.dat", "a/../../x.dat", "C:x.dat"})
        EXPECT_THROW(TSPrjData(dir.path(), 0, bad, "x", "", ""), EStoreError) << bad;
    EXPECT_FALSE(fs::exists(dir.path().parent_path() / "x.dat"));
}

} // namespace
} // namespace kv
