#!/usr/bin/env python3
"""Generate the sample standard interface files of 青龙河水库除险加固工程.

For each of the two sub-projects (1 枢纽工程, 2 灌区渠系工程) this writes the
tender bill file (.招标清单) and the matching priced file of a bidder
(.组价文件): plain XML, GBK text with the GB2312 declaration, CR LF line ends,
two-blank indentation, attribute-only elements.

All prices are computed here from the resource prices, the norm contents and
the fee rates, so every unit price, total, title sum and summary row adds up,
also the way the program's computational check rules recalculate them: every
bill item is priced by the norms inside it (norm Quantity per item unit, Ratio
1, equipment prices as separate equipment norms), and the fee lines carry
their base amount as a plain number in Formula. After writing, the files are
read back and checked; ``--check`` only checks the files already present.

    python3 resources/samples/make_exchange_samples.py [--check] [--out DIR]

Standard library only.
"""

import argparse
import json
import re
import subprocess
import sys
import tempfile
import uuid
import xml.etree.ElementTree as ET
from decimal import ROUND_CEILING, ROUND_HALF_UP, Decimal
from pathlib import Path

HERE = Path(__file__).resolve().parent

# Unique code of the tender bill: the same in all four files.
TENDER_GUID = "{5C3E9A71-2B84-4F6D-9E15-A07B3C62D9F4}"
BASIS = "水利工程工程量清单计价规范（GB50501-2007）"
AREA = ""
VERSION = "2.0"
DECLARATION = '<?xml version="1.0" encoding="GB2312"?>'

PROJECT_NAME = "青龙河水库除险加固工程"
OWNER = "青龙县水利局"
CONTRACT_NO = "QLSL-2024-SG-01"
BIDDER = "青州宏泰水利水电工程有限公司"

D = Decimal
CENT = D("0.01")
ZERO = D(0)


def r2(x):
    return D(x).quantize(CENT, rounding=ROUND_HALF_UP)


def r4(x):
    return D(x).quantize(D("0.0001"), rounding=ROUND_HALF_UP)


def num(x):
    """Number text: plain decimal, no exponent, no trailing zeros."""
    d = D(x)
    if d == 0:
        return "0"
    t = format(d.normalize(), "f")
    if "." in t:
        t = t.rstrip("0").rstrip(".")
    return t


def evaluate(formula, names=None):
    """Value of a price formula as written in the files (×, ÷, %, names)."""
    expr = formula.replace("×", "*").replace("÷", "/")
    if names:
        for key in sorted(names, key=len, reverse=True):
            expr = expr.replace(key, "(%s)" % names[key])
    expr = re.sub(r"(\d+(?:\.\d+)?)%", r"(\1/100)", expr)
    if not re.fullmatch(r"[0-9.+\-*/() ]+", expr):
        raise ValueError("not an arithmetic formula: " + formula)
    expr = re.sub(r"\d+(?:\.\d+)?", lambda m: "D('%s')" % m.group(0), expr)
    return eval(expr, {"D": D})  # noqa: S307 - digits and operators only


# ---------------------------------------------------------------------------
# Resources
# ---------------------------------------------------------------------------

# ResourceType: 1 人工, 2 材料, 3 机械
LABOUR = {
    # code: (name, unit, price)
    "RG001": ("普工", "工日", D("120")),
    "RG002": ("技工", "工日", D("180")),
}

# Materials bought at a fixed price. limit = 限价 (base price) of main materials.
MATERIALS = {
    # code: (name, spe, unit, price, limit or None)
    "CL001": ("水泥", "P.O 42.5", "t", D("480"), D("255")),
    "CL002": ("钢筋", "HRB400 Φ12～25", "t", D("4260"), D("2560")),
    "CL006": ("柴油", "0#", "kg", D("7.6"), D("2.99")),
    "CL007": ("汽油", "92#", "kg", D("8.9"), D("3.075")),
    "CL008": ("块石", "", "m3", D("85"), D("70")),
    "CL009": ("炸药", "2#岩石乳化炸药", "kg", D("13.5"), D("5.15")),
    "CL010": ("电焊条", "E43", "kg", D("7.5"), None),
    "CL011": ("组合钢模板", "", "kg", D("6.2"), None),
    "CL014": ("橡胶止水带", "651型 300×8mm", "m", D("68"), None),
    "CL015": ("膨润土", "钠基", "t", D("520"), None),
    "CL016": ("铁件", "", "kg", D("6.5"), None),
    "CL017": ("复合土工膜", "两布一膜 300g/0.5mm/300g", "m2", D("12.5"), None),
    "CL018": ("聚氨酯密封胶", "双组分", "kg", D("38"), None),
    "CL019": ("闭孔泡沫板", "厚20mm", "m2", D("18"), None),
    "CL020": ("钢筋混凝土管", "Ⅲ级 DN1000", "m", D("420"), None),
    "CL021": ("电力电缆", "YJV22-8.7/10kV 3×95", "m", D("285"), None),
    "CL022": ("电力电缆", "YJV22-0.6/1kV 4×25", "m", D("62"), None),
}
MAIN_MATERIALS = ["CL001", "CL002", "CL003", "CL004", "CL008", "CL006", "CL007", "CL009"]

# Water, electricity and compressed air: computed prices (风水电).
UTILITIES = [
    # (element, code, resource code, name, unit, formula, remark)
    ("WindPriceItem", "FD001", "CL013", "施工用风", "m3", "120.6÷(20×60×0.7)÷(1-10%)+0.005",
     "空压机组台时总费用÷(额定容量之和×60min×能量利用系数)÷(1-供风损耗率)+供风设施维修摊销费"),
    ("WaterPriceItem", "SD001", "CL005", "施工用水", "m3", "86.5÷(90×0.8)÷(1-8%)+0.04",
     "水泵组台时总费用÷(额定容量之和×能量利用系数)÷(1-供水损耗率)+供水设施维修摊销费"),
    ("ElectrovalenceItem", "DD001", "CL012", "施工用电", "kW·h", "0.68÷(1-5%)÷(1-6%)+0.04",
     "基本电价÷(1-高压输电线路损耗率)÷(1-变配电设备及线路损耗率)+供电设施维修摊销费"),
]
UTILITY_NAMES = {"CL005": ("水", "", "m3"), "CL012": ("电", "", "kW·h"), "CL013": ("风", "", "m3")}

# Sand and gravel produced at the 石门 borrow area: processes and products (砂石料).
BALLAST_PROCESSES = [
    # (code, name, formula text, price per m3 of product)
    ("SG01", "覆盖层清除", "按加工单价分析计", D("4.60")),
    ("SG02", "毛料开采运输", "按加工单价分析计", D("32.80")),
    ("SG03", "预筛分", "按加工单价分析计", D("6.40")),
    ("SG04", "筛洗（砂）", "按加工单价分析计", D("18.70")),
    ("SG05", "破碎", "按加工单价分析计", D("12.30")),
    ("SG06", "筛洗（碎石）", "按加工单价分析计", D("9.60")),
    ("SG07", "成品运输（砂）", "按加工单价分析计", D("25.50")),
    ("SG08", "成品运输（碎石）", "按加工单价分析计", D("15.80")),
]
BALLAST_PRODUCTS = [
    # (code, resource code, name, spe, unit, formula, ratio)
    ("SS001", "CL003", "砂", "中砂", "m3", "SG01+SG02+SG03+SG04+SG07", D("1.08")),
    ("SS002", "CL004", "碎石", "5～40mm", "m3", "SG01+SG02+SG03+SG05+SG06+SG08", D("1.08")),
    ("SS003", "CL023", "砂砾料", "天然级配", "m3", "SG01+SG02+SG03", D("1.08")),
]
BALLAST_LIMITS = {"CL003": D("70"), "CL004": D("70")}
# Resources priced by the bidder's own calculations (electricity, air, water, sand and gravel): the
# resource summary marks them, and the basic-price summary form lists them.
BASIC_PRICES = {"CL012", "CL013", "CL005", "CL003", "CL004", "CL023"}

# Concrete and mortar mixes per m3 (混凝土砂浆配合比).
MIXES = [
    # code, name, strength, cement strength, grading, w/c, components, remark
    ("HNT001", "混凝土", "C25", "42.5", "二级配", "0.50",
     {"CL001": D("0.289"), "CL003": D("0.49"), "CL004": D("0.81"), "CL005": D("0.15")}, ""),
    ("HNT002", "混凝土", "C20", "42.5", "二级配", "0.55",
     {"CL001": D("0.261"), "CL003": D("0.52"), "CL004": D("0.82"), "CL005": D("0.15")}, ""),
    ("HNT003", "塑性混凝土", "R28≥3MPa", "42.5", "一级配", "1.69",
     {"CL001": D("0.11"), "CL015": D("0.05"), "CL003": D("0.62"), "CL004": D("0.58"), "CL005": D("0.27")},
     "掺合料为膨润土"),
    ("SJ001", "水泥砂浆", "M7.5", "42.5", "", "0.60",
     {"CL001": D("0.261"), "CL003": D("1.11"), "CL005": D("0.157")}, ""),
]
MIX_FIELDS = {"CL001": "Cement", "CL003": "Sand", "CL004": "Pebble", "CL005": "Water", "CL015": "Admixture"}

# Machine shifts (施工机械台班): first-kind costs and consumption per shift.
MACHINES = [
    # code, name, spe, depreciation, service, installation, labour 工日, gasoline kg, diesel kg, kWh, air m3
    ("JX001", "挖掘机", "液压单斗 1m3", 350, 310, 25, 2, 0, 100, 0, 0),
    ("JX002", "推土机", "74kW", 210, 235, 0, 2, 0, 64, 0, 0),
    ("JX003", "自卸汽车", "10t", 260, 130, 0, 1, 0, 70, 0, 0),
    ("JX004", "振动碾", "凸块 13～14t", 180, 120, 0, 1, 0, 48, 0, 0),
    ("JX005", "混凝土搅拌机", "0.4m3", 25, 40, 8, 1, 0, 0, 68, 0),
    ("JX006", "插入式振捣器", "1.1kW", 4, 12, 0, 0, 0, 0, 6, 0),
    ("JX007", "汽车起重机", "16t", 320, 210, 0, 2, 0, 52, 0, 0),
    ("JX008", "交流电焊机", "25kVA", 5, 8, D("1.5"), 0, 0, 0, 120, 0),
    ("JX009", "蛙式打夯机", "2.8kW", 3, 18, 0, 0, 0, 0, 18, 0),
    ("JX010", "载重汽车", "5t", 60, 70, 0, 1, 42, 0, 0, 0),
    ("JX011", "手风钻", "气腿式", 3, 15, 0, 0, 0, 0, 0, 960),
    ("JX012", "冲击钻机", "CZ-30", 180, 260, 40, 2, 0, 0, 280, 0),
    ("JX013", "机动翻斗车", "1t", 15, 35, 0, 1, 0, 12, 0, 0),
]
MACHINE_LABOUR = "RG002"

# Fee classes (取费类别): other direct %, overhead %, statutory fees %, profit %, tax %.
FEE_CLASSES = {
    1: ("土方工程", D(7), D(6), D("2.5"), D(7), D(9)),
    2: ("石方工程", D(7), D(9), D(3), D(7), D(9)),
    3: ("砌筑工程", D(7), D(8), D("2.5"), D(7), D(9)),
    4: ("混凝土工程", D(7), D(7), D("2.5"), D(7), D(9)),
    5: ("钢筋制安工程", D(7), D(4), D("1.5"), D(7), D(9)),
    6: ("钻孔灌浆工程", D(7), D(8), D("2.5"), D(7), D(9)),
    7: ("模板工程", D(7), D(7), D("2.5"), D(7), D(9)),
    8: ("安装工程", D("7.7"), D(8), D(3), D(7), D(9)),
    9: ("其他工程", D(7), D(6), D("2.5"), D(7), D(9)),
}

# Client-supplied materials and machines (甲供).
SUPPLIED_MATERIALS = [
    # code, supply price, condition
    ("CL001", D("460"), "发包人在青龙河水库工地仓库交货"),
    ("CL002", D("4200"), "发包人在青龙河水库工地仓库交货"),
]
SUPPLIED_MACHINES = [
    # code, name, spe, unit, quantity, price, remark
    ("JG001", "履带式起重机", "50t", "台班", D("12"), D("2680"), "燃料及机上人员由承包人负担"),
]


