#pragma once
// Record layouts of the 23 project tables and the two nested bill lists.
// A record is the very block of bytes the container file stores: fields are
// little-endian, doubles sit at multiples of 8, text is GBK. Every offset is
// pinned below, so a layout cannot drift from the file format.

#include "core/u_Codec.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kv {

// The empty marker that new rows hold in their number fields.
inline constexpr std::int32_t EmptyNumber = INT32_MIN;
inline constexpr double EmptyNumberF = static_cast<double>(INT32_MIN);

#pragma pack(push, 1)

// S[n]: a length byte and n bytes of GBK text.
template <std::size_t N> struct SStr {
    std::uint8_t len;
    char data[N];

    std::string_view Raw() const { return {data, len <= N ? len : N}; }
    std::string Get() const { return GbkToUtf8(Raw()); }
    void SetRaw(std::string_view gbk) {
        gbk = CutGbk(gbk, N);
        len = static_cast<std::uint8_t>(gbk.size());
        std::memcpy(data, gbk.data(), gbk.size());
        std::memset(data + gbk.size(), 0, N - gbk.size());
    }
    void Set(std::string_view utf8) { SetRaw(Utf8ToGbk(utf8)); }
};

// Z[n]: NUL-terminated GBK text in n bytes (at most n-1 characters).
template <std::size_t N> struct ZStr {
    char data[N];

    std::string_view Raw() const { return {data, strnlen(data, N - 1)}; }
    std::string Get() const { return GbkToUtf8(Raw()); }
    void SetRaw(std::string_view gbk) {
        gbk = CutGbk(gbk.substr(0, gbk.find('\0')), N - 1);
        std::memcpy(data, gbk.data(), gbk.size());
        std::memset(data + gbk.size(), 0, N - gbk.size());
    }
    void Set(std::string_view utf8) { SetRaw(Utf8ToGbk(utf8)); }
};

using TGuidBytes = std::array<std::uint8_t, 16>;

struct TJBXXRecord {
    TGuidBytes UID;
    std::int32_t FlagLock;
    SStr<30> OrdCode;     // 序号
    SStr<255> Name;       // 项目名称
    SStr<20> Unit;        // 单位
    SStr<255> Content;    // 内容
    SStr<255> Remark;     // 备注
    SStr<255> Variable;   // 引用号
    SStr<20> Required;    // 必填项
    std::uint8_t pad1[3];
};

struct TFeeCalRecord {
    TGuidBytes UID;
    std::int32_t FlagLock;
    SStr<30> Code;            // 序号
    SStr<255> Name;           // 费率名称
    std::uint8_t pad1[5];
    double MeasuresUpper;     // 措施费上限
    double MeasuresLower;     // 措施费下限
    double MeasuresFee;       // 管理费
    double IndirectFee;       // 规费
    double ProfitFee;         // 利润
    double TaxesFee;          // 税金
    double Discount;          // 单价优惠
    std::int32_t RateID;      // 费率ID
    SStr<255> Remark;         // 备注
    SStr<30> Variable;        // 引用号
    std::uint8_t pad2[5];
};

struct TOOUnitRecord {
    TGuidBytes UID;
    std::int32_t FlagLock;
    SStr<30> OrdCode;     // 序号
    SStr<255> Name;       // 项目名称
    SStr<20> Unit;        // 单位
    double Total;         // 合计
    SStr<255> Remark;     // 备注
    SStr<30> Variable;    // 引用号
    SStr<255> Quantity;   // 数量 (text)
    std::uint8_t pad1[1];
    double Price;         // 单价
    SStr<255> Spe;        // 型号规格
    std::int32_t Level;   // outline level
    std::uint8_t pad2[4];
};

