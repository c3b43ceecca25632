// The container file, the sub-project database and older layouts.

#include "store/uKVDataBase.h"
#include "store/uKVJson.h"
#include "test_util.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace kv {
namespace {

struct TRawBlock {
    std::string name;
    std::int32_t version;
    std::string bytes;
};

// A container written byte by byte, as older programs or damaged files have it.
std::string RawContainer(const std::vector<TRawBlock>& blocks, std::uint16_t major = 1,
                         std::uint16_t minor = 0) {
    std::string out(28, '\0');
    out[0] = 5;
    std::memcpy(out.data() + 1, "QXKVB", 5);
    std::memcpy(out.data() + 16, &major, 2);
    std::memcpy(out.data() + 18, &minor, 2);
    const std::int32_t counter = 1, count = static_cast<std::int32_t>(blocks.size());
    std::memcpy(out.data() + 20, &counter, 4);
    std::memcpy(out.data() + 24, &count, 4);
    std::int64_t pos = 28 + 64 * static_cast<std::int64_t>(blocks.size());
    for (const auto& b : blocks) {
        TBlockEntry e{b.name, b.version, pos, static_cast<std::int64_t>(b.bytes.size())};
        std::uint8_t raw[64];
        e.ToBytes(raw);
        out.append(reinterpret_cast<char*>(raw), 64);
        pos += e.size;
    }
    for (const auto& b : blocks)
        out += b.bytes;
    return out;
}

std::string SubHeader(const char* name, std::int64_t size) {
    TBlockEntry e{name, 0, 0, size};
    std::uint8_t raw[64];
    e.ToBytes(raw);
    return std::string(reinterpret_cast<char*>(raw), 64);
}

template <typename T> void Put(std::string& rec, std::size_t off, T v) {
    std::memcpy(rec.data() + off, &v, sizeof v);
}

void PutText(std::string& rec, std::size_t off, const std::string& gbk) {
    rec[off] = static_cast<char>(gbk.size());
    std::memcpy(rec.data() + off + 1, gbk.data(), gbk.size());
}

template <typename T> T Get(const TDataItem& item, std::size_t off) {
    T v;
    std::memcpy(&v, item.Data() + off, sizeof v);
    return v;
}

std::vector<TBlockEntry> Directory(const fs::path& file) {
    return TFileIO(file).ReadHeader().directory;
}

// Gives a row a UID made of its table and position, so two fills match.
void StableUid(TDataItem& row, int table, int r, int k = 0) {
    if (row.Layout().fields[0].type != TFieldType::Guid)
        return;
    TGuidBytes g{};
    g[0] = static_cast<std::uint8_t>(table);
    g[1] = static_cast<std::uint8_t>(r);
    g[2] = static_cast<std::uint8_t>(k);
    std::memcpy(row.Data(), g.data(), 16);
}

// Puts recognisable rows into every table.
void Fill(TKVDataBase& db, int rowsPerTable) {
    for (const auto& t : TableCatalogue()) {
        TDataList& list = db.List(t.id);
        for (int r = 0; r < rowsPerTable; ++r) {
            const int i = list.Add();
            TDataItem& row = *list.Item(i);
            StableUid(row, static_cast<int>(t.id), r);
            for (const TFieldDef& f : row.Layout().fields) {
                if (f.type == TFieldType::SText || f.type == TFieldType::ZText)
                    SetField(row.Data(), f, std::string(t.code) + "-" + std::to_string(r) + "工程");
                else if (f.type == TFieldType::Float)
                    SetField(row.Data(), f, r * 1.25 + f.offset);
            }
            if (auto* bill = dynamic_cast<TFBFXDataItem*>(&row)) {
                for (int k = 0; k < r; ++k) {
                    StableUid(*bill->FeeLines.Item(bill->FeeLines.Add()), 100, r, k);
                    StableUid(*bill->NormContents.Item(bill->NormContents.Add()), 101, r, k);
                }
            }
        }
    }
}

TEST(Container, NewFileIsTheBareHeader) {
    test::TTempDir dir;
    const auto file = dir / "sub/a.dat";
    TKVDataBase db(file);
    EXPECT_EQ(fs::file_size(file), 28u);
    db.LoadAll();
    for (const auto& t : TableCatalogue())
        EXPECT_EQ(db.List(t.id).Count(), 0);
    const auto h = db.FileIO().ReadHeader();
    EXPECT_EQ(h.saveCounter, 1);
    EXPECT_TRUE(h.directory.empty());
}

TEST(Container, SaveOrderCounterAndEmptyBlocks) {
    test::TTempDir dir;
    const auto file = dir / "a.dat";
    TKVDataBase db(file);
    db.GCHZ.Add();
    db.SaveTable(db.GCHZ);
    auto h = db.FileIO().ReadHeader();
    EXPECT_EQ(h.saveCounter, 2);
    ASSERT_EQ(h.directory.size(), 1u);
    EXPECT_EQ(h.directory[0].name, "GCHZ");
    EXPECT_EQ(h.directory[0].version, 1);
    EXPECT_EQ(h.directory[0].position, 28 + 64);
    EXPECT_EQ(h.directory[0].size, 1152);

    db.SaveTable(db.JBXX); // empty table: a block of size 0 at the end
    db.GCHZ.Add();
    db.SaveTable(db.GCHZ); // keeps its place
    h = db.FileIO().ReadHeader();
    ASSERT_EQ(h.directory.size(), 2u);
    EXPECT_EQ(h.directory[0].name, "GCHZ");
    EXPECT_EQ(h.directory[1].name, "JBXX");
    EXPECT_EQ(h.directory[0].position, 28 + 128);
    EXPECT_EQ(h.directory[0].size, 2 * 1152);
    EXPECT_EQ(h.directory[1].position, 28 + 128 + 2 * 1152);
    EXPECT_EQ(h.directory[1].size, 0);
    EXPECT_EQ(h.saveCounter, 4);

    TKVDataBase again(file);
    again.LoadAll();
    EXPECT_EQ(again.GCHZ.Count(), 2);
    EXPECT_EQ(again.JBXX.Count(), 0);
}

TEST(Container, BillGroupsCarryBothSubHeaders) {
    test::TTempDir dir;
    const auto file = dir / "a.dat";
    TKVDataBase db(file);
    db.JZGC.Add();
    db.JZGC.Add();
    db.JZGC.Items(1)->FeeLines.Add();
    db.JZGC.Items(1)->NormContents.Add();
    db.JZGC.Items(1)->NormContents.Add();
    EXPECT_EQ(db.JZGC.DataSize(), 5664 + 5664 + 864 + 2 * 704);
    db.SaveTable(db.JZGC);
    const std::string bytes = test::ReadFile(file);
    const std::size_t block = 28 + 64;
    // First item: record, then ZMQF and DEHL with size 0 at their own positions.
    auto sub = TBlockEntry::FromBytes(reinterpret_cast<const std::uint8_t*>(bytes.data() + block + 5536));
    EXPECT_EQ(sub.name, "ZMQF");
    EXPECT_EQ(sub.size, 0);
    EXPECT_EQ(sub.position, static_cast<std::int64_t>(block + 5536));
    sub = TBlockEntry::FromBytes(reinterpret_cast<const std::uint8_t*>(bytes.data() + block + 5600));
    EXPECT_EQ(sub.name, "DEHL");
    EXPECT_EQ(sub.size, 0);

    TKVDataBase again(file);
    again.LoadAll();
    ASSERT_EQ(again.JZGC.Count(), 2);
    EXPECT_EQ(again.JZGC.Items(0)->FeeLines.Count(), 0);
    EXPECT_EQ(again.JZGC.Items(1)->FeeLines.Count(), 1);
    EXPECT_EQ(again.JZGC.Items(1)->NormContents.Count(), 2);
}

TEST(Container, EveryRecordByteSurvivesSaveAndLoad) {
    test::TTempDir dir;
    TKVDataBase db(dir / "a.dat");
    Fill(db, 3);
    // Bytes no field covers (padding, unused space) survive as well.
    for (const auto& t : TableCatalogue())
        for (int i = 0; i < db.List(t.id).Count(); ++i)
            db.List(t.id).Item(i)->Data()[db.List(t.id).Layout().size - 1] = 0x5A;
    int calls = 0;
    std::vector<std::string> texts;
    db.SaveAll([&](int pos, int total, const std::string& text) {
        EXPECT_EQ(pos, ++calls);
        EXPECT_EQ(total, 23);
        texts.push_back(text);
    });
    EXPECT_EQ(calls, 23);
    EXPECT_EQ(texts.front(), "正在保存基本信息数据...");
    EXPECT_EQ(texts[19], "正在保存电电价数据...");

    TKVDataBase again(dir / "a.dat");
    again.LoadAll();
    for (const auto& t : TableCatalogue()) {
        const TDataList& a = db.List(t.id);
        const TDataList& b = again.List(t.id);
        ASSERT_EQ(a.Count(), b.Count()) << t.code;
        for (int i = 0; i < a.Count(); ++i) {
            EXPECT_EQ(std::memcmp(a.Item(i)->Data(), b.Item(i)->Data(), a.Layout().size), 0) << t.code;
            if (auto* bill = dynamic_cast<const TFBFXDataItem*>(a.Item(i))) {
                auto* other = static_cast<const TFBFXDataItem*>(b.Item(i));
                EXPECT_EQ(bill->FeeLines.Count(), other->FeeLines.Count());
                EXPECT_EQ(bill->NormContents.Count(), other->NormContents.Count());
            }
        }
    }
    EXPECT_EQ(ContainerToJson(db), ContainerToJson(again));
}

TEST(Container, SaveAllWritesWhatTwentyThreeTableSavesWrite) {
    test::TTempDir dir;
    // Start from a file with a foreign block and an existing table in the middle.
    test::WriteFile(dir / "a.dat", RawContainer({{"XTRA", 0, "12345678"}, {"ZYCL", 2, std::string(1024, '\1')}}));
    fs::copy_file(dir / "a.dat", dir / "b.dat");
    TKVDataBase a(dir / "a.dat"), b(dir / "b.dat");
    a.LoadAll();
    b.LoadAll();
    Fill(a, 2);
    Fill(b, 2);
    a.SaveAll();
    for (const auto& t : TableCatalogue())
        b.SaveTable(b.List(t.id));
    // Same directory and same rows. (Bill sub-headers carry their own file
    // position, which a block copied by a later single save leaves stale;
    // readers ignore it.)
    const auto da = Directory(dir / "a.dat"), db = Directory(dir / "b.dat");
    ASSERT_EQ(da.size(), db.size());
    for (std::size_t i = 0; i < da.size(); ++i) {
        EXPECT_EQ(da[i].name, db[i].name);
        EXPECT_EQ(da[i].version, db[i].version);
        EXPECT_EQ(da[i].position, db[i].position);
        EXPECT_EQ(da[i].size, db[i].size);
    }
    TKVDataBase ra(dir / "a.dat"), rb(dir / "b.dat");
    ra.LoadAll();
    rb.LoadAll();
    EXPECT_EQ(ContainerToJson(ra), ContainerToJson(rb));
    EXPECT_EQ(rb.FileIO().ReadHeader().saveCounter, 24);
    const auto h = a.FileIO().ReadHeader();
    EXPECT_EQ(h.saveCounter, 24);
    ASSERT_EQ(h.directory.size(), 24u);
    EXPECT_EQ(h.directory[0].name, "XTRA");
    EXPECT_EQ(h.directory[1].name, "ZYCL");
    EXPECT_EQ(h.directory[2].name, "JBXX");
    EXPECT_EQ(test::ReadFile(dir / "a.dat").substr(h.directory[0].position, 8), "12345678");
}

TEST(Container, HeaderChecks) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"magic", [] { auto s = RawContainer({}); s[1] = 'X'; return s; }(), "文件标示不对！"},
        {"short file", "abc", "文件标示不对！"},
        {"major", RawContainer({}, 2, 0), "文件大版本号不对！"},
        {"minor", RawContainer({}, 1, 1), "文件小版本号不对！"},
    };
    test::TTempDir dir;
    for (const auto& c : cases) {
        test::WriteFile(dir / "a.dat", c.bytes);
        TKVDataBase db(dir / "a.dat");
        try {
            db.LoadAll();
            ADD_FAILURE() << c.what;
        } catch (const EStoreError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.what;
        }
        // A refused file is never rewritten.
        EXPECT_THROW(db.SaveTable(db.JBXX), EStoreError);
        EXPECT_TRUE(test::ReadFile(dir / "a.dat") == c.bytes) << c.what;
    }
}