class PriceBook:
    """Market price and base price (限价) of every resource."""

    def __init__(self):
        self.info = {}    # code -> (name, spe, unit, type)
        self.price = {}   # market price
        self.base = {}    # base price used in the unit price
        self.machines = {}
        self.mix_rows = {}
        self.utility_rows = []
        self.ballast_rows = []
        for code, (name, unit, price) in LABOUR.items():
            self._add(code, name, "", unit, 1, price, price)
        for code, (name, spe, unit, price, limit) in MATERIALS.items():
            self._add(code, name, spe, unit, 2, price, limit if limit is not None else price)
        for elem, code, res, name, unit, formula, remark in UTILITIES:
            total = r2(evaluate(formula))
            self.utility_rows.append((elem, code, name, unit, formula, total, remark))
            rname, rspe, runit = UTILITY_NAMES[res]
            self._add(res, rname, rspe, runit, 2, total, total)
        proc = {c: p for c, _, _, p in BALLAST_PROCESSES}
        for code, res, name, spe, unit, formula, ratio in BALLAST_PRODUCTS:
            price = sum(proc[c] for c in formula.split("+"))
            total = r2(price * ratio)
            self.ballast_rows.append((code, name + " " + spe, unit, formula, price, ratio, total))
            self._add(res, name, spe, unit, 2, total, BALLAST_LIMITS.get(res, total))
        for code, name, strength, cs, grading, wc, comps, remark in MIXES:
            base = r2(sum(q * self.base[c] for c, q in comps.items()))
            diff = r2(sum(q * (self.price[c] - self.base[c]) for c, q in comps.items()))
            self.mix_rows[code] = (base, diff)
            self._add(code, name, strength + (" " + grading if grading else ""), "m3", 2, base + diff, base)
        labour_price = self.price[MACHINE_LABOUR]
        for code, name, spe, dep, svc, inst, gd, gas, dsl, kwh, air in MACHINES:
            costs = {
                "Depreciation": D(dep), "Service": D(svc), "Installation": D(inst),
                "Labour": r2(gd * labour_price), "Gasoline": r2(gas * self.base["CL007"]),
                "Diesel": r2(dsl * self.base["CL006"]), "Electricity": r2(kwh * self.base["CL012"]),
                "Wind": r2(air * self.base["CL013"]), "Water": ZERO, "Coal": ZERO, "Firewood": ZERO,
            }
            costs["FirstKindCost"] = costs["Depreciation"] + costs["Service"] + costs["Installation"]
            costs["SecondKindCost"] = sum(costs[k] for k in
                                          ("Labour", "Gasoline", "Diesel", "Electricity", "Wind",
                                           "Water", "Coal", "Firewood"))
            costs["Total"] = costs["FirstKindCost"] + costs["SecondKindCost"]
            costs["MachineBC"] = r2(gas * (self.price["CL007"] - self.base["CL007"])
                                    + dsl * (self.price["CL006"] - self.base["CL006"]))
            use = {MACHINE_LABOUR: D(gd), "CL007": D(gas), "CL006": D(dsl), "CL012": D(kwh), "CL013": D(air)}
            parts = []
            for key, amount, unit in ((MACHINE_LABOUR, gd, "工日"), ("CL007", gas, "kg"), ("CL006", dsl, "kg"),
                                      ("CL012", kwh, "kW·h"), ("CL013", air, "m3")):
                if amount:
                    parts.append("%s%s%s" % ("人工" if key == MACHINE_LABOUR else self.info[key][0],
                                             num(amount), unit))
            self.machines[code] = (name, spe, costs, {k: v for k, v in use.items() if v}, "，".join(parts))
            self._add(code, name, spe, "台班", 3, costs["Total"] + costs["MachineBC"], costs["Total"])

    def _add(self, code, name, spe, unit, rtype, price, base):
        self.info[code] = (name, spe, unit, rtype)
        self.price[code] = D(price)
        self.base[code] = D(base)

    def diff(self, code):
        return self.price[code] - self.base[code]


# ---------------------------------------------------------------------------
# Bills
# ---------------------------------------------------------------------------

def T(name, *children, code=None, late=False):
    """A division title. late: numbered after the rows that were there before it."""
    return {"kind": "title", "name": name, "children": list(children), "code": code, "late": late}


def I(code, name, unit, qty, cls, attr, tt, norms, main=0, equip=None, formula=None):
    """A bill item priced by its norms; equip = equipment unit price (None: no equipment columns)."""
    if not norms:
        raise ValueError("bill item without norms: " + name)
    return {"kind": "item", "code": code, "name": name, "unit": unit, "qty": D(qty), "cls": cls,
            "attr": attr, "tt": tt, "main": main, "norms": norms, "equip": equip, "formula": formula}


def N(code, name, unit, factor, res):
    """A norm; factor = norm units per unit of the bill item, res = resources per norm unit."""
    return {"kind": "norm", "code": code, "name": name, "unit": unit, "factor": D(factor),
            "res": {k: D(v) for k, v in res.items()}}


def FEE(name, pct, remark):
    return {"kind": "fee", "name": name, "pct": D(pct), "remark": remark}


def PROV(name, amount, remark):
    return {"kind": "prov", "name": name, "amount": D(amount), "remark": remark}


def unit_factor(unit):
    """The number the leading digits of a unit spell ("100m3" is 100); 1 for none."""
    lead = re.match(r"[0-9.]*", unit or "").group(0)
    return int(lead) if lead.isdigit() and int(lead) else 1


def concrete_norm(code, name, labour, mix, mix_qty, mixer, vibrator):
    return N(code, name, "100m3", "0.01", {"RG001": labour, mix: mix_qty, "JX005": mixer, "JX006": vibrator})


FORMWORK = N("50001", "平面普通钢模板 直墙及底板", "100m2", "0.01",
             {"RG001": "24", "CL011": "85", "CL016": "45", "JX007": "0.2"})
REBAR = N("40289", "钢筋制作与安装", "t", "1",
          {"RG002": "9.7", "CL002": "1.02", "CL010": "5.6", "JX008": "0.75"})


def subproject_1():
    jz = T("建筑工程",
           T("挡水工程",
             T("主坝",
               I("500101002001", "坝基清基土方开挖", "m3", 18600, 1,
                 "1. 土类级别：Ⅲ类土\n2. 开挖部位：坝基及坝坡清基，厚0.5m\n3. 运距：弃土场1km", "5.2",
                 norms=[N("10365", "1m3挖掘机挖装土 自卸汽车运输 运距1km Ⅲ类土", "100m3", "0.01",
                          {"RG001": "0.85", "JX001": "0.13", "JX002": "0.065", "JX003": "0.78"})]),
               I("500103001001", "坝体土方填筑", "m3", 52300, 1,
                 "1. 填筑料：黏性土，取自2#料场\n2. 压实度不小于0.98\n3. 含料场开采及运输，运距2.5km", "5.6",
                 main=1,
                 norms=[N("10375", "1m3挖掘机挖装土 自卸汽车运输 运距2.5km", "100m3", "0.0126",
                          {"RG001": "0.85", "JX001": "0.13", "JX003": "1.25"}),
                        N("10465", "土料压实 振动碾 压实度≥0.98", "100m3", "0.01",
                          {"RG001": "2.8", "JX004": "0.28"})]),
               I("500103007001", "反滤料填筑", "m3", 2860, 1,
                 "1. 部位：下游坝脚贴坡反滤\n2. 材料：砂砾反滤料，分两层铺筑", "5.8",
                 norms=[N("10512", "反滤料填筑 砂砾料 机械配合人工铺筑", "100m3", "0.01",
                          {"RG001": "15", "CL023": "118", "JX003": "1.2", "JX002": "0.4"})]),
               I("500105001001", "干砌块石护坡", "m3", 4150, 3,
                 "1. 部位：上游坝坡\n2. 块石粒径不小于30cm，厚0.4m", "7.2",
                 norms=[N("30018", "干砌块石 护坡 平面", "100m3", "0.01",
                          {"RG001": "82", "CL008": "116", "JX013": "0.6"})]),
               I("500109001001", "C25混凝土防浪墙", "m3", 620, 4,
                 "1. 部位：坝顶防浪墙\n2. 强度等级：C25W6F100\n3. 级配：二级配", "9.3", main=1,
                 norms=[concrete_norm("40070", "墙 混凝土浇筑 厚度≤0.6m", "14.7", "HNT001", "107", "2.1", "4.3")]),
               I("500110001001", "普通模板", "m2", 2480, 7, "1. 部位：防浪墙\n2. 类型：组合钢模板", "9.2",
                 norms=[FORMWORK]),
               I("500111001001", "钢筋制作与安装", "t", "58.6", 5,
                 "1. 部位：防浪墙\n2. 钢筋牌号：HRB400\n3. 含制作、运输、绑扎及焊接", "11.2", main=1,
                 norms=[REBAR])),
             T("坝基防渗",
               I("500108001001", "塑性混凝土防渗墙", "m2", 3850, 6,
                 "1. 墙厚：0.6m，平均深度18m\n2. 墙体材料：塑性混凝土，R28≥3MPa\n3. 成槽：冲击钻机造孔，泥浆固壁",
                 "8.3", main=1,
                 norms=[N("70145", "冲击钻机造孔 防渗墙 墙厚0.6m 砂砾石层", "100m2", "0.01",
                          {"RG001": "110", "JX012": "26", "CL015": "4.5"}),
                        N("70160", "防渗墙 塑性混凝土浇筑", "100m2", "0.01",
                          {"RG001": "40", "HNT003": "66"})]))),
           T("泄洪工程",
             T("溢洪道",
               I("500102001001", "溢洪道石方开挖", "m3", 6400, 2,
                 "1. 岩石级别：Ⅸ～Ⅹ级\n2. 开挖方式：手风钻钻孔爆破\n3. 运距：弃渣场1.5km", "6.2",
                 norms=[N("20049", "一般石方开挖 风钻钻孔 Ⅸ～Ⅹ级 含出渣", "100m3", "0.01",
                          {"RG001": "28", "JX011": "3.6", "CL009": "36", "JX003": "0.95"})]),
               I("500109001002", "C25混凝土溢洪道底板", "m3", 1850, 4,
                 "1. 部位：溢洪道泄槽底板，厚0.5m\n2. 强度等级：C25W6F100\n3. 级配：二级配", "9.3", main=1,
                 norms=[concrete_norm("40058", "底板 混凝土浇筑", "11", "HNT001", "108", "2", "4")]),
               I("500109001003", "C25混凝土溢洪道边墙", "m3", 1320, 4,
                 "1. 部位：溢洪道边墙，厚0.6～1.0m\n2. 强度等级：C25W6F100\n3. 级配：二级配", "9.3", main=1,
                 norms=[concrete_norm("40071", "墙 混凝土浇筑 厚度≤1m", "13.2", "HNT001", "107", "2.1", "4.3")]),
               I("500110001002", "普通模板", "m2", 3150, 7, "1. 部位：溢洪道底板及边墙\n2. 类型：组合钢模板", "9.2",
                 norms=[FORMWORK]),
               I("500111001002", "钢筋制作与安装", "t", "142.5", 5,
                 "1. 部位：溢洪道底板及边墙\n2. 钢筋牌号：HRB400\n3. 含制作、运输、绑扎及焊接", "11.2", main=1,
                 norms=[REBAR]),
               I("500109008001", "橡胶止水带", "m", 460, 4, "1. 型号：651型 300×8mm\n2. 部位：底板及边墙伸缩缝",
                 "9.6", formula="2×230",
                 norms=[N("40262", "止水 橡胶止水带", "100m", "0.01", {"RG002": "18", "CL014": "105", "CL016": "20"})]))),
           T("其他工程",
             T("坝顶道路",
               I("500109001004", "C20混凝土坝顶路面", "m3", 420, 4,
                 "1. 部位：坝顶道路，路面宽5m，厚0.2m\n2. 强度等级：C20", "9.3",
                 norms=[concrete_norm("40129", "路面 混凝土浇筑 厚度≤0.2m", "13", "HNT002", "103", "2.1", "4")]))))
    jd = T("机电设备及安装工程",
           T("供配电设备",
             I("500201022001", "箱式变电站", "台", 1, 8,
               "1. 型号：YBM-10/0.4-250kVA\n2. 含基础槽钢安装及接地连接", "14.3",
               norms=[N("08017", "箱式变电站安装 250kVA", "台", "1",
                        {"RG002": "14", "JX007": "0.5", "CL016": "45"})], equip=D("168000")),
             I("500201018001", "电力电缆敷设", "m", 650, 8, "1. 型号：YJV22-8.7/10kV 3×95\n2. 直埋敷设，含电缆头制作",
               "14.5", equip=ZERO,
               norms=[N("08052", "电力电缆敷设 直埋 截面≤120mm2", "100m", "0.01",
                        {"RG002": "12", "CL021": "102", "JX010": "0.5"})]),
             I("500201020001", "接地装置", "m", 320, 8, "1. 材料：热镀锌扁钢-50×5\n2. 接地电阻不大于4Ω", "14.6",
               equip=ZERO,
               norms=[N("08089", "接地母线敷设 热镀锌扁钢", "100m", "0.01",
                        {"RG002": "10", "CL016": "200", "CL010": "5", "JX008": "1"})])),
           T("控制及照明",
             I("500201024001", "闸门控制保护系统", "套", 1, 8, "1. 溢洪道闸门现地控制柜2面\n2. 含调试", "14.8",
               equip=D("96000"), norms=[N("08120", "现地控制柜安装及调试", "套", "1",
                                          {"RG002": "22", "CL010": "3", "JX010": "0.5"})]),
             I("500201017001", "坝区照明系统", "项", 1, 8, "1. 坝顶路灯24套，LED 100W\n2. 含灯杆基础及配线", "14.9",
               equip=D("38500"), norms=[N("08135", "道路照明系统安装 含灯杆基础", "项", "1",
                                          {"RG002": "26", "CL016": "120", "JX007": "0.5"})])))
    js = T("金属结构设备及安装工程",
           T("溢洪道闸门",
             I("500202005001", "弧形钢闸门", "t", "36.8", 8, "1. 孔口尺寸8m×6m，共2扇\n2. 含防腐及试验", "15.2", main=1,
               norms=[N("12015", "弧形钢闸门安装 自重≤20t", "t", "1",
                        {"RG002": "5.2", "CL010": "4.5", "JX007": "0.12", "JX008": "0.6"})], equip=D("12800")),
             I("500202007001", "弧形闸门埋件", "t", "9.6", 8, "1. 含侧轨、底槛及支铰埋件\n2. 二期混凝土另计", "15.3",
               equip=D("10500"), norms=[N("12030", "弧形闸门埋件安装", "t", "1",
                                          {"RG002": "7", "CL010": "8", "JX008": "1.2", "JX007": "0.05"})]),
             I("500202002001", "液压启闭机", "台", 2, 8, "1. 型号：QHLY-2×250kN\n2. 含液压泵站及管路", "15.5", main=1,
               norms=[N("12105", "液压启闭机安装 启闭力≤2×250kN", "台", "1",
                        {"RG002": "30", "CL010": "6", "JX007": "1.2"})], equip=D("158000"))),
           T("放水洞闸门",
             I("500202005002", "平面钢闸门", "t", "6.2", 8, "1. 孔口尺寸1.5m×1.5m\n2. 含防腐及试验", "15.2",
               equip=D("11800"), norms=[N("12003", "平面钢闸门安装 自重≤5t", "t", "1",
                                          {"RG002": "4.6", "CL010": "3.5", "JX007": "0.1", "JX008": "0.5"})]),
             I("500202003001", "卷扬式启闭机", "台", 1, 8, "1. 型号：QP-250kN\n2. 含电气控制箱", "15.5",
               equip=D("46000"), norms=[N("12112", "卷扬式启闭机安装 启闭力≤250kN", "台", "1",
                                          {"RG002": "24", "CL010": "5", "JX007": "0.8"})])))
    cs = T("措施项目",
           T("施工临时工程",
             I("500114001001", "施工导流", "项", 1, 9, "1. 上游土石围堰填筑及拆除\n2. 基坑初期及经常性排水", "2.3",
               norms=[N("90101", "土石围堰填筑及拆除", "项", "1", {"RG001": "600", "JX001": "24", "JX003": "100"}),
                      N("90105", "基坑初期及经常性排水", "项", "1", {"RG001": "300", "CL012": "60000"})]),
             I("500114001002", "施工临时道路", "km", "1.8", 9, "1. 泥结碎石路面，宽4.5m\n2. 含施工期养护", "2.4",
               norms=[N("90210", "泥结碎石路面 宽4.5m", "km", "1",
                        {"RG001": "160", "JX002": "6", "JX003": "16", "CL004": "450"})]),
             late=True),
           T("其他措施项目",
             FEE("安全文明施工措施费", 2, "按分类分项工程建安合价的2%计"),
             PROV("施工期度汛应急措施", 80000, "暂估，按实结算"),
             late=True))
    other = [("暂列金额", "YSST_QTXM_YLJ", D("500000"), []),
             ("暂估价", "YSST_QTXM_ZGJ", None,
              [("专业工程暂估价：大坝安全监测设施", "YSST_QTXM_ZGJ_ZYGC", D("280000"))])]
    return {"no": 1, "name": "枢纽工程", "JZ": jz, "JD": jd, "JS": js, "CS": cs, "other": other,
            "location": "青龙县石门镇青龙河上游", "duration": "240"}


