#include "store/uKVFields.h"

#include "core/u_PublicFun.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace kv {
namespace {

template <typename T> struct FieldTraits;
template <> struct FieldTraits<TGuidBytes> {
    static constexpr TFieldType type = TFieldType::Guid;
    static constexpr std::uint16_t cap = 0;
};
template <> struct FieldTraits<std::int32_t> {
    static constexpr TFieldType type = TFieldType::Int;
    static constexpr std::uint16_t cap = 0;
};
template <> struct FieldTraits<double> {
    static constexpr TFieldType type = TFieldType::Float;
    static constexpr std::uint16_t cap = 0;
};
template <> struct FieldTraits<std::uint8_t> {
    static constexpr TFieldType type = TFieldType::Bool;
    static constexpr std::uint16_t cap = 0;
};
template <std::size_t N> struct FieldTraits<SStr<N>> {
    static constexpr TFieldType type = TFieldType::SText;
    static constexpr std::uint16_t cap = N;
};
template <std::size_t N> struct FieldTraits<ZStr<N>> {
    static constexpr TFieldType type = TFieldType::ZText;
    static constexpr std::uint16_t cap = N;
};

#define F(T, m, caption, exchange)                                                                \
    TFieldDef {                                                                                   \
        caption, exchange, static_cast<std::uint16_t>(offsetof(T, m)),                            \
            FieldTraits<decltype(T::m)>::type, FieldTraits<decltype(T::m)>::cap                   \
    }
#define HEAD(T) F(T, UID, "", "UID"), F(T, FlagLock, "", "FlagLock")

const TFieldDef kJBXX[] = {
    HEAD(TJBXXRecord),
    F(TJBXXRecord, OrdCode, "序号", "OrdCode"),   F(TJBXXRecord, Name, "项目名称", "Name"),
    F(TJBXXRecord, Unit, "单位", "Unit"),         F(TJBXXRecord, Content, "内容", "Content"),
    F(TJBXXRecord, Remark, "备注", "Remark"),     F(TJBXXRecord, Variable, "引用号", "Variable"),
    F(TJBXXRecord, Required, "必填项", ""),
};

const TFieldDef kFeeCal[] = {
    HEAD(TFeeCalRecord),
    F(TFeeCalRecord, Code, "序号", "Code"),
    F(TFeeCalRecord, Name, "费率名称", "Name"),
    F(TFeeCalRecord, MeasuresUpper, "措施费上限", ""),
    F(TFeeCalRecord, MeasuresLower, "措施费下限", ""),
    F(TFeeCalRecord, MeasuresFee, "管理费", "MeasuresFee"),
    F(TFeeCalRecord, IndirectFee, "规费", "IndirectFee"),
    F(TFeeCalRecord, ProfitFee, "利润", "ProfitFee"),
    F(TFeeCalRecord, TaxesFee, "税金", "TaxesFee"),
    F(TFeeCalRecord, Discount, "单价优惠", ""),
    F(TFeeCalRecord, RateID, "费率ID", ""),
    F(TFeeCalRecord, Remark, "备注", "Remark"),
    F(TFeeCalRecord, Variable, "引用号", ""),
};

const TFieldDef kOOUnit[] = {
    HEAD(TOOUnitRecord),
    F(TOOUnitRecord, OrdCode, "序号", "OrdCode"), F(TOOUnitRecord, Name, "项目名称", "Name"),
    F(TOOUnitRecord, Unit, "单位", "Unit"),       F(TOOUnitRecord, Total, "合计", "Total"),
    F(TOOUnitRecord, Remark, "备注", "Remark"),   F(TOOUnitRecord, Variable, "引用号", "Variable"),
    F(TOOUnitRecord, Quantity, "数量", "Quantity"), F(TOOUnitRecord, Price, "单价", "Price"),
    F(TOOUnitRecord, Spe, "型号规格", "Spe"),     F(TOOUnitRecord, Level, "", "Level"),
};

const TFieldDef kFBFX[] = {
    HEAD(TFBFXRecord),
    F(TFBFXRecord, OrdCode, "序号", "OrdCode"),
    F(TFBFXRecord, Code, "项目编码", "Code"),
    F(TFBFXRecord, Type, "类别", "Type"),
    F(TFBFXRecord, Name, "项目名称", "Name"),
    F(TFBFXRecord, Attr, "项目特征", "Attr"),
    F(TFBFXRecord, Unit, "单位", "Unit"),
    F(TFBFXRecord, Fomulas, "计算公式", "Fomulas"),
    F(TFBFXRecord, Ratio, "系数", "Ratio"),
    F(TFBFXRecord, Quantity, "数量", "Quantity"),
    F(TFBFXRecord, Rate, "建安单价", "Rate"),
    F(TFBFXRecord, Total, "建安合价", "Total"),
    F(TFBFXRecord, EquipmentRate, "设备费单价", "EquipmentRate"),
    F(TFBFXRecord, EquipmentTotal, "设备费合价", "EquipmentTotal"),
    F(TFBFXRecord, Labor, "人工费", "Labor"),
    F(TFBFXRecord, MaterialCost, "材料费", "Machine"),
    F(TFBFXRecord, MachineCost, "机械费", "Material"),
    F(TFBFXRecord, Other, "其他费", "Other"),
    F(TFBFXRecord, Measures, "措施费", "Measures"),
    F(TFBFXRecord, Overhead, "管理费", "Overhead"),
    F(TFBFXRecord, Fees, "规费", "Fees"),
    F(TFBFXRecord, Profit, "利润", "Profit"),
    F(TFBFXRecord, Materialreserve, "材料补差", "Materialreserve"),
    F(TFBFXRecord, Taxes, "税金", "Taxes"),
    F(TFBFXRecord, RatePrivilege, "单价优惠", "RatePrivilege"),
    F(TFBFXRecord, Remark, "备注", "Remark"),
    F(TFBFXRecord, Variable, "变量", "Variable"),
    F(TFBFXRecord, Mainflag, "主要清单", "Mainflag"),
    F(TFBFXRecord, RateGroup, "单价组合", "RateGroup"),
    F(TFBFXRecord, DEID, "定额ID", "DEID"),
    F(TFBFXRecord, RateClass, "取费类别", "RateClass"),
    F(TFBFXRecord, TechnicalTerm, "主要技术条款编码", "TechnicalTerm"),
    F(TFBFXRecord, LaborReserve, "人工补差", "LaborReserve"),
    F(TFBFXRecord, ArchitecturePriceUpper, "建安单价上限", "ArchitecturePriceUpper"),
    F(TFBFXRecord, ArchitecturePriceLower, "建安单价下限", "ArchitecturePriceLower"),
    F(TFBFXRecord, EquipmentPriceUpper, "设备费单价上限", "EquipmentPriceUpper"),
    F(TFBFXRecord, EquipmentPriceLower, "设备费单价下限", "EquipmentPriceLower"),
};

const TFieldDef kDEQF[] = {
    HEAD(TDEQFRecord),
    F(TDEQFRecord, OrdCode, "序号", "OrdCode"), F(TDEQFRecord, Name, "费用名称", "Name"),
    F(TDEQFRecord, Unit, "单位", "Unit"),       F(TDEQFRecord, Rate, "费率", "Rate"),
    F(TDEQFRecord, Total, "金额", "Total"),     F(TDEQFRecord, Remark, "备注", "Remark"),
    F(TDEQFRecord, Formula, "计算公式", "Formula"), F(TDEQFRecord, FeeID, "费ID", "FeeID"),
};

const TFieldDef kDEHL[] = {
    HEAD(TDEHLRecord),
    F(TDEHLRecord, OrdCode, "序号", "OrdCode"),
    F(TDEHLRecord, Code, "编码", "Code"),
    F(TDEHLRecord, Name, "材料名称", "Name"),
    F(TDEHLRecord, Spe, "型号规格", "Spe"),
    F(TDEHLRecord, Unit, "计量单位", "Unit"),
    F(TDEHLRecord, Quantity, "数量", "Quantity"),
    F(TDEHLRecord, Price, "单价", "Price"),
    F(TDEHLRecord, LimitedPrice, "限价", "LimitedPrice"),
    F(TDEHLRecord, Remark, "备注", "Remark"),
    F(TDEHLRecord, ResourceType, "人材机类别", "ResourceType"),
};

const TFieldDef kRCJUnit[] = {
    HEAD(TRCJUnitRecord),
    F(TRCJUnitRecord, OrdCode, "序号", "OrdCode"),
    F(TRCJUnitRecord, Code, "编码", "Code"),
    F(TRCJUnitRecord, Name, "材料名称", "Name"),
    F(TRCJUnitRecord, Spe, "型号规格", "Spe"),
    F(TRCJUnitRecord, Unit, "计量单位", "Unit"),
    F(TRCJUnitRecord, Quantity, "数量", "Quantity"),
    F(TRCJUnitRecord, Price, "单价", "Price"),
    F(TRCJUnitRecord, LimitedPrice, "限价", "LimitedPrice"),
    F(TRCJUnitRecord, MaterialsBC, "材料补差", "MaterialsBC"),
    F(TRCJUnitRecord, TC, "特材", "TC"),
    F(TRCJUnitRecord, Remark, "备注", "Remark"),
    F(TRCJUnitRecord, SupplyPrice, "供应单价", "SupplyPrice"),
    F(TRCJUnitRecord, YSPrice, "预算价", "YSPrice"),
    F(TRCJUnitRecord, SupplyCondition, "供应条件", "SupplyCondition"),
    F(TRCJUnitRecord, ResourceType, "人材机类别", "ResourceType"),
    F(TRCJUnitRecord, Evaluated, "评审项", ""),
    F(TRCJUnitRecord, TenderProvided, "招标提供的材料", ""),
    F(TRCJUnitRecord, InEvaluation, "参与评审的材料或设备", ""),
    F(TRCJUnitRecord, ResourceMark, "", "ResourceMark"),
};

const TFieldDef kPHB[] = {
    HEAD(TPHBRecord),
    F(TPHBRecord, OrdCode, "序号", "OrdCode"),
    F(TPHBRecord, Code, "编码", "Code"),
    F(TPHBRecord, ConcreteStrength, "混凝土强度", "ConcreteStrength"),
    F(TPHBRecord, CementStrength, "水泥强度", "CementStrength"),
    F(TPHBRecord, Grading, "级配", "Grading"),
    F(TPHBRecord, WaterCementRatio, "水灰比", "WaterCementRatio"),
    F(TPHBRecord, Cement, "水泥", "Cement"),
    F(TPHBRecord, Sand, "砂", "Sand"),
    F(TPHBRecord, Pebble, "石", "Pebble"),
    F(TPHBRecord, Water, "水", "Water"),
    F(TPHBRecord, Admixture, "掺合料", "Admixture"),
    F(TPHBRecord, Additive, "外加剂", "Additive"),
    F(TPHBRecord, Price, "单价", "Price"),
    F(TPHBRecord, ConcreteBC, "补差", "ConcreteBC"),
    F(TPHBRecord, Remark, "备注", "Remark"),
    F(TPHBRecord, unused2, "", ""),
};

const TFieldDef kPHBCL[] = {
    HEAD(TPHBCLRecord),
    F(TPHBCLRecord, Code, "", "Code"),
    F(TPHBCLRecord, Unit, "", "Unit"),
    F(TPHBCLRecord, LimitedPrice, "", "LimitedPrice"),
    F(TPHBCLRecord, MaterialsBC, "", "MaterialsBC"),
};

const TFieldDef kConstruct[] = {
    HEAD(TConstructRecord),
    F(TConstructRecord, OrdCode, "序号", "OrdCode"),
    F(TConstructRecord, Code, "编码", "Code"),
    F(TConstructRecord, Name, "机械名称", "Name"),
    F(TConstructRecord, Spe, "型号规格", "Spe"),
    F(TConstructRecord, unusedText, "", ""),
    F(TConstructRecord, unused1, "", ""),
    F(TConstructRecord, FirstKindCost, "一类费用", "FirstKindCost"),
    F(TConstructRecord, Labour, "人工", "Labour"),
    F(TConstructRecord, Gasoline, "汽油", "Gasoline"),
    F(TConstructRecord, Diesel, "柴油", "Diesel"),
    F(TConstructRecord, Electricity, "电", "Electricity"),
    F(TConstructRecord, Wind, "风", "Wind"),
    F(TConstructRecord, Water, "水", "Water"),
    F(TConstructRecord, Coal, "煤", "Coal"),
    F(TConstructRecord, Firewood, "木柴", "Firewood"),
    F(TConstructRecord, SecondKindCost, "二类费用", "SecondKindCost"),
    F(TConstructRecord, Total, "合计", "Total"),
    F(TConstructRecord, MachineBC, "补差", "MachineBC"),
    F(TConstructRecord, Remark, "备注", "Remark"),
    F(TConstructRecord, Depreciation, "折旧费", "Depreciation"),
    F(TConstructRecord, Service, "维修费", "Service"),
    F(TConstructRecord, Installation, "安拆费", "Installation"),
    F(TConstructRecord, Mark, "标记", "Mark"),
};

const TFieldDef kConstructCL[] = {
    HEAD(TConstructCLRecord),
    F(TConstructCLRecord, Code, "", "Code"),
    F(TConstructCLRecord, Unit, "", "Unit"),
    F(TConstructCLRecord, LimitedPrice, "", "LimitedPrice"),
};

const TFieldDef kFSD[] = {
    HEAD(TFSDRecord),
    F(TFSDRecord, Code, "序号", "Code"),       F(TFSDRecord, Name, "名称", "Name"),
    F(TFSDRecord, Unit, "单位", "Unit"),       F(TFSDRecord, Fomulas, "计算公式", "Fomulas"),
    F(TFSDRecord, Total, "合计", "Total"),     F(TFSDRecord, Remark, "备注", "Remark"),
};

const TFieldDef kSSL[] = {
    HEAD(TSSLRecord),
    F(TSSLRecord, Code, "序号", "Code"),       F(TSSLRecord, Name, "名称", "Name"),
    F(TSSLRecord, Unit, "单位", "Unit"),       F(TSSLRecord, Fomulas, "计算公式", "Fomulas"),
    F(TSSLRecord, Price, "单价", "Price"),     F(TSSLRecord, Ratio, "系数", "Ratio"),
    F(TSSLRecord, Total, "合计", "Total"),     F(TSSLRecord, Remark, "备注", "Remark"),
};

const TFieldDef kSSLGX[] = {
    HEAD(TSSLGXRecord),
    F(TSSLGXRecord, Code, "序号", "Code"),
    F(TSSLGXRecord, Name, "名称", "Name"),
    F(TSSLGXRecord, Fomulas, "单价组成", "Fomulas"),
    F(TSSLGXRecord, Price, "单价", "Price"),
};

const TFieldDef kQTZYXM[] = {
    F(TQTZYXMRecord, FlagLock, "", "FlagLock"),
    F(TQTZYXMRecord, Name, "名称", ""),
    F(TQTZYXMRecord, Content, "内容", ""),
    F(TQTZYXMRecord, FileName, "文件名", ""),
};

#undef HEAD
#undef F

const TRecordDef kRecordDefs[] = {
    {"JBXX", sizeof(TJBXXRecord), kJBXX},
    {"FeeCal", sizeof(TFeeCalRecord), kFeeCal},
    {"OOUnit", sizeof(TOOUnitRecord), kOOUnit},
    {"FBFX", sizeof(TFBFXRecord), kFBFX},
    {"DEQF", sizeof(TDEQFRecord), kDEQF},
    {"DEHL", sizeof(TDEHLRecord), kDEHL},
    {"RCJUnit", sizeof(TRCJUnitRecord), kRCJUnit},
    {"PHB", sizeof(TPHBRecord), kPHB},
    {"PHBCL", sizeof(TPHBCLRecord), kPHBCL},
    {"Construct", sizeof(TConstructRecord), kConstruct},
    {"ConstructCL", sizeof(TConstructCLRecord), kConstructCL},
    {"FSD", sizeof(TFSDRecord), kFSD},
    {"SSL", sizeof(TSSLRecord), kSSL},
    {"SSLGX", sizeof(TSSLGXRecord), kSSLGX},
    {"QTZYXM", sizeof(TQTZYXMRecord), kQTZYXM},
};

using L = TLayoutId;
using T = TTableId;
const TTableDef kTables[kTableCount] = {
    {T::JBXX, "JBXX", "基本信息", "JBXX", "JBXX", "正在保存基本信息数据...", L::JBXX},
    {T::FLSZ, "FLSZ", "费率设置", "FLSZ", "FLSZ", "正在保存费率设置数据...", L::FeeCal},
    {T::GCHZ, "GCHZ", "工程汇总", "GCHZ", "GCHZ", "正在保存工程汇总数据...", L::OOUnit},
    {T::QTXM, "QTXM", "其他项目", "QTXM", "QTXM", "正在保存其他项目数据...", L::OOUnit},
    {T::LXXM, "LXXM", "零星项目", "LXGZ", "LXXM", "正在保存零星项目数据...", L::OOUnit},
    {T::JZGC, "JZGC", "建筑工程", "JZBF", "JZBF", "正在保存建筑工程数据...", L::FBFX},
    {T::JDGC, "JDGC", "机电工程", "JDBF", "JDBF", "正在保存机电工程数据...", L::FBFX},
    {T::JSGC, "JSGC", "金属工程", "JSBF", "JSBF", "正在保存金属工程数据...", L::FBFX},
    {T::CSXM, "CSXM", "措施项目", "LSBF", "CSXM", "正在保存措施项目数据...", L::FBFX},
    {T::ZYCL, "ZYCL", "主要材料", "ZYCL", "ZYCL", "正在保存主要材料数据...", L::RCJUnit},
    {T::CJHZ, "CJHZ", "材机汇总", "RCJHZ", "CJHZ", "正在保存材机汇总数据...", L::RCJUnit},
    {T::JGCL, "JGCL", "甲供材料", "JGCL", "JGCL", "正在保存甲供材料数据...", L::RCJUnit},
    {T::JGJX, "JGJX", "甲供机械", "JGJX", "JGJX", "正在保存甲供机械数据...", L::RCJUnit},
    {T::PHB, "PHB", "配合比", "HNTSJPHB", "PHB", "正在保存配合比数据...", L::PHB},
    {T::PHBCL, "PHBCL", "配合比材料", "", "", "正在保存配合比材料数据...", L::PHBCL},
    {T::JXTB, "JXTB", "机械台班", "SGJXTB", "JXTB", "正在保存机械台班数据...", L::Construct},
    {T::JXTBCL, "JXTBCL", "机械台班材料", "", "", "正在保存机械台班材料数据...", L::ConstructCL},
    {T::FDJ, "FDJ", "风单价", "", "", "正在保存风单价数据...", L::FSD},
    {T::SDJ, "SDJ", "水单价", "", "", "正在保存水单价数据...", L::FSD},
    {T::DDJ, "DDJ", "电单价", "", "", "正在保存电电价数据...", L::FSD},
    {T::SSL, "SSL", "砂石料单价", "", "", "正在保存砂石料单价数据...", L::SSL},
    {T::SSLGX, "SSLGX", "砂石料工序", "", "", "正在保存砂石料工序数据...", L::SSLGX},
    {T::QTZYXM, "QTZYXM", "其他专业项目", "", "", "正在保存其他主要项目数据...", L::QTZYXM},
};

[[noreturn]] void Refuse(const TFieldDef& f) {
    throw std::invalid_argument(std::string("字段“") + std::string(f.Key()) + "”的值无效");
}

} // namespace

