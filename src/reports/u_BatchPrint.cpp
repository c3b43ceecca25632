#include "reports/u_BatchPrint.h"

#include "core/u_Codec.h"
#include "core/u_FileUtil.h"
#include "core/u_PublicFun.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace kv {
namespace {

// Removes a scratch folder when the work that made it ends, however it ends.
struct TScratch {
    fs::path folder;
    explicit TScratch(fs::path f) : folder(std::move(f)) {
        RemoveFolderTree(folder);
        std::error_code ec;
        fs::create_directories(folder, ec);
    }
    ~TScratch() { RemoveFolderTree(folder); }
};

} // namespace

int ReportNumber(const std::string& name) {
    const std::string gbk = Utf8ToGbk(name);
    if (gbk.size() < 5)
        return -1;
    const std::string digits(TrimBlanks(gbk.substr(4, 2)));
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    return std::stoi(digits);
}

std::vector<std::string> ReportNamesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec) && LowerAscii(it->path().extension().string()) == ".fr3")
            names.push_back(it->path().stem().string());
    std::sort(names.begin(), names.end());
    std::stable_sort(names.begin(), names.end(),
                     [](const auto& a, const auto& b) { return ReportNumber(a) < ReportNumber(b); });
    return names;
}

std::vector<std::string> NodeReports(const std::vector<std::string>& names, TPrintNode node, bool bidList) {
    std::vector<std::string> out;
    for (const auto& n : names) {
        const int number = ReportNumber(n);
        bool shown = false;
        switch (node) {
        case TPrintNode::Project:
            shown = number <= (bidList ? 2 : 1);
            break;
        case TPrintNode::SubProject:
            shown = bidList ? number >= 3 && number <= 18 : number > 1;
            break;
        case TPrintNode::OtherSpecialty:
            shown = bidList && number == 19;
            break;
        }
        if (shown)
            out.push_back(n);
    }
    return out;
}

TBatchPrint::TBatchPrint(TBatchProject project) : p_(std::move(project)) {
    if (p_.tenderSide)
        tenderNames_ = ReportNamesIn(p_.programFolder / "招标报表");
    bidNames_ = ReportNamesIn(p_.programFolder / "投标报表");
    if (p_.project && p_.project->QTZYXM.Count() > 0) {
        bidNames_.push_back(kOtherSpecialtyReport);
        std::stable_sort(bidNames_.begin(), bidNames_.end(),
                         [](const auto& a, const auto& b) { return ReportNumber(a) < ReportNumber(b); });
    }
}

std::vector<std::pair<TPrintNode, int>> TBatchPrint::Nodes() const {
    std::vector<std::pair<TPrintNode, int>> nodes{{TPrintNode::Project, -1}};
    const int count = p_.subProjects ? static_cast<int>(p_.subProjects->size()) : 0;
    for (int i = 0; i < count; ++i)
        nodes.emplace_back(TPrintNode::SubProject, i);
    if (!p_.tenderSide)
        nodes.emplace_back(TPrintNode::OtherSpecialty, -1);
    return nodes;
}

std::optional<fs::path> TBatchPrint::RunOne(const std::string& name, bool bidSide, int subProject, TReportMode mode,
                                            int count) {
    if (name == kOtherSpecialtyReport || !p_.host)
        return std::nullopt;
    const fs::path templ = p_.programFolder / (bidSide ? "投标报表" : "招标报表") / (name + ".fr3");
    std::string token = ReportToken(templ);
    if (token.empty())
        token = ReportDataSetOfTitle(name, bidSide);
    if (token.empty())
        return std::nullopt; // no data set of that name: nothing to run
    TSPrjData* sub = nullptr;
    if (p_.subProjects && subProject >= 0 && subProject < static_cast<int>(p_.subProjects->size()))
        sub = (*p_.subProjects)[static_cast<std::size_t>(subProject)].get();
    return RunReport(produced_, *p_.host, sub ? sub->DataBase.get() : nullptr, p_.project, token, templ, count, mode,
                     sub ? sub->Name : std::string());
}

std::optional<fs::path> TBatchPrint::MergeAttachments(IUserPrompt& prompt) {
    const fs::path merged = p_.projectsFolder / "OtherPrj.PDF";
    std::error_code ec;
    fs::remove(merged, ec); // never an older project's attachments
    if (!p_.project || p_.project->QTZYXM.Count() == 0)
        return std::nullopt;
    TScratch scratch(p_.scratchFolder / "attachments");
    std::vector<fs::path> copies;
    for (int i = 0; i < p_.project->QTZYXM.Count(); ++i) {
        const std::string file(TrimBlanks(p_.project->QTZYXM.Items(i)->R().FileName.Get()));
        const fs::path source = p_.workFolder / fs::path(file).filename();
        if (file.empty() || !fs::is_regular_file(source, ec))
            continue;
        const fs::path copy = scratch.folder / (std::to_string(i) + ".PDF");
        fs::copy_file(source, copy, fs::copy_options::overwrite_existing, ec);
        if (!ec)
            copies.push_back(copy);
    }
    if (copies.empty())
        return std::nullopt;
    if (copies.size() == 1) {
        try {
            CopyFileAtomic(copies.front(), merged);
        } catch (const EFileError& e) {
            prompt.Info(e.what(), "提示");
            return std::nullopt;
        }
    } else if (!MergePDF(copies, merged)) {
        prompt.Info("合并其他专业项目报表失败，请重试！", "提示");
        return std::nullopt;
    }
    return merged;
}