def subproject_2():
    jz = T("建筑工程",
           T("干渠工程",
             T("渠道土方",
               I("500101002001", "渠道土方开挖", "m3", 36800, 1,
                 "1. 土类级别：Ⅱ类土\n2. 挖掘机开挖，就近堆放于渠堤\n3. 渠段：桩号0+000～6+850", "5.2",
                 norms=[N("10318", "1m3挖掘机挖土 就近堆放 Ⅱ类土", "100m3", "0.01",
                          {"RG001": "0.6", "JX001": "0.12", "JX002": "0.04"})]),
               I("500103001001", "渠堤土方填筑", "m3", 21500, 1,
                 "1. 利用渠道开挖土料\n2. 压实度不小于0.96", "5.6", main=1,
                 norms=[N("10329", "74kW推土机推土 运距20m", "100m3", "0.0118",
                          {"RG001": "0.3", "JX002": "0.14"}),
                        N("10465", "土料压实 振动碾 压实度≥0.96", "100m3", "0.01",
                          {"RG001": "2.6", "JX004": "0.26"})])),
             T("渠道衬砌",
               I("500103007001", "砂砾石垫层", "m3", 2150, 1, "1. 部位：渠底及边坡衬砌下\n2. 厚度：10cm", "5.8",
                 norms=[N("10505", "砂砾石垫层 机械配合人工铺筑", "100m3", "0.01",
                          {"RG001": "15", "CL023": "120", "JX013": "3", "JX009": "2"})]),
               I("500114001001", "复合土工膜铺设", "m2", 38600, 9,
                 "1. 规格：两布一膜，300g/0.5mm/300g\n2. 搭接宽度不小于10cm，热熔焊接", "8.6",
                 norms=[N("90086", "复合土工膜铺设 平铺 热熔焊接", "100m2", "0.01", {"RG001": "2.5", "CL017": "108"})]),
               I("500109001001", "C20混凝土渠道衬砌", "m3", 3860, 4,
                 "1. 部位：渠底及边坡\n2. 厚度：10cm，现浇\n3. 强度等级：C20W4F100", "9.3", main=1,
                 norms=[concrete_norm("40099", "渠道衬砌 混凝土 厚10cm", "22", "HNT002", "107", "2.2", "4.5")]),
               I("500109009001", "伸缩缝", "m", 4200, 4, "1. 缝宽2cm，闭孔泡沫板填缝\n2. 表面聚氨酯密封胶嵌缝", "9.7",
                 norms=[N("40266", "伸缩缝 闭孔泡沫板填缝 聚氨酯密封胶嵌缝", "100m", "0.01",
                          {"RG002": "8", "CL018": "65", "CL019": "10"})]))),
           T("渠系建筑物",
             T("节制闸（4座）",
               I("500101002002", "建筑物基坑土方开挖", "m3", 2650, 1, "1. 土类级别：Ⅲ类土\n2. 运距：1km", "5.2",
                 norms=[N("10367", "1m3挖掘机挖装土 自卸汽车运输 运距1km 基坑", "100m3", "0.01",
                          {"RG001": "1.5", "JX001": "0.14", "JX003": "0.6", "JX002": "0.05"})]),
               I("500103001002", "土方回填", "m3", 1480, 1, "1. 闸室两侧回填\n2. 压实度不小于0.95", "5.6",
                 norms=[N("10472", "土方回填 蛙式打夯机夯实", "100m3", "0.01", {"RG001": "9", "JX009": "2", "JX013": "1"})]),
               I("500109001002", "C25混凝土闸室", "m3", 685, 4,
                 "1. 部位：闸底板、闸墩及胸墙\n2. 强度等级：C25W4F100\n3. 级配：二级配", "9.3", main=1,
                 norms=[concrete_norm("40070", "墙 混凝土浇筑 厚度≤0.6m", "14.7", "HNT001", "107", "2.1", "4.3")]),
               I("500110001001", "普通模板", "m2", 1920, 7, "1. 部位：闸室\n2. 类型：组合钢模板", "9.2",
                 norms=[FORMWORK]),
               I("500111001001", "钢筋制作与安装", "t", "48.2", 5,
                 "1. 部位：闸室\n2. 钢筋牌号：HRB400\n3. 含制作、运输、绑扎及焊接", "11.2", main=1,
                 norms=[REBAR])),
             T("渠下涵及挡墙",
               I("500112001001", "钢筋混凝土管安装", "m", 180, 9, "1. 管径DN1000，Ⅲ级管\n2. M7.5水泥砂浆接口", "10.4",
                 formula="4×45",
                 norms=[N("40301", "预制混凝土管安装 DN1000 砂浆接口", "100m", "0.01",
                          {"RG002": "95", "CL020": "101", "SJ001": "2", "JX007": "3"})]),
               I("500105003001", "M7.5浆砌块石挡墙", "m3", 960, 3, "1. 部位：涵洞进出口挡墙\n2. 砂浆强度等级：M7.5",
                 "7.4", norms=[N("30032", "浆砌块石 挡土墙", "100m3", "0.01",
                                {"RG001": "96", "CL008": "108", "SJ001": "35.3", "JX005": "0.7"})]))))
    jd = T("机电设备及安装工程",
           T("节制闸电气设备",
             I("500201024001", "闸门测控终端", "套", 4, 8, "1. 每座节制闸1套，含水位计及远传模块\n2. 含调试", "14.8",
               equip=D("26500"), formula="4",
               norms=[N("08122", "闸门测控终端安装及调试", "套", "1", {"RG002": "8", "CL010": "1", "JX010": "0.2"})]),
             I("500201018001", "电力电缆敷设", "m", 1200, 8, "1. 型号：YJV22-0.6/1kV 4×25\n2. 直埋敷设", "14.5",
               equip=ZERO,
               norms=[N("08050", "电力电缆敷设 直埋 截面≤35mm2", "100m", "0.01",
                        {"RG002": "10", "CL022": "102", "JX010": "0.4"})])))
    js = T("金属结构设备及安装工程",
           T("节制闸金属结构",
             I("500202005001", "平面钢闸门", "t", "14.4", 8, "1. 孔口尺寸3m×2.5m，共4扇\n2. 含防腐及试验", "15.2", main=1,
               norms=[N("12003", "平面钢闸门安装 自重≤5t", "t", "1",
                        {"RG002": "4.6", "CL010": "3.5", "JX007": "0.1", "JX008": "0.5"})], equip=D("11600")),
             I("500202007001", "闸门埋件", "t", "4.8", 8, "1. 含主轨、反轨及底槛\n2. 二期混凝土另计", "15.3",
               equip=D("10200"), norms=[N("12031", "平面闸门埋件安装", "t", "1",
                                          {"RG002": "7", "CL010": "8", "JX008": "1.2", "JX007": "0.05"})]),
             I("500202003001", "螺杆式启闭机", "台", 4, 8, "1. 型号：QL-100kN 手电两用\n2. 含电气控制箱", "15.5",
               equip=D("18500"), formula="4",
               norms=[N("12120", "螺杆式启闭机安装 启闭力≤100kN", "台", "1", {"RG002": "6", "CL010": "2", "JX007": "0.15"})])))
    cs = T("措施项目",
           T("施工临时工程",
             I("500114001002", "施工导流及排水", "项", 1, 9, "1. 分段围堰导流\n2. 基坑排水", "2.3",
               norms=[N("90101", "土石围堰填筑及拆除", "项", "1", {"RG001": "120", "JX001": "5", "JX003": "15"}),
                      N("90105", "基坑初期及经常性排水", "项", "1", {"RG001": "60", "CL012": "12000"})]),
             I("500114001003", "施工临时道路", "km", "3.5", 9, "1. 沿渠泥结碎石路面，宽3.5m\n2. 含施工期养护", "2.4",
               norms=[N("90211", "泥结碎石路面 宽3.5m", "km", "1",
                        {"RG001": "80", "JX002": "2", "JX003": "5", "CL004": "210"})]),
             late=True),
           T("其他措施项目",
             FEE("安全文明施工措施费", 2, "按分类分项工程建安合价的2%计"),
             PROV("施工期灌溉临时过水设施", 60000, "暂估，按实结算"),
             late=True))
    other = [("暂列金额", "YSST_QTXM_YLJ", D("300000"), []),
             ("暂估价", "YSST_QTXM_ZGJ", None,
              [("专业工程暂估价：渠道量水设施", "YSST_QTXM_ZGJ_ZYGC", D("150000"))])]
    return {"no": 2, "name": "灌区渠系工程", "JZ": jz, "JD": jd, "JS": js, "CS": cs, "other": other,
            "location": "青龙县石门镇至红岭乡灌区", "duration": "240"}


SPORADIC = [
    # heading, variable, rows (name, spe, unit, quantity, price)
    ("人工", "YSST_LXGZ_RG", [("普工", "", "工日", D(200), D(150)), ("技工", "", "工日", D(80), D(220))]),
    ("材料", "YSST_LXGZ_CL", [("水泥", "P.O 42.5", "t", D(10), D(520)), ("钢筋", "HRB400 Φ12～25", "t", D(2), D(4600)),
                             ("砂", "中砂", "m3", D(20), D(110))]),
    ("机械", "YSST_LXGZ_JX", [("挖掘机", "液压单斗 1m3", "台班", D(5), D(1850)),
                             ("自卸汽车", "10t", "台班", D(10), D(1100))]),
]

# table key -> (table element, title, list, norm, root Variable, prefix)
TABLES = {
    "JZ": ("ConstrucTable", "ConstrucTitle", "ConstructList", "ConstructNorm", "JZBF", "JZ"),
    "JD": ("ElectromechanicaTable", "ElectromechanicalTitle", "ElectromechanicalList", "ElectromechanicalNorm",
           "JDBF", "JD"),
    "JS": ("MetalTable", "MetalTitle", "MetalList", "MetalNorm", "JSBF", "JS"),
    "CS": ("MeasureProjectTable", "MeasureProjectTitle", "MeasureProjectList", "MeasureProjectNorm", "LSBF", "CS"),
}
EQUIPMENT_TABLES = ("JD", "JS")