struct TFBFXRecord {
    TGuidBytes UID;
    std::int32_t FlagLock;
    SStr<30> OrdCode;            // 序号
    SStr<30> Code;               // 项目编码
    SStr<20> Type;               // 类别
    ZStr<2048> Name;             // 项目名称
    ZStr<2048> Attr;             // 项目特征
    SStr<20> Unit;               // 单位
    SStr<255> Fomulas;           // 计算公式
    std::uint8_t pad1[4];
    double Ratio;                // 系数
    double Quantity;             // 数量
    double Rate;                 // 建安单价
    double Total;                // 建安合价
    double EquipmentRate;        // 设备费单价
    double EquipmentTotal;       // 设备费合价
    double Labor;                // 人工费
    double MaterialCost;         // 材料费 (exchanged as Machine)
    double MachineCost;          // 机械费 (exchanged as Material)
    double Other;                // 其他费
    double Measures;             // 措施费
    double Overhead;             // 管理费
    double Fees;                 // 规费
    double Profit;               // 利润
    double Materialreserve;      // 材料补差
    double Taxes;                // 税金
    double RatePrivilege;        // 单价优惠
    SStr<255> Remark;            // 备注
    SStr<100> Variable;          // 变量
    std::uint8_t Mainflag;       // 主要清单
    SStr<255> RateGroup;         // 单价组合
    std::uint8_t pad2[2];
    std::int32_t DEID;           // 定额ID
    std::int32_t RateClass;      // 取费类别
    SStr<255> TechnicalTerm;     // 主要技术条款编码
    double LaborReserve;         // 人工补差
    double ArchitecturePriceUpper; // 建安单价上限
    double ArchitecturePriceLower; // 建安单价下限
    double EquipmentPriceUpper;    // 设备费单价上限
    double EquipmentPriceLower;    // 设备费单价下限
};

struct TDEQFRecord {
    TGuidBytes UID;
    std::int32_t FlagLock;
    SStr<30> OrdCode;     // 序号
    SStr<255> Name;       // 费用名称
    SStr<20> Unit;        // 单位
    double Rate;          // 费率
    double Total;         // 金额
    SStr<255> Remark;     // 备注
    SStr<255> Formula;    // 计算公式
    std::int32_t FeeID;   // 费ID
    std::uint8_t pad1[4];
};

struct TDEHLRecord {
    TGuidBytes UID;
    std::int32_t FlagLock;
    SStr<30> OrdCode;        // 序号
    SStr<30> Code;           // 编码
    SStr<255> Name;          // 材料名称
    SStr<255> Spe;           // 型号规格
    SStr<20> Unit;           // 计量单位
    std::uint8_t pad1[1];
    double Quantity;         // 数量
    double Price;            // 单价
    double LimitedPrice;     // 限价
    SStr<30> Remark;         // 备注
    SStr<30> ResourceType;   // 人材机类别
    std::uint8_t pad2[2];
};

struct TRCJUnitRecord {
    TGuidBytes UID;
    std::int32_t FlagLock;
    SStr<30> OrdCode;            // 序号
    SStr<30> Code;               // 编码
    SStr<255> Name;              // 材料名称
    SStr<255> Spe;               // 型号规格
    SStr<20> Unit;               // 计量单位
    std::uint8_t pad1[1];
    double Quantity;             // 数量
    double Price;                // 单价
    double LimitedPrice;         // 限价
    double MaterialsBC;          // 材料补差
    SStr<30> TC;                 // 特材
    SStr<30> Remark;             // 备注
    std::uint8_t pad2[2];
    double SupplyPrice;          // 供应单价
    double YSPrice;              // 预算价
    SStr<255> SupplyCondition;   // 供应条件
    SStr<30> ResourceType;       // 人材机类别
    std::uint8_t Evaluated;      // 评审项
    std::uint8_t TenderProvided; // 招标提供的材料
    std::uint8_t InEvaluation;   // 参与评审的材料或设备
    std::uint8_t ResourceMark;   // resource mark
    std::uint8_t pad3[5];
};

