#include "checks/u_CheckManager.h"

#include "checks/u_CheckRules.h"
#include "checks/u_Expression.h"
#include "core/u_Codec.h"
#include "core/u_PublicFun.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <unordered_map>

namespace kv {

namespace fs = std::filesystem;

namespace {

bool IsExpressionCode(const std::string& code) {
    std::string upper(TrimBlanks(code));
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    return upper.find("EXPRESSION") != std::string::npos;
}

// The tables whose rows correction writes into, by the code their findings
// are filed under.
constexpr std::pair<std::string_view, TTableId> kRevisedTables[] = {
    {"JZBF", TTableId::JZGC}, {"JDBF", TTableId::JDGC}, {"JSBF", TTableId::JSGC},
    {"LSBF", TTableId::CSXM}, {"GCHZ", TTableId::GCHZ}, {"QTXM", TTableId::QTXM},
    {"LXGZ", TTableId::LXXM}};

constexpr double TFBFXRecord::*kBillNumbers[] = {
    &TFBFXRecord::Ratio, &TFBFXRecord::Quantity,      &TFBFXRecord::Rate,
    &TFBFXRecord::Total, &TFBFXRecord::EquipmentRate, &TFBFXRecord::EquipmentTotal,
    &TFBFXRecord::Labor, &TFBFXRecord::MaterialCost,  &TFBFXRecord::MachineCost,
    &TFBFXRecord::Other, &TFBFXRecord::Measures,      &TFBFXRecord::Overhead,
    &TFBFXRecord::Fees,  &TFBFXRecord::Profit,        &TFBFXRecord::Materialreserve,
    &TFBFXRecord::Taxes, &TFBFXRecord::RatePrivilege, &TFBFXRecord::LaborReserve};
constexpr double TOOUnitRecord::*kSummaryNumbers[] = {&TOOUnitRecord::Total, &TOOUnitRecord::Price};

// Every record begins with its UID.
TGuidBytes UidOf(const TDataItem& row) {
    TGuidBytes uid;
    std::memcpy(uid.data(), row.Data(), uid.size());
    return uid;
}

// What correction copies of a row; nothing for rows of other tables.
std::optional<TRevisable> Revisable(const TDataItem& row) {
    TRevisable v;
    v.uid = UidOf(row);
    if (const auto* bill = dynamic_cast<const TFBFXDataItem*>(&row)) {
        v.text = bill->R().Fomulas.Raw();
        for (const auto field : kBillNumbers)
            v.numbers[static_cast<std::size_t>(v.count++)] = bill->R().*field;
        return v;
    }
    if (const auto* summary = dynamic_cast<const TOOUnitDataItem*>(&row)) {
        v.text = summary->R().Quantity.Raw();
        for (const auto field : kSummaryNumbers)
            v.numbers[static_cast<std::size_t>(v.count++)] = summary->R().*field;
        return v;
    }
    return std::nullopt;
}

void WriteRevisable(TDataItem& row, const TRevisable& v) {
    int n = 0;
    if (auto* bill = dynamic_cast<TFBFXDataItem*>(&row)) {
        bill->R().Fomulas.SetRaw(v.text);
        for (const auto field : kBillNumbers)
            bill->R().*field = v.numbers[static_cast<std::size_t>(n++)];
    } else if (auto* summary = dynamic_cast<TOOUnitDataItem*>(&row)) {
        summary->R().Quantity.SetRaw(v.text);
        for (const auto field : kSummaryNumbers)
            summary->R().*field = v.numbers[static_cast<std::size_t>(n++)];
    }
}

} // namespace

bool TRevisable::SameValues(const TRevisable& other) const {
    return text == other.text && count == other.count &&
           std::memcmp(numbers.data(), other.numbers.data(),
                       sizeof(double) * static_cast<std::size_t>(count)) == 0;
}

void TCheckedRows::Take(const TKVDataBase& db) {
    rows_.clear();
    for (const auto& [code, id] : kRevisedTables) {
        const TDataList& list = db.List(id);
        auto& rows = rows_[id];
        rows.reserve(static_cast<std::size_t>(list.Count()));
        for (int i = 0; i < list.Count(); ++i)
            rows.push_back(Revisable(*list.Item(i)).value_or(TRevisable{}));
    }
}

const TRevisable* TCheckedRows::Row(TTableId table, int index) const {
    const auto it = rows_.find(table);
    if (it == rows_.end() || index < 0 || index >= static_cast<int>(it->second.size()))
        return nullptr;
    return &it->second[static_cast<std::size_t>(index)];
}

std::string TReviseOutcome::Message() const {
    if (applied == 0 && skipped.empty())
        return "没有可修正的错误。";
    std::string text = "已修正" + std::to_string(applied) + "个错误。";
    if (!skipped.empty()) {
        text += "以下" + std::to_string(skipped.size()) + "个错误未修正：";
        for (const std::string& line : skipped)
            text += "\n" + line;
    }
    return text;
}

TCheckManger::TCheckManger() {
    RegisterCheckRules(factory_);
    RegisterExpressionChecks(factory_);
}

void TCheckManger::AddResult(const std::string& table, std::unique_ptr<TCheckResult> finding) {
    results_.emplace_back(table, std::move(finding));
}

void TCheckManger::RemoveResult(const TCheckResult* finding) {
    std::erase_if(results_, [&](const auto& entry) { return entry.second.get() == finding; });
}

bool TCheckManger::RunCheck(const TRun& run, IUserPrompt& prompt, const TCheckProgress& progress) {
    const auto report = [&](int position, int max, const std::string& text) {
        if (progress)
            progress(position, max, text);
    };
    report(0, 5, "检查初始化...");
    if (run.kind == 0 || run.kind == 1)
        ruleFolder_ = run.programFolder / (run.kind == 0 ? "Rule" : "RuleSpecial") / (run.tenderSide ? "招标" : "投标");
    report(0, 4, "检查初始化...");
    if (run.host)
        run.host->SaveGrids(true);
    checkDataBase_.reset();

    // The copy that the rules check and write into.
    const auto* subs = run.subProjects;
    const int index = std::max(run.subProjectIndex, 0);
    const fs::path source = subs && index < static_cast<int>(subs->size())
                                ? (*subs)[static_cast<size_t>(index)]->FileName
                                : run.workFolder / "ATemp.dat";
    const fs::path target = run.workFolder / "ATemp1.dat";
    report(0, 3, "检查初始化...");
    // A copy or load that fails would check an empty container, find
    // nothing and let the file through the generation gate.
    const auto fail = [&](const std::string& text) {
        checkDataBase_.reset();
        checkedRows_.Clear();
        results_.clear();
        prompt.Info(text, "提示");
        return false;
    };
    std::error_code ec;
    fs::remove(target, ec);
    if (!fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec) || ec)
        return fail("复制[" + source.string() + "]失败，无法检查");
    report(0, 2, "检查初始化...");
    try {
        checkDataBase_ = std::make_unique<TKVDataBase>(target);
        report(0, 1, "检查初始化...");
        checkDataBase_->LoadAll();
    } catch (const std::exception& e) {
        return fail("读取[" + source.string() + "]失败，无法检查：" + e.what());
    }
    if (run.subProjectIndex == -1 && run.projectInfo)
        checkDataBase_->JBXX.Assign(*run.projectInfo);
    checkedRows_.Take(*checkDataBase_);
    report(0, 0, "检查初始化...");