# Fee lines of a unit price: FeeID, name, component, base (for the remark). Each line carries the
# base amount as a plain number in Formula and the rate in percent, so Total = Formula x Rate / 100.
FEE_LINES = [(1, "措施费", "Measures", "基本直接费"), (2, "管理费", "Overhead", "直接费"),
             (3, "规费", "Fees", "直接费"), (4, "利润", "Profit", "(直接费+间接费)"),
             (5, "税金", "Taxes", "(直接费+间接费+利润+材料补差)")]
# Fee lines the norm components are recalculated from: name -> component.
CHECKED_LINES = {"措施费": "Measures", "管理费": "Overhead", "利润": "Profit", "税金": "Taxes",
                 "综合单价优惠": "RatePrivilege"}
COMPONENTS = ("Labor", "Machine", "Material", "Other", "Measures", "Overhead", "Fees", "Profit",
              "LaborReserve", "Materialreserve", "Taxes")
# Components written on a priced norm or bill item (the others are 0 and left out).
PRICE_COMPONENTS = ("Labor", "Machine", "Material", "Measures", "Overhead", "Fees", "Profit",
                    "Materialreserve", "Taxes")


def unit_price(res, cls, book):
    """Unit price from resources per unit: components, fee lines, rate.

    措施费 (the other direct cost) = basic direct cost x rate; 管理费 and 规费 = direct cost x
    rate; 利润 = (direct + indirect) x rate; 税金 = (direct + indirect + profit + price
    difference) x rate. Labor, Machine (material cost) and Material (machine cost) are the
    resources at their base prices, Materialreserve the price difference.
    """
    name, o, oh, gf, p, tax = FEE_CLASSES[cls]
    by_type = {1: ZERO, 2: ZERO, 3: ZERO}
    diff = ZERO
    for code, q in res.items():
        by_type[book.info[code][3]] += q * book.base[code]
        diff += q * book.diff(code)
    c = {"Labor": r2(by_type[1]), "Machine": r2(by_type[2]), "Material": r2(by_type[3])}
    basic = c["Labor"] + c["Machine"] + c["Material"]
    c["Measures"] = r2(basic * o / 100)
    direct = basic + c["Measures"]
    c["Overhead"] = r2(direct * oh / 100)
    c["Fees"] = r2(direct * gf / 100)
    indirect = c["Overhead"] + c["Fees"]
    c["Profit"] = r2((direct + indirect) * p / 100)
    c["Materialreserve"] = r2(diff)
    c["Taxes"] = r2((direct + indirect + c["Profit"] + c["Materialreserve"]) * tax / 100)
    rate = sum(c.values())
    bases = {"Measures": (o, basic), "Overhead": (oh, direct), "Fees": (gf, direct),
             "Profit": (p, direct + indirect), "Taxes": (tax, direct + indirect + c["Profit"] + c["Materialreserve"])}
    lines = [(fee_id, fee_name, bases[comp][0], bases[comp][1], c[comp], text)
             for fee_id, fee_name, comp, text in FEE_LINES]
    return c, lines, rate


class Bill:
    """One bill table of a sub-project, annotated and priced."""

    def __init__(self, key, tree, sp_no):
        self.key = key
        self.tree = tree
        self.meta = TABLES[key]
        self.sp_no = sp_no

    def annotate(self, counters):
        """Variables, order numbers, depths; norm rows with Variable and DEID.

        counters: per sub-project, "deid" (norm identifiers) and "equipment" (equipment norms).
        """
        prefix = self.meta[5]
        counter = [0]
        norm_counter = [0]
        late = []

        def walk(node, ordcode, depth):
            if depth == 0:
                node["var"] = self.meta[4]
            elif node.get("late"):
                late.append(node)
            else:
                counter[0] += 1
                node["var"] = "%s-%d-%04d" % (prefix, self.sp_no, counter[0])
            node["ord"] = ordcode
            node["depth"] = depth
            norms = [dict(n) for n in node.get("norms", [])]
            if node.get("equip"):
                # The equipment price of an item is a norm of its own: one unit of equipment per item unit.
                counters["equipment"] += 1
                norms.append({"kind": "norm", "equipment": True, "code": "SB%03d" % counters["equipment"],
                              "name": node["name"] + "设备费", "unit": node["unit"], "factor": D(1), "res": {}})
            for n in norms:
                norm_counter[0] += 1
                counters["deid"] += 1
                n["var"] = "%s-%d-D%03d" % (prefix, self.sp_no, norm_counter[0])
                n["deid"] = counters["deid"]
                node.setdefault("norm_rows", []).append(n)
            for i, child in enumerate(node.get("children", []), 1):
                walk(child, (ordcode + "." if ordcode else "") + str(i), depth + 1)

        walk(self.tree, "", 0)
        for node in late:
            counter[0] += 1
            node["var"] = "%s-%d-%04d" % (prefix, self.sp_no, counter[0])

    def price(self, book, fee_base=None):
        def walk(node):
            kind = node["kind"]
            if kind == "title":
                node["total"] = ZERO
                node["etotal"] = ZERO
                for child in node["children"]:
                    walk(child)
                    node["total"] += child["total"]
                    node["etotal"] += child.get("etotal", ZERO)
            elif kind == "item":
                # Norm Quantity: the norm's work per item unit in the base units of the norm unit,
                # so that item price = sum of norm Total / norm unit factor x item unit factor.
                res = {}
                item_factor = unit_factor(node["unit"])
                for n in node["norm_rows"]:
                    n["qty"] = n["factor"] * unit_factor(n["unit"]) / item_factor
                    if n.get("equipment"):
                        n["comp"], n["lines"] = {"Other": node["equip"]}, []
                        n["rate"], n["erate"] = ZERO, node["equip"]
                    else:
                        for code, q in n["res"].items():
                            res[code] = res.get(code, ZERO) + n["factor"] * q
                        n["comp"], n["lines"], n["rate"] = unit_price(n["res"], node["cls"], book)
                        n["erate"] = ZERO
                    n["total"] = r2(n["rate"] * n["qty"])
                    n["etotal"] = r2(n["erate"] * n["qty"])
                node["res"] = res
                node["comp"], node["lines"], node["rate"] = unit_price(res, node["cls"], book)
                node["total"] = r2(node["rate"] * node["qty"])
                if node["equip"] is not None:
                    node["etotal"] = r2(node["equip"] * node["qty"])
            elif kind == "fee":
                node["qty"] = D(1)
                node["rate"] = r2(fee_base * node["pct"] / 100)
                node["total"] = node["rate"]
            elif kind == "prov":
                node["qty"] = D(1)
                node["rate"] = node["amount"]
                node["total"] = node["amount"]

        walk(self.tree)

    def nodes(self):
        def walk(node):
            yield node
            for child in node.get("children", []):
                yield from walk(child)
        return list(walk(self.tree))


# ---------------------------------------------------------------------------
# XML writing
# ---------------------------------------------------------------------------

class E:
    def __init__(self, tag, attrs=None, children=None):
        self.tag = tag
        self.attrs = [(k, v) for k, v in (attrs or []) if v is not None]
        self.children = children or []

    def add(self, child):
        self.children.append(child)
        return child


