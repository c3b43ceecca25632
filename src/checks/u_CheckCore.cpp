#include "checks/u_CheckCore.h"

#include "core/u_Codec.h"
#include "core/u_PublicFun.h"
#include "xml/u_SimpleXml.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>

namespace kv {

namespace {

// "True"/"False" in any case, or a number (not zero is true); nothing
// for other text.
std::optional<bool> ParseMustRepear(std::string_view text) {
    text = TrimBlanks(text);
    if (EqualsNoCase(text, "true"))
        return true;
    if (EqualsNoCase(text, "false"))
        return false;
    double v = 0;
    if (ParseDouble(text, v))
        return v != 0;
    return std::nullopt;
}

} // namespace

// ---- configuration ---------------------------------------------------------------------

std::unique_ptr<TCheckRW> TCheckRW::LoadConfig(const std::filesystem::path& file) {
    auto rw = std::make_unique<TCheckRW>();
    if (TrimBlanks(file.string()).empty())
        return rw;
    TSimpleXml doc;
    try {
        doc.LoadFromFile(file);
    } catch (const std::exception&) {
        return nullptr;
    }
    const TXmlNode* root = doc.Root();
    bool mustRepear = false; // an unreadable value keeps the one before
    for (int i = 0; root && i < root->NodeCount(); ++i) {
        const TXmlNode* node = root->Nodes(i);
        if (node->Kind() != TXmlNodeKind::Element)
            continue;
        if (const auto v = ParseMustRepear(node->ReadAttribute("MustRepear")))
            mustRepear = *v;
        rw->Add(node->ReadAttribute("CheckType"), node->ReadAttribute("Description"), mustRepear,
                node->ReadAttribute("Name"), node->ReadAttribute("Expression"));
    }
    return rw;
}

TCheckConfigItem* TCheckRW::Items(int index) {
    return index >= 0 && index < Count() ? items_[static_cast<size_t>(index)].get() : nullptr;
}

TCheckConfigItem& TCheckRW::Add(const std::string& checkType, const std::string& description, bool mustRepear,
                                const std::string& name, const std::string& expression) {
    const std::string code(TrimBlanks(checkType));
    if (code != "Expression")
        for (auto& item : items_)
            if (EqualsNoCase(item->CheckType, code)) {
                item->Description = description;
                item->Expression = expression;
                item->Name = name;
                item->MustRepear = mustRepear;
                return *item;
            }
    items_.push_back(std::make_unique<TCheckConfigItem>(TCheckConfigItem{code, description, expression, mustRepear, name}));
    return *items_.back();
}

// ---- findings --------------------------------------------------------------------------

void TCheckBase::AddResult(const std::string& table, const TDataItem* row, const std::string& value,
                           const std::string& calValue) {
    if (!row)
        return;
    std::string code, name;
    TGuidBytes uid{};
    const auto take = [&](const auto* item, auto codeOf, auto nameOf) {
        if (!item)
            return false;
        code = codeOf(item->R());
        name = nameOf(item->R());
        uid = item->R().UID;
        return true;
    };
    const auto ordCode = [](const auto& r) { return r.OrdCode.Get(); };
    const auto codeField = [](const auto& r) { return r.Code.Get(); };
    const auto nameField = [](const auto& r) { return r.Name.Get(); };
    const auto noName = [](const auto&) { return std::string(); };
    const bool known =
        take(dynamic_cast<const TJBXXDataItem*>(row), ordCode, nameField) ||
        take(dynamic_cast<const TFeeCalDataItem*>(row), codeField, nameField) ||
        take(dynamic_cast<const TDEQFDataItem*>(row), ordCode, nameField) ||
        take(dynamic_cast<const TDEHLDataItem*>(row), codeField, nameField) ||
        take(dynamic_cast<const TFBFXDataItem*>(row), codeField, nameField) ||
        take(dynamic_cast<const TPHBDataItem*>(row), codeField, noName) ||
        take(dynamic_cast<const TRCJUnitDataItem*>(row), codeField, nameField) ||
        take(dynamic_cast<const TOOUnitDataItem*>(row), ordCode, nameField) ||
        take(dynamic_cast<const TConstructDataItem*>(row), codeField, nameField);
    if (!known)
        return;
    auto finding = std::make_unique<TCheckResult>();
    finding->CheckType = ConfigItem.CheckType;
    finding->CalValue = calValue;
    finding->Code = code;
    finding->MustRepear = ConfigItem.MustRepear;
    finding->Name = name;
    finding->RowId = Context.positions.Of(*row) + 1;
    finding->TableId = GuidToString(uid);
    finding->Value = value;
    Context.results.AddResult(table, std::move(finding));
}

int TRowPositions::Of(const TDataItem& row) {
    const TDataList* table = row.Owner();
    if (!table)
        return -1;
    auto& positions = tables_[table];
    const auto at = [&]() -> int {
        const auto it = positions.find(&row);
        if (it == positions.end() || it->second >= table->Count() || table->Item(it->second) != &row)
            return -1;
        return it->second;
    };
    if (const int index = at(); index >= 0)
        return index;
    positions.clear();
    positions.reserve(static_cast<std::size_t>(table->Count()));
    for (int i = 0; i < table->Count(); ++i)
        positions.emplace(table->Item(i), i);
    return at();
}

// ---- factory ---------------------------------------------------------------------------

void TCheckFactory::Register(const std::string& code, TCheckCreator creator) {
    creators_.emplace_back(code, std::move(creator));
}

std::unique_ptr<TCheckBase> TCheckFactory::CreateCheck(const std::string& code, const TCheckConfigItem& item,
                                                       TCheckContext& context) const {
    for (const auto& [c, create] : creators_)
        if (c == code)
            return create(item, context);
    throw std::runtime_error("CheckType [" + code + "] not exist.");
}

// ---- helpers ---------------------------------------------------------------------------

std::string CheckNumberText(double value) {
    return value == EmptyNumberF ? std::string() : FloatToStr(value);
}

bool SameAmount(double a, double b) {
    a = ReadNumber(a);
    b = ReadNumber(b);
    // Sums of doubles are off by a few units in the last place of the
    // total; below about 10^12 that is far less than half a cent.
    const double size = std::max(std::fabs(a), std::fabs(b));
    const double tolerance = std::max(0.005, 8 * std::numeric_limits<double>::epsilon() * size);
    return std::fabs(a - b) < tolerance;
}

} // namespace kv