    if (!fs::is_directory(ruleFolder_, ec)) {
        prompt.Info("缺失[" + ruleFolder_.string() + "/]文件夹", "提示");
        return false;
    }
    const fs::path config = ruleFolder_ / "CheckConfig.XML";
    if (!fs::exists(config, ec)) {
        prompt.Info("缺失[" + config.string() + "]文件", "提示");
        return false;
    }
    results_.clear();
    auto rw = TCheckRW::LoadConfig(config);
    if (!rw)
        return true; // an unreadable configuration runs nothing
    RunRules(*rw, *checkDataBase_, run, progress);
    checkDataBase_->SaveAll([&](int position, int total, const std::string& text) { report(position, total, text); });
    return true;
}

void TCheckManger::RunRules(TCheckRW& rw, TKVDataBase& db, const TRun& run, const TCheckProgress& progress) {
    const auto report = [&](int position, int max, const std::string& text) {
        if (progress)
            progress(position, max, text);
    };
    report(0, rw.Count(), "检查初始化...");
    TCheckContext context{*this, calculators_, run.host, run.subProjects, run.tenderSide};
    const auto pass = [&](bool expressions) {
        for (int i = 0; i < rw.Count(); ++i) {
            const TCheckConfigItem& item = *rw.Items(i);
            auto rule = factory_.CreateCheck(item.CheckType, item, context);
            if (IsExpressionCode(item.CheckType) != expressions)
                continue;
            rule->Check(db, progress);
            report(i + 1, rw.Count(), item.Name);
        }
    };
    pass(false);
    calculators_.Calculate(run.host, db, progress);
    pass(true);
}

bool TCheckManger::Revise(TKVDataBase& target, const fs::path& workFolder, ICheckHost* host,
                          IUserPrompt& prompt, const TCheckProgress& progress) {
    lastRevise_ = {};
    const fs::path copy = workFolder / "ATemp1.dat";
    std::error_code ec;
    if (!fs::exists(copy, ec))
        return false;
    TKVDataBase checked(copy);
    if (progress)
        progress(0, 1, "修正初始化...");
    checked.LoadAll();
    struct TReload {
        ICheckHost* host;
        ~TReload() {
            if (host)
                host->LoadGrids();
        }
    } reload{host};
    lastRevise_ = Trevise::Run(&target, &checked, checkedRows_, results_, progress);
    if (progress)
        progress(1, 1, "修正完成");
    prompt.Info(lastRevise_.Message(), "提示");
    return lastRevise_.applied > 0;
}