def escape(value):
    return (str(value).replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&quot;").replace("\r", "&#13;").replace("\n", "&#10;").replace("\t", "&#9;"))


def serialize(root):
    lines = [DECLARATION]

    def emit(node, depth):
        pad = "  " * depth
        attrs = "".join(' %s="%s"' % (k, escape(v)) for k, v in node.attrs)
        if node.children:
            lines.append("%s<%s%s>" % (pad, node.tag, attrs))
            for child in node.children:
                emit(child, depth + 1)
            lines.append("%s</%s>" % (pad, node.tag))
        else:
            lines.append("%s<%s%s/>" % (pad, node.tag, attrs))

    emit(root, 0)
    return ("\r\n".join(lines) + "\r\n").encode("gbk")


def limits(node, key):
    """Tenderee's unit-price limits of a bill item."""
    out = []
    if node["kind"] != "item" or key == "CS":
        return [("ArchitecturePriceUpper", None), ("ArchitecturePriceLower", None),
                ("EquipmentPriceLower", None), ("EquipmentPriceUpper", None)]
    out.append(("ArchitecturePriceUpper", num(r2(node["rate"] * D("1.15")))))
    out.append(("ArchitecturePriceLower", num(r2(node["rate"] * D("0.85")))))
    if node["equip"]:
        out.append(("EquipmentPriceLower", num(r2(node["equip"] * D("0.9")))))
        out.append(("EquipmentPriceUpper", num(r2(node["equip"] * D("1.1")))))
    return out


def bill_element(bill, node, priced):
    tag_table, tag_title, tag_list, tag_norm, _, _ = bill.meta
    equipment = bill.key in EQUIPMENT_TABLES
    kind = node["kind"]
    if kind == "title":
        attrs = [("OrdCode", node["ord"]), ("Code", node["code"]), ("Name", node["name"]),
                 ("Total", num(node["total"]) if priced else ""),
                 ("EquipmentTotal", (num(node["etotal"]) if priced else "") if equipment else None),
                 ("Variable", node["var"])]
        elem = E(tag_title, attrs)
        for child in node["children"]:
            elem.add(bill_element(bill, child, priced))
        return elem
    type_code = {"item": "8", "fee": "9", "prov": "7"}[kind]
    fixed = kind == "prov"
    show = priced or fixed
    attrs = [("OrdCode", node["ord"]), ("Code", node.get("code") or None), ("Name", node["name"]),
             ("Type", type_code), ("Attr", node.get("attr")), ("Unit", node.get("unit", "项")),
             ("Formulas", node.get("formula") or num(node["qty"]) if kind == "item" else None),
             ("Quantity", num(node["qty"])),
             ("Rate", num(node["rate"]) if show else ""), ("Total", num(node["total"]) if show else "")]
    if equipment:
        attrs += [("EquipmentRate", num(node["equip"]) if priced else ""),
                  ("EquipmentTotal", num(node["etotal"]) if priced else "")]
    if priced and kind == "item":
        attrs.append(("RateClass", str(node["cls"])))
        attrs += [(k, num(node["comp"][k])) for k in COMPONENTS if k in node["comp"]]
    attrs += [("Remark", node.get("remark")), ("Variable", node["var"]),
              ("Mainflag", str(node["main"]) if kind == "item" else None),
              ("TechnicalTerm", node.get("tt") or None)]
    attrs += limits(node, bill.key)
    elem = E(tag_list, attrs)
    if priced:
        for n in node.get("norm_rows", []):
            nattrs = [("Code", n["code"]), ("Name", n["name"]), ("Type", "10"), ("Unit", n["unit"]),
                      ("Ratio", "1"), ("Quantity", num(n["qty"])), ("Rate", num(n["rate"])),
                      ("Total", num(n["total"]))]
            if equipment:
                nattrs += [("EquipmentRate", num(n["erate"])), ("EquipmentTotal", num(n["etotal"]))]
            if not n.get("equipment"):
                nattrs.append(("RateClass", str(node["cls"])))
            nattrs += [(k, num(n["comp"][k])) for k in COMPONENTS if k in n["comp"]]
            nattrs += [("Variable", n["var"]), ("DEID", str(n["deid"]))]
            elem.add(E(tag_norm, nattrs))
    return elem


def content_entries(tag, key_attr, key, res, lines, res_tag, rate_tag):
    entry = E(tag, [(key_attr, key)])
    for code, q in res.items():
        entry.add(E(res_tag, [("Code", code), ("Quantity", num(q))]))
    for fee_id, fee_name, pct, base, total, base_text in lines:
        entry.add(E(rate_tag, [("OrdCode", str(fee_id)), ("Name", fee_name), ("Unit", "%"),
                               ("Rate", num(pct)), ("Total", num(total)),
                               ("Remark", "%s×%s%%" % (base_text, num(pct))),
                               ("Formula", num(base)), ("FeeID", str(fee_id))]))
    return entry


def build_document(sp, bills, book, usage, priced):
    no, spname = sp["no"], sp["name"]
    root = E("Project")
    root.add(E("AttributeTable", children=[E("AttributeItem", [
        ("Code", CONTRACT_NO), ("Name", PROJECT_NAME), ("Version", VERSION), ("Basis", BASIS),
        ("GUID", TENDER_GUID), ("Area", AREA)])]))

    info = [("工程名称", "", PROJECT_NAME, "", "JBXX_GCSX_GCMC"),
            ("单项工程名称", "", spname, "", "JBXX_GCSX_DXGCMC"),
            ("建设单位", "", OWNER, "", "JBXX_GCSX_JSDW"),
            ("招标编号", "", CONTRACT_NO, "", "JBXX_GCSX_HTBH"),
            ("建设地点", "", sp["location"], "", "JBXX_GCSX_JSDD"),
            ("计划工期", "日历天", sp["duration"], "2024年10月开工", "JBXX_GCSX_JHGQ"),
            ("编制日期", "", "2024年5月20日", "", "JBXX_GCSX_BZRQ")]
    if priced:
        info += [("投标人", "", BIDDER, "", "JBXX_TB_TBR"),
                 ("法定代表人", "", "周立新", "", "JBXX_TB_FDDBR"),
                 ("项目经理", "", "陈志远", "", "JBXX_TB_XMJL"),
                 ("投标工期", "日历天", "220", "不超过计划工期", "JBXX_TB_TBGQ")]
    basic = root.add(E("BasicInforTable"))
    for i, (name, unit, content, remark, var) in enumerate(info, 1):
        basic.add(E("BasicInforItem", [("OrdCode", str(i)), ("Name", name), ("Unit", unit),
                                       ("Content", content), ("Remark", remark), ("Variable", var)]))

    rates = root.add(E("RateSetBBTable"))
    if priced:
        for cls, (name, o, oh, gf, p, tax) in FEE_CLASSES.items():
            rates.add(E("RateSetBBItem", [("Code", str(cls)), ("Name", name), ("MeasuresFee", num(oh)),
                                          ("IndirectFee", num(gf)), ("ProfitFee", num(p)),
                                          ("TaxesFee", num(tax)),
                                          ("Remark", "措施费（其他直接费）费率%s%%" % num(o))]))

    construction = root.add(E("ConstructionTable"))
    for key in ("JZ", "JD", "JS"):
        construction.add(E(TABLES[key][0], children=[bill_element(bills[key], bills[key].tree, priced)]))
    root.add(E(TABLES["CS"][0], children=[bill_element(bills["CS"], bills["CS"].tree, priced)]))

    if priced:
        list_table = root.add(E("ListTable"))
        norm_table = root.add(E("NormTable"))
        for key in ("JZ", "JD", "JS", "CS"):
            for node in bills[key].nodes():
                if node["kind"] != "item":
                    continue
                list_table.add(content_entries("ListItem", "Variant", node["var"], node["res"], node["lines"],
                                               "ListResourceItem", "ListRateItem"))
                for n in node.get("norm_rows", []):
                    if n.get("equipment"):
                        continue  # an equipment norm has neither resources nor fee lines
                    norm_table.add(content_entries("NormItem", "DEID", str(n["deid"]), n["res"], n["lines"],
                                                   "NormResourceItem", "NormRateItem"))

    # Other items: amounts are fixed by the tenderee and appear in both files.
    other_total = ZERO
    other_rows = []
    for i, (name, var, amount, children) in enumerate(sp["other"], 1):
        kids = []
        for j, (cname, cvar, camount) in enumerate(children, 1):
            kids.append(E("OtherProjectsItem", [("OrdCode", "%d.%d" % (i, j)), ("Name", cname), ("Unit", "项"),
                                                ("Quantity", "1"), ("Price", num(camount)), ("Total", num(camount)),
                                                ("Variable", cvar), ("Level", "2")]))
        if amount is None:
            amount = sum(c[2] for c in children)
            row = [("OrdCode", str(i)), ("Name", name), ("Unit", "元"), ("Total", num(amount))]
        else:
            row = [("OrdCode", str(i)), ("Name", name), ("Unit", "项"), ("Quantity", "1"),
                   ("Price", num(amount)), ("Total", num(amount))]
        row += [("Variable", var), ("Level", "1")]
        other_rows.append(E("OtherProjectsItem", row, kids))
        other_total += amount
    root.add(E("OtherProjectTable", children=[E("OtherProjectsItem", [
        ("OrdCode", ""), ("Name", "其他项目"), ("Unit", "元"), ("Total", num(other_total)),
        ("Variable", "YSST_QTXM_HH"), ("Level", "0")], other_rows)]))

    sporadic_total = ZERO
    groups = []
    leaf = 0
    for i, (heading, var, rows) in enumerate(SPORADIC, 1):
        kids = []
        group_total = ZERO
        for j, (name, spe, unit, qty, price) in enumerate(rows, 1):
            leaf += 1
            total = r2(qty * price)
            group_total += total
            kids.append(E("SporadicWorkProjectTitle", [
                ("OrdCode", "%d.%d" % (i, j)), ("Name", name), ("Spe", spe), ("Unit", unit),
                ("Quantity", num(qty)), ("Price", num(price) if priced else ""),
                ("Total", num(total) if priced else ""), ("Variable", "LX-%d-%04d" % (no, leaf)), ("Level", "2")]))
        sporadic_total += group_total
        groups.append(E("SporadicWorkProjectTitle", [
            ("OrdCode", str(i)), ("Name", heading), ("Total", num(group_total) if priced else ""),
            ("Variable", var), ("Level", "1")], kids))
    root.add(E("SporadicWorkProjectTable", children=[E("SporadicWorkProjectTitle", [
        ("OrdCode", ""), ("Name", "零星工作项目"), ("Unit", "元"), ("Total", num(sporadic_total) if priced else ""),
        ("Variable", "YSST_LXGZ_HJ"), ("Level", "0")], groups)]))

    jz = bills["JZ"].tree["total"]
    jd = bills["JD"].tree["total"] + bills["JD"].tree["etotal"]
    js = bills["JS"].tree["total"] + bills["JS"].tree["etotal"]
    cs = bills["CS"].tree["total"]
    fbfx = jz + jd + js

    def cost(ordcode, name, total, var, level, children=None):
        return E("CostItem", [("OrdCode", ordcode), ("Name", name), ("Unit", "元"),
                              ("Total", num(total) if priced else ""), ("Variable", var), ("Level", str(level))],
                 children)

    root.add(E("CostTable", children=[
        cost("一", "分类分项工程", fbfx, "YSST_FLFX_HJ", 1, [
            cost("1", "建筑工程", jz, "YSST_JZBF_HJ", 2),
            cost("2", "机电设备及安装工程", jd, "YSST_JDBF_HJ", 2),
            cost("3", "金属结构设备及安装工程", js, "YSST_JSBF_HJ", 2)]),
        cost("二", "措施项目", cs, "YSST_LSBF_HJ", 1),
        cost("三", "其他项目", other_total, "YSST_QTXM_HJ", 1),
        cost("", "合计", fbfx + cs + other_total, "YSST_GCHZ_HJ", 1)]))

    res_table = root.add(E("ResourceTable"))
    primary = res_table.add(E("PrimaryMaterialTable"))
    for i, code in enumerate([c for c in MAIN_MATERIALS if c in usage], 1):
        name, spe, unit, _ = book.info[code]
        attrs = [("OrdCode", str(i)), ("Code", code), ("Name", name), ("Spe", spe), ("Unit", unit)]
        if priced:
            attrs += [("Quantity", num(usage[code])), ("Price", num(book.price[code])),
                      ("LimitedPrice", num(book.base[code])), ("MaterialsBC", num(book.diff(code)))]
        else:
            attrs += [("LimitedPrice", num(book.base[code]))]
        primary.add(E("PrimaryMaterialsItem", attrs))

    summary = res_table.add(E("ResourceSumTable"))
    if priced:
        for i, code in enumerate(sorted(usage, key=resource_order), 1):
            name, spe, unit, rtype = book.info[code]
            remark = ""
            if code in book.mix_rows:
                remark = "配合比材料，组成材料已计入各材料用量"
            elif code == MACHINE_LABOUR:
                remark = "含机上人工"
            elif code in ("CL006", "CL007", "CL012", "CL013"):
                remark = "含施工机械耗用"
            summary.add(E("ResourceSumItem", [
                ("OrdCode", str(i)), ("Code", code), ("Name", name), ("Spe", spe), ("Unit", unit),
                ("Quantity", num(usage[code])), ("Price", num(book.price[code])),
                ("LimitedPrice", num(book.base[code])), ("MaterialsBC", num(book.diff(code))), ("TC", ""),
                ("Remark", remark), ("ResourceType", str(rtype)),
                ("ResourceMark", "-1" if code in BASIC_PRICES else "0")]))

    supplied = res_table.add(E("BiddingMaterialTable"))
    for i, (code, supply_price, condition) in enumerate(SUPPLIED_MATERIALS, 1):
        name, spe, unit, _ = book.info[code]
        qty = usage[code].quantize(D(1), rounding=ROUND_CEILING)
        supplied.add(E("BiddingMaterialsItem", [
            ("OrdCode", str(i)), ("Code", code), ("Name", name), ("Spe", spe), ("Unit", unit),
            ("Quantity", num(qty)), ("SupplyPrice", num(supply_price)),
            ("Price", num(book.price[code]) if priced else None), ("SupplyConditions", condition)]))

    machines_supplied = res_table.add(E("BiddingMachineTable"))
    for i, (code, name, spe, unit, qty, price, remark) in enumerate(SUPPLIED_MACHINES, 1):
        machines_supplied.add(E("BiddingMachineItem", [
            ("OrdCode", str(i)), ("Code", code), ("Name", name), ("Spe", spe), ("Unit", unit),
            ("Quantity", num(qty)), ("Price", num(price)), ("Remark", remark)]))

    concrete = res_table.add(E("ConcreteTable"))
    mixes = concrete.add(E("ConcreteList"))
    mix_materials = concrete.add(E("ConcreteMaterial"))
    machinery = res_table.add(E("ConstructionMachineryTable"))
    machine_list = machinery.add(E("ConstructionMachineryList"))
    machine_materials = machinery.add(E("CMMPU"))
    ewwb = res_table.add(E("EWWBBTable"))
    tables = {name: ewwb.add(E(name)) for name in
              ("WindPriceTable", "WaterPriceTable", "ElectrovalenceTable", "BallastPriceTable", "BallastListTable")}
    if priced:
        used_mix_parts = set()
        i = 0
        for code, name, strength, cs_, grading, wc, comps, remark in MIXES:
            if code not in usage:
                continue
            i += 1
            base, diff = book.mix_rows[code]
            attrs = [("OrdCode", str(i)), ("Code", code), ("ConcreteStrength", strength), ("CementStrength", cs_),
                     ("Grading", grading), ("WaterCementRatio", wc)]
            attrs += [(f, num(comps.get(c, ZERO))) for c, f in MIX_FIELDS.items()]
            attrs += [("Additive", "0"), ("Price", num(base)), ("ConcreteBC", num(diff)),
                      ("Remark", (name + "；" + remark) if remark else name)]
            mixes.add(E("ConcreteListItem", attrs))
            used_mix_parts.update(comps)
        for code in sorted(used_mix_parts, key=resource_order):
            mix_materials.add(E("ConcreteMaterialItem", [("Code", code), ("Unit", book.info[code][2]),
                                                         ("LimitedPrice", num(book.base[code])),
                                                         ("MaterialsBC", num(book.diff(code)))]))
        used_machine_parts = set()
        i = 0
        for code, *_ in MACHINES:
            if code not in usage:
                continue
            i += 1
            name, spe, costs, use, remark = book.machines[code]
            attrs = [("OrdCode", str(i)), ("Code", code), ("Name", name), ("Spe", spe)]
            attrs += [(k, num(costs[k])) for k in MACHINE_COSTS]
            attrs += [("Remark", remark), ("Depreciation", num(costs["Depreciation"])),
                      ("Service", num(costs["Service"])), ("Installation", num(costs["Installation"]))]
            machine_list.add(E("ConstructionMachineryListItem", attrs))
            used_machine_parts.update(use)
        for code in sorted(used_machine_parts, key=resource_order):
            machine_materials.add(E("CMMPUItem", [("Code", code), ("Unit", book.info[code][2]),
                                                  ("LimitedPrice", num(book.base[code]))]))
        parent = {"WindPriceItem": "WindPriceTable", "WaterPriceItem": "WaterPriceTable",
                  "ElectrovalenceItem": "ElectrovalenceTable"}
        for elem, code, name, unit, formula, total, remark in book.utility_rows:
            tables[parent[elem]].add(E(elem, [("Code", code), ("Name", name), ("Unit", unit), ("Formulas", formula),
                                              ("Total", num(total)), ("Remark", remark)]))
        for code, name, unit, formula, price, ratio, total in book.ballast_rows:
            tables["BallastPriceTable"].add(E("BallastPriceItem", [
                ("Code", code), ("Name", name), ("Unit", unit), ("Formulas", formula), ("Price", num(price)),
                ("Ratio", num(ratio)), ("Total", num(total)), ("Remark", "单价×系数（含加工损耗）")]))
        for code, name, formula, price in BALLAST_PROCESSES:
            tables["BallastListTable"].add(E("BallastListItem", [("Code", code), ("Name", name),
                                                                 ("Formulas", formula), ("Price", num(price))]))
    return root


MACHINE_COSTS = ("FirstKindCost", "Labour", "Gasoline", "Diesel", "Electricity", "Wind", "Water", "Coal",
                 "Firewood", "SecondKindCost", "Total", "MachineBC")


def resource_order(code):
    prefix_rank = {"RG": 0, "CL": 1, "HN": 2, "SJ": 2, "JX": 3}
    return prefix_rank.get(code[:2], 4), code


def resource_usage(bills, book):
    """Total consumption per resource: bill items, then mixes and machine shifts broken down."""
    usage = {}

    def add(code, q):
        usage[code] = usage.get(code, ZERO) + q

    for bill in bills.values():
        for node in bill.nodes():
            if node["kind"] == "item":
                for code, q in node["res"].items():
                    add(code, node["qty"] * q)
    for code, *_rest in MIXES:
        comps = _rest[5]
        if code in usage:
            for part, q in comps.items():
                add(part, usage[code] * q)
    for code, *_ in MACHINES:
        if code in usage:
            for part, q in book.machines[code][3].items():
                add(part, usage[code] * q)
    return {k: r4(v) for k, v in usage.items()}


def generate(out_dir):
    book = PriceBook()
    written = []
    for sp in (subproject_1(), subproject_2()):
        counters = {"deid": 0, "equipment": 0}
        bills = {key: Bill(key, sp[key], sp["no"]) for key in ("JZ", "JD", "JS", "CS")}
        for key in ("JZ", "JD", "JS", "CS"):
            bills[key].annotate(counters)
        for key in ("JZ", "JD", "JS"):
            bills[key].price(book)
        fee_base = sum(bills[k].tree["total"] for k in ("JZ", "JD", "JS"))
        bills["CS"].price(book, fee_base)
        usage = resource_usage(bills, book)
        stem = "%d-%s" % (sp["no"], sp["name"])
        for priced, suffix in ((False, "招标清单"), (True, "组价文件")):
            path = out_dir / ("%s.%s" % (stem, suffix))
            path.write_bytes(serialize(build_document(sp, bills, book, usage, priced)))
            written.append(path)
    path = out_dir / "Configuration.xml"
    path.write_text(configuration_xml(), encoding="utf-8")
    written.append(path)
    return written


# The trading platform's id of the tender (not the bills' code).
PLATFORM_PROJECT_ID = "{8E41A3C2-5D07-4B9A-A6F1-3C92E7D05B14}"
CONFIGURATION_TOKENS = (("ZB_Prj_ProjectName", PROJECT_NAME), ("ZB_Prj_ProjectCode", CONTRACT_NO),
                        ("ZB_Prj_Zbr", OWNER))


def configuration_xml():
    """Configuration.xml of the sample tender file: the tender's name, number
    and tenderee as the tender project's basic information has them."""
    items = "".join('        <Item Token="%s" Value="%s"/>\n' % tv for tv in CONFIGURATION_TOKENS)
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<Configuration version="1" addversion="0" prjguid="%s">\n'
            '  <Summarys>\n    <Summary Token="zb">\n      <Items>\n%s      </Items>\n    </Summary>\n  </Summarys>\n'
            '  <Attachments>\n    <Attachment Token="招标工程量清单QX" Value="示例招标工程.QX"/>\n  </Attachments>\n'
            '</Configuration>\n') % (PLATFORM_PROJECT_ID, items)


