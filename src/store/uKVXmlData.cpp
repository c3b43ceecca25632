#include "store/uKVXmlData.h"

#include "core/u_Codec.h"
#include "core/u_IniFile.h"
#include "core/u_PublicFun.h"
#include "xml/u_SimpleXml.h"

#include <algorithm>
#include <cctype>

namespace fs = std::filesystem;

namespace kv {
namespace {

// The list element below the root, or null.
const TXmlNode* ListElement(const TSimpleXml& doc, const char* name) {
    const TXmlNode* root = doc.Root();
    return root ? root->NodeByName(name) : nullptr;
}

bool ParseInt(const std::string& text, std::int32_t& v) {
    int parsed;
    if (!ParseProfileInt(text, parsed))
        return false;
    v = parsed;
    return true;
}

// Loads rows from the children of `element` with `fill`; a row that cannot
// be read is dropped. True when at least one row was read.
template <typename Fill> bool LoadRows(TDataList& list, const TXmlNode& element, Fill fill) {
    list.Clear();
    int loaded = 0;
    for (int i = 0; i < element.NodeCount(); ++i) {
        const TXmlNode& node = *element.Nodes(i);
        if (node.Kind() != TXmlNodeKind::Element)
            continue;
        const int row = list.Add();
        if (fill(*list.Item(row), node))
            ++loaded;
        else
            list.Delete(row);
    }
    return loaded > 0;
}

void SetText(TDataItem& item, const char* field, const std::string& value) {
    item.Set(field, value);
}

} // namespace

void RemoveLastChild(TSimpleXml& doc, const std::string& name) {
    TXmlNode* root = doc.Root();
    for (int i = root->NodeCount() - 1; i >= 0; --i)
        if (root->Nodes(i)->Kind() == TXmlNodeKind::Element && EqualsNoCase(root->Nodes(i)->Name(), name)) {
            root->NodeDelete(i);
            return;
        }
}

// ---- basic information ----------------------------------------------------------

bool TJBXXXmlDataList::LoadFromXml(const fs::path& file) {
    try {
        TSimpleXml doc;
        doc.LoadFromFile(file);
        const TXmlNode* jbxxs = ListElement(doc, "jbxxs");
        if (!jbxxs)
            return false;
        return LoadRows(*this, *jbxxs, [](TDataItem& item, const TXmlNode& n) {
            std::int32_t lock;
            TGuid uid;
            if (!ParseInt(n.ReadAttribute("flaglock"), lock) || !StringToGuid(n.ReadAttribute("uid"), uid))
                return false;
            SetText(item, "序号", n.ReadAttribute("ordcode"));
            SetText(item, "项目名称", n.ReadAttribute("sname"));
            SetText(item, "单位", n.ReadAttribute("sunit"));
            SetText(item, "内容", n.ReadAttribute("content"));
            SetText(item, "备注", n.ReadAttribute("remark"));
            SetText(item, "引用号", n.ReadAttribute("referencenum"));
            SetText(item, "必填项", n.ReadAttribute("required"));
            auto& r = static_cast<TJBXXDataItem&>(item).R();
            r.FlagLock = lock;
            std::memcpy(r.UID.data(), uid.data(), 16);
            return true;
        });
    } catch (const std::exception&) {
        return false;
    }
}

void TJBXXXmlDataList::SaveToXml(const fs::path& file) const {
    TSimpleXml doc;
    doc.LoadFromFile(file);
    RemoveLastChild(doc, "jbxxs");
    TXmlNode* list = doc.Root()->NodeNew("jbxxs");
    for (int i = 0; i < Count(); ++i) {
        const auto& r = Items(i)->R();
        TXmlNode* n = list->NodeNew("jbxx");
        n->WriteAttribute("ordcode", r.OrdCode.Get());
        n->WriteAttribute("sname", r.Name.Get());
        n->WriteAttribute("sunit", r.Unit.Get());
        n->WriteAttribute("content", r.Content.Get());
        n->WriteAttribute("remark", r.Remark.Get());
        n->WriteAttribute("referencenum", r.Variable.Get());
        n->WriteAttribute("required", r.Required.Get());
        n->WriteAttribute("flaglock", std::to_string(r.FlagLock));
        TGuid g;
        std::memcpy(g.data(), r.UID.data(), 16);
        n->WriteAttribute("uid", GuidToString(g));
    }
    doc.SaveToFile(file);
}

// ---- other-specialty items ---------------------------------------------------------

bool TQTZYXMXmlDataList::LoadFromXml(const fs::path& file) {
    try {
        TSimpleXml doc;
        doc.LoadFromFile(file);
        const TXmlNode* items = ListElement(doc, "qtzyxms");
        if (!items)
            return false;
        return LoadRows(*this, *items, [](TDataItem& item, const TXmlNode& n) {
            std::int32_t lock;
            if (!ParseInt(n.ReadAttribute("flaglock"), lock))
                return false;
            SetText(item, "名称", n.ReadAttribute("sname"));
            SetText(item, "内容", n.ReadAttribute("content"));
            SetText(item, "文件名", n.ReadAttribute("filename"));
            static_cast<TQTZYXMDataItem&>(item).R().FlagLock = lock;
            return true;
        });
    } catch (const std::exception&) {
        return false;
    }
}

void TQTZYXMXmlDataList::SaveToXml(const fs::path& file) const {
    TSimpleXml doc;
    doc.LoadFromFile(file);
    RemoveLastChild(doc, "qtzyxms");
    TXmlNode* list = doc.Root()->NodeNew("qtzyxms");
    for (int i = 0; i < Count(); ++i) {
        const auto& r = Items(i)->R();
        TXmlNode* n = list->NodeNew("qtzyxm");
        n->WriteAttribute("sname", r.Name.Get());
        n->WriteAttribute("content", r.Content.Get());
        n->WriteAttribute("filename", r.FileName.Get());
        n->WriteAttribute("flaglock", std::to_string(r.FlagLock));
    }
    doc.SaveToFile(file);
}

// ---- file and database -------------------------------------------------------------

bool TXmlFileIO::Load(const std::string& code, TDataList& list) const {
    if (code == "JBXX")
        if (auto* l = dynamic_cast<TJBXXXmlDataList*>(&list))
            return l->LoadFromXml(fileName_);
    if (code == "QTZYXM")
        if (auto* l = dynamic_cast<TQTZYXMXmlDataList*>(&list))
            return l->LoadFromXml(fileName_);
    return false;
}

void TXmlFileIO::Save(const std::string& code, const TDataList& list) const {
    if (code == "JBXX")
        if (auto* l = dynamic_cast<const TJBXXXmlDataList*>(&list))
            l->SaveToXml(fileName_);
    if (code == "QTZYXM")
        if (auto* l = dynamic_cast<const TQTZYXMXmlDataList*>(&list))
            l->SaveToXml(fileName_);
}

TKVXmlDataBase::TKVXmlDataBase(const fs::path& fileName) : fileIO_(fileName) {
    std::error_code ec;
    if (!fs::exists(fileName, ec))
        NewXmlFile(fileName);
    JBXX.SetDisplayName("JBXX");
    QTZYXM.SetDisplayName("QTZYXM");
}

bool TKVXmlDataBase::LoadAll() {
    const bool any = fileIO_.Load("JBXX", JBXX);
    fileIO_.Load("QTZYXM", QTZYXM);
    return any;
}

bool TKVXmlDataBase::LoadTable(TDataList& list) {
    if (&list == &JBXX)
        return fileIO_.Load("JBXX", list);
    if (&list == &QTZYXM)
        return fileIO_.Load("QTZYXM", list);
    return false;
}

void TKVXmlDataBase::SaveAll(const TSaveProgress& progress) {
    if (progress)
        progress(1, 22, "正在保存基本信息数据...");
    fileIO_.Save("JBXX", JBXX);
    if (progress)
        progress(1, 22, "正在保存其他专业项目数据...");
    fileIO_.Save("QTZYXM", QTZYXM);
}

void TKVXmlDataBase::SaveTable(TDataList& list) {
    if (&list == &JBXX)
        fileIO_.Save("JBXX", list);
    else if (&list == &QTZYXM)
        fileIO_.Save("QTZYXM", list);
}

std::vector<TSubProjectRef> TKVXmlDataBase::ReadSubProjects() const {
    std::vector<TSubProjectRef> out;
    TSimpleXml doc;
    doc.LoadFromFile(fileIO_.FileName());
    const TXmlNode* sprjs = ListElement(doc, "sprjs");
    if (!sprjs)
        return out;
    for (int i = 0; i < sprjs->NodeCount(); ++i) {
        const TXmlNode* n = sprjs->Nodes(i);
        if (n->Kind() != TXmlNodeKind::Element || n->Name() != "sprj")
            continue;
        out.push_back({n->ReadAttribute("sprjguid"), n->ReadAttribute("qdguid"), n->ReadAttribute("sprjname"),
                       n->ReadAttribute("sprjfilename")});
    }
    return out;
}

void TKVXmlDataBase::WriteSubProjects(const std::vector<TSubProjectRef>& list) const {
    TSimpleXml doc;
    doc.LoadFromFile(fileIO_.FileName());
    RemoveLastChild(doc, "sprjs");
    TXmlNode* sprjs = doc.Root()->NodeNew("sprjs");
    for (const auto& s : list) {
        TXmlNode* n = sprjs->NodeNew("sprj");
        n->WriteAttribute("sprjguid", s.sprjguid);
        n->WriteAttribute("qdguid", s.qdguid);
        n->WriteAttribute("sprjname", s.sprjname);
        n->WriteAttribute("sprjfilename", s.sprjfilename);
    }
    doc.SaveToFile(fileIO_.FileName());
}

TSPrjData::TSPrjData(const fs::path& workFolder, int index, std::string fileName, std::string name,
                     std::string qdguid, std::string sprjguid)
    : Index(index), SprjGuid(std::move(sprjguid)), QdGuid(std::move(qdguid)), Name(std::move(name)) {
    if (fileName.empty() && !SprjGuid.empty())
        fileName = SprjGuid + ".dat";
    // The name comes from the project file: it must stay inside the work folder.
    std::replace(fileName.begin(), fileName.end(), '\\', '/');
    const fs::path rel = fs::path(fileName).lexically_normal();
    if (fileName.empty() || rel.is_absolute() || rel.has_root_name() || rel.empty() || *rel.begin() == ".." ||
        fileName.find(':') != std::string::npos)
        throw EStoreError("单项工程文件名无效：" + fileName);
    FileName = workFolder / rel;
    DataBase = std::make_unique<TKVDataBase>(FileName);
    DataBase->LoadAll();
}

} // namespace kv