struct TPHBRecord {
    TGuidBytes UID;
    std::int32_t FlagLock;
    SStr<30> OrdCode;            // 序号
    SStr<30> Code;               // 编码
    SStr<30> ConcreteStrength;   // 混凝土强度
    SStr<30> CementStrength;     // 水泥强度
    SStr<30> Grading;            // 级配
    SStr<30> WaterCementRatio;   // 水灰比
    std::uint8_t pad1[2];
    double Cement;               // 水泥
    double Sand;                 // 砂
    double Pebble;               // 石
    double Water;                // 水
    double Admixture;            // 掺合料
    double Additive;             // 外加剂
    double Price;                // 单价
    double ConcreteBC;           // 补差
    SStr<255> Remark;            // 备注
    std::uint8_t unused1[24];
    double unused2;
};

struct TPHBCLRecord {
    TGuidBytes UID;
    std::int32_t FlagLock;
    SStr<30> Code;
    SStr<20> Unit;
    double LimitedPrice;
    double MaterialsBC;
};

struct TConstructRecord {
    TGuidBytes UID;
    std::int32_t FlagLock;
    SStr<30> OrdCode;        // 序号
    SStr<30> Code;           // 编码
    SStr<255> Name;          // 机械名称
    SStr<255> Spe;           // 型号规格
    SStr<20> unusedText;     // kept through conversion
    std::uint8_t pad1[1];
    double FirstKindCost;    // 一类费用
    double Labour;           // 人工
    double Gasoline;         // 汽油
    double Diesel;           // 柴油
    double Electricity;      // 电
    double Wind;             // 风
    double Water;            // 水
    double Coal;             // 煤
    double Firewood;         // 木柴
    double SecondKindCost;   // 二类费用
    double Total;            // 合计
    double MachineBC;        // 补差
    SStr<255> Remark;        // 备注
    double unused1;
    double Depreciation;     // 折旧费
    double Service;          // 维修费
    double Installation;     // 安拆费
    std::int32_t Mark;       // 标记
    std::uint8_t pad2[4];
};

struct TConstructCLRecord {
    TGuidBytes UID;
    std::int32_t FlagLock;
    SStr<30> Code;
    SStr<20> Unit;
    double LimitedPrice;
};

struct TFSDRecord {
    TGuidBytes UID;
    std::int32_t FlagLock;
    SStr<30> Code;        // 序号
    SStr<255> Name;       // 名称
    SStr<20> Unit;        // 单位
    SStr<255> Fomulas;    // 计算公式
    double Total;         // 合计
    SStr<255> Remark;     // 备注
};

struct TSSLRecord {
    TGuidBytes UID;
    std::int32_t FlagLock;
    SStr<30> Code;        // 序号
    SStr<255> Name;       // 名称
    SStr<20> Unit;        // 单位
    SStr<255> Fomulas;    // 计算公式
    double Price;         // 单价
    double Ratio;         // 系数
    double Total;         // 合计
    SStr<255> Remark;     // 备注
};

struct TSSLGXRecord {
    TGuidBytes UID;
    std::int32_t FlagLock;
    SStr<30> Code;          // 序号
    SStr<255> Name;         // 名称
    ZStr<2048> Fomulas;     // 单价组成
    std::uint8_t pad1[5];
    double Price;           // 单价
};

struct TQTZYXMRecord {
    std::int32_t FlagLock;
    SStr<255> Name;       // 名称
    SStr<255> Content;    // 内容
    SStr<255> FileName;   // 文件名
};

#pragma pack(pop)

#define KV_AT(T, f, off) static_assert(offsetof(T, f) == (off), #T "." #f)

static_assert(sizeof(TJBXXRecord) == 1120);
KV_AT(TJBXXRecord, FlagLock, 16); KV_AT(TJBXXRecord, OrdCode, 20); KV_AT(TJBXXRecord, Name, 51);
KV_AT(TJBXXRecord, Unit, 307); KV_AT(TJBXXRecord, Content, 328); KV_AT(TJBXXRecord, Remark, 584);
KV_AT(TJBXXRecord, Variable, 840); KV_AT(TJBXXRecord, Required, 1096); KV_AT(TJBXXRecord, pad1, 1117);

