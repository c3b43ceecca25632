#pragma once
// The fields of the data sets that the interface library asks the program's
// provider to fill, in the short form of TDataSet::AddFields. The export
// defines exactly these; the widths are the longest texts an exchange file
// carries. The import asks with the same lists, except where it matches
// file rows to project rows and needs the project's full texts.

#include <string_view>

namespace kv::exchange::fields {

inline constexpr std::string_view Attributes = "Handle:i,Content:t250,Variable:t30";

inline constexpr std::string_view JBXX =
    "Handle:i,UID:t38,OrdCode:t10,Name:t100,Unit:t20,Content:t250,Remark:t250,Variable:t30";

inline constexpr std::string_view FLSZ =
    "Handle:i,UID:t38,Code:t30,Name:t255,MeasuresFee:f,IndirectFee:f,ProfitFee:f,TaxesFee:f,Remark:t255";

#define KV_BILL_FIELDS(FOMULAS)                                                                                     \
    "Handle:i,UID:t100,OrdCode:t100,Code:t100,Type:t10,Name:m,Attr:m,Unit:t30,Ratio:f,Fomulas:" FOMULAS             \
    ",Quantity:f,Rate:f,Total:f,EquipmentRate:f,EquipmentTotal:f,RateClass:i,Labor:f,Machine:f,Material:f,Other:f," \
    "Measures:f,Overhead:f,Fees:f,Profit:f,LaborReserve:f,Materialreserve:f,Taxes:f,RatePrivilege:f,Remark:t100,"   \
    "Variable:t100,Mainflag:t10,RateGroup:t100,DEID:i,TechnicalTerm:t100,ArchitecturePriceUpper:f,"                 \
    "ArchitecturePriceLower:f,EquipmentPriceUpper:f,EquipmentPriceLower:f,BRate:f,BEquipmentRate:f"
// The building-works bill carries longer formulas than the other three.
inline constexpr std::string_view BillJZBF = KV_BILL_FIELDS("t255");
inline constexpr std::string_view Bill = KV_BILL_FIELDS("t100");
#undef KV_BILL_FIELDS

inline constexpr std::string_view QTXM = "Handle:i,UID:t38,OrdCode:t10,Name:t100,Unit:t20,Quantity:t100,Price:f,"
                                         "Total:f,Remark:t250,Variable:t30,Level:i";
inline constexpr std::string_view LXXM = "Handle:i,UID:t38,OrdCode:t10,Code:t10,Name:t100,Spe:t100,Unit:t20,"
                                         "Quantity:t100,Price:f,Total:f,Remark:t250,Variable:t30,Level:i";
inline constexpr std::string_view GCHZ =
    "Handle:i,UID:t38,OrdCode:t10,Name:t100,Unit:t20,Total:f,Remark:t250,Variable:t30,Level:i";

#define KV_ZYCL_FIELDS                                                                                              \
    "Handle:i,UID:t38,OrdCode:t10,Code:t10,Name:t100,Spe:t100,Unit:t20,Quantity:f,Price:f,LimitedPrice:f,"          \
    "MaterialsBC:f,TC:t250,Remark:t250"
inline constexpr std::string_view ZYCL = KV_ZYCL_FIELDS;
inline constexpr std::string_view CJHZ = KV_ZYCL_FIELDS ",ResourceType:i,ResourceMark:b";
#undef KV_ZYCL_FIELDS

inline constexpr std::string_view JGCL = "Handle:i,UID:t38,OrdCode:t10,Code:t10,Name:t100,Spe:t100,Unit:t20,"
                                         "Quantity:f,SupplyPrice:f,YSPrice:f,SupplyCondition:t250,TC:t250,Remark:t250";
inline constexpr std::string_view JGJX = "Handle:i,UID:t38,OrdCode:t10,Code:t10,Name:t100,Spe:t100,Unit:t20,"
                                         "Quantity:f,Price:f,LimitedPrice:f,Remark:t250";
inline constexpr std::string_view PHB =
    "Handle:i,UID:t38,OrdCode:t10,Code:t10,ConcreteStrength:t100,CementStrength:t100,Grading:t20,"
    "WaterCementRatio:t30,Cement:f,Sand:f,Pebble:f,Water:f,Admixture:f,Additive:f,Price:f,ConcreteBC:f,Remark:t255";
// Machine shifts travel without depreciation, service, installation and mark.
inline constexpr std::string_view JXTB =
    "Handle:i,UID:t38,OrdCode:t10,Code:t10,Name:t100,Spe:t100,FirstKindCost:f,Labour:f,Gasoline:f,Diesel:f,"
    "Electricity:f,Wind:f,Water:f,Coal:f,Firewood:f,SecondKindCost:f,Total:f,MachineBC:f,Remark:t30";
// Compressed air, water and electricity prices.
inline constexpr std::string_view FSD =
    "Handle:i,UID:t38,Code:t10,Name:t100,Unit:t20,Fomulas:t30,Total:f,Remark:t250";
inline constexpr std::string_view SSL =
    "Handle:i,UID:t38,Code:t10,Name:t100,Unit:t20,Fomulas:t30,Price:f,Ratio:f,Total:f,Remark:t250";
// Formulas of 2048 characters, two GBK bytes each at most.
inline constexpr std::string_view SSLGX = "Handle:i,UID:t38,Code:t10,Name:t100,Fomulas:t4096,Price:f";

} // namespace kv::exchange::fields
