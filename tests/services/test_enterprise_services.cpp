// The SOAP bindings and the reading of their replies, against the tests'
// own server on 127.0.0.1.

#include "fake_enterprise_service.h"
#include "services/u_EnterpriseLib.h"
#include "core/u_IniFile.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace kv;
using kv::test::TFakeEnterpriseService;

namespace {

const std::string kManagers =
    "<Manager><IDNo>360102198001010011</IDNo><ProManagerName>张 "
    "三</ProManagerName><ManagerAptitudes>"
    "<Aptitude><AptitudeName>一级建造师（水利水电）</AptitudeName></Aptitude>"
    "<Aptitude><Level>1</Level><AptitudeName>安全生产考核B证</AptitudeName></Aptitude></"
    "ManagerAptitudes></Manager>"
    "<Manager><IDNo>360102198202020022</IDNo><ProManagerName>李四</"
    "ProManagerName><ManagerAptitudes/></Manager>";

} // namespace

TEST(EnterpriseLogin, SendsTheAspNetCallToTheWsdlEndpointAndTrimsTheName) {
    TFakeEnterpriseService svc;
    svc.Reply("Login", TFakeEnterpriseService::LibReply("1", "任何消息"));
    const TLoginResult r = EnterpriseLogin(svc.Settings(), "  企业甲 ", " p&w<d ");
    EXPECT_TRUE(svc.Faults().empty()) << svc.Faults().front();
    EXPECT_TRUE(r.accepted);
    EXPECT_EQ(r.user, "企业甲");
    const auto calls = svc.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].target, "/endpoint/authorization.asmx"); // from the WSDL's soap:address
    EXPECT_EQ(calls[0].soapAction, "\"http://tempuri.org/Login\"");
    EXPECT_EQ(calls[0].params.at("username"), "企业甲");
    EXPECT_EQ(calls[0].params.at("pwd"), "p&w<d");
    const auto requests = svc.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/webservice/authorization.asmx?WSDL");
}

TEST(EnterpriseLogin, OnlyStatusOneSignsIn) {
    const struct {
        const char* status;
        bool accepted;
    } cases[] = {{"1", true}, {"0", false}, {"2", false}, {"", false}, {" 1", false}};
    TFakeEnterpriseService svc;
    for (const auto& c : cases) {
        svc.Reply("Login", TFakeEnterpriseService::LibReply(c.status, "用户名或密码错误"));
        const TLoginResult r = EnterpriseLogin(svc.Settings(), "u", "p");
        EXPECT_EQ(r.accepted, c.accepted) << "status '" << c.status << "'";
        EXPECT_EQ(r.message, "用户名或密码错误");
    }
}

TEST(EnterpriseAptitudes, AnyStatusButZeroListsTheContent) {
    TFakeEnterpriseService svc;
    const std::string content =
        "<Item><AptitudeName>水利水电工程施工总承包一级</AptitudeName></Item>"
        "<Item><Code>7</Code></Item>" // no AptitudeName: an empty row
        "<Item><AptitudeName>堤防工程专业承包二级</AptitudeName></Item>";
    svc.Reply("GetEnterAptitudeList", TFakeEnterpriseService::LibReply("2", "", content));
    TAptitudeList list = FetchEnterpriseAptitudes(svc.Settings(), "企业甲");
    EXPECT_TRUE(svc.Faults().empty());
    EXPECT_TRUE(list.accepted);
    EXPECT_EQ(list.names,
              (std::vector<std::string>{"水利水电工程施工总承包一级", "", "堤防工程专业承包二级"}));
    EXPECT_EQ(svc.Calls().at(0).soapAction, "\"http://tempuri.org/GetEnterAptitudeList\"");

    svc.Reply("GetEnterAptitudeList", TFakeEnterpriseService::LibReply("0", "用户不存在", content));
    list = FetchEnterpriseAptitudes(svc.Settings(), "企业甲");
    EXPECT_FALSE(list.accepted);
    EXPECT_EQ(list.message, "用户不存在");
    EXPECT_TRUE(list.names.empty());
}

TEST(EnterpriseManagers, ReadsNamesIdentityNumbersAndQualifications) {
    TFakeEnterpriseService svc;
    svc.Reply("GetProjectManagerListByUsername",
              TFakeEnterpriseService::LibReply("1", "", kManagers));
    const TManagerList list = FetchProjectManagers(svc.Settings(), "企业甲");
    EXPECT_TRUE(svc.Faults().empty());
    ASSERT_EQ(list.managers.size(), 2u);
    EXPECT_EQ(list.managers[0].name, "张 三");
    EXPECT_EQ(list.managers[0].idNo, "360102198001010011");
    EXPECT_EQ(ManagerAptitudeNames(list.managers[0]),
              (std::vector<std::string>{"一级建造师（水利水电）", "安全生产考核B证"}));
    EXPECT_TRUE(ManagerAptitudeNames(list.managers[1]).empty());
    const auto call = svc.Calls().at(0);
    EXPECT_EQ(call.params.at("username"), "企业甲");
    EXPECT_EQ(call.params.at("position"), "0");
}