static_assert(sizeof(TFeeCalRecord) == 664);
KV_AT(TFeeCalRecord, Code, 20); KV_AT(TFeeCalRecord, Name, 51); KV_AT(TFeeCalRecord, pad1, 307);
KV_AT(TFeeCalRecord, MeasuresUpper, 312); KV_AT(TFeeCalRecord, MeasuresLower, 320);
KV_AT(TFeeCalRecord, MeasuresFee, 328); KV_AT(TFeeCalRecord, IndirectFee, 336);
KV_AT(TFeeCalRecord, ProfitFee, 344); KV_AT(TFeeCalRecord, TaxesFee, 352);
KV_AT(TFeeCalRecord, Discount, 360); KV_AT(TFeeCalRecord, RateID, 368);
KV_AT(TFeeCalRecord, Remark, 372); KV_AT(TFeeCalRecord, Variable, 628); KV_AT(TFeeCalRecord, pad2, 659);

static_assert(sizeof(TOOUnitRecord) == 1152);
KV_AT(TOOUnitRecord, OrdCode, 20); KV_AT(TOOUnitRecord, Name, 51); KV_AT(TOOUnitRecord, Unit, 307);
KV_AT(TOOUnitRecord, Total, 328); KV_AT(TOOUnitRecord, Remark, 336); KV_AT(TOOUnitRecord, Variable, 592);
KV_AT(TOOUnitRecord, Quantity, 623); KV_AT(TOOUnitRecord, pad1, 879); KV_AT(TOOUnitRecord, Price, 880);
KV_AT(TOOUnitRecord, Spe, 888); KV_AT(TOOUnitRecord, Level, 1144); KV_AT(TOOUnitRecord, pad2, 1148);

static_assert(sizeof(TFBFXRecord) == 5536);
KV_AT(TFBFXRecord, OrdCode, 20); KV_AT(TFBFXRecord, Code, 51); KV_AT(TFBFXRecord, Type, 82);
KV_AT(TFBFXRecord, Name, 103); KV_AT(TFBFXRecord, Attr, 2151); KV_AT(TFBFXRecord, Unit, 4199);
KV_AT(TFBFXRecord, Fomulas, 4220); KV_AT(TFBFXRecord, pad1, 4476); KV_AT(TFBFXRecord, Ratio, 4480);
KV_AT(TFBFXRecord, Quantity, 4488); KV_AT(TFBFXRecord, Rate, 4496); KV_AT(TFBFXRecord, Total, 4504);
KV_AT(TFBFXRecord, EquipmentRate, 4512); KV_AT(TFBFXRecord, EquipmentTotal, 4520);
KV_AT(TFBFXRecord, Labor, 4528); KV_AT(TFBFXRecord, MaterialCost, 4536);
KV_AT(TFBFXRecord, MachineCost, 4544); KV_AT(TFBFXRecord, Other, 4552);
KV_AT(TFBFXRecord, Measures, 4560); KV_AT(TFBFXRecord, Overhead, 4568); KV_AT(TFBFXRecord, Fees, 4576);
KV_AT(TFBFXRecord, Profit, 4584); KV_AT(TFBFXRecord, Materialreserve, 4592);
KV_AT(TFBFXRecord, Taxes, 4600); KV_AT(TFBFXRecord, RatePrivilege, 4608);
KV_AT(TFBFXRecord, Remark, 4616); KV_AT(TFBFXRecord, Variable, 4872); KV_AT(TFBFXRecord, Mainflag, 4973);
KV_AT(TFBFXRecord, RateGroup, 4974); KV_AT(TFBFXRecord, pad2, 5230); KV_AT(TFBFXRecord, DEID, 5232);
KV_AT(TFBFXRecord, RateClass, 5236); KV_AT(TFBFXRecord, TechnicalTerm, 5240);
KV_AT(TFBFXRecord, LaborReserve, 5496); KV_AT(TFBFXRecord, ArchitecturePriceUpper, 5504);
KV_AT(TFBFXRecord, ArchitecturePriceLower, 5512); KV_AT(TFBFXRecord, EquipmentPriceUpper, 5520);
KV_AT(TFBFXRecord, EquipmentPriceLower, 5528);