# ---------------------------------------------------------------------------
# Checking the written files
# ---------------------------------------------------------------------------

class Check:
    def __init__(self):
        self.errors = []

    def expect(self, cond, where, what):
        if not cond:
            self.errors.append("%s: %s" % (where, what))
        return cond


def load(path, chk):
    raw = path.read_bytes()
    head = (DECLARATION + "\r\n").encode("ascii")
    chk.expect(raw.startswith(head), path.name, "declaration")
    chk.expect(b"\n" not in raw.replace(b"\r\n", b"") and b"\r" not in raw.replace(b"\r\n", b""),
               path.name, "line ends other than CR LF")
    text = raw.decode("gbk")
    depth = 0
    for n, line in enumerate(text[len(head):].split("\r\n")[:-1], 2):
        body = line.lstrip(" ")
        indent = len(line) - len(body)
        if body.startswith("</"):
            depth -= 1
        chk.expect(indent == 2 * depth and body.startswith("<"), path.name, "indentation of line %d" % n)
        if not body.startswith("</") and not body.endswith("/>"):
            depth += 1
    root = ET.fromstring(text[len(head):])
    for elem in root.iter():
        chk.expect(not (elem.text or "").strip() and not (elem.tail or "").strip(), path.name,
                   "text content in <%s>" % elem.tag)
    return root


def dnum(elem, attr):
    value = elem.get(attr)
    return D(value) if value not in (None, "") else None


def plain_number(text):
    """The value of a plain decimal text ("388.52"); None for anything else (an expression)."""
    return D(text) if text and re.fullmatch(r"\d+(\.\d+)?", text) else None


def bill_walk(table, tag_title):
    """Depth-first (element, row type, parent) as the import reads a bill table."""
    out = []

    def walk(elem, depth, parent):
        for child in elem:
            kind = str(depth) if child.tag == tag_title else child.get("Type")
            out.append((child, kind, parent))
            walk(child, depth + 1, child)

    walk(table, 1, None)
    return out


def bill_tables(root):
    out = {}
    for key, (tab, title, lst, norm, rootvar, _) in TABLES.items():
        parent = root if key == "CS" else root.find("ConstructionTable")
        out[key] = (parent.find(tab), title, norm)
    return out


# Largest difference allowed here between a bill item's unit price and the sum over its norms
# (the check rules allow 0.5; the files stay far below that).
NORM_SUM_TOLERANCE = D("0.1")


def equipment_norm(n):
    return not dnum(n, "Rate") and bool(dnum(n, "EquipmentRate"))


def check_norm(n, label, where, chk):
    """A norm row as the check rules recalculate it."""
    c = {k: dnum(n, k) or ZERO for k in COMPONENTS + ("RatePrivilege",)}
    rate, erate = dnum(n, "Rate") or ZERO, dnum(n, "EquipmentRate") or ZERO
    qty = dnum(n, "Quantity")
    chk.expect(dnum(n, "Ratio") == 1, where, "%s: Ratio must be 1" % label)
    chk.expect(qty is not None and qty > 0, where, "%s: Quantity" % label)
    chk.expect((dnum(n, "Total") or ZERO) == r2(qty * rate), where, "%s: Total = Quantity x Rate" % label)
    chk.expect((dnum(n, "EquipmentTotal") or ZERO) == r2(qty * erate), where,
               "%s: EquipmentTotal = Quantity x EquipmentRate" % label)
    unit_sum = sum(c[k] for k in COMPONENTS) - c["RatePrivilege"]
    chk.expect((rate > 0) != (erate > 0), where, "%s: exactly one of Rate and EquipmentRate is priced" % label)
    for price in (rate, erate):
        if price > 0:
            chk.expect(price == unit_sum, where, "%s: unit price %s, components give %s" % (label, price, unit_sum))
    if erate > 0:
        chk.expect(all(c[k] == 0 for k in c if k != "Other"), where,
                   "%s: an equipment norm carries its price in Other only" % label)
    chk.expect(bool(n.get("Code")) and bool(n.get("Unit")), where, "%s: Code and Unit" % label)


def check_norm_lines(n, entry, label, where, chk):
    """Fee lines named as the rules look them up: the first one gives base (Formula) x rate."""
    lines = [i for i in entry if i.tag == "NormRateItem"] if entry is not None else []
    for name, comp in CHECKED_LINES.items():
        line = next((i for i in lines if (i.get("Name") or "").strip() == name), None)
        stated = dnum(n, comp) or ZERO
        if line is None:
            chk.expect(stated == 0, where, "%s: %s without a fee line %s" % (label, comp, name))
            continue
        base = plain_number(line.get("Formula"))
        if chk.expect(base is not None, where,
                      "%s: fee line %s: Formula %r is not a plain number" % (label, name, line.get("Formula"))):
            chk.expect(stated == r2(base * dnum(line, "Rate") / 100), where,
                       "%s: %s = %s, fee line %s gives %s" % (label, comp, stated, name,
                                                              base * dnum(line, "Rate") / 100))


def check_outline(table, tag_title, where, chk):
    """root title -> division titles -> (deeper titles ->) rows; a title holds titles or rows, not both."""
    chk.expect(len(table) == 1 and table[0].tag == tag_title, where, "%s: one root title" % table.tag)

    def walk(title, depth):
        kids = list(title)
        titles = [k for k in kids if k.tag == tag_title]
        chk.expect(kids and (len(titles) == len(kids) or not titles), where,
                   "%s: title holds both titles and rows, or nothing" % title.get("Name"))
        chk.expect(depth > 1 or len(titles) == len(kids), where,
                   "%s: rows directly under the root title" % title.get("Name"))
        for k in titles:
            walk(k, depth + 1)

    for root_title in table:
        walk(root_title, 1)


