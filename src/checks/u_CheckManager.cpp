#include "checks/u_CheckManager.h"

#include "checks/u_CheckRules.h"
#include "checks/u_Expression.h"
#include "shell/u_Codec.h"

#include <algorithm>
#include <cctype>

namespace kv {

namespace fs = std::filesystem;

namespace {

bool IsExpressionCode(const std::string& code) {
    std::string upper(TrimBlanks(code));
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    return upper.find("EXPRESSION") != std::string::npos;
}

} // namespace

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
    std::error_code ec;
    fs::remove(target, ec);
    fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
    report(0, 2, "检查初始化...");
    checkDataBase_ = std::make_unique<TKVDataBase>(target);
    report(0, 1, "检查初始化...");
    checkDataBase_->LoadAll();
    if (run.subProjectIndex == -1 && run.projectInfo)
        checkDataBase_->JBXX.Assign(*run.projectInfo);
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
    report(0, rw->Count(), "检查初始化...");

    TCheckContext context{*this, calculators_, run.host, run.subProjects, run.tenderSide};
    const auto pass = [&](bool expressions) {
        for (int i = 0; i < rw->Count(); ++i) {
            const TCheckConfigItem& item = *rw->Items(i);
            auto rule = factory_.CreateCheck(item.CheckType, item, context);
            if (IsExpressionCode(item.CheckType) != expressions)
                continue;
            rule->Check(*checkDataBase_, progress);
            report(i + 1, rw->Count(), item.Name);
        }
    };
    pass(false);
    calculators_.Calculate(run.host, *checkDataBase_, progress);
    pass(true);
    checkDataBase_->SaveAll([&](int position, int total, const std::string& text) { report(position, total, text); });
    return true;
}

bool TCheckManger::Revise(TKVDataBase& target, const fs::path& workFolder, ICheckHost* host,
                          const TCheckProgress& progress) {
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
    Trevise::Run(&target, &checked, results_, progress);
    if (progress)
        progress(1, 1, "修正完成");
    return true;
}

// ---- correction ------------------------------------------------------------------------

bool Trevise::Run(TKVDataBase* target, TKVDataBase* source, const TCheckResultList& results,
                  const TCheckProgress& progress) {
    const int n = static_cast<int>(results.size());
    if (progress)
        progress(0, n, "检查初始化...");
    if (!target || !source)
        return true;
    for (int i = 0; i < n; ++i) {
        const std::string& table = results[static_cast<size_t>(i)].first;
        const auto& finding = results[static_cast<size_t>(i)].second;
        if (!finding)
            continue;
        if (progress)
            progress(i, n, "正在修正" + finding->CheckType);
        const int r = finding->RowId - 1;
        if (r < 0)
            continue;
        static const std::pair<const char*, TTableId> tables[] = {
            {"JZBF", TTableId::JZGC}, {"JDBF", TTableId::JDGC}, {"JSBF", TTableId::JSGC}, {"LSBF", TTableId::CSXM},
            {"GCHZ", TTableId::GCHZ}, {"QTXM", TTableId::QTXM}, {"LXGZ", TTableId::LXXM}};
        const auto it = std::find_if(std::begin(tables), std::end(tables),
                                     [&](const auto& t) { return table == t.first; });
        if (it == std::end(tables))
            continue;
        TDataList& to = target->List(it->second);
        const TDataList& from = source->List(it->second);
        if (r >= to.Count() || r >= from.Count())
            throw std::out_of_range("修正的行超出了表" + table + "的范围");
        if (auto* t = dynamic_cast<TFBFXDataItem*>(to.Item(r))) {
            const auto* s = dynamic_cast<const TFBFXDataItem*>(from.Item(r));
            if (!s)
                continue;
            TFBFXRecord& d = t->R();
            const TFBFXRecord& f = s->R();
            static constexpr double TFBFXRecord::*numbers[] = {
                &TFBFXRecord::Ratio,        &TFBFXRecord::Quantity,       &TFBFXRecord::Rate,
                &TFBFXRecord::Total,        &TFBFXRecord::EquipmentRate,  &TFBFXRecord::EquipmentTotal,
                &TFBFXRecord::Labor,        &TFBFXRecord::MaterialCost,   &TFBFXRecord::MachineCost,
                &TFBFXRecord::Other,        &TFBFXRecord::Measures,       &TFBFXRecord::Overhead,
                &TFBFXRecord::Fees,         &TFBFXRecord::Profit,         &TFBFXRecord::Materialreserve,
                &TFBFXRecord::Taxes,        &TFBFXRecord::RatePrivilege,  &TFBFXRecord::LaborReserve};
            d.Fomulas = f.Fomulas;
            for (const auto field : numbers)
                d.*field = f.*field;
        } else if (auto* t2 = dynamic_cast<TOOUnitDataItem*>(to.Item(r))) {
            const auto* s = dynamic_cast<const TOOUnitDataItem*>(from.Item(r));
            if (!s)
                continue;
            t2->R().Total = s->R().Total;
            t2->R().Quantity = s->R().Quantity;
            t2->R().Price = s->R().Price;
        }
    }
    return true;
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