static_assert(sizeof(TDEQFRecord) == 864);
KV_AT(TDEQFRecord, OrdCode, 20); KV_AT(TDEQFRecord, Name, 51); KV_AT(TDEQFRecord, Unit, 307);
KV_AT(TDEQFRecord, Rate, 328); KV_AT(TDEQFRecord, Total, 336); KV_AT(TDEQFRecord, Remark, 344);
KV_AT(TDEQFRecord, Formula, 600); KV_AT(TDEQFRecord, FeeID, 856); KV_AT(TDEQFRecord, pad1, 860);

static_assert(sizeof(TDEHLRecord) == 704);
KV_AT(TDEHLRecord, OrdCode, 20); KV_AT(TDEHLRecord, Code, 51); KV_AT(TDEHLRecord, Name, 82);
KV_AT(TDEHLRecord, Spe, 338); KV_AT(TDEHLRecord, Unit, 594); KV_AT(TDEHLRecord, pad1, 615);
KV_AT(TDEHLRecord, Quantity, 616); KV_AT(TDEHLRecord, Price, 624); KV_AT(TDEHLRecord, LimitedPrice, 632);
KV_AT(TDEHLRecord, Remark, 640); KV_AT(TDEHLRecord, ResourceType, 671); KV_AT(TDEHLRecord, pad2, 702);

static_assert(sizeof(TRCJUnitRecord) == 1024);
KV_AT(TRCJUnitRecord, OrdCode, 20); KV_AT(TRCJUnitRecord, Code, 51); KV_AT(TRCJUnitRecord, Name, 82);
KV_AT(TRCJUnitRecord, Spe, 338); KV_AT(TRCJUnitRecord, Unit, 594); KV_AT(TRCJUnitRecord, Quantity, 616);
KV_AT(TRCJUnitRecord, Price, 624); KV_AT(TRCJUnitRecord, LimitedPrice, 632);
KV_AT(TRCJUnitRecord, MaterialsBC, 640); KV_AT(TRCJUnitRecord, TC, 648); KV_AT(TRCJUnitRecord, Remark, 679);
KV_AT(TRCJUnitRecord, pad2, 710); KV_AT(TRCJUnitRecord, SupplyPrice, 712);
KV_AT(TRCJUnitRecord, YSPrice, 720); KV_AT(TRCJUnitRecord, SupplyCondition, 728);
KV_AT(TRCJUnitRecord, ResourceType, 984); KV_AT(TRCJUnitRecord, Evaluated, 1015);
KV_AT(TRCJUnitRecord, TenderProvided, 1016); KV_AT(TRCJUnitRecord, InEvaluation, 1017);
KV_AT(TRCJUnitRecord, ResourceMark, 1018); KV_AT(TRCJUnitRecord, pad3, 1019);

static_assert(sizeof(TPHBRecord) == 560);
KV_AT(TPHBRecord, Code, 51); KV_AT(TPHBRecord, ConcreteStrength, 82); KV_AT(TPHBRecord, CementStrength, 113);
KV_AT(TPHBRecord, Grading, 144); KV_AT(TPHBRecord, WaterCementRatio, 175); KV_AT(TPHBRecord, pad1, 206);
KV_AT(TPHBRecord, Cement, 208); KV_AT(TPHBRecord, Sand, 216); KV_AT(TPHBRecord, Pebble, 224);
KV_AT(TPHBRecord, Water, 232); KV_AT(TPHBRecord, Admixture, 240); KV_AT(TPHBRecord, Additive, 248);
KV_AT(TPHBRecord, Price, 256); KV_AT(TPHBRecord, ConcreteBC, 264); KV_AT(TPHBRecord, Remark, 272);
KV_AT(TPHBRecord, unused1, 528); KV_AT(TPHBRecord, unused2, 552);