def check_priced(path, root, chk):
    where = path.name
    summary = {e.get("Code"): e for e in root.find("ResourceTable/ResourceSumTable")}
    for code, e in summary.items():
        chk.expect(dnum(e, "Price") - dnum(e, "LimitedPrice") == dnum(e, "MaterialsBC"), where,
                   "resource %s: MaterialsBC" % code)
    classes = {int(e.get("Code")): e for e in root.find("RateSetBBTable")}
    lists = {e.get("Variant"): e for e in root.find("ListTable")}
    norms = {int(e.get("DEID")): e for e in root.find("NormTable")}
    usage = {}

    def check_content(elem, entry, label, res_tag, rate_tag, track_qty=None):
        """Components against the resources, fee lines against the components and fee class."""
        res = [(i.get("Code"), dnum(i, "Quantity")) for i in entry if i.tag == res_tag]
        lines = [i for i in entry if i.tag == rate_tag]
        chk.expect(1 <= len(res) <= 6, where, "%s: content size" % label)
        chk.expect([(l.get("Name"), l.get("FeeID")) for l in lines] == [(f[1], str(f[0])) for f in FEE_LINES],
                   where, "%s: fee lines are not %s" % (label, "/".join(f[1] for f in FEE_LINES)))
        by_type = {"1": ZERO, "2": ZERO, "3": ZERO}
        diff = ZERO
        for code, q in res:
            if not chk.expect(code in summary, where, "%s: resource %s not in summary" % (label, code)):
                return
            s = summary[code]
            by_type[s.get("ResourceType")] += q * dnum(s, "LimitedPrice")
            diff += q * dnum(s, "MaterialsBC")
            if track_qty is not None:
                usage[code] = usage.get(code, ZERO) + track_qty * q
        c = {k: dnum(elem, k) or ZERO for k in COMPONENTS + ("RatePrivilege",)}
        chk.expect(c["Labor"] == r2(by_type["1"]) and c["Machine"] == r2(by_type["2"])
                   and c["Material"] == r2(by_type["3"]) and c["Materialreserve"] == r2(diff),
                   where, "%s: cost components against resources" % label)
        chk.expect(c["Other"] == c["LaborReserve"] == c["RatePrivilege"] == 0, where,
                   "%s: Other, LaborReserve and RatePrivilege must be 0" % label)
        basic = c["Labor"] + c["Machine"] + c["Material"]
        direct = basic + c["Measures"]
        indirect = c["Overhead"] + c["Fees"]
        bases = {"Measures": basic, "Overhead": direct, "Fees": direct, "Profit": direct + indirect,
                 "Taxes": direct + indirect + c["Profit"] + c["Materialreserve"]}
        cls = classes[int(elem.get("RateClass"))]
        other_rate = re.search(r"(\d+(?:\.\d+)?)%", cls.get("Remark") or "")
        class_rates = {"Measures": D(other_rate.group(1)) if other_rate else None,
                       "Overhead": dnum(cls, "MeasuresFee"), "Fees": dnum(cls, "IndirectFee"),
                       "Profit": dnum(cls, "ProfitFee"), "Taxes": dnum(cls, "TaxesFee")}
        by_name = {}
        for line in lines:
            by_name.setdefault(line.get("Name"), line)
        for _, name, comp, _ in FEE_LINES:
            line = by_name.get(name)
            if not chk.expect(line is not None, where, "%s: no fee line %s" % (label, name)):
                continue
            rate = dnum(line, "Rate")
            chk.expect(plain_number(line.get("Formula")) == bases[comp] and dnum(line, "Total") == c[comp]
                       == r2(bases[comp] * rate / 100), where, "%s: fee line %s" % (label, name))
            chk.expect(rate == class_rates[comp], where, "%s: fee line %s: rate of the fee class" % (label, name))
        chk.expect(dnum(elem, "Rate") == sum(c[k] for k in COMPONENTS) - c["RatePrivilege"], where,
                   "%s: Rate = sum of components" % label)
        chk.expect(dnum(elem, "Total") == r2(dnum(elem, "Rate") * dnum(elem, "Quantity")), where,
                   "%s: Total = Rate x Quantity" % label)

    totals = {}
    codes = set()
    for key, (table, tag_title, tag_norm) in bill_tables(root).items():
        rows = bill_walk(table, tag_title)
        check_outline(table, tag_title, where, chk)
        for elem, kind, parent in rows:
            label = "%s %s" % (elem.get("Variable"), elem.get("Name"))
            if kind in ("1", "2", "3", "4", "5", "6"):
                kids = [c for c in elem]
                chk.expect(dnum(elem, "Total") == sum(dnum(c, "Total") for c in kids), where,
                           "%s: title Total = sum of children" % label)
                if key in EQUIPMENT_TABLES:
                    chk.expect(dnum(elem, "EquipmentTotal") == sum(dnum(c, "EquipmentTotal") for c in kids), where,
                               "%s: title EquipmentTotal" % label)
            elif kind == "8":
                code = elem.get("Code") or ""
                chk.expect(re.fullmatch(r"\d{12}", code) and code not in codes, where,
                           "%s: item code missing, not 12 digits or repeated" % label)
                codes.add(code)
                entry = lists.get(elem.get("Variable"))
                if chk.expect(entry is not None, where, "%s: no ListTable entry" % label):
                    check_content(elem, entry, label, "ListResourceItem", "ListRateItem", dnum(elem, "Quantity"))
                if key in EQUIPMENT_TABLES:
                    chk.expect(dnum(elem, "EquipmentTotal") == r2(dnum(elem, "EquipmentRate") * dnum(elem, "Quantity")),
                               where, "%s: EquipmentTotal" % label)
                upper, lower = dnum(elem, "ArchitecturePriceUpper"), dnum(elem, "ArchitecturePriceLower")
                if upper is not None:
                    chk.expect(lower < dnum(elem, "Rate") <= upper, where, "%s: rate outside limits" % label)
                norm_rows = [c for c in elem if c.get("Type") == "10"]
                chk.expect(norm_rows and len(norm_rows) == len(elem), where,
                           "%s: an item must contain norms and nothing else" % label)
                price = {"Rate": ZERO, "EquipmentRate": ZERO}
                item_factor = unit_factor(elem.get("Unit"))
                for n in norm_rows:
                    nlabel = "%s norm %s" % (label, n.get("Code"))
                    check_norm(n, nlabel, where, chk)
                    entry = norms.get(int(n.get("DEID")))
                    if equipment_norm(n):
                        chk.expect(entry is None and key in EQUIPMENT_TABLES, where,
                                   "%s: equipment norm with contents or outside the equipment bills" % nlabel)
                    elif chk.expect(entry is not None, where, "%s: no NormTable entry" % nlabel):
                        check_content(n, entry, nlabel, "NormResourceItem", "NormRateItem")
                    check_norm_lines(n, entry, nlabel, where, chk)
                    for field, total in (("Rate", "Total"), ("EquipmentRate", "EquipmentTotal")):
                        price[field] += ((dnum(n, total) or ZERO) * dnum(n, "Ratio")
                                         / unit_factor(n.get("Unit")) * item_factor)
                # The bill item's unit prices are made up of its norms (the rules allow 0.5).
                for field in ("Rate", "EquipmentRate"):
                    chk.expect(abs(price[field] - (dnum(elem, field) or ZERO)) <= NORM_SUM_TOLERANCE, where,
                               "%s: %s %s, norms give %s" % (label, field, elem.get(field), price[field]))
                chk.expect(not dnum(elem, "EquipmentRate") or any(equipment_norm(n) for n in norm_rows), where,
                           "%s: equipment price without an equipment norm" % label)
            elif kind in ("7", "9"):
                chk.expect(dnum(elem, "Total") == r2(dnum(elem, "Rate") * dnum(elem, "Quantity")), where,
                           "%s: Total = Rate x Quantity" % label)
                chk.expect(len(elem) == 0, where, "%s: rows inside a fee item or provisional sum" % label)
            else:
                chk.expect(kind == "10" and parent is not None and parent.get("Type") == "8", where,
                           "%s: row type %s where it does not belong" % (label, kind))
            if kind == "8" and elem.get("Formulas"):
                chk.expect(evaluate(elem.get("Formulas")) == dnum(elem, "Quantity"), where,
                           "%s: Formulas" % label)
        root_title = table[0]
        totals[key] = (dnum(root_title, "Total"), dnum(root_title, "EquipmentTotal") or ZERO)
        if key == "CS":
            fbfx = sum(totals[k][0] for k in ("JZ", "JD", "JS"))
            for elem, kind, _ in rows:
                if kind == "9":
                    chk.expect(dnum(elem, "Rate") == r2(fbfx * D(2) / 100), where, "fee item base")

    # Resource summary quantities: bill contents plus mixes and machine shifts broken down.
    mixes = {e.get("Code"): e for e in root.find("ResourceTable/ConcreteTable/ConcreteList")}
    mix_mat = {e.get("Code"): e for e in root.find("ResourceTable/ConcreteTable/ConcreteMaterial")}
    for code, e in mixes.items():
        parts = {c: dnum(e, f) for c, f in MIX_FIELDS.items() if dnum(e, f)}
        chk.expect(dnum(e, "Price") == r2(sum(q * dnum(mix_mat[c], "LimitedPrice") for c, q in parts.items()))
                   and dnum(e, "ConcreteBC") == r2(sum(q * dnum(mix_mat[c], "MaterialsBC") for c, q in parts.items())),
                   where, "mix %s price" % code)
        chk.expect(dnum(summary[code], "LimitedPrice") == dnum(e, "Price")
                   and dnum(summary[code], "MaterialsBC") == dnum(e, "ConcreteBC"), where, "mix %s in summary" % code)
        for c, q in parts.items():
            usage[c] = usage.get(c, ZERO) + usage.get(code, ZERO) * q
    machine_rows = {e.get("Code"): e for e in
                    root.find("ResourceTable/ConstructionMachineryTable/ConstructionMachineryList")}
    cmmpu = {e.get("Code"): e for e in root.find("ResourceTable/ConstructionMachineryTable/CMMPU")}
    for code, e in machine_rows.items():
        v = {k: dnum(e, k) for k in MACHINE_COSTS + ("Depreciation", "Service", "Installation")}
        chk.expect(v["FirstKindCost"] == v["Depreciation"] + v["Service"] + v["Installation"]
                   and v["SecondKindCost"] == sum(v[k] for k in MACHINE_COSTS[1:9])
                   and v["Total"] == v["FirstKindCost"] + v["SecondKindCost"], where, "machine %s costs" % code)
        chk.expect(dnum(summary[code], "LimitedPrice") == v["Total"]
                   and dnum(summary[code], "MaterialsBC") == v["MachineBC"], where, "machine %s in summary" % code)
        # consumption per shift from the money amounts and the CMMPU base prices
        for part, field in ((MACHINE_LABOUR, "Labour"), ("CL007", "Gasoline"), ("CL006", "Diesel"),
                            ("CL012", "Electricity"), ("CL013", "Wind")):
            if v[field]:
                per_shift = (v[field] / dnum(cmmpu[part], "LimitedPrice")).quantize(D("0.001"))
                usage[part] = usage.get(part, ZERO) + usage.get(code, ZERO) * per_shift
    for code, e in summary.items():
        chk.expect(r4(usage.get(code, ZERO)) == dnum(e, "Quantity"), where,
                   "summary quantity of %s: %s computed, %s stated" % (code, r4(usage.get(code, ZERO)),
                                                                     e.get("Quantity")))
    chk.expect(set(usage) == set(summary), where, "summary codes differ from the codes used")
    for e in root.find("ResourceTable/PrimaryMaterialTable"):
        s = summary.get(e.get("Code"))
        chk.expect(s is not None and all(dnum(e, k) == dnum(s, k) for k in
                                         ("Quantity", "Price", "LimitedPrice", "MaterialsBC")),
                   where, "main material %s against summary" % e.get("Code"))
    for e in root.find("ResourceTable/BiddingMaterialTable"):
        s = summary[e.get("Code")]
        chk.expect(dnum(e, "Price") == dnum(s, "Price") and dnum(e, "Quantity") >= dnum(s, "Quantity"), where,
                   "supplied material %s" % e.get("Code"))

    # Price tables: 风水电 formulas, sand and gravel from their processes.
    prices = {"CL013": "WindPriceTable", "CL005": "WaterPriceTable", "CL012": "ElectrovalenceTable"}
    for code, tab in prices.items():
        item = root.find("ResourceTable/EWWBBTable/%s" % tab)[0]
        chk.expect(dnum(item, "Total") == r2(evaluate(item.get("Formulas"))), where, "%s price" % tab)
        if code in summary:
            chk.expect(dnum(item, "Total") == dnum(summary[code], "Price"), where, "%s price in summary" % tab)
    procs = {e.get("Code"): e.get("Price") for e in root.find("ResourceTable/EWWBBTable/BallastListTable")}
    for e in root.find("ResourceTable/EWWBBTable/BallastPriceTable"):
        chk.expect(dnum(e, "Price") == evaluate(e.get("Formulas"), procs)
                   and dnum(e, "Total") == r2(dnum(e, "Price") * dnum(e, "Ratio")), where,
                   "ballast %s" % e.get("Code"))

    return totals


def check_levels(table, where, chk, priced):
    """Outline tables: leaf Total = Price x Quantity, parent Total = sum of children."""
    def walk(elem, level):
        kids = list(elem)
        chk.expect(elem.get("Level") == str(level), where, "%s: Level" % elem.get("Name"))
        if priced or table.tag == "OtherProjectTable":
            if kids:
                chk.expect(dnum(elem, "Total") == sum(dnum(k, "Total") for k in kids), where,
                           "%s: Total = sum of children" % elem.get("Name"))
            elif elem.get("Price"):
                chk.expect(dnum(elem, "Total") == r2(dnum(elem, "Price") * D(elem.get("Quantity"))), where,
                           "%s: Total = Price x Quantity" % elem.get("Name"))
        for k in kids:
            walk(k, level + 1)

    for top in table:
        walk(top, 0)


def check_cost(root, where, chk, totals):
    items = {e.get("Variable"): e for e in root.find("CostTable").iter("CostItem")}
    top = list(root.find("CostTable"))
    hj = [e for e in top if e.get("Variable") == "YSST_GCHZ_HJ"]
    if not chk.expect(len(hj) == 1, where, "YSST_GCHZ_HJ directly below CostTable"):
        return None
    other = dnum(root.find("OtherProjectTable")[0], "Total")
    expect = {"YSST_JZBF_HJ": totals["JZ"][0], "YSST_JDBF_HJ": sum(totals["JD"]),
              "YSST_JSBF_HJ": sum(totals["JS"]), "YSST_LSBF_HJ": totals["CS"][0], "YSST_QTXM_HJ": other}
    for var, value in expect.items():
        chk.expect(dnum(items[var], "Total") == value, where, "cost item %s" % var)
    for e in top:
        if len(e):
            chk.expect(dnum(e, "Total") == sum(dnum(k, "Total") for k in e), where, "cost item %s" % e.get("Name"))
    rows = list(root.find("CostTable").iter("CostItem"))
    chk.expect(dnum(hj[0], "Total") == sum(dnum(e, "Total") for e in rows if e is not hj[0]
                                           and e.get("Level") == "1"), where, "YSST_GCHZ_HJ = sum of level 1")
    chk.expect(dnum(hj[0], "Total") == sum(dnum(items[k], "Total") for k in expect), where,
               "YSST_GCHZ_HJ = JZBF + JDBF + JSBF + LSBF + QTXM")
    chk.expect(dnum(items["YSST_LSBF_HJ"], "Total") <= dnum(items["YSST_JZBF_HJ"], "Total") / 10, where,
               "measures above 10% of the building works")
    return {k: dnum(e, "Total") for k, e in items.items()}


def check_other_tables(root, where, chk):
    """Variables and levels of the other items and the sporadic works as the rules read them."""
    other = list(root.find("OtherProjectTable").iter("OtherProjectsItem"))
    chk.expect([(e.get("Variable"), e.get("Level")) for e in other[:1]] == [("YSST_QTXM_HH", "0")], where,
               "other items: first row must be YSST_QTXM_HH at level 0")
    chk.expect(not any(e.get("Variable", "").startswith(("YSST_QTXM_AQSGF", "YSST_QTXM_BXF")) for e in other),
               where, "other items: safety fee or insurance rows")
    chk.expect(dnum(other[0], "Total") == sum(dnum(e, "Total") for e in other if e.get("Level") == "1"), where,
               "other items: total = sum of level 1")
    sporadic = list(root.find("SporadicWorkProjectTable").iter("SporadicWorkProjectTitle"))
    heads = [(e.get("Variable"), e.get("Level")) for e in sporadic if e.get("Level") in ("0", "1")]
    chk.expect(heads == [("YSST_LXGZ_HJ", "0"), ("YSST_LXGZ_RG", "1"), ("YSST_LXGZ_CL", "1"),
                         ("YSST_LXGZ_JX", "1")], where, "sporadic works: total and headings")


def structure(root):
    """Shared skeleton of a tender bill and its priced file."""
    out = []
    for key, (table, tag_title, tag_norm) in bill_tables(root).items():
        for elem, kind, _ in bill_walk(table, tag_title):
            if kind in ("10", "11"):
                continue
            out.append(tuple([elem.tag, kind] + [elem.get(a) for a in
                       ("Variable", "OrdCode", "Code", "Name", "Attr", "Unit", "Formulas", "Quantity", "Mainflag",
                        "TechnicalTerm", "ArchitecturePriceUpper", "ArchitecturePriceLower",
                        "EquipmentPriceUpper", "EquipmentPriceLower")]))
    for path in ("OtherProjectTable", "SporadicWorkProjectTable", "CostTable"):
        for e in root.find(path).iter():
            out.append((e.tag, e.get("Variable"), e.get("Name"), e.get("Quantity"), e.get("Level")))
    for path in ("PrimaryMaterialTable", "BiddingMaterialTable", "BiddingMachineTable"):
        for e in root.find("ResourceTable/" + path):
            out.append((e.tag, e.get("Code"), e.get("Name"), e.get("Spe"), e.get("Unit"),
                        e.get("LimitedPrice"), e.get("SupplyPrice")))
    return out


