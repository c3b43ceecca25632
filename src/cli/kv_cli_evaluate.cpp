#include "cli/kv_cli.h"
#include "cli/kv_cli_evaluate.h"

#include "evaluation/u_SetEvaluate.h"
#include "core/u_PublicFun.h"

#include <charconv>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace kv::cli {
namespace {

// The UID as the tables write it (braced, upper case); refuses anything else.
std::string CanonicalUid(const std::string& text) {
    TGuid g;
    if (!StringToGuid(text, g))
        throw std::invalid_argument("not a UID: " + text);
    return GuidToString(g);
}

} // namespace

int EvaluateCommand(const std::vector<std::string>& positional,
                    const std::map<std::string, std::string>& options, TProjectWorkspace& ws,
                    const std::filesystem::path& scratchFolder, std::ostream& out) {
    const bool list = !OptionOf(options, "list").empty();
    const bool mark = !OptionOf(options, "mark").empty();
    const bool unmark = !OptionOf(options, "unmark").empty();
    if (int(list) + int(mark) + int(unmark) != 1)
        throw std::invalid_argument("evaluate takes one of --list, --mark UID..., --unmark UID...");
    const std::vector<std::string> uids(positional.begin() + 1, positional.end());
    if (list && !uids.empty())
        throw std::invalid_argument("evaluate --list takes no UID");
    if (!list && uids.empty())
        throw std::invalid_argument(std::string(mark ? "--mark" : "--unmark") +
                                    " needs at least one UID");

    const int count = static_cast<int>(ws.SubProjects().size());
    int first = 0, last = count;
    if (const std::string sub = OptionOf(options, "sub"); !sub.empty()) {
        int n = 0;
        const auto [end, ec] = std::from_chars(sub.data(), sub.data() + sub.size(), n);
        if (ec != std::errc() || end != sub.data() + sub.size() || n < 1 || n > count)
            throw std::invalid_argument("no sub-project " + sub);
        first = n - 1;
        last = n;
    }

    TEvaluationSession session(ws.SubProjects(), scratchFolder);
    if (list) {
        nlohmann::ordered_json rows = nlohmann::ordered_json::array();
        for (int s = first; s < last; ++s)
            for (const TTableId t : kEvaluationTables)
                for (const TEvaluationRow& r : session.Rows(s, t))
                    rows.push_back({{"sub", s + 1},
                                    {"subProject", session.Name(s)},
                                    {"table", TableDef(t).code},
                                    {"uid", r.uid},
                                    {"code", r.code},
                                    {"name", r.name},
                                    {"marked", r.marked}});
        if (!OptionOf(options, "json").empty()) {
            out << rows.dump(2) << "\n";
            return 0;
        }
        for (const auto& r : rows)
            out << (r["marked"].get<bool>() ? "[x]" : "[ ]") << "\t"
                << r["subProject"].get<std::string>() << "\t" << r["table"].get<std::string>()
                << "\t" << r["uid"].get<std::string>() << "\t" << r["code"].get<std::string>()
                << "\t" << r["name"].get<std::string>() << "\n";
        out << rows.size() << " rows\n";
        return 0;
    }

    // Every UID must name a row taking part before any mark is written.
    int rowsSet = 0;
    for (const std::string& text : uids) {
        const std::string uid = CanonicalUid(text);
        int found = 0;
        for (int s = first; s < last; ++s)
            for (const TTableId t : kEvaluationTables)
                found += session.SetMark(s, t, uid, mark) ? 1 : 0;
        if (found == 0)
            throw std::invalid_argument("no row taking part in the evaluation has the UID " + uid);
        rowsSet += found;
    }
    const std::vector<int> changed = session.WriteBack();
    for (const int s : changed) {
        ws.SubProjects()[static_cast<std::size_t>(s)]->DataBase->SaveAll();
        out << "saved " << ws.SubProjects()[static_cast<std::size_t>(s)]->Name << "\n";
    }
    out << (mark ? "marked " : "unmarked ") << rowsSet << " rows\n";
    return 0;
}

} // namespace kv::cli
