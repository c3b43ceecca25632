#include "library/u_Export.h"

#include "exchange/u_ExchangeFields.h"
#include "library/u_KVBDSettings.h"
#include "library/u_WriteLog.h"
#include "library/u_kvxml.h"
#include "core/u_PublicFun.h"

#include <array>
#include <charconv>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kv::library {

namespace {

using exchange::IDataProvider;
using exchange::TDataSet;
using exchange::TFieldType;
namespace fields = exchange::fields;

using Ask = std::int32_t (IDataProvider::*)(std::int32_t, TDataSet*);

// How a row's fields become attribute texts.
enum class TValues {
    // The data set's own text: numbers in the general form, null as empty
    // text (bill titles and lists).
    AsText,
    // By the field's type: numbers in the general form with null as "0",
    // integers in decimal, booleans "-1" / "0", texts as held.
    Converted,
};

std::string ConvertedText(const TDataSet& ds, std::string_view field) {
    const int index = ds.FieldIndex(field);
    // A missing field falls through to AsString, which names it in its error.
    switch (index < 0 ? TFieldType::String : ds.Field(index).type) {
    case TFieldType::Integer: return std::to_string(ds.AsInteger(field));
    case TFieldType::Float: return FloatToStr(ds.AsFloat(field));
    case TFieldType::Boolean: return ds.AsBoolean(field) ? "-1" : "0";
    case TFieldType::String:
    case TFieldType::Memo: break;
    }
    return ds.AsString(field);
}

// Writes the current row onto `node`. `attributes` lists the attribute
// names in the order they are written, separated by commas; "Name=Field"
// where the attribute takes a field of another name.
void WriteRow(TEXML& xml, TXmlNode* node, const TDataSet& ds, std::string_view attributes, TValues values) {
    while (!attributes.empty()) {
        const size_t comma = attributes.find(',');
        const std::string_view item = attributes.substr(0, comma);
        attributes = comma == std::string_view::npos ? std::string_view{} : attributes.substr(comma + 1);
        const size_t eq = item.find('=');
        const std::string_view name = item.substr(0, eq);
        const std::string_view field = eq == std::string_view::npos ? item : item.substr(eq + 1);
        xml.SetAttribute(node, name, values == TValues::AsText ? ds.AsString(field) : ConvertedText(ds, field));
    }
}

// One data set with `fieldList`, filled by the provider with the whole table.
TDataSet AskRows(IDataProvider* provider, Ask ask, std::string_view fieldList) {
    TDataSet ds;
    ds.AddFields(fieldList);
    // The result codes (-1, 1001) say nothing the export could act on.
    if (provider)
        (provider->*ask)(0, &ds);
    return ds;
}

// One `item` element per row under `table`.
void WriteItems(TEXML& xml, TXmlNode* table, TDataSet& ds, std::string_view item, std::string_view attributes) {
    for (ds.First(); !ds.Eof(); ds.Next())
        WriteRow(xml, xml.AddChild(table, item), ds, attributes, TValues::Converted);
}

// Code and Name from the basic-information rows the project has, the format
// version, the pricing basis and bill GUID, and the region of this program.
void WriteAttributeItem(TEXML& xml, TXmlNode* item, IDataProvider* provider, const std::string& area) {
    TDataSet rows;
    rows.AddFields(fields::Attributes);
    if (provider)
        provider->GetAttributes(&rows);
    const auto copy = [&](std::string_view variable, std::string_view attribute) {
        if (rows.Locate("Variable", variable))
            xml.SetAttribute(item, attribute, rows.AsString("Content"));
    };
    copy("JBXX_GCSX_HTBH", "Code");
    copy("JBXX_GCSX_GCMC", "Name");
    xml.SetAttribute(item, "Version", "2.0");
    copy("Basis", "Basis");
    copy("Guid", "Guid");
    xml.SetAttribute(item, "Area", area);
}

struct TBill {
    bool inConstruction; // under ConstructionTable, else under the root
    const char* table;
    const char* title;
    const char* list;
    const char* rootVariable; // written on the type-1 title in place of its own
    Ask ask;
    std::string_view fieldList;
};

constexpr TBill kBills[] = {
    {true, "ConstrucTable", "ConstrucTitle", "ConstructList", "JZBF", &IDataProvider::GetJZBF, fields::BillJZBF},
    {true, "ElectromechanicaTable", "ElectromechanicalTitle", "ElectromechanicalList", "JDBF",
     &IDataProvider::GetJDBF, fields::Bill},
    {true, "MetalTable", "MetalTitle", "MetalList", "JSBF", &IDataProvider::GetJSBF, fields::Bill},
    {false, "MeasureProjectTable", "MeasureProjectTitle", "MeasureProjectList", "LSBF", &IDataProvider::GetCSXM,
     fields::Bill},
};

constexpr std::string_view kTitleAttributes =
    "OrdCode,Code,Name,Attr,Unit,Formulas=Fomulas,Quantity,Total,Remark,Variable";
constexpr std::string_view kListAttributes =
    "OrdCode,Code,Name,Type,Attr,Unit,Ratio,Formulas=Fomulas,Quantity,Rate,Total,EquipmentRate,EquipmentTotal,"
    "Labor,Machine,Material,Other,Measures,Overhead,Fees,Profit,LaborReserve,Materialreserve,Taxes,RatePrivilege,"
    "Remark,Variable,Mainflag,RateGroup,TechnicalTerm";
constexpr std::string_view kControlPrices = ",BRate,BEquipmentRate";
constexpr std::string_view kLimitPrices =
    ",ArchitecturePriceUpper,ArchitecturePriceLower,EquipmentPriceLower,EquipmentPriceUpper";

// Every attribute a bill element is written from is a field the export asks for.
constexpr bool BillsWritable() {
    for (const TBill& b : kBills)
        if (!exchange::ListHasFields(b.fieldList, kTitleAttributes) ||
            !exchange::ListHasFields(b.fieldList, kListAttributes) ||
            !exchange::ListHasFields(b.fieldList, kControlPrices.substr(1)) ||
            !exchange::ListHasFields(b.fieldList, kLimitPrices.substr(1)) ||
            !exchange::ListHasFields(b.fieldList, "Type"))
            return false;
    return true;
}
static_assert(BillsWritable());

// The row type as an integer; 0 for text that is not one.
int RowType(const std::string& text) {
    int type = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), type);
    return r.ec == std::errc() && r.ptr == text.data() + text.size() ? type : 0;
}