bool TBatchPrint::Assemble(const fs::path& target, IUserPrompt& prompt, IProgressWindow& progress) {
    const bool bid = !p_.tenderSide;
    const auto& list = bid ? bidNames_ : tenderNames_;
    const auto other = MergeAttachments(prompt);
    TScratch scratch(p_.scratchFolder / "pdf");
    produced_.Clear();
    produced_.folder = scratch.folder / "报表";
    fs::create_directories(produced_.folder);

    // The pieces in order, each with its bookmark title and the sub-project
    // node it stands under (-1: top level).
    struct TPiece {
        std::string title;
        fs::path file;
        int node;
    };
    std::vector<TPiece> pieces;
    const auto nodes = Nodes();
    int range = 3;
    for (const auto& [kind, index] : nodes)
        for (const auto& name : NodeReports(list, kind, bid))
            range += name != kOtherSpecialtyReport;
    progress.Open("正在生成PDF...", range);
    const auto insert = [&](const std::string& name, int node) {
        const fs::path source = p_.projectsFolder / name;
        const fs::path copy = scratch.folder / (std::to_string(pieces.size() + 1) + ".pdf");
        std::error_code ec;
        if (fs::is_regular_file(source, ec) && fs::copy_file(source, copy, ec))
            pieces.push_back({name, copy, node});
    };
    if (p_.set.BZSM)
        insert(p_.tenderSide ? "招标说明.pdf" : "投标说明.pdf", -1);
    bool appendix = false;
    for (const auto& [kind, index] : nodes) {
        const int sub = kind == TPrintNode::SubProject ? index : 0;
        for (const auto& name : NodeReports(list, kind, bid)) {
            if (p_.set.TBHFL && !appendix && static_cast<int>(pieces.size()) == 2) {
                insert("投标函附录.pdf", pieces.back().node);
                appendix = true;
            }
            if (name == kOtherSpecialtyReport)
                continue;
            progress.SetText("正在生成【" + name + "】");
            try {
                if (const auto pdf = RunOne(name, bid, sub, TReportMode::PdfPrinter, 2))
                    pieces.push_back({name, *pdf, kind == TPrintNode::SubProject ? index : -1});
            } catch (const std::exception&) {
                // A report that cannot be made is left out; the others go on.
            }
            progress.StepBy(1);
        }
    }

    progress.SetText("正在合并PDF文件，请不要进行其他操作...");
    std::vector<fs::path> files;
    for (const auto& piece : pieces)
        files.push_back(piece.file);
    const auto failed = [&] {
        progress.Close();
        prompt.Warning("合并PDF失败，请重试！", "错误");
        return false;
    };
    if (files.empty() || !MergePDF(files, target))
        return failed();
    progress.StepBy(1);

    // The attachments go after the reports, stamped with the project's name
    // on the tender side with notes.
    int reportPages = GetPDFPageCount(target);
    if (other) {
        progress.SetText("正在继续合并PDF文件，请不要进行其他操作...");
        const fs::path stamped = scratch.folder / "other.pdf";
        std::error_code ec;
        fs::copy_file(*other, stamped, fs::copy_options::overwrite_existing, ec);
        if (p_.tenderSide && p_.set.BZSM)
            AddWatermarkPDF(stamped, p_.projectName, 20, 80);
        if (ec || !MergePDF({target, stamped}, target))
            return failed();
    }
    progress.StepBy(1);

    progress.SetText("正在添加书签...");
    std::vector<TPdfBookmark> marks;
    int page = 1, lastNode = -1, nodeMark = -1;
    for (const auto& piece : pieces) {
        if (piece.node >= 0 && piece.node != lastNode) {
            marks.push_back({(*p_.subProjects)[static_cast<std::size_t>(piece.node)]->Name, page, -1});
            nodeMark = static_cast<int>(marks.size()) - 1;
        }
        lastNode = piece.node;
        marks.push_back({piece.title, page, piece.node >= 0 ? nodeMark : -1});
        const int pages = GetPDFPageCount(piece.file);
        if (pages < 0) {
            progress.Close();
            return false;
        }
        page += pages;
    }
    if (other && page == reportPages + 1)
        marks.push_back({"其他专业项目.PDF", page, -1});
    if (!SetPDFBookmarks(target, marks)) {
        progress.Close();
        return false;
    }
    progress.StepBy(1);
    progress.SetText("PDF生成完成");
    progress.Close();
    return true;
}

} // namespace kv
