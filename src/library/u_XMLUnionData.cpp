#include "library/u_XMLUnionData.h"

#include "library/u_WriteLog.h"
#include "shell/u_PublicFun.h"

#include <charconv>

namespace kv::library {

namespace {

using exchange::TDataSet;
using exchange::TFieldType;

// Attribute text as a decimal number; absent or not a number is null.
TDbValue Number(const TXmlNode& node, std::string_view name) {
    const std::string text = node.ReadAttribute(name);
    double v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size())
        return std::monostate{};
    return v;
}

// A number's text when the attribute is one, else empty.
std::string NumberAttributeText(const TXmlNode& node, std::string_view name) {
    return std::holds_alternative<double>(Number(node, name)) ? node.ReadAttribute(name) : std::string();
}

} // namespace

TXMLUnionData::TXMLUnionData(TDataBaseFile& db, exchange::IDataProvider* provider, const std::filesystem::path& file,
                             std::string basis, std::string projectGuid, bool tenderSide, TUnionSettings settings)
    : db_(db), provider_(provider), basis_(std::move(basis)), projectGuid_(std::move(projectGuid)),
      tenderSide_(tenderSide), settings_(std::move(settings)) {
    file_.Load(file);
}

void TXMLUnionData::Write(const char* table, Row& row) {
    row.first.insert(row.first.begin(), {"Handle", "PHandle"});
    row.second.insert(row.second.begin(), {std::int64_t{db_.NextHandle()}, std::int64_t{0}});
    db_.InsertRecord(table, row.first, row.second);
}

void TXMLUnionData::Unite() {
    try {
        db_.BeginBatch();
        UniteJBXX();
        UniteFLSZ();
        db_.EndBatch();
    } catch (const std::exception& e) {
        db_.EndBatch();
        WriteLog(std::string("Union: ") + e.what());
        throw;
    }
}

void TXMLUnionData::UniteJBXX() {
    TDataSet project;
    project.AddField("Handle", TFieldType::Integer);
    project.AddField("UID", TFieldType::String, 38);
    project.AddField("OrdCode", TFieldType::String, 30);
    project.AddField("Name", TFieldType::String, 255);
    project.AddField("Unit", TFieldType::String, 20);
    project.AddField("Content", TFieldType::String, 255);
    project.AddField("Remark", TFieldType::String, 255);
    project.AddField("Variable", TFieldType::String, 30);
    if (provider_)
        provider_->GetJBXX(0, &project);

    const auto texts = [](const auto& get) {
        std::vector<TDbValue> v;
        for (const char* f : {"OrdCode", "Name", "Unit", "Content", "Remark", "Variable"})
            v.emplace_back(get(f));
        return v;
    };
    const std::vector<std::string> columns = {"UID", "OrdCode", "Name", "Unit", "Content", "Remark", "Variable"};

    if (TXmlNode* table = file_.FindTable("BasicInforTable")) {
        for (int i = 0; i < table->NodeCount(); ++i) {
            const TXmlNode& item = *table->Nodes(i);
            if (item.Kind() != TXmlNodeKind::Element)
                continue;
            Row row{columns, {}};
            if (project.Locate("Variable", item.ReadAttribute("Variable"))) {
                row.second.emplace_back(project.AsString("UID"));
                for (auto& v : texts([&](const char* f) { return item.ReadAttribute(f); }))
                    row.second.push_back(std::move(v));
            } else {
                row.second.emplace_back(NewGuidString());
                for (auto& v : texts([](const char*) { return std::string(); }))
                    row.second.push_back(std::move(v));
            }
            Write("JBXX", row);
        }
    }

    // The cost total of the file replaces the project's.
    if (project.Locate("Variable", "YSST_GCHZ_HJ")) {
        if (TXmlNode* costs = file_.FindTable("CostTable")) {
            for (int i = 0; i < costs->NodeCount(); ++i) {
                const TXmlNode& item = *costs->Nodes(i);
                if (item.Kind() != TXmlNodeKind::Element || item.ReadAttribute("Variable") != "YSST_GCHZ_HJ")
                    continue;
                Row row{columns, {}};
                row.second.emplace_back(project.AsString("UID"));
                for (auto& v : texts([&](const char* f) {
                         return std::string(f) == "Content" ? NumberAttributeText(item, "Total") : project.AsString(f);
                     }))
                    row.second.push_back(std::move(v));
                Write("JBXX", row);
                break;
            }
        }
    }

    TXmlNode* attributes = file_.FindTable("AttributeTable");
    TXmlNode* attribute = nullptr;
    for (int i = 0; attributes && !attribute && i < attributes->NodeCount(); ++i)
        if (attributes->Nodes(i)->Kind() == TXmlNodeKind::Element)
            attribute = attributes->Nodes(i);
    if (!attribute)
        throw exchange::EImportException("节点丢失，无法导入！");
    const std::string basis = attribute->ReadAttribute("Basis");
    const std::string guid = attribute->ReadAttribute("GUID");
    if (!tenderSide_ && guid != projectGuid_)
        throw exchange::EImportException("组价文件与招标清单不符，无法导入。");
    if (attribute->ReadAttribute("Area") != settings_.Area)
        throw exchange::EImportException("请使用对应地区的文件导入！");

    for (const auto& [name, content, variable] :
         {std::tuple<const char*, std::string, const char*>{"工程计价依据", basis, "Basis"},
          std::tuple<const char*, std::string, const char*>{"工程唯一编码", guid, "GUID"}}) {
        Row row{columns, {NewGuidString(), std::string(), std::string(name), std::string(), content, std::string(),
                          std::string(variable)}};
        Write("JBXX", row);
    }
}

void TXMLUnionData::UniteFLSZ() {
    TXmlNode* table = file_.FindTable("RateSetBBTable");
    for (int i = 0; table && i < table->NodeCount(); ++i) {
        const TXmlNode& item = *table->Nodes(i);
        if (item.Kind() != TXmlNodeKind::Element)
            continue;
        Row row{{"UID", "Code", "Name", "MeasuresFee", "IndirectFee", "ProfitFee", "TaxesFee", "Remark"},
                {NewGuidString(), item.ReadAttribute("Code"), item.ReadAttribute("Name"), Number(item, "MeasuresFee"),
                 Number(item, "IndirectFee"), Number(item, "ProfitFee"), Number(item, "TaxesFee"),
                 item.ReadAttribute("Remark")}};
        Write("FLSZ", row);
    }
}

} // namespace kv::library
