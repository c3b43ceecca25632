#pragma once
// The project-level tables in the project XML file ATemp.xml: basic
// information (jbxxs) and other-specialty items (qtzyxms), and the list of
// sub-projects (sprjs). Also TSPrjData: one sub-project over its container.

#include "store/uKVDataBase.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kv {

class TSimpleXml;

class TJBXXXmlDataList : public TJBXXDataList {
public:
    // Replaces the rows by the file's `jbxxs`; false (rows unchanged) when
    // the file has none, and false when no row could be read.
    virtual bool LoadFromXml(const std::filesystem::path& file);
    virtual void SaveToXml(const std::filesystem::path& file) const;
};

class TQTZYXMXmlDataList : public TQTZYXMDataList {
public:
    virtual bool LoadFromXml(const std::filesystem::path& file);
    virtual void SaveToXml(const std::filesystem::path& file) const;
};

// Loads and saves the two XML-backed lists by table code.
class TXmlFileIO {
public:
    explicit TXmlFileIO(std::filesystem::path fileName) : fileName_(std::move(fileName)) {}
    const std::filesystem::path& FileName() const { return fileName_; }
    bool Load(const std::string& code, TDataList& list) const;
    void Save(const std::string& code, const TDataList& list) const;

private:
    std::filesystem::path fileName_;
};

// One entry of the sub-project list.
struct TSubProjectRef {
    std::string sprjguid;
    std::string qdguid;
    std::string sprjname;
    std::string sprjfilename; // relative to the work folder
};

class TKVXmlDataBase {
public:
    // Opens ATemp.xml, writing a new project XML file (and its folder)
    // first when it does not exist.
    explicit TKVXmlDataBase(const std::filesystem::path& fileName);
    virtual ~TKVXmlDataBase() = default;

    TJBXXXmlDataList& JBXXList() { return JBXX; }
    // Loads both lists; true when any basic-information row was loaded.
    bool LoadAll();
    bool LoadTable(TDataList& list);
    void SaveAll(const TSaveProgress& progress = {});
    void SaveTable(TDataList& list);

    // The sub-project list of the file (empty when it has none).
    std::vector<TSubProjectRef> ReadSubProjects() const;
    // Replaces the file's sub-project list.
    void WriteSubProjects(const std::vector<TSubProjectRef>& list) const;

    const TXmlFileIO& FileIO() const { return fileIO_; }

    TJBXXXmlDataList JBXX;
    TQTZYXMXmlDataList QTZYXM;

private:
    TXmlFileIO fileIO_;
};

// A sub-project: its identity, its name and its database.
class TSPrjData {
public:
    // Opens (creating when missing) the container and loads every table.
    // An empty file name with a GUID uses workFolder/<sprjguid>.dat.
    TSPrjData(const std::filesystem::path& workFolder, int index, std::string fileName,
              std::string name, std::string qdguid, std::string sprjguid);

    int Index;
    std::string SprjGuid;
    std::string QdGuid;
    std::string Name;
    std::filesystem::path FileName;
    std::unique_ptr<TKVDataBase> DataBase;
};

// The root element's last child named `name` (ASCII case ignored), removed;
// used by every writer that replaces one list of a project XML file.
void RemoveLastChild(TSimpleXml& doc, const std::string& name);

} // namespace kv