TEST(EnterpriseReply, ADeclaredEncodingDoesNotDecodeTheTextTwice) {
    // The reply arrives as text inside the envelope; its own declaration
    // still says what the service once wrote it in.
    const TLibReply r =
        ReadLibReply("<?xml version=\"1.0\" encoding=\"gb2312\"?><R><Status>0</Status>"
                     "<Message>密码错误</Message></R>");
    EXPECT_EQ(r.status, "0");
    EXPECT_EQ(r.message, "密码错误");
    EXPECT_THROW(ReadLibReply("not xml"), ESoapError);
}

TEST(PersonSign, OneNonEmptyProjectsAnywhereMakesThePersonBusy) {
    const struct {
        const char* units;
        bool busy;
    } cases[] = {
        {"<Unit><Projects/></Unit><Unit><Projects></Projects></Unit>", false},
        {"<Unit><Projects/></Unit><Unit><Projects><Project>某水库</Project></Projects></Unit>",
         true},
        {"<Unit><Name>无 Projects</Name></Unit>", false},
        {"", false},
    };
    TFakeEnterpriseService svc;
    TServiceSettings settings = svc.Settings();
    settings.ClientToken = "0123456789abcdef0123456789abcdef";
    for (const auto& c : cases) {
        svc.Reply("getPersonSignInfo",
                  std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Root><Manager><Units>") +
                      c.units + "</Units></Manager></Root>");
        EXPECT_EQ(FetchPersonSign(settings, "360102198001010011").busy, c.busy) << c.units;
    }
    EXPECT_TRUE(svc.Faults().empty()) << svc.Faults().front();
    const auto call = svc.Calls().at(0);
    EXPECT_EQ(call.soapAction, "\"\"");
    EXPECT_EQ(call.ns, TFakeEnterpriseService::kPlatformNs);
    EXPECT_EQ(call.params.at("in0"), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(call.params.at("in1"), "360102198001010011");
    // No WSDL is read for the platform.
    for (const auto& r : svc.Requests())
        EXPECT_EQ(r.method, "POST");
}

TEST(ServiceSettings, EmptyAddressesUseTheBuiltInOnes) {
    const TServiceSettings s =
        TServiceSettings::FromIni(TIniFile::Parse("[WebService]\nAddress1=\nAddress2= \n"));
    EXPECT_EQ(GetAuthorizationSoap(true, s.Address1, s.Options())->Address(), kAuthorizationWsdl);
    EXPECT_EQ(GetEnterpriseInfoServiceSoap(true, s.Address2, s.Options())->Address(),
              kEnterpriseInfoWsdl);
    EXPECT_EQ(
        GetDataExchangePort(false, s.PlatformAddress, s.PlatformNamespace, s.Options())->Address(),
        kDataExchangeAddress);
    EXPECT_TRUE(
        std::string_view(kAuthorizationWsdl).ends_with("/webservice/authorization.asmx?WSDL"));
    EXPECT_TRUE(std::string_view(kEnterpriseInfoWsdl)
                    .ends_with("/Webservice/EnterpriseInfoService.asmx?WSDL"));
    EXPECT_TRUE(
        std::string_view(kDataExchangeAddress).ends_with("/JxWebService/services/dataExchange"));
    EXPECT_EQ(s.ClientToken, "7d3e9a61c5b20f48e6d1a37b9c04f25e");
    EXPECT_EQ(s.PlatformNamespace, kDataExchangeNamespace);

    const TServiceSettings set = TServiceSettings::FromIni(
        TIniFile::Parse("[webservice]\naddress1=http://h/"
                        "a.asmx?WSDL\nClientToken=ffff\nTimeoutMs=0\nCAFile=/etc/ca.pem\n"));
    EXPECT_EQ(GetAuthorizationSoap(true, set.Address1, set.Options())->Address(),
              "http://h/a.asmx?WSDL");
    EXPECT_EQ(set.ClientToken, "ffff");
    EXPECT_GT(set.TimeoutMs, 0); // never "no limit"
    EXPECT_EQ(set.Options().caFile, "/etc/ca.pem");
}

TEST(ServiceSettings, AFailureAtABuiltInAddressSaysWhereToSetTheAddress) {
    TServiceSettings s; // no addresses: the built-in placeholders
    s.ConnectTimeoutMs = s.TimeoutMs = 300;
    try {
        EnterpriseLogin(s, "u", "p");
        ADD_FAILURE() << "login went through";
    } catch (const EServiceError& e) {
        EXPECT_STREQ(e.what(), "登陆企业库失败！");
        EXPECT_NE(e.Detail().find("qyk.kvbd.invalid/webservice/authorization.asmx"),
                  std::string::npos)
            << e.Detail();
        EXPECT_NE(e.Detail().find("Setting.ini [WebService] Address1"), std::string::npos)
            << e.Detail();
    }
    // An address that was set is not called built-in.
    TFakeEnterpriseService svc;
    svc.Silence();
    try {
        FetchEnterpriseAptitudes(svc.Settings(300), "u");
        ADD_FAILURE() << "list went through";
    } catch (const ESoapError& e) {
        EXPECT_EQ(std::string(e.what()).find("Setting.ini"), std::string::npos) << e.what();
    }
}

TEST(ServiceSettings, TheShippedSettingIniKeepsTheBuiltInDefaults) {
    const TServiceSettings shipped =
        TServiceSettings::Load(std::filesystem::path(KVBD_TEST_RESOURCES_DIR) / "program");
    const TServiceSettings builtIn;
    EXPECT_EQ(shipped.Address1, "");
    EXPECT_EQ(shipped.Address2, "");
    EXPECT_EQ(shipped.PlatformAddress, "");
    EXPECT_EQ(shipped.PlatformNamespace, builtIn.PlatformNamespace);
    EXPECT_EQ(shipped.ClientToken, builtIn.ClientToken);
    EXPECT_EQ(shipped.ConnectTimeoutMs, builtIn.ConnectTimeoutMs);
    EXPECT_EQ(shipped.TimeoutMs, builtIn.TimeoutMs);
    EXPECT_EQ(shipped.CAFile, "");
}

TEST(ServiceSettings, AWsdlWithoutThePortFallsBackToTheAddressWithoutQuery) {
    kv::test::TSoapTestServer server([](const kv::test::THttpRequest& r)
                                         -> std::optional<std::string> {
        if (r.method == "GET")
            return kv::test::TSoapTestServer::Response(404, "no WSDL here", "text/plain");
        return kv::test::TSoapTestServer::Response(
            200,
            "<soap:Envelope "
            "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><LoginResponse "
            "xmlns=\"http://tempuri.org/\"><LoginResult>&lt;R&gt;&lt;Status&gt;1&lt;/"
            "Status&gt;&lt;/R&gt;"
            "</LoginResult></LoginResponse></soap:Body></soap:Envelope>");
    });
    TServiceSettings s;
    s.Address1 = server.Url("/qyk/authorization.asmx?WSDL");
    EXPECT_TRUE(EnterpriseLogin(s, "u", "p").accepted);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].target, "/qyk/authorization.asmx");
}

