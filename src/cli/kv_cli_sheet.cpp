#include "cli/kv_cli_sheet.h"

#include "editing/uKVDataControl.h"
#include "editing/u_ImportData.h"
#include "core/u_FileUtil.h"
#include "core/u_IniFile.h"
#include "store/uKVDataBase.h"

#include <stdexcept>

namespace fs = std::filesystem;

namespace kv::cli {
namespace {

struct TBillTable {
    const char* code;
    TTableId id;
    const char* grid;
};
constexpr TBillTable kTables[] = {{"JZGC", TTableId::JZGC, "DataViewJZGC"},
                                  {"JDGC", TTableId::JDGC, "DataViewJDGC"},
                                  {"JSGC", TTableId::JSGC, "DataViewJSGC"},
                                  {"CSXM", TTableId::CSXM, "DataViewCSXM"}};

std::vector<std::string> Split(const std::string& text, char by) {
    std::vector<std::string> parts;
    std::size_t p = 0;
    while (p <= text.size()) {
        const std::size_t q = std::min(text.find(by, p), text.size());
        if (q > p)
            parts.push_back(text.substr(p, q - p));
        p = q + 1;
    }
    return parts;
}

} // namespace

int SheetCommand(const std::vector<std::string>& positional,
                 const std::map<std::string, std::string>& options, TProjectWorkspace& ws,
                 const fs::path& programFolder, bool tenderSide, IUserPrompt& prompt,
                 std::ostream& out) {
    const auto option = [&](const char* name) {
        const auto it = options.find(name);
        return it == options.end() ? std::string() : it->second;
    };
    if (positional.size() != 2 || (positional[1] != "export" && positional[1] != "import"))
        throw std::invalid_argument("sheet export or sheet import");
    const std::string table = option("table");
    const TBillTable* bill = nullptr;
    for (const auto& t : kTables)
        if (table == t.code)
            bill = &t;
    if (!bill)
        throw std::invalid_argument("--table takes JZGC, JDGC, JSGC or CSXM");
    const std::string subText = option("sub").empty() ? "1" : option("sub");
    int sub = 0;
    for (const char c : subText)
        sub = c >= '0' && c <= '9' && sub < 100000 ? sub * 10 + (c - '0') : -1;
    if (sub < 1 || sub > static_cast<int>(ws.SubProjects().size()))
        throw std::runtime_error("no sub-project " + subText);
    TKVDataBase& db = *ws.SubProjects()[static_cast<std::size_t>(sub - 1)]->DataBase;
    TFBFXDataList& list = db.Bill(bill->id);

    if (positional[1] == "export") {
        const std::string target = option("out");
        if (target.empty())
            throw std::invalid_argument("--out is needed");
        const fs::path columns = programFolder / "GridColumns.ini";
        std::error_code ec;
        if (!fs::exists(columns, ec))
            throw std::runtime_error("列配置文件不存在: " + PathText(columns));
        const TIniFile ini = TIniFile::Load(columns);
        const QString gridName = QString::fromUtf8(bill->grid);
        TGridModel grid(gridName, GridDesign(gridName));
        TDEQFDataControl fees(tenderSide);
        TDEHLDataControl contents(tenderSide);
        TFBFXDataControl view(&list, tenderSide, &fees, &contents);
        view.BindTreeList(&grid, ini);
        ApplyColumnSettings(grid, ini, false, tenderSide, {&view});
        view.LoadData();
        if (!ExportGridToFile(grid, U8Path(target), prompt))
            return 1;
        out << grid.RowCount() << " rows written to " << PathText(ExportTarget(U8Path(target)))
            << "\n";
        return 0;
    }

    const std::string file = option("file");
    if (file.empty())
        throw std::invalid_argument("--file is needed");
    TSheetImportSettings s;
    s.start = options.count("start") ? option("start") : "2";
    s.end = options.count("end") ? option("end") : "0";
    for (const auto& pair : Split(option("map"), ',')) {
        const std::size_t eq = pair.find('=');
        std::size_t f = 0;
        while (f < kImportFields.size() &&
               (eq == std::string::npos || pair.substr(0, eq) != kImportFields[f]))
            ++f;
        if (f == kImportFields.size())
            throw std::invalid_argument(
                "--map takes 项目编码=A,类别=B,项目名称=C,项目特征=D,单位=E,数量=F,备注=G, not " +
                pair);
        s.mapping[f] = pair.substr(eq + 1);
        if (PreviewColumnOf(s.mapping[f]) < 0)
            throw std::invalid_argument("--map: " + s.mapping[f] +
                                        " is no preview column (A to Z, A1 to A8)");
    }
    for (const auto& kind : Split(option("kinds"), ',')) {
        if (kind == "分部")
            s.divisions = true;
        else if (kind == "清单")
            s.items = true;
        else
            throw std::invalid_argument("--kinds takes 分部 and 清单, not " + kind);
    }
    std::unique_ptr<TSheetBook> book;
    TSheetData sheet;
    try {
        book = TSheetBook::Open(U8Path(file));
        const auto& names = book->SheetNames();
        const std::string wanted = option("sheet");
        int index = wanted.empty() ? 0 : -1;
        for (std::size_t i = 0; index < 0 && i < names.size(); ++i)
            if (names[i] == wanted)
                index = static_cast<int>(i);
        if (index < 0)
            throw ESheetError("没有工作表“" + wanted + "”");
        sheet = book->ReadSheet(index);
        s.haveSheet = true;
    } catch (const ESheetError& e) {
        prompt.Info(SheetFailureText(e.what()), "提示");
        return 1;
    }
    const auto result = ImportSheetRows(sheet, s, list, tenderSide, prompt);
    if (!result)
        return 1;
    ws.SaveFiles();
    out << "imported " << result->imported << " rows into " << bill->code << " of sub-project "
        << sub;
    if (result->cut > 0)
        out << ", " << result->cut << " texts cut";
    out << "\n";
    return 0;
}

} // namespace kv::cli
