// kvbd-cli service against the tests' own SOAP server.

#include "cli/kv_cli.h"
#include "fake_enterprise_service.h"
#include "core/u_IniFile.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>

using kv::test::TFakeEnterpriseService;

namespace {

struct TCliRun {
    int code;
    std::string out, err;
};

class ServiceCli : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = std::filesystem::temp_directory_path() /
                ("kvbd-service-cli-" + std::to_string(::getpid()));
        std::filesystem::create_directories(home_);
        Configure(svc_.Settings());
    }
    void TearDown() override { std::filesystem::remove_all(home_); }

    void Configure(const kv::TServiceSettings& s) {
        kv::TIniFile ini;
        ini.WriteString("WebService", "Address1", s.Address1);
        ini.WriteString("WebService", "Address2", s.Address2);
        ini.WriteString("WebService", "PlatformAddress", s.PlatformAddress);
        ini.WriteString("WebService", "PlatformNamespace", s.PlatformNamespace);
        ini.WriteString("WebService", "ClientToken", "00112233445566778899aabbccddeeff");
        ini.WriteInteger("WebService", "TimeoutMs", s.TimeoutMs);
        ini.Save(home_ / "Setting.ini");
    }

    TCliRun Run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--home", home_.string()});
        std::ostringstream out, err;
        const int code = kv::cli::RunCli(args, out, err);
        return {code, out.str(), err.str()};
    }

    TFakeEnterpriseService svc_;
    std::filesystem::path home_;
};

} // namespace

TEST_F(ServiceCli, LoginPrintsTheTrimmedNameOrExitsWithTheMessage) {
    svc_.Reply("Login", TFakeEnterpriseService::LibReply("1", "欢迎"));
    TCliRun r = Run({"service", "login", "--user", " 企业甲 ", "--password", "secret"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out)["user"], "企业甲");
    EXPECT_EQ(svc_.Calls().back().params.at("pwd"), "secret");

    svc_.Reply("Login", TFakeEnterpriseService::LibReply("0", "用户名或密码错误"));
    r = Run({"service", "login", "--user", "企业甲", "--password", "bad"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "用户名或密码错误\n");
    EXPECT_TRUE(r.out.empty());
}

TEST_F(ServiceCli, ListsPrintTheirEntriesAndAFailedListExitsWithTheMessage) {
    svc_.Reply("GetEnterAptitudeList",
               TFakeEnterpriseService::LibReply(
                   "2", "", "<E><AptitudeName>水利水电工程施工总承包一级</AptitudeName></E><E/>"));
    TCliRun r = Run({"service", "aptitudes", "--user", "企业甲"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out)["aptitudes"],
              nlohmann::json::parse(R"(["水利水电工程施工总承包一级", ""])"));

    svc_.Reply("GetProjectManagerListByUsername",
               TFakeEnterpriseService::LibReply(
                   "1", "",
                   "<M><IDNo>36010219800101001X</IDNo><ProManagerName>张三"
                   "</ProManagerName><ManagerAptitudes><A><AptitudeName>一级建造师"
                   "</AptitudeName></A></ManagerAptitudes></M>"));
    r = Run({"service", "managers", "--user", "企业甲"});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto m = nlohmann::json::parse(r.out)["managers"].at(0);
    EXPECT_EQ(m["name"], "张三");
    EXPECT_EQ(m["idNo"], "36010219800101001X");
    EXPECT_EQ(m["aptitudes"], nlohmann::json::parse(R"(["一级建造师"])"));

    svc_.Reply("GetProjectManagerListByUsername",
               TFakeEnterpriseService::LibReply("0", "无此企业"));
    r = Run({"service", "managers", "--user", "企业甲"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "无此企业\n");
}

TEST_F(ServiceCli, PersonSignAsksWithTheConfiguredToken) {
    svc_.Reply("getPersonSignInfo",
               "<R><Manager><Units><U><Projects><P/></Projects></U><U><Projects/></U></Units>"
               "</Manager></R>");
    const TCliRun r = Run({"service", "person-sign", "--id", "36010219800101001X"});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["busy"], true);
    EXPECT_EQ(j["projectsPerUnit"], nlohmann::json::parse("[1, 0]"));
    EXPECT_EQ(svc_.Calls().back().params.at("in0"), "00112233445566778899aabbccddeeff");
    EXPECT_TRUE(svc_.Faults().empty());
}

TEST_F(ServiceCli, AServerThatDoesNotAnswerEndsWithTheStepsMessage) {
    svc_.Silence();
    Configure(svc_.Settings(300));
    TCliRun r = Run({"service", "managers", "--user", "企业甲"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "连接超时！");
    r = Run({"service", "login", "--user", "企业甲", "--password", "p"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "登陆企业库失败！");
}
