// The reader and writer of the standard interface XML: GB2312 files,
// readable layout, blank paths, and the nested table lookups.

#include "library/u_kvxml.h"
#include "core/u_Codec.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace kv::library {
namespace {

// Runs the test body with the working folder set to `dir`, so a file
// written under a relative name lands there.
class TCwdGuard {
public:
    explicit TCwdGuard(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
    ~TCwdGuard() {
        std::error_code ec;
        fs::current_path(old_, ec);
    }

private:
    fs::path old_;
};

std::string IdOf(const TXmlNode* n) {
    return n ? n->ReadAttribute("Id") : "<none>";
}

TEST(LibraryXmlWriter, SavesGb2312WithReadableLayout) {
    test::TTempDir dir;
    TEXML x;
    x.SetRootName("Project");
    TXmlNode* attr = x.AddTable("AttributeTable");
    x.SetAttribute(attr, "Name", "某水库除险加固工程");
    x.SetAttribute(attr, "Note", "a&b \"c\"");
    x.SetAttribute(attr, "Name", "水利"); // replaced in place, not appended
    TXmlNode* bill = x.AddChild(x.AddTable("ConstructionTable"), "ConstrucTable");
    x.SetAttribute(x.AddChild(bill, "ConstrucItem"), "Code", "1");

    ASSERT_TRUE(x.Save(dir / "out.xml"));
    const std::string expected = Utf8ToGbk(
        "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n"
        "<Project>\r\n"
        "  <AttributeTable Name=\"水利\" Note=\"a&amp;b &quot;c&quot;\"/>\r\n"
        "  <ConstructionTable>\r\n"
        "    <ConstrucTable>\r\n"
        "      <ConstrucItem Code=\"1\"/>\r\n"
        "    </ConstrucTable>\r\n"
        "  </ConstructionTable>\r\n"
        "</Project>\r\n");
    EXPECT_EQ(test::ReadFile(dir / "out.xml"), expected);
}

TEST(LibraryXmlWriter, NewDocumentIsDeclarationAndEmptyRoot) {
    test::TTempDir dir;
    TEXML x;
    x.SetRootName("Project");
    ASSERT_TRUE(x.Save(dir / "empty.xml"));
    EXPECT_EQ(test::ReadFile(dir / "empty.xml"),
              "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<Project/>\r\n");
}

TEST(LibraryXmlWriter, MissingParentOrElementChangesNothing) {
    TEXML x;
    x.SetRootName("Project");
    EXPECT_EQ(x.AddChild(nullptr, "Item"), nullptr);
    x.SetAttribute(nullptr, "Name", "v");
    ASSERT_NE(x.Root(), nullptr);
    EXPECT_EQ(x.Root()->NodeCount(), 0);
    EXPECT_EQ(x.Root()->AttributeCount(), 0);
}

TEST(LibraryXmlWriter, BlankPathWritesNothing) {
    test::TTempDir dir;
    TCwdGuard cwd(dir.path());
    TEXML x;
    x.AddTable("AttributeTable");
    for (const char* path : {"", " ", "  \t ", "\t"}) {
        SCOPED_TRACE(std::string("path \"") + path + "\"");
        EXPECT_FALSE(x.Save(path));
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(LibraryXmlWriter, SaveFailureReachesTheCaller) {
    // The export logs this error; a false result would hide it.
    test::TTempDir dir;
    test::WriteFile(dir / "plain", "x");
    TEXML x;
    EXPECT_THROW(x.Save(dir / "plain" / "out.xml"), EXmlError);
}

TEST(LibraryXmlReader, BlankPathGivesEmptyProjectAndFindsNothing) {
    test::TTempDir dir;
    test::WriteFile(dir / "full.xml",
                    "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n"
                    "<Other><ConstructionTable><ConstrucTable/></ConstructionTable></Other>\r\n");
    TKVFileRW r;
    ASSERT_TRUE(r.Load(dir / "full.xml"));
    ASSERT_NE(r.ConstrucTable(), nullptr);

    // Loading a blank path replaces what was loaded before.
    EXPECT_TRUE(r.Load("   "));
    const TXmlNode* root = r.Document().Root();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Name(), "Project");
    EXPECT_EQ(root->NodeCount(), 0);
    EXPECT_EQ(root->AttributeCount(), 0);

    const std::function<TXmlNode*()> lookups[] = {
        [&] { return r.FindTable("ConstructionTable"); },
        [&] { return r.FindTable("Project"); },
        [&] { return r.ConstrucTable(); },
        [&] { return r.ElectromechanicaTable(); },
        [&] { return r.MetalTable(); },
        [&] { return r.PrimaryMaterialTable(); },
        [&] { return r.ResourceSumTable(); },
        [&] { return r.BiddingMaterialTable(); },
        [&] { return r.BiddingMachineTable(); },
        [&] { return r.ConcreteList(); },
        [&] { return r.ConcreteMaterial(); },
        [&] { return r.ConstructionMachineryList(); },
        [&] { return r.CMMPU(); },
        [&] { return r.EWWBBTable("WindPriceTable"); },
    };
    for (std::size_t i = 0; i < std::size(lookups); ++i)
        EXPECT_EQ(lookups[i](), nullptr) << "lookup " << i;
}

// Several second-level tables of one name; stray elements at the wrong
// depth, in a second copy of a top-level table and behind a comment.
const char* const kNested =
    "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n"
    "<Project>\r\n"
    "  <ConstructionTable Id=\"T1\">\r\n"
    "    <ConstrucTable Id=\"c1\"/>\r\n"
    "    <MetalTable Id=\"m1\"/>\r\n"
    "    <!-- <ConstrucTable Id=\"comment\"/> -->\r\n"
    "    <ConstrucTable Id=\"c2\"/>\r\n"
    "  </ConstructionTable>\r\n"
    "  <ConstructionTable Id=\"T2\">\r\n"
    "    <ConstrucTable Id=\"c3\"/>\r\n"
    "    <ElectromechanicaTable Id=\"e-second-copy\"/>\r\n"
    "  </ConstructionTable>\r\n"
    "  <ResourceTable>\r\n"
    "    <ResourceSumTable Id=\"R1\"/>\r\n"
    "    <ConcreteTable>\r\n"
    "      <ConcreteList Id=\"L1\"/>\r\n"
    "      <ConcreteMaterial Id=\"M1\"/>\r\n"
    "      <ConcreteList Id=\"L2\"/>\r\n"
    "    </ConcreteTable>\r\n"
    "    <ConcreteTable>\r\n"
    "      <ConcreteList Id=\"L3\"/>\r\n"
    "    </ConcreteTable>\r\n"
    "    <ConcreteTable/>\r\n"
    "    <ConcreteList Id=\"wrong-depth\"/>\r\n"
    "    <ConstructionMachineryTable>\r\n"
    "      <CMMPU Id=\"P1\"/>\r\n"
    "      <ConstructionMachineryList Id=\"CL1\"/>\r\n"
    "    </ConstructionMachineryTable>\r\n"
    "    <ConstructionMachineryTable>\r\n"
    "      <ConstructionMachineryList Id=\"CL2\"><CMMPU Id=\"too-deep\"/></ConstructionMachineryList>\r\n"
    "    </ConstructionMachineryTable>\r\n"
    "    <EWWBBTable>\r\n"
    "      <WindPriceTable Id=\"W1\"/>\r\n"
    "      <WaterPriceTable Id=\"Wa1\"/>\r\n"
    "    </EWWBBTable>\r\n"
    "    <EWWBBTable>\r\n"
    "      <WindPriceTable Id=\"W2\"/>\r\n"
    "    </EWWBBTable>\r\n"
    "    <ResourceSumTable Id=\"R2\"/>\r\n"
    "    <resourceSumTable Id=\"other-case\"/>\r\n"
    "  </ResourceTable>\r\n"
    "</Project>\r\n";

TEST(LibraryXmlReader, NestedLookupsTakeTheLastMatchInDocumentOrder) {
    test::TTempDir dir;
    test::WriteFile(dir / "nested.xml", kNested);
    TKVFileRW r;
    ASSERT_TRUE(r.Load(dir / "nested.xml"));

    struct TCase {
        const char* label;
        std::function<TXmlNode*()> lookup;
        const char* id;
    };
    const TCase cases[] = {
        {"first top-level copy", [&] { return r.FindTable("ConstructionTable"); }, "T1"},
        {"table names are case-sensitive", [&] { return r.FindTable("constructiontable"); }, "<none>"},
        {"last within the first top-level copy", [&] { return r.ConstrucTable(); }, "c2"},
        {"only in the second top-level copy", [&] { return r.ElectromechanicaTable(); }, "<none>"},
        {"single", [&] { return r.MetalTable(); }, "m1"},
        {"last of two, exact case", [&] { return r.ResourceSumTable(); }, "R2"},
        {"absent", [&] { return r.PrimaryMaterialTable(); }, "<none>"},
        {"last across second-level copies", [&] { return r.ConcreteList(); }, "L3"},
        {"earlier copy when later ones lack it", [&] { return r.ConcreteMaterial(); }, "M1"},
        {"last across copies", [&] { return r.ConstructionMachineryList(); }, "CL2"},
        {"grandchildren do not count", [&] { return r.CMMPU(); }, "P1"},
        {"wind price", [&] { return r.EWWBBTable("WindPriceTable"); }, "W2"},
        {"water price", [&] { return r.EWWBBTable("WaterPriceTable"); }, "Wa1"},
        {"ballast price", [&] { return r.EWWBBTable("BallastPriceTable"); }, "<none>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(IdOf(c.lookup()), c.id);
    }
}

TEST(LibraryXmlReader, ChineseAttributesReadAsUtf8Text) {
    const std::string body =
        "<Project>\r\n"
        "  <AttributeTable Name=\"某水库除险加固工程\" Area=\"湖北省\" Note=\"甲&amp;乙\"/>\r\n"
        "</Project>\r\n";
    struct TCase {
        const char* label;
        std::string bytes;
    };
    const TCase cases[] = {
        {"GB2312", Utf8ToGbk("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n" + body)},
        {"gb2312 in lower case", Utf8ToGbk("<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n" + body)},
        {"UTF-8 with mark", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + body},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        test::TTempDir dir;
        test::WriteFile(dir / "in.xml", c.bytes);
        TKVFileRW r;
        ASSERT_TRUE(r.Load(dir / "in.xml"));
        const TXmlNode* t = r.FindTable("AttributeTable");
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->ReadAttribute("Name"), "某水库除险加固工程");
        EXPECT_EQ(t->ReadAttribute("Area"), "湖北省");
        EXPECT_EQ(t->ReadAttribute("Note"), "甲&乙");
    }
}

TEST(LibraryXmlReader, ReadsBackWhatTheWriterSaved) {
    test::TTempDir dir;
    TEXML x;
    x.SetRootName("Project");
    TXmlNode* res = x.AddTable("ResourceTable");
    x.SetAttribute(x.AddChild(res, "ResourceSumTable"), "Name", "水泥 <42.5> 'P.O' & \"散装\"");
    ASSERT_TRUE(x.Save(dir / "rt.xml"));

    TKVFileRW r;
    ASSERT_TRUE(r.Load(dir / "rt.xml"));
    ASSERT_NE(r.ResourceSumTable(), nullptr);
    EXPECT_EQ(r.ResourceSumTable()->ReadAttribute("Name"), "水泥 <42.5> 'P.O' & \"散装\"");
    EXPECT_EQ(r.Document().Encoding(), "GB2312");
}

TEST(LibraryXmlReader, ParseErrorsReachTheCaller) {
    test::TTempDir dir;
    test::WriteFile(dir / "bad.xml", "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<Project><A></Project>\r\n");
    TKVFileRW r;
    EXPECT_THROW(r.Load(dir / "bad.xml"), EXmlError);
}

} // namespace
} // namespace kv::library
