#include "reports/u_ReportBase.h"

#include "reports/u_BillReports.h"
#include "reports/u_ReportRows.h"
#include "reports/u_ReportRtf.h"
#include "reports/u_ResourceReports.h"
#include "reports/u_SummaryReports.h"
#include "core/u_Codec.h"
#include "core/u_IniFile.h"

#include <QImage>

#include <algorithm>
#include <span>
#include <stdexcept>

namespace kv {

namespace fs = std::filesystem;

void TReportBase::SetupReport(fs::path templatePath, TKVDataBase* subProject, std::string section,
                              TKVXmlDataBase* project) {
    templatePath_ = std::move(templatePath);
    subProject_ = subProject;
    section_ = std::move(section);
    project_ = project;
}

void TReportBase::SetReportVariables(TReportData& data) {
    if (!section_.empty())
        data.variables.emplace_back("BDMC", section_);
    if (!project_)
        return;
    const TJBXXDataList& jbxx = project_->JBXX;
    for (int i = 0; i < jbxx.Count(); ++i) {
        const TJBXXRecord& r = jbxx.Items(i)->R();
        const std::string key = r.Variable.Get();
        if (!key.empty())
            data.variables.emplace_back(key, r.Content.Get());
    }
}

void TReportBase::FillDataSet(TReportDataSet&) {}

void TReportBase::FillDataSets(TReportData& data) {
    TReportDataSet main;
    main.name = "Dataset";
    FillDataSet(main);
    data.dataSets.push_back(std::move(main));
}

TLoadedReport TReportBase::LoadReport(bool missingIsEmpty) {
    TLoadedReport loaded;
    std::error_code ec;
    if (missingIsEmpty && !fs::exists(templatePath_, ec)) {
        loaded.report.name = templatePath_.stem().string();
        loaded.report.pages.emplace_back().name = "Page1";
    } else {
        loaded.report = ReadFr3Template(templatePath_);
    }
    FillBackPictures(loaded.report);
    SetReportVariables(loaded.data);
    FillDataSets(loaded.data);
    return loaded;
}

int TReportBase::ExportToPDF(const fs::path& pdf) {
    TLoadedReport loaded = LoadReport();
    return RenderReportToPdf(loaded.report, loaded.data, pdf);
}

void FillBackPictures(TFr3Template& report) {
    if (report.pages.empty())
        return;
    std::string white;
    for (TFr3Page& page : report.pages)
        for (TFr3Band& band : page.bands)
            for (TFr3Object& o : band.objects) {
                if (o.kind != TFr3ObjectKind::Picture || (o.name != "Picture1" && o.name != "Picture2"))
                    continue;
                if (white.empty()) {
                    const TFr3Page& first = report.pages.front();
                    QImage image(std::max(1, static_cast<int>(first.paperWidth * kFr3PixelsPerMm)),
                                 std::max(1, static_cast<int>(first.paperHeight * kFr3PixelsPerMm)),
                                 QImage::Format_RGB32);
                    image.fill(Qt::white);
                    white = EncodeFr3Picture(image);
                }
                o.pictureData = white;
            }
}

bool PutNotes(TFr3Template& report, const std::string& plainText, const std::string& richText) {
    for (TFr3Page& page : report.pages)
        for (TFr3Band& band : page.bands)
            for (TFr3Object& o : band.objects) {
                if (o.name != "Rich1")
                    continue;
                if (o.kind == TFr3ObjectKind::Memo) {
                    o.text = plainText + "\r\n";
                    o.allowExpressions = false; // the user's text: brackets print as written
                }
                else if (o.kind == TFr3ObjectKind::Rich)
                    o.text = RichTextHtml(richText); // the notes are RTF
                else
                    continue;
                return true;
            }
    return false;
}

void TJBXXReport::FillDataSet(TReportDataSet& ds) {
    ds.fields = {"UID", "FlagLock", "序号", "项目名称", "单位", "内容", "备注", "引用号", "必填项"};
    // The sub-project's basic information; the project's when there is no
    // sub-project (a cover printed for the whole project).
    const TJBXXDataList* jbxx = subProject_ ? &subProject_->JBXXList() : project_ ? &project_->JBXX : nullptr;
    const int count = jbxx ? jbxx->Count() : 0;
    for (int i = 0; i < count; ++i) {
        const TJBXXRecord& r = jbxx->Items(i)->R();
        ds.rows.push_back({rows::Uid(r.UID), rows::Int(r.FlagLock), r.OrdCode.Get(), r.Name.Get(), r.Unit.Get(),
                           r.Content.Get(), r.Remark.Get(), r.Variable.Get(), r.Required.Get()});
    }
    if (count == 0)
        rows::AppendBlanks(ds, 21);
}

void TReportFactory::RegisterReport(std::string name, TReportCreator create, std::string description) {
    entries_.push_back({std::move(name), std::move(create), std::move(description)});
}

std::unique_ptr<TReportBase> TReportFactory::CreateReport(const std::string& name) const {
    for (const auto& e : entries_)
        if (e.name == name)
            return e.create();
    throw std::runtime_error("Impl [" + name + "] not exist.");
}

namespace {

template <typename T> TReportCreator Creator() {
    return [] { return std::make_unique<T>(); };
}

} // namespace

TReportFactory& ReportRegistry() {
    static TReportFactory registry = [] {
        TReportFactory f;
        f.RegisterReport("PARENT", Creator<TReportBase>(), "基类");
        f.RegisterReport("JBXX", Creator<TJBXXReport>(), "工程信息数据集");
        f.RegisterReport("JBXXEX", Creator<TJBXXReport>(), "招标说明、投标说明");
        f.RegisterReport("RCJ_ZYCL", Creator<TZYCLReport>(), "人材机.主要材料");
        f.RegisterReport("RCJ_CJHZ", Creator<TCJHZReport>(), "人材机.人材机汇总");
        f.RegisterReport("RCJ_JGCL", Creator<TJGCLReport>(), "人材机.甲供材料");
        f.RegisterReport("RCJ_JGJX", Creator<TJGJXReport>(), "人材机.甲供机械");
        f.RegisterReport("GCHZ", Creator<TGCHZReport>(), "工程汇总");
        f.RegisterReport("QTXM", Creator<TQTXMReport>(), "其他项目");
        f.RegisterReport("LXXM", Creator<TLXXMReport>(), "零星项目");
        f.RegisterReport("FDJ", Creator<TFDReport>(), "风单价");
        f.RegisterReport("SDJ", Creator<TSDReport>(), "水单价");
        f.RegisterReport("DDJ", Creator<TDDReport>(), "电单价");
        f.RegisterReport("SSL", Creator<TSSLReport>(), "砂石料");
        f.RegisterReport("SSLGX", Creator<TSSLGXReport>(), "砂石料工序");
        f.RegisterReport("PHB", Creator<TPHBReport>(), "配合比");
        f.RegisterReport("JXTB", Creator<TConstructReport>(), "机械台班");
        f.RegisterReport("JZGC", Creator<TJZGCReport>(), "建筑工程");
        f.RegisterReport("JDGC", Creator<TJDGCReport>(), "机电工程");
        f.RegisterReport("JSGC", Creator<TJSGCReport>(), "金属工程");
        f.RegisterReport("CSXM", Creator<TCSXMReport>(), "措施项目");
        f.RegisterReport("GCLQD", Creator<TGCLQDReport>(), "工程量清单单价组织表");
        f.RegisterReport("GCLQDEX", Creator<TGCLQDEXReport>(), "定额.单价计算表");
        f.RegisterReport("ZBCLHZ", Creator<TJGCLANDJGJX>(), "自定义.招标人发出的甲供");
        f.RegisterReport("JOINPSQD", Creator<TJOINPSQDItemsReport>(), "自定义.参与评审的清单条目");
        f.RegisterReport("GCHZ_SPECIAL_ALL", Creator<TGCHZ_SpecialAllReport>(), "自定义.分类分项中所有工程中取工程汇总");
        f.RegisterReport("FL", Creator<TFeeCalReport>(), "费率设置表");
        f.RegisterReport("RCJ_DFS", Creator<TDFSReport>(), "人材机.电风水");
        f.RegisterReport("QDDE", Creator<TQDDEReport>(), "清单定额");
        f.RegisterReport("GCZJFB", Creator<TGCZJFBReport>(), "工程总价带分部");
        f.RegisterReport("GCZJFB_GBZ", Creator<TGCZJFB_GBZReport>(), "高标准工程总价带分部");
        return f;
    }();
    return registry;
}

TProducedPdfs& ProducedPdfs() {
    static TProducedPdfs produced;
    return produced;
}

std::string ReportToken(const fs::path& templatePath) {
    fs::path rpm = templatePath;
    rpm.replace_extension(".rpm");
    return std::string(TrimBlanks(TIniFile::Load(rpm).ReadString("DataSet", "Token", "")));
}

std::string ReportDataSetOfTitle(const std::string& templateName, bool bidSide) {
    const size_t blank = templateName.find(' ');
    if (blank == std::string::npos)
        return {};
    const std::string title = templateName.substr(blank + 1);
    using TTitles = std::span<const std::pair<const char*, const char*>>;
    static const std::pair<const char*, const char*> bid[] = {
        {"封面", "JBXX"}, {"投标总价", "JBXX"}, {"工程量清单计价汇总表", "GCHZ"},
        {"建筑工程分类分项工程量清单计价表", "JZGC"}, {"机电设备及安装工程分类分项工程量清单计价表", "JDGC"},
        {"金属结构设备及安装工程分类分项工程量清单计价表", "JSGC"}, {"措施项目清单计价表", "CSXM"},
        {"其他项目清单计价表", "QTXM"}, {"零星工作项目计价表", "LXXM"}, {"工程量清单单价组合表", "GCLQD"},
        {"电、风、水、砂石基础单价汇总表", "RCJ_CJHZ"}, {"混凝土（砂浆）配合比材料费表", "PHB"},
        {"主要材料预算价格汇总表", "RCJ_ZYCL"}, {"主要材料用量", "RCJ_ZYCL"},
        {"参与商务标评审的主要材料和设备价格表", "RCJ_ZYCL"}, {"施工机械台班费汇总表", "JXTB"},
        {"单价计算表", "GCLQDEX"}, {"电价计算表", "DDJ"}, {"风价计算表", "FDJ"}, {"水价计算表", "SDJ"},
        {"砂石料单价计算表", "SSL"}, {"砂石料工序单价列表", "SSLGX"}, {"参与商务标评审的工程量清单项目表", "JOINPSQD"},
        {"招标人供应材料价格汇总表", "ZBCLHZ"}};
    static const std::pair<const char*, const char*> tender[] = {
        {"封面", "JBXX"}, {"填表说明", "JBXXEX"}, {"总说明", "JBXXEX"}, {"工程量清单汇总表", "GCHZ"},
        {"建筑工程分类分项工程量清单", "JZGC"}, {"机电设备及安装工程分类分项工程量清单", "JDGC"},
        {"金属结构设备及安装工程分类分项工程量清单", "JSGC"}, {"措施项目清单", "CSXM"}, {"其他项目清单", "QTXM"},
        {"零星工作项目清单", "LXXM"}, {"招标人供应材料价格表", "RCJ_JGCL"}, {"招标人提供施工设施表", "RCJ_JGJX"}};
    for (const auto& [t, dataSet] : bidSide ? TTitles(bid) : TTitles(tender))
        if (title == t)
            return dataSet;
    return {};
}

namespace {

// Renders to the next numbered file of the produced list.
fs::path RenderNext(TProducedPdfs& produced, TLoadedReport& loaded) {
    std::error_code ec;
    fs::create_directories(produced.folder, ec);
    const fs::path pdf = produced.folder / (std::to_string(produced.count + 1) + ".pdf");
    try {
        RenderReportToPdf(loaded.report, loaded.data, pdf);
    } catch (...) {
        fs::remove(pdf, ec);
        throw;
    }
    ++produced.count;
    produced.files.push_back(pdf);
    return pdf;
}

} // namespace

std::optional<fs::path> RunReport(TProducedPdfs& produced, IReportHost& host, TKVDataBase* subProject,
                                  TKVXmlDataBase* project, const std::string& dataSetName, const fs::path& templatePath,
                                  int count, TReportMode mode, const std::string& section) {
    IUserPrompt& prompt = host.Prompt();
    const std::string name = UpperAscii(dataSetName);
    TReportFactory& registry = ReportRegistry();
    bool known = false;
    for (int i = 0; i < registry.ReportCount() && !known; ++i)
        known = registry.ReportEntry(i).name == name;
    if (!known) {
        prompt.Info(templatePath.filename().string() + "报表数据集不存在！", "报表");
        return std::nullopt;
    }
    std::unique_ptr<TReportBase> report = registry.CreateReport(name);
    report->SetupReport(templatePath, subProject, section, project);
    const bool maintenance = host.MaintenanceMode();
    const bool notes = name == "JBXXEX";
    if (notes && !maintenance && mode != TReportMode::Preview && mode != TReportMode::Print)
        return std::nullopt;
    std::error_code ec;
    // Designing and previewing a missing template open an empty report.
    if (!maintenance && mode != TReportMode::Preview && !fs::exists(templatePath, ec)) {
        const bool batch = (mode == TReportMode::Pdf && count > 1) || mode == TReportMode::PdfPrinter;
        if (!batch)
            prompt.Info(std::string(mode == TReportMode::Print ? "当前打印的报表模板" : "当前预览的报表模板") +
                            templatePath.string() + "不存在！",
                        "提示");
        return std::nullopt;
    }
    TLoadedReport loaded = report->LoadReport(true);
    if (notes) {
        const fs::path reports = host.ProgramFolder() / "招标报表";
        if (templatePath == reports / "表2-2 填表说明.fr3")
            PutNotes(loaded.report, host.Notes(true, true), host.Notes(true, false));
        else if (templatePath == reports / "表2-3 总说明.fr3")
            PutNotes(loaded.report, host.Notes(false, true), host.Notes(false, false));
    }
    if (maintenance) {
        host.Design(loaded, templatePath);
        return std::nullopt;
    }
    if (mode == TReportMode::Preview) {
        // Shown, then deleted with the viewer closed.
        const fs::path pdf = RenderNext(produced, loaded);
        host.ShowPdf(pdf);
        fs::remove(pdf, ec);
        return std::nullopt;
    }
    if (mode == TReportMode::Print) {
        host.Print(loaded, count <= 0);
        return std::nullopt;
    }
    return RenderNext(produced, loaded);
}

} // namespace kv
