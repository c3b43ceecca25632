#include "reports/u_CheckReport.h"

#include "xml/u_SimpleXml.h"

#include <optional>

namespace kv {

namespace fs = std::filesystem;

namespace {

// A CheckConfig.XML as the report reads it; a file that is missing or
// cannot be read names no check.
class TRuleNames {
public:
    explicit TRuleNames(const fs::path& file) {
        std::error_code ec;
        if (!fs::exists(file, ec))
            return;
        try {
            doc_.LoadFromFile(file);
        } catch (const std::exception&) {
            doc_.Clear();
        }
    }
    // "Name" of the first check of that exact code; nothing when none has it.
    std::optional<std::string> Find(const std::string& checkType) const {
        const TXmlNode* root = doc_.Root();
        for (int i = 0; root && i < root->NodeCount(); ++i) {
            const TXmlNode* node = root->Nodes(i);
            if (node->Kind() == TXmlNodeKind::Element && node->ReadAttribute("CheckType") == checkType)
                return node->ReadAttribute("Name");
        }
        return std::nullopt;
    }

private:
    TSimpleXml doc_{"config"};
};

// What 项目名称 appends to the sub-project's name for a table code; null for
// codes the report does not place.
const char* TableCaption(const std::string& table) {
    static const std::pair<const char*, const char*> captions[] = {
        {"JZBF", ": 分类分项-建筑工程"}, {"JDBF", ": 分类分项-机电工程"},   {"JSBF", ": 分类分项-金属工程"},
        {"LSBF", ": 措施项目"},          {"ZYCL", ": 工料分析-主要材料"},   {"FLSZ", ": 费率设置"},
        {"GCHZ", ": 工程汇总"},          {"QTXM", ": 其他项目"},            {"LXGZ", ": 零星项目"},
        {"RCJHZ", ": 工料分析-人材机汇总"}, {"JGCL", ": 工料分析-甲供材料"}, {"JGJX", ": 工料分析-甲供机械"},
        {"HNTSJPHB", ": 工料分析-配合比"}, {"SGJXTB", ": 工料分析-施工机械台班"}};
    for (const auto& [code, caption] : captions)
        if (table == code)
            return caption;
    return nullptr;
}

} // namespace

TCheckReport::TCheckReport(fs::path programFolder, bool tenderSide, const TCheckResultStore& store)
    : programFolder_(std::move(programFolder)), tenderSide_(tenderSide), store_(store) {}

void TCheckReport::FillDataSet(TReportDataSet& ds) {
    ds.fields = {"项目名称", "检查描述", "行号", "编码", "名称", "填报值", "计算值"};
    // The normative rules of the side name a check first; on the bid side
    // the computational rules name the others.
    const TRuleNames special(CheckRuleFolder(programFolder_, 1, tenderSide_) / "CheckConfig.XML");
    std::optional<TRuleNames> computational;
    if (!tenderSide_)
        computational.emplace(CheckRuleFolder(programFolder_, 0, false) / "CheckConfig.XML");
    const auto description = [&](const std::string& checkType) {
        std::optional<std::string> name = special.Find(checkType);
        if (!name && computational)
            name = computational->Find(checkType);
        return name.value_or(std::string());
    };
    const auto& entries = store_.Entries();
    for (std::size_t i = 0; i < entries.size(); ++i)
        for (const auto& [table, finding] : entries[i].findings) {
            // The run over the whole project stands for the basic
            // information; the sub-projects' runs for their own tables.
            std::string place;
            if (i == 0) {
                if (table != "JBXX")
                    continue;
                place = "基本信息";
            } else {
                if (table == "JBXX")
                    continue;
                if (const char* caption = TableCaption(table))
                    place = entries[i].name + caption;
            }
            ds.rows.push_back({place, description(finding->CheckType), static_cast<double>(finding->RowId),
                               finding->Code, finding->Name, finding->Value, finding->CalValue});
        }
}

fs::path CheckReportTemplate(const fs::path& programFolder) {
    return programFolder / "检查报表" / "符合性检查报表.fr3";
}

} // namespace kv