TEST(Container, TrailingBytesAreIgnored) {
    test::TTempDir dir;
    test::WriteFile(dir / "a.dat", RawContainer({{"JBXX", 0, std::string(1120, '\0')}}) + "junk");
    TKVDataBase db(dir / "a.dat");
    db.LoadAll();
    EXPECT_EQ(db.JBXX.Count(), 1);
}

TEST(Container, DamagedFilesAreRefusedClearly) {
    std::string bill(5536, '\0');
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"directory count beyond the file",
         [] { auto s = RawContainer({}); std::int32_t n = 1000000; std::memcpy(s.data() + 24, &n, 4); return s; }()},
        {"negative directory count",
         [] { auto s = RawContainer({}); std::int32_t n = -1; std::memcpy(s.data() + 24, &n, 4); return s; }()},
        {"block beyond the file",
         [] { auto s = RawContainer({{"JBXX", 0, std::string(1120, '\0')}}); s.resize(s.size() - 10); return s; }()},
        {"negative block size",
         [] { auto s = RawContainer({{"JBXX", 0, ""}}); std::int64_t n = -64; std::memcpy(s.data() + 28 + 40, &n, 8); return s; }()},
        {"not whole records", RawContainer({{"JBXX", 0, std::string(1000, '\0')}})},
        {"bill group cut short", RawContainer({{"JZGC", 1, bill + SubHeader("ZMQF", 0)}})},
        {"fee lines beyond the block",
         RawContainer({{"JZGC", 1, bill + SubHeader("ZMQF", 864 * 1000) + SubHeader("DEHL", 0)}})},
        {"fee lines not whole records",
         RawContainer({{"JZGC", 1, bill + SubHeader("ZMQF", 100) + std::string(100, '\0') + SubHeader("DEHL", 0)}})},
        {"huge negative sub-block", RawContainer({{"JZGC", 1, bill + SubHeader("ZMQF", -5) + SubHeader("DEHL", 0)}})},
    };
    test::TTempDir dir;
    for (const auto& c : cases) {
        test::WriteFile(dir / "a.dat", c.bytes);
        TKVDataBase db(dir / "a.dat");
        EXPECT_THROW(db.LoadAll(), EStoreError) << c.what;
    }
}