TEST(ServiceFailures, ASilentServerEndsInTheStepsMessageAndNothingIsRead) {
    TFakeEnterpriseService svc;
    svc.Silence();
    const TServiceSettings s = svc.Settings(300);
    try {
        EnterpriseLogin(s, "u", "p");
        ADD_FAILURE() << "login went through";
    } catch (const EServiceError& e) {
        EXPECT_STREQ(e.what(), "登陆企业库失败！");
        EXPECT_NE(e.Detail().find("超时"), std::string::npos) << e.Detail();
    }
    try {
        FetchProjectManagers(s, "u");
        ADD_FAILURE() << "list went through";
    } catch (const EServiceError& e) {
        EXPECT_STREQ(e.what(), "连接超时！");
    }
    try {
        FetchEnterpriseAptitudes(s, "u");
        ADD_FAILURE() << "list went through";
    } catch (const ESoapError& e) {
        EXPECT_EQ(e.Kind(), TSoapFailure::Timeout);
    }
}

TEST(ServiceFailures, FaultsRefusalsAndForeignAddressesSayWhatHappened) {
    kv::test::TSoapTestServer server([](const kv::test::THttpRequest&)
                                         -> std::optional<std::string> {
        return kv::test::TSoapTestServer::Response(
            500,
            "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><s:Fault>"
            "<faultcode>s:Server</faultcode><faultstring>数据库不可用</faultstring></s:Fault></"
            "s:Body></s:Envelope>");
    });
    TSoapClient client(TSoapOptions{2000, 2000, {}});
    try {
        client.Call(server.Url("/x"), "", "urn:x", "Op", {});
        ADD_FAILURE();
    } catch (const ESoapError& e) {
        EXPECT_EQ(e.Kind(), TSoapFailure::Fault);
        EXPECT_NE(std::string(e.what()).find("数据库不可用"), std::string::npos);
    }
    // Nothing listens on the port of a server that has gone.
    int deadPort;
    {
        kv::test::TSoapTestServer gone(
            [](const kv::test::THttpRequest&) { return std::optional<std::string>(); });
        deadPort = gone.Port();
    }
    try {
        client.Call("http://127.0.0.1:" + std::to_string(deadPort) + "/x", "", "urn:x", "Op", {});
        ADD_FAILURE();
    } catch (const ESoapError& e) {
        EXPECT_EQ(e.Kind(), TSoapFailure::Connection);
    }
    // Settings and WSDLs may only send the client to web addresses.
    EXPECT_THROW(client.Call("file:///etc/passwd", "", "urn:x", "Op", {}), ESoapError);
}
