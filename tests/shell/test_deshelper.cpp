// The DesHelper plugin through its wrapper.

#include "core/u_DesHelper.h"
#include "test_util.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace kv {
namespace {

class DesHelper : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy_file(fs::path(KVBD_TEST_PROGRAM_DIR) / "libDesHelper.so", home / "libDesHelper.so");
    }
    test::TTempDir home;
    const std::string xml = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<root>\xD5\xD0\xB1\xEA</root>\n";
};

TEST_F(DesHelper, EncryptThenDecryptRestoresTheBytes) {
    const auto file = home / "price.xml";
    test::WriteFile(file, xml);
    ASSERT_TRUE(EncryptFile(home.path(), file));
    const std::string sealed = test::ReadFile(file);
    EXPECT_EQ(sealed.substr(0, 4), "KVDH");
    EXPECT_EQ(sealed.find("<root>"), std::string::npos);
    EXPECT_FALSE(EncryptFile(home.path(), file)); // no double encryption
    ASSERT_TRUE(DecryptFile(home.path(), file));
    EXPECT_EQ(test::ReadFile(file), xml);
}

TEST_F(DesHelper, PlainXmlIsSuccessAndUntouched) {
    const auto file = home / "plain.xml";
    const std::string withBom = "\xEF\xBB\xBF  \r\n" + xml;
    test::WriteFile(file, withBom);
    EXPECT_TRUE(DecryptFile(home.path(), file));
    EXPECT_EQ(test::ReadFile(file), withBom);
}

TEST_F(DesHelper, FailuresLeaveTheFileUntouched) {
    const auto file = home / "f.xml";
    test::WriteFile(file, xml);
    ASSERT_TRUE(EncryptFile(home.path(), file));
    const std::string sealed = test::ReadFile(file);

    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"altered", [&] { auto s = sealed; s[s.size() / 2] ^= 1; return s; }()},
        {"truncated", sealed.substr(0, sealed.size() - 5)},
        {"not xml", "PK\x03\x04 binary"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        test::WriteFile(file, c.bytes);
        EXPECT_FALSE(DecryptFile(home.path(), file)) << c.what;
        EXPECT_EQ(test::ReadFile(file), c.bytes) << c.what;
    }

    // Another key (from the plugin folder's Config.ini) cannot open it.
    test::WriteFile(file, sealed);
    test::WriteFile(home / "Config.ini", "[Security]\nDesHelperKey=another\n");
    EXPECT_FALSE(DecryptFile(home.path(), file));
    EXPECT_EQ(test::ReadFile(file), sealed);
}

TEST_F(DesHelper, MissingPluginIsFalse) {
    fs::remove(home / "libDesHelper.so");
    const auto file = home / "f.xml";
    test::WriteFile(file, xml);
    EXPECT_FALSE(DecryptFile(home.path(), file));
    EXPECT_EQ(test::ReadFile(file), xml);
}

} // namespace
} // namespace kv