TEST(Versions, OlderBlocksAreUpgraded) {
    std::string oo(1144, '\0');
    PutText(oo, 51, "\xBA\xCF\xBC\xC6"); // 合计 in GBK
    Put(oo, 328, 99.5);
    std::string bill(5504, '\0');
    Put(bill, 4488, 3.0);
    Put(bill, 5496, 8.0);
    std::string zycl0(1016, '\0');
    zycl0[1015] = 1; // 评审项
    std::string zycl1(1024, '\0');
    zycl1[1015] = 1;
    zycl1[1016] = 1;
    zycl1[1017] = 1;
    zycl1[1018] = 1; // ResourceMark did not exist in version 1
    std::string jx(976, '\0');
    Put(jx, 968, 4.0);
    PutText(jx, 594, "xyz");
    jx[594 + 10] = 'G'; // garbage beyond the text's length
    test::TTempDir dir;
    const auto file = dir / "old.dat";
    test::WriteFile(file, RawContainer({{"GCHZ", 0, oo},
                                        {"JZGC", 0, bill + SubHeader("ZMQF", 0) + SubHeader("DEHL", 0)},
                                        {"ZYCL", 0, zycl0},
                                        {"CJHZ", 1, zycl1},
                                        {"JXTB", 0, jx}}));
    {
        TKVDataBase db(file);
        db.LoadAll();
        ASSERT_EQ(db.GCHZ.Count(), 1);
        EXPECT_EQ(Get<std::int32_t>(*db.GCHZ.Item(0), 1144), -1);
        EXPECT_EQ(Get<double>(*db.GCHZ.Item(0), 328), 99.5);
        EXPECT_EQ(std::get<std::string>(db.GCHZ.Item(0)->Get("项目名称")), "合计");
        ASSERT_EQ(db.JZGC.Count(), 1);
        EXPECT_EQ(Get<double>(*db.JZGC.Item(0), 4488), 3.0);
        EXPECT_EQ(Get<double>(*db.JZGC.Item(0), 5496), 8.0);
        for (std::size_t off = 5504; off <= 5528; off += 8)
            EXPECT_EQ(Get<double>(*db.JZGC.Item(0), off), -1.0);
        const auto& z0 = db.ZYCL.Items(0)->R();
        EXPECT_EQ(z0.Evaluated, 1);
        EXPECT_EQ(z0.TenderProvided, 0);
        EXPECT_EQ(z0.InEvaluation, 0);
        EXPECT_EQ(z0.ResourceMark, 0);
        const auto& z1 = db.CJHZ.Items(0)->R();
        EXPECT_EQ(z1.Evaluated + z1.TenderProvided + z1.InEvaluation, 3);
        EXPECT_EQ(z1.ResourceMark, 0);
        const auto& j = db.JXTB.Items(0)->R();
        EXPECT_EQ(j.unused1, 4.0);
        EXPECT_EQ(j.Depreciation, -1.0);
        EXPECT_EQ(j.Installation, -1.0);
        EXPECT_EQ(j.Mark, -1);
        EXPECT_EQ(j.unusedText.Raw(), "xyz");
        EXPECT_EQ(j.unusedText.data[10], 0); // text is copied by its length
        db.SaveAll();
    }
    for (const auto& e : Directory(file)) {
        const int expected = e.name == "ZYCL" || e.name == "CJHZ" || e.name == "JGCL" || e.name == "JGJX"
                                 ? 2
                                 : (e.name == "GCHZ" || e.name == "QTXM" || e.name == "LXXM" ||
                                    e.name == "JZGC" || e.name == "JDGC" || e.name == "JSGC" ||
                                    e.name == "CSXM" || e.name == "JXTB")
                                       ? 1
                                       : 0;
        EXPECT_EQ(e.version, expected) << e.name;
        if (e.name == "JZGC") {
            EXPECT_EQ(e.size, 5536 + 128);
        }
    }
}