const TFieldDef* TRecordDef::Find(std::string_view n) const {
    for (const auto& f : fields)
        if (*f.caption && n == f.caption)
            return &f;
    for (const auto& f : fields)
        if (*f.exchange && n == f.exchange)
            return &f;
    return nullptr;
}

const TRecordDef& RecordDef(TLayoutId id) {
    return kRecordDefs[static_cast<int>(id)];
}

std::span<const TTableDef> TableCatalogue() {
    return kTables;
}

const TTableDef& TableDef(TTableId id) {
    return kTables[static_cast<int>(id)];
}

const TTableDef* FindTable(std::string_view code) {
    for (const auto& t : kTables)
        if (code == t.code)
            return &t;
    for (const auto& t : kTables)
        if (*t.moduleCode && code == t.moduleCode)
            return &t;
    return nullptr;
}

TFieldValue GetField(const std::uint8_t* rec, const TFieldDef& f) {
    const std::uint8_t* p = rec + f.offset;
    switch (f.type) {
    case TFieldType::Guid: {
        TGuidBytes g;
        std::memcpy(g.data(), p, 16);
        return g;
    }
    case TFieldType::Int: {
        std::int32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    case TFieldType::Float: {
        double v;
        std::memcpy(&v, p, 8);
        return v;
    }
    case TFieldType::Bool:
        return *p != 0;
    case TFieldType::SText: {
        const std::size_t len = std::min<std::size_t>(*p, f.capacity);
        return GbkToUtf8(std::string_view(reinterpret_cast<const char*>(p + 1), len));
    }
    case TFieldType::ZText: {
        const char* s = reinterpret_cast<const char*>(p);
        return GbkToUtf8(std::string_view(s, strnlen(s, f.capacity - 1u)));
    }
    }
    return std::string();
}

void SetField(std::uint8_t* rec, const TFieldDef& f, const TFieldValue& value) {
    std::uint8_t* p = rec + f.offset;
    switch (f.type) {
    case TFieldType::Guid: {
        TGuidBytes g{};
        if (auto* gv = std::get_if<TGuidBytes>(&value))
            g = *gv;
        else if (auto* s = std::get_if<std::string>(&value)) {
            TGuid parsed;
            if (!s->empty() && !StringToGuid(*s, parsed))
                Refuse(f);
            if (!s->empty())
                g = parsed;
        } else
            Refuse(f);
        std::memcpy(p, g.data(), 16);
        return;
    }
    case TFieldType::Int:
    case TFieldType::Float: {
        double d;
        if (auto* i = std::get_if<std::int32_t>(&value))
            d = *i;
        else if (auto* dv = std::get_if<double>(&value))
            d = *dv;
        else if (auto* b = std::get_if<bool>(&value))
            d = *b ? 1 : 0;
        else if (auto* s = std::get_if<std::string>(&value)) {
            if (s->empty())
                d = 0;
            else if (!ParseDouble(*s, d))
                Refuse(f);
        } else
            Refuse(f);
        if (f.type == TFieldType::Float) {
            std::memcpy(p, &d, 8);
        } else {
            if (!(d >= INT32_MIN && d <= INT32_MAX) || d != std::trunc(d))
                Refuse(f);
            const std::int32_t v = static_cast<std::int32_t>(d);
            std::memcpy(p, &v, 4);
        }
        return;
    }
    case TFieldType::Bool: {
        bool b;
        if (auto* bv = std::get_if<bool>(&value))
            b = *bv;
        else if (auto* i = std::get_if<std::int32_t>(&value))
            b = *i != 0;
        else if (auto* dv = std::get_if<double>(&value))
            b = *dv != 0;
        else if (auto* s = std::get_if<std::string>(&value))
            b = !s->empty() && *s != "0" && *s != "false" && *s != "False";
        else
            Refuse(f);
        *p = b ? 1 : 0;
        return;
    }
    case TFieldType::SText:
    case TFieldType::ZText: {
        std::string text;
        if (auto* s = std::get_if<std::string>(&value))
            text = *s;
        else if (auto* i = std::get_if<std::int32_t>(&value))
            text = std::to_string(*i);
        else if (auto* dv = std::get_if<double>(&value))
            text = NumberText(*dv);
        else if (auto* b = std::get_if<bool>(&value))
            text = *b ? "1" : "0";
        else
            Refuse(f);
        std::string gbk = Utf8ToGbk(text);
        if (f.type == TFieldType::ZText) {
            gbk = std::string(CutGbk(gbk.substr(0, gbk.find('\0')), f.capacity - 1u));
            std::memcpy(p, gbk.data(), gbk.size());
            std::memset(p + gbk.size(), 0, f.capacity - gbk.size());
        } else {
            gbk = std::string(CutGbk(gbk, f.capacity));
            *p = static_cast<std::uint8_t>(gbk.size());
            std::memcpy(p + 1, gbk.data(), gbk.size());
            std::memset(p + 1 + gbk.size(), 0, f.capacity - gbk.size());
        }
        return;
    }
    }
}

} // namespace kv