static_assert(sizeof(TPHBCLRecord) == 88);
KV_AT(TPHBCLRecord, Code, 20); KV_AT(TPHBCLRecord, Unit, 51); KV_AT(TPHBCLRecord, LimitedPrice, 72);
KV_AT(TPHBCLRecord, MaterialsBC, 80);

static_assert(sizeof(TConstructRecord) == 1008);
KV_AT(TConstructRecord, Code, 51); KV_AT(TConstructRecord, Name, 82); KV_AT(TConstructRecord, Spe, 338);
KV_AT(TConstructRecord, unusedText, 594); KV_AT(TConstructRecord, FirstKindCost, 616);
KV_AT(TConstructRecord, Labour, 624); KV_AT(TConstructRecord, Gasoline, 632);
KV_AT(TConstructRecord, Diesel, 640); KV_AT(TConstructRecord, Electricity, 648);
KV_AT(TConstructRecord, Wind, 656); KV_AT(TConstructRecord, Water, 664); KV_AT(TConstructRecord, Coal, 672);
KV_AT(TConstructRecord, Firewood, 680); KV_AT(TConstructRecord, SecondKindCost, 688);
KV_AT(TConstructRecord, Total, 696); KV_AT(TConstructRecord, MachineBC, 704);
KV_AT(TConstructRecord, Remark, 712); KV_AT(TConstructRecord, unused1, 968);
KV_AT(TConstructRecord, Depreciation, 976); KV_AT(TConstructRecord, Service, 984);
KV_AT(TConstructRecord, Installation, 992); KV_AT(TConstructRecord, Mark, 1000);
KV_AT(TConstructRecord, pad2, 1004);

static_assert(sizeof(TConstructCLRecord) == 80);
KV_AT(TConstructCLRecord, Code, 20); KV_AT(TConstructCLRecord, Unit, 51);
KV_AT(TConstructCLRecord, LimitedPrice, 72);

static_assert(sizeof(TFSDRecord) == 848);
KV_AT(TFSDRecord, Code, 20); KV_AT(TFSDRecord, Name, 51); KV_AT(TFSDRecord, Unit, 307);
KV_AT(TFSDRecord, Fomulas, 328); KV_AT(TFSDRecord, Total, 584); KV_AT(TFSDRecord, Remark, 592);

static_assert(sizeof(TSSLRecord) == 864);
KV_AT(TSSLRecord, Code, 20); KV_AT(TSSLRecord, Name, 51); KV_AT(TSSLRecord, Unit, 307);
KV_AT(TSSLRecord, Fomulas, 328); KV_AT(TSSLRecord, Price, 584); KV_AT(TSSLRecord, Ratio, 592);
KV_AT(TSSLRecord, Total, 600); KV_AT(TSSLRecord, Remark, 608);

static_assert(sizeof(TSSLGXRecord) == 2368);
KV_AT(TSSLGXRecord, Code, 20); KV_AT(TSSLGXRecord, Name, 51); KV_AT(TSSLGXRecord, Fomulas, 307);
KV_AT(TSSLGXRecord, pad1, 2355); KV_AT(TSSLGXRecord, Price, 2360);

static_assert(sizeof(TQTZYXMRecord) == 772);
KV_AT(TQTZYXMRecord, Name, 4); KV_AT(TQTZYXMRecord, Content, 260); KV_AT(TQTZYXMRecord, FileName, 516);

#undef KV_AT

// Older layouts the converters read.
inline constexpr std::size_t kOOUnitV0Size = 1144;
inline constexpr std::size_t kFBFXV0Size = 5504;
inline constexpr std::size_t kRCJUnitV0Size = 1016;
inline constexpr std::size_t kConstructV0Size = 976;

} // namespace kv