TEST(Versions, NewerBlocksAreRefusedNamingTableAndVersion) {
    test::TTempDir dir;
    test::WriteFile(dir / "a.dat", RawContainer({{"JBXX", 1, std::string(1120, '\0')}}));
    TKVDataBase db(dir / "a.dat");
    try {
        db.LoadAll();
        FAIL();
    } catch (const EStoreError& e) {
        const std::string m = e.what();
        EXPECT_NE(m.find("JBXX"), std::string::npos) << m;
        EXPECT_NE(m.find("1"), std::string::npos) << m;
    }
}

// A table whose block fails halfway through being written.
class TFailingList : public TJBXXDataList {
public:
    void SaveToStream(TBlockEntry&, TStreamWriter& stream) const override {
        stream.Write("partial", 7);
        throw EStoreError("disk full");
    }
};

TEST(Container, AFailedSaveLeavesTheOldFile) {
    test::TTempDir dir;
    const auto file = dir / "a.dat";
    TKVDataBase db(file);
    Fill(db, 2);
    db.SaveAll();
    const std::string before = test::ReadFile(file);
    TFailingList failing;
    failing.Add();
    EXPECT_THROW(db.FileIO().SaveTable("JBXX", failing), EStoreError);
    EXPECT_TRUE(test::ReadFile(file) == before);
    int files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path()))
        ++files;
    EXPECT_EQ(files, 1);
}