// Titles (types 1 to 6) nest by type: type 1 under the table element, any
// other under the last title of the type above. Every other row is a list
// under the last title. A title without such a parent is left out, and so
// are the lists after it up to the next title written; a row whose type is
// not a number counts as such a title (of type 0).
void WriteBill(TEXML& xml, TXmlNode* table, TDataSet& ds, const TBill& bill, bool controlPrice) {
    const std::string listAttributes =
        std::string(kListAttributes) + std::string(controlPrice ? kControlPrices : kLimitPrices);
    std::array<TXmlNode*, 7> titles{}; // the last title of each type 1..6
    TXmlNode* last = nullptr;          // the last title of any type
    for (ds.First(); !ds.Eof(); ds.Next()) {
        const int type = RowType(ds.AsString("Type"));
        if (type > 6) {
            if (last)
                WriteRow(xml, xml.AddChild(last, bill.list), ds, listAttributes, TValues::AsText);
            continue;
        }
        TXmlNode* parent = type == 1 ? table : type > 1 ? titles[static_cast<size_t>(type - 1)] : nullptr;
        TXmlNode* title = xml.AddChild(parent, bill.title);
        if (title) {
            WriteRow(xml, title, ds, kTitleAttributes, TValues::AsText);
            if (type == 1)
                xml.SetAttribute(title, "Variable", bill.rootVariable); // keeps its place in the order
        }
        if (type >= 1)
            titles[static_cast<size_t>(type)] = title;
        last = title;
    }
}

struct TLevelTable {
    const char* table;
    const char* item;
    Ask ask;
    std::string_view fieldList;
    std::string_view attributes; // Level last
};

namespace T = exchange::tables;
using exchange::ExportedAttributes;

// Items of the outlines and the flat tables carry every exported field but
// Handle and UID, in the data set's order and under the field's name.
constexpr TLevelTable kLevelTables[] = {
    {"OtherProjectTable", "OtherProjectsItem", &IDataProvider::GetQTXM, fields::QTXM, ExportedAttributes<T::QTXM>},
    {"SporadicWorkProjectTable", "SporadicWorkProjectTitle", &IDataProvider::GetLXXM, fields::LXXM,
     ExportedAttributes<T::LXXM>},
    {"CostTable", "CostItem", &IDataProvider::GetGCHZ, fields::GCHZ, ExportedAttributes<T::GCHZ>},
};

// Rows in outline order, nested by Level through a stack of open elements
// that starts with the table element. A deeper row opens under the top; an
// equal one replaces the top; a shallower one closes elements until one of
// its own level was closed and takes that one's place. When none was, the
// row is left out (and the closed elements stay closed).
void WriteLevels(TEXML& xml, TXmlNode* table, TDataSet& ds, const TLevelTable& def) {
    struct TOpen {
        TXmlNode* node;
        std::int32_t level;
    };
    std::vector<TOpen> stack{{table, 0}};
    for (ds.First(); !ds.Eof(); ds.Next()) {
        const std::int32_t level = ds.AsInteger("Level");
        TXmlNode* parent = nullptr;
        if (stack.size() == 1 || stack.back().level < level) {
            parent = stack.back().node;
        } else if (stack.back().level == level) {
            stack.pop_back();
            parent = stack.back().node;
        } else {
            while (stack.size() >= 2) {
                const std::int32_t closed = stack.back().level;
                stack.pop_back();
                if (closed == level) {
                    parent = stack.back().node;
                    break;
                }
            }
        }
        if (!parent)
            continue;
        TXmlNode* node = xml.AddChild(parent, def.item);
        WriteRow(xml, node, ds, def.attributes, TValues::Converted);
        stack.push_back({node, level});
    }
}