// ---- correction ------------------------------------------------------------------------

TReviseOutcome Trevise::Run(TKVDataBase* target, TKVDataBase* source, const TCheckedRows& checked,
                            const TCheckResultList& results, const TCheckProgress& progress) {
    TReviseOutcome outcome;
    const int n = static_cast<int>(results.size());
    if (progress)
        progress(0, n, "检查初始化...");
    if (!target || !source)
        return outcome;
    // Target rows by UID (the first of a UID), per table, built when a row
    // is not where the finding saw it.
    std::map<TTableId, std::unordered_map<std::string, int>> byUid;
    const auto key = [](const TGuidBytes& uid) { return std::string(uid.begin(), uid.end()); };
    const auto find = [&](TDataList& list, TTableId id, const TGuidBytes& uid,
                          int r) -> TDataItem* {
        if (r < list.Count() && UidOf(*list.Item(r)) == uid)
            return list.Item(r);
        auto [it, added] = byUid.try_emplace(id);
        if (added)
            for (int k = 0; k < list.Count(); ++k)
                it->second.try_emplace(key(UidOf(*list.Item(k))), k);
        const auto at = it->second.find(key(uid));
        return at == it->second.end() ? nullptr : list.Item(at->second);
    };
    for (int i = 0; i < n; ++i) {
        const std::string& table = results[static_cast<std::size_t>(i)].first;
        const auto& finding = results[static_cast<std::size_t>(i)].second;
        if (!finding)
            continue;
        if (progress)
            progress(i, n, "正在修正" + finding->CheckType);
        const int r = finding->RowId - 1;
        if (r < 0)
            continue;
        const auto it = std::find_if(std::begin(kRevisedTables), std::end(kRevisedTables),
                                     [&](const auto& t) { return table == t.first; });
        if (it == std::end(kRevisedTables))
            continue; // nothing of these tables is recalculated
        const auto skip = [&](const char* why) {
            outcome.skipped.push_back(table + " 第" + std::to_string(finding->RowId) + "行 " +
                                      finding->Code + " " + finding->Name + "：" + why);
        };
        // The finding's row in the checked copy, with the values the check
        // saw before it wrote into it.
        const TDataList& from = source->List(it->second);
        const TRevisable* seen = checked.Row(it->second, r);
        const auto corrected = r < from.Count() ? Revisable(*from.Item(r)) : std::nullopt;
        if (!corrected || !seen || GuidToString(corrected->uid) != finding->TableId ||
            seen->uid != corrected->uid) {
            skip("检查结果已过期");
            continue;
        }
        TDataItem* row = find(target->List(it->second), it->second, corrected->uid, r);
        const auto now = row ? Revisable(*row) : std::nullopt;
        if (!now) {
            skip("该行已删除");
            continue;
        }
        // Another finding on the row may have corrected it already.
        if (!now->SameValues(*seen) && !now->SameValues(*corrected)) {
            skip("该行在检查后已修改");
            continue;
        }
        WriteRevisable(*row, *corrected);
        ++outcome.applied;
    }
    return outcome;
}

// ---- generation gate -------------------------------------------------------------------

bool CheckBeforeGenerate(TCheckManger& manager, TCheckManger::TRun run, bool needZBImportSXX, IUserPrompt& prompt) {
    const auto anyMustRepear = [&] {
        return std::any_of(manager.Results().begin(), manager.Results().end(),
                           [](const auto& e) { return e.second && e.second->MustRepear; });
    };
    std::string text = "发现";
    bool failed = true, mustStop = false, passed = false;
    run.subProjectIndex = 0;
    run.host = nullptr;
    run.kind = 1;
    if (manager.RunCheck(run, prompt)) {
        failed = false;
        passed = true;
        if (!manager.Results().empty()) {
            passed = false;
            if (needZBImportSXX) {
                text = "清单建安单价或设备单价不在规定范围内,";
            } else {
                mustStop = anyMustRepear();
                text += std::to_string(manager.Results().size()) + "个规范性错误,";
            }
        }
    }
    if (!run.tenderSide) {
        manager.Results().clear();
        run.kind = 0;
        if (manager.RunCheck(run, prompt)) {
            if (!manager.Results().empty()) {
                if (!mustStop)
                    mustStop = anyMustRepear();
                text += std::to_string(manager.Results().size()) + "个计算性性错误,";
                passed = false;
            }
        } else {
            failed = true;
            passed = false;
        }
    }
    if (failed) {
        prompt.Info("检查异常，生成终止.....", "提示");
        return false;
    }
    if (!passed) {
        if (mustStop) {
            prompt.Info(text + "请修正后再进行生成....", "提示");
            return false;
        }
        return prompt.YesNo(text + "是否忽视错误生成标书？", "确认生成") == TPromptButton::Yes;
    }
    return true;
}

} // namespace kv