TEST(Json, BuildDumpRoundTrip) {
    test::TTempDir dir;
    TKVDataBase db(dir / "src.dat");
    Fill(db, 2);
    db.JZGC.Items(1)->FeeLines.Items(0)->Set("费用名称", std::string("管理费"));
    const std::string json = ContainerToJson(db);
    BuildContainerFromJson(dir / "built.dat", json);
    TKVDataBase built(dir / "built.dat");
    built.LoadAll();
    EXPECT_EQ(ContainerToJson(built), json);

    // Only the tables named are written.
    BuildContainerFromJson(dir / "one.dat", R"({"GCHZ":[{"项目名称":"合计","合计":-2147483648,"Level":2}]})");
    const auto entries = Directory(dir / "one.dat");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "GCHZ");
    TKVDataBase one(dir / "one.dat");
    one.LoadAll();
    EXPECT_EQ(one.GCHZ.Items(0)->R().Total, EmptyNumberF);
    EXPECT_EQ(one.GCHZ.Items(0)->R().Level, 2);
    EXPECT_NE(ContainerToJson(one, "GCHZ").find("\"合计\": -2147483648"), std::string::npos);
}

TEST(Json, BadInputNamesWhereAndWritesNothing) {
    test::TTempDir dir;
    for (const char* json : {R"({"NOPE":[]})", R"({"GCHZ":[{"不存在":1}]})", R"({"GCHZ":[{"Level":1.5}]})",
                             R"({"GCHZ":[{"UID":"xyz"}]})", R"({"GCHZ":{}})", "[", R"({"JBXX":[{"FeeLines":[]}]})"}) {
        EXPECT_THROW(BuildContainerFromJson(dir / "x.dat", json), std::invalid_argument) << json;
        EXPECT_FALSE(fs::exists(dir / "x.dat")) << json;
    }
}

} // namespace
} // namespace kv
