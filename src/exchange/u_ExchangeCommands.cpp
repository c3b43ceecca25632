#include "exchange/u_ExchangeCommands.h"

#include "platform/DynLib.h"
#include "core/u_Codec.h"
#include "core/u_DesHelper.h"
#include "core/u_IniFile.h"
#include "core/u_PublicFun.h"
#include "xml/u_SimpleXml.h"

namespace kv {

namespace fs = std::filesystem;

namespace {

TProjectFacts FactsOf(TProjectWorkspace& ws) {
    return {ws.GetProjectName(), ws.Attributes().basis, ws.Attributes().guid};
}

void SaveProject(TExchangeContext& c) {
    if (c.saveGrids)
        c.saveGrids();
    c.workspace.SaveFiles();
}

} // namespace

TImportFileFilter ImportFileFilter(bool tenderSide) {
    return tenderSide ? TImportFileFilter{".招标文件", "招标文件(*.招标清单)|*.招标清单"}
                      : TImportFileFilter{".投标文件", "投标文件(*.组价文件)|*.组价文件"};
}

std::string ReadBillGuid(const fs::path& file) {
    TSimpleXml doc;
    doc.LoadFromFile(file);
    const TXmlNode* root = doc.Root();
    const TXmlNode* table = root ? root->NodeByName("AttributeTable") : nullptr;
    for (int i = 0; table && i < table->NodeCount(); ++i) {
        const TXmlNode* item = table->Nodes(i);
        if (item->Kind() != TXmlNodeKind::Element)
            continue;
        return std::string(TrimBlanks(item->HasAttribute("GUID") ? item->ReadAttribute("GUID") : item->ReadAttribute("Guid")));
    }
    return {};
}

bool ImportStandardFile(TExchangeContext& c, int subProject, const fs::path& chosen) {
    std::error_code ec;
    if (!fs::is_regular_file(chosen, ec)) {
        c.prompt.Info("文件不存在,不能导入!", "提示");
        return false;
    }
    const fs::path program = c.workspace.Paths().program;
    if (!fs::exists(program / platform::LibraryFileName("KVBD"), ec))
        return false;
    auto& subs = c.workspace.SubProjects();
    TSPrjData& sub = *subs.at(static_cast<size_t>(subProject));

    // The file is decrypted beside zbjm.xml and takes its place only when
    // the import went through: an import that fails or is refused leaves
    // the work folder as it was.
    const fs::path work = c.workspace.Paths().work;
    const fs::path copy = work / ("zbjm.xml." + NewGuidString() + ".tmp");
    struct TRemove {
        const fs::path& file;
        ~TRemove() {
            std::error_code ec;
            fs::remove(file, ec);
        }
    } removeCopy{copy};
    fs::copy_file(chosen, copy, fs::copy_options::overwrite_existing);
    if (!DecryptFile(program, copy)) {
        c.prompt.Info("计价文件解密失败，不能导入!", "提示");
        return false;
    }

    const std::string billGuid = ReadBillGuid(copy);
    if (c.saveGrids)
        SaveProject(c);
    TImportSettings settings;
    settings.TenderSide = c.tenderSide;
    settings.Set = c.settings.set;
    settings.LockHang = TIniFile::Load(program / "Config.ini").ReadBool("Other", "LockHang", false);
    const TImportOutcome outcome = TImportXML::ImportFile(*sub.DataBase, copy, c.workspace.Attributes(),
                                                          FactsOf(c.workspace), settings, program, c.prompt,
                                                          c.progress);
    if (c.loadGrids)
        c.loadGrids();
    if (outcome != TImportOutcome::Imported)
        return false;
    fs::rename(copy, work / "zbjm.xml");
    if (c.tenderSide && !billGuid.empty()) {
        sub.QdGuid = billGuid;
        auto list = c.workspace.ProjectData().ReadSubProjects();
        if (subProject < static_cast<int>(list.size())) {
            list[static_cast<size_t>(subProject)].qdguid = billGuid;
            c.workspace.ProjectData().WriteSubProjects(list);
        }
    }
    if (c.tenderSide)
        fs::copy_file(chosen, work / "ZB.xml", fs::copy_options::overwrite_existing);
    if (c.settings.set.IsImportJBXX > 0) {
        c.workspace.ProjectData().JBXX.Assign(sub.DataBase->JBXX);
        if (c.loadGrids)
            c.loadGrids();
    }
    return true;
}

int ExportStandardFiles(TExchangeContext& c, const fs::path& folder, bool overwrite) {
    if (c.tenderSide) {
        c.prompt.Info("导出标准接口数据只能在投标工具中使用！", "提示");
        return 0;
    }
    int written = 0;
    auto& subs = c.workspace.SubProjects();
    for (size_t i = 0; i < subs.size(); ++i) {
        TSPrjData& sub = *subs[i];
        const fs::path file = folder / (std::to_string(i + 1) + "-" + sub.Name + ".XML");
        std::error_code ec;
        if (fs::exists(file, ec)) {
            if (!overwrite &&
                c.prompt.OkCancel("文件已存在，是否覆盖 [" + file.string() + "] 文件？", "提示") != TPromptButton::Ok)
                continue;
            fs::remove(file, ec);
        }
        sub.DataBase->JBXX.Assign(c.workspace.ProjectData().JBXX);
        SaveProject(c);
        std::string error;
        if (TExportXML::ExportFile(*sub.DataBase, file, sub.QdGuid, FactsOf(c.workspace),
                                   c.workspace.Paths().program, &error))
            ++written;
        else
            c.prompt.Warning("导出 [" + file.string() + "] 失败：" + error, "提示");
    }
    if (written > 0)
        c.prompt.Info("导出标准接口数据成功！", "提示");
    return written;
}

} // namespace kv