def check(out_dir):
    chk = Check()
    guid_re = re.compile(r"\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\}")
    report = []
    for sp_no, sp_name in ((1, "枢纽工程"), (2, "灌区渠系工程")):
        tender_path = out_dir / ("%d-%s.招标清单" % (sp_no, sp_name))
        priced_path = out_dir / ("%d-%s.组价文件" % (sp_no, sp_name))
        tender, priced = load(tender_path, chk), load(priced_path, chk)
        for path, root in ((tender_path, tender), (priced_path, priced)):
            where = path.name
            attr = root.find("AttributeTable")[0]
            chk.expect(attr.get("GUID") == TENDER_GUID and guid_re.fullmatch(attr.get("GUID")), where, "GUID")
            chk.expect(attr.get("Version") == VERSION and attr.get("Basis") == BASIS and attr.get("Area") == AREA,
                       where, "attribute item")
            variables = [e.get("Variable") for e in root.iter() if e.get("Variable")]
            chk.expect(len(variables) == len(set(variables)), where, "Variables not unique")
            deids = [e.get("DEID") for e in root.iter() if e.get("DEID") and e.tag.endswith("Norm")]
            chk.expect(len(deids) == len(set(deids)), where, "DEIDs not unique")
            chk.expect(path.stat().st_size < 200 * 1024, where, "file too large")
        chk.expect(structure(tender) == structure(priced), priced_path.name, "structure differs from the tender bill")
        tender_info = {e.get("Variable"): e.get("Content") for e in tender.find("BasicInforTable")}
        priced_info = {e.get("Variable"): e.get("Content") for e in priced.find("BasicInforTable")}
        chk.expect(all(priced_info.get(k) == v for k, v in tender_info.items()), priced_path.name,
                   "basic information differs from the tender bill")
        for elem in tender.iter():
            if elem.get("Type") == "8" or elem.tag.endswith("Title") or elem.tag == "CostItem":
                chk.expect(not elem.get("Rate") and not elem.get("Total"), tender_path.name,
                           "price in the tender bill: %s" % elem.get("Variable"))
        chk.expect(tender.find("ListTable") is None and len(tender.find("ResourceTable/ResourceSumTable")) == 0,
                   tender_path.name, "bidder's tables in the tender bill")
        check_levels(tender.find("OtherProjectTable"), tender_path.name, chk, False)
        totals = check_priced(priced_path, priced, chk)
        for tab in ("OtherProjectTable", "SporadicWorkProjectTable"):
            check_levels(priced.find(tab), priced_path.name, chk, True)
        cost = check_cost(priced, priced_path.name, chk, totals)
        for path, doc in ((tender_path, tender), (priced_path, priced)):
            check_other_tables(doc, path.name, chk)
        items = sum(1 for e in priced.iter() if e.get("Type") == "8")
        norm_count = sum(1 for e in priced.iter() if e.get("Type") == "10")
        report.append((sp_no, sp_name, tender_path, priced_path, items, norm_count, cost))
    # The sample tender file's Configuration.xml and the tender project name
    # the same tender as the bills.
    config = out_dir / "Configuration.xml"
    if chk.expect(config.exists(), config.name, "missing"):
        summary = ET.parse(config).getroot().find("Summarys/Summary/Items")
        tokens = {e.get("Token"): e.get("Value") for e in summary}
        for token, value in CONFIGURATION_TOKENS:
            chk.expect(tokens.get(token) == value, config.name, "%s is %r, not %r" % (token, tokens.get(token), value))
    project = out_dir / "sample-tender.json"
    if project.exists():
        info = {row["引用号"]: row["内容"] for row in json.loads(project.read_text(encoding="utf-8"))["jbxx"]}
        for variable, value in (("JBXX_GCSX_GCMC", PROJECT_NAME), ("JBXX_GCSX_HTBH", CONTRACT_NO),
                                ("JBXX_GCSX_JSDW", OWNER)):
            chk.expect(info.get(variable) == value, project.name, "%s is %r, not %r" % (variable, info.get(variable), value))
    for sp_no, sp_name, tp, pp, items, norm_count, cost in report:
        print("%d-%s: %s %d bytes, %s %d bytes; %d bill items, %d norms" % (
            sp_no, sp_name, tp.suffix, tp.stat().st_size, pp.suffix, pp.stat().st_size, items, norm_count))
        if cost:
            print("  建筑 %s  机电 %s  金结 %s  措施 %s  其他 %s  合计 %s" % tuple(
                cost.get(k) for k in ("YSST_JZBF_HJ", "YSST_JDBF_HJ", "YSST_JSBF_HJ", "YSST_LSBF_HJ",
                                      "YSST_QTXM_HJ", "YSST_GCHZ_HJ")))
    for err in chk.errors:
        print("ERROR " + err)
    print("check: %s (%d findings)" % ("ok" if not chk.errors else "FAILED", len(chk.errors)))
    return not chk.errors


# ---------------------------------------------------------------------------
# The sample tender project (sample-tender.json)
# ---------------------------------------------------------------------------

SUBPROJECTS = ((1, "枢纽工程"), (2, "灌区渠系工程"))


def sample_uid(key):
    return "{%s}" % str(uuid.uuid5(uuid.NAMESPACE_URL, "kvbd-sample/" + key)).upper()


def info_row(key, lock, ordcode, name, content, variable, unit="", remark="", required=""):
    row = {"UID": sample_uid(key), "FlagLock": lock, "序号": ordcode, "项目名称": name}
    if unit:
        row["单位"] = unit
    row["内容"] = content
    if remark:
        row["备注"] = remark
    row["引用号"] = variable
    if required:
        row["必填项"] = required
    return row


def project_info():
    """The project's basic information: the tenderee's rows filled in, the bidder's left empty."""
    tender = [("工程名称", PROJECT_NAME, "JBXX_GCSX_GCMC", "", "", "招标"),
              ("建设单位", OWNER, "JBXX_GCSX_JSDW", "", "", "招标"),
              ("招标编号", CONTRACT_NO, "JBXX_GCSX_HTBH", "", "", "招标"),
              ("建设地点", "青龙县石门镇", "JBXX_GCSX_JSDD", "", "", ""),
              ("质量目标", "合格", "JBXX_TB_ZLMB", "", "", "招标"),
              ("计划工期", "240", "JBXX_GCSX_JHGQ", "日历天", "2024年10月开工", "招标"),
              ("编制日期", "2024年5月20日", "JBXX_GCSX_BZRQ", "", "", "招标")]
    bidder = [("投标人", "JBXX_TB_TBR", "", "", "投标"), ("法定代表人", "JBXX_TB_FDDBR", "", "", "投标"),
              ("项目经理", "JBXX_TB_XMJL", "", "", "投标"), ("项目经理资质", "JBXX_TB_XMJLZZ", "", "", ""),
              ("投标工期", "JBXX_TB_TBGQ", "日历天", "不得超过计划工期", "投标"),
              ("投标保证金", "JBXX_TB_TBBZJ", "元", "", ""),
              ("投标总价", "YSST_GCHZ_HJ", "元", "各单项工程工程量清单合计之和", "投标")]
    rows = []
    for name, content, var, unit, remark, required in tender:
        rows.append(info_row("jbxx/" + var, 6, str(len(rows) + 1), name, content, var, unit, remark, required))
    for name, var, unit, remark, required in bidder:
        rows.append(info_row("jbxx/" + var, 2, str(len(rows) + 1), name, "", var, unit, remark, required))
    return rows


def subproject_info(no, name):
    sp = subproject_1() if no == 1 else subproject_2()
    return [info_row("sub%d/jbxx/DXGCMC" % no, 6, "1", "单项工程名称", name, "JBXX_GCSX_DXGCMC", required="招标"),
            info_row("sub%d/jbxx/JSDD" % no, 6, "2", "建设地点", sp["location"], "JBXX_GCSX_JSDD"),
            info_row("sub%d/jbxx/BZRQ" % no, 6, "3", "编制日期", "2024年5月20日", "JBXX_GCSX_BZRQ")]


def compact(row):
    """A row without the fields that read as zero when left out (numbers 0, empty texts, false)."""
    out = {}
    for key, value in row.items():
        if isinstance(value, list):
            value = [compact(r) for r in value]
            if not value:
                continue
        elif value is False or value == "" or (not isinstance(value, bool) and value == 0):
            continue
        out[key] = value
    return out


def run(cli, *args):
    result = subprocess.run([str(cli), "--home", str(Path(cli).resolve().parent)] + [str(a) for a in args],
                            capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError("kvbd-cli %s: %s%s" % (" ".join(map(str, args)), result.stdout, result.stderr))
    return result.stdout


def tender_project(cli, out_json):
    """The tender project as the tender edition makes it: a project of two sub-projects into which
    each sub-project's tender bill is imported, plus what the tenderee types in afterwards (the
    amounts of the other items and the quantities of the client-supplied materials)."""
    skeleton = {"name": PROJECT_NAME, "owner": OWNER, "password": "123456", "lockPassword": "654321",
                "guid": TENDER_GUID, "jbxx": project_info(),
                "qtzyxm": [{"名称": "水土保持工程", "内容": "弃土场防护及植被恢复，由发包人另行招标", "文件名": ""},
                           {"名称": "大坝安全监测", "内容": "渗压计及表面变形观测设施，由发包人另行委托", "文件名": ""}],
                "subprojects": [{"name": name, "tables": {}} for _, name in SUBPROJECTS]}
    with tempfile.TemporaryDirectory() as tmp:
        tmp = Path(tmp)
        (tmp / "skeleton.json").write_text(json.dumps(skeleton, ensure_ascii=False), encoding="utf-8")
        run(cli, "project", "build", tmp / "skeleton.json", tmp / "p.QX")
        run(cli, "project", "unpack", tmp / "p.QX", tmp / "p")
        files = [s["file"] for s in json.loads(run(cli, "project", "info", tmp / "p.QX", "--json"))["subprojects"]]
        subs = []
        for (no, name), file in zip(SUBPROJECTS, files):
            bill = HERE / ("%d-%s.招标清单" % (no, name))
            out = run(cli, "import-xml", "--project", tmp / "p", "--file", bill, "--sub", no, "--side", "tender")
            if "导入成功" not in out:
                raise RuntimeError("import of %s: %s" % (bill.name, out))
            tables = json.loads(run(cli, "container", "dump", tmp / "p" / file))
            root = ET.fromstring(bill.read_bytes().decode("gbk").split("\n", 1)[1])
            other = {e.get("Variable"): e for e in root.iter("OtherProjectsItem")}
            for row in tables["QTXM"]:
                e = other[row["引用号"]]
                row["合计"] = float(e.get("Total") or 0)
                row["单价"] = float(e.get("Price") or 0)
                row["数量"] = e.get("Quantity") or ""
            supplied = {e.get("Code"): e for e in root.iter("BiddingMaterialsItem")}
            for row in tables["JGCL"]:
                row["数量"] = float(supplied[row["编码"]].get("Quantity"))
            # Row identities as the import made them are new on every run; fixed ones keep the file stable.
            for code, table in tables.items():
                for i, row in enumerate(table):
                    row["UID"] = sample_uid("sub%d/%s/%d" % (no, code, i))
                    for nested in ("FeeLines", "NormContents"):
                        for j, detail in enumerate(row.get(nested, [])):
                            detail["UID"] = sample_uid("sub%d/%s/%d/%s/%d" % (no, code, i, nested, j))
            tables["JBXX"] = subproject_info(no, name)
            subs.append({"name": name, "tables": {k: [compact(r) for r in v] for k, v in tables.items() if v}})
    lines = ["{"]
    for key in ("name", "owner", "password", "lockPassword", "guid"):
        lines.append("  %s: %s," % (json.dumps(key), json.dumps(skeleton[key], ensure_ascii=False)))

    def rows(indent, value):
        inner = ",\n".join(indent + "  " + json.dumps(r, ensure_ascii=False, separators=(",", ":")) for r in value)
        return "[\n" + inner + "\n" + indent + "]" if value else "[]"

    lines.append('  "jbxx": %s,' % rows("  ", skeleton["jbxx"]))
    lines.append('  "qtzyxm": %s,' % rows("  ", skeleton["qtzyxm"]))
    lines.append('  "subprojects": [')
    for i, sub in enumerate(subs):
        lines.append('    {"name": %s, "tables": {' % json.dumps(sub["name"], ensure_ascii=False))
        items = list(sub["tables"].items())
        for j, (code, value) in enumerate(items):
            lines.append('      %s: %s%s' % (json.dumps(code), rows("      ", value), "," if j < len(items) - 1 else ""))
        lines.append("    }}%s" % ("," if i < len(subs) - 1 else ""))
    lines.append("  ]")
    lines.append("}")
    out_json.write_text("\n".join(lines) + "\n", encoding="utf-8")
    json.loads(out_json.read_text(encoding="utf-8"))
    return out_json


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="only check the files already written")
    parser.add_argument("--out", type=Path, default=HERE, help="output directory (default: this directory)")
    parser.add_argument("--tender-project", type=Path, metavar="KVBD_CLI",
                        help="also write sample-tender.json, the tender project made from the tender bills "
                             "with this kvbd-cli")
    args = parser.parse_args(argv)
    if not args.check:
        for path in generate(args.out):
            print("wrote %s" % path)
    ok = check(args.out)
    if ok and args.tender_project:
        print("wrote %s" % tender_project(args.tender_project, args.out / "sample-tender.json"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