struct TResource {
    std::string_view group; // element between ResourceTable and the table, or empty
    const char* table;
    const char* item;
    Ask ask;
    std::string_view fieldList;
    std::string_view attributes;
};

constexpr TResource kResources[] = {
    {{}, "PrimaryMaterialTable", "PrimaryMaterialsItem", &IDataProvider::GetZYCL, fields::ZYCL,
     ExportedAttributes<T::ZYCL>},
    {{}, "ResourceSumTable", "ResourceSumItem", &IDataProvider::GetCJHZ, fields::CJHZ, ExportedAttributes<T::CJHZ>},
    {{}, "BiddingMaterialTable", "BiddingMaterialsItem", &IDataProvider::GetJGCL, fields::JGCL,
     ExportedAttributes<T::JGCL>},
    {{}, "BiddingMachineTable", "BiddingMachineItem", &IDataProvider::GetJGJX, fields::JGJX,
     ExportedAttributes<T::JGJX>},
    {"ConcreteTable", "ConcreteList", "ConcreteListItem", &IDataProvider::GetPHB, fields::PHB,
     ExportedAttributes<T::PHB>},
    {"ConstructionMachineryTable", "ConstructionMachineryList", "ConstructionMachineryListItem",
     &IDataProvider::GetJXTB, fields::JXTB, ExportedAttributes<T::JXTB>},
    {"EWWBBTable", "WindPriceTable", "WindPriceItem", &IDataProvider::GetFDJ, fields::FSD, ExportedAttributes<T::FSD>},
    {"EWWBBTable", "WaterPriceTable", "WaterPriceItem", &IDataProvider::GetSDJ, fields::FSD,
     ExportedAttributes<T::FSD>},
    {"EWWBBTable", "ElectrovalenceTable", "ElectrovalenceItem", &IDataProvider::GetDDJ, fields::FSD,
     ExportedAttributes<T::FSD>},
    {"EWWBBTable", "BallastPriceTable", "BallastPriceItem", &IDataProvider::GetSSL, fields::SSL,
     ExportedAttributes<T::SSL>},
    {"EWWBBTable", "BallastListTable", "BallastListItem", &IDataProvider::GetSSLGX, fields::SSLGX,
     ExportedAttributes<T::SSLGX>},
};

constexpr std::string_view kBasicAttributes = ExportedAttributes<T::JBXX>;
constexpr std::string_view kRateAttributes = ExportedAttributes<T::FLSZ>;
// The attribute item is written from these two.
static_assert(exchange::ListHasFields(fields::Attributes, "Content,Variable"));

} // namespace

TExport::TExport(exchange::IDataProvider* provider, std::filesystem::path target, std::filesystem::path folder)
    : provider_(provider), target_(std::move(target)), folder_(folder.empty() ? LibraryFolder() : std::move(folder)),
      controlPrice_(ReadExportControlPrice(folder_)) {}

bool TExport::Build() {
    try {
        IDataProvider* const provider = provider_.get();
        TEXML xml;
        xml.SetRootName("Project");

        WriteAttributeItem(xml, xml.AddChild(xml.AddTable("AttributeTable"), "AttributeItem"), provider,
                           ReadArea(folder_));

        TXmlNode* basic = xml.AddTable("BasicInforTable");
        TDataSet jbxx = AskRows(provider, &IDataProvider::GetJBXX, fields::JBXX);
        WriteItems(xml, basic, jbxx, "BasicInforItem", kBasicAttributes);

        TXmlNode* rates = xml.AddTable("RateSetBBTable");
        if (ReadFLSZ_ZY(folder_)) {
            TDataSet flsz = AskRows(provider, &IDataProvider::GetFLSZ, fields::FLSZ);
            WriteItems(xml, rates, flsz, "RateSetBBItem", kRateAttributes);
        }

        TXmlNode* construction = xml.AddTable("ConstructionTable");
        for (const TBill& bill : kBills) {
            TXmlNode* table = bill.inConstruction ? xml.AddChild(construction, bill.table) : xml.AddTable(bill.table);
            TDataSet rows = AskRows(provider, bill.ask, bill.fieldList);
            WriteBill(xml, table, rows, bill, controlPrice_);
        }

        for (const TLevelTable& def : kLevelTables) {
            TXmlNode* table = xml.AddTable(def.table);
            TDataSet rows = AskRows(provider, def.ask, def.fieldList);
            WriteLevels(xml, table, rows, def);
        }

        TXmlNode* resources = xml.AddTable("ResourceTable");
        TXmlNode* group = nullptr;
        std::string_view groupName;
        for (const TResource& def : kResources) {
            if (!def.group.empty() && def.group != groupName)
                group = xml.AddChild(resources, def.group);
            groupName = def.group;
            TXmlNode* table = xml.AddChild(def.group.empty() ? resources : group, def.table);
            TDataSet rows = AskRows(provider, def.ask, def.fieldList);
            WriteItems(xml, table, rows, def.item, def.attributes);
        }

        return xml.Save(target_);
    } catch (const std::exception& e) {
        // Nothing was saved: saving is the last step and replaces the file whole.
        WriteLog(folder_, std::string("Build: ") + e.what());
        return false;
    }
}

} // namespace kv::library
