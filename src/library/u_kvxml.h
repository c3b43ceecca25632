#pragma once
// The two document classes of the standard interface XML: TKVFileRW reads a
// file for the import, TEXML builds and saves the export file. Both declare
// the encoding "GB2312" and write GBK bytes without a byte-order mark; text
// in memory is UTF-8 whatever the file held.

#include "xml/u_SimpleXml.h"

#include <filesystem>
#include <initializer_list>
#include <string_view>

namespace kv::library {

class TKVFileRW {
public:
    TKVFileRW();
    TKVFileRW(const TKVFileRW&) = delete;
    TKVFileRW& operator=(const TKVFileRW&) = delete;

    // Always true. A path that is blank after trimming gives an empty
    // document with the root element "Project"; otherwise the file is
    // parsed and its errors (EXmlError) reach the caller.
    bool Load(const std::filesystem::path& path);

    // The first child element of the root named exactly `name`, or null.
    TXmlNode* FindTable(std::string_view name) const;

    // FindTable(path[0]), then child elements named path[1], path[2], ...
    // under every element matched so far; the last match in document order,
    // or null. A file may repeat a second-level table, and the import takes
    // the one that comes last.
    TXmlNode* FindPath(std::initializer_list<std::string_view> path) const;

    // ConstructionTable / ...
    TXmlNode* ConstrucTable() const { return FindPath({"ConstructionTable", "ConstrucTable"}); }
    TXmlNode* ElectromechanicaTable() const { return FindPath({"ConstructionTable", "ElectromechanicaTable"}); }
    TXmlNode* MetalTable() const { return FindPath({"ConstructionTable", "MetalTable"}); }
    // ResourceTable / ...
    TXmlNode* PrimaryMaterialTable() const { return FindPath({"ResourceTable", "PrimaryMaterialTable"}); }
    TXmlNode* ResourceSumTable() const { return FindPath({"ResourceTable", "ResourceSumTable"}); }
    TXmlNode* BiddingMaterialTable() const { return FindPath({"ResourceTable", "BiddingMaterialTable"}); }
    TXmlNode* BiddingMachineTable() const { return FindPath({"ResourceTable", "BiddingMachineTable"}); }
    TXmlNode* ConcreteList() const { return FindPath({"ResourceTable", "ConcreteTable", "ConcreteList"}); }
    TXmlNode* ConcreteMaterial() const { return FindPath({"ResourceTable", "ConcreteTable", "ConcreteMaterial"}); }
    TXmlNode* ConstructionMachineryList() const {
        return FindPath({"ResourceTable", "ConstructionMachineryTable", "ConstructionMachineryList"});
    }
    TXmlNode* CMMPU() const { return FindPath({"ResourceTable", "ConstructionMachineryTable", "CMMPU"}); }
    // ResourceTable / EWWBBTable / name (WindPriceTable, WaterPriceTable,
    // ElectrovalenceTable, BallastPriceTable, BallastListTable).
    TXmlNode* EWWBBTable(std::string_view name) const { return FindPath({"ResourceTable", "EWWBBTable", name}); }

    TSimpleXml& Document() { return doc_; }
    const TSimpleXml& Document() const { return doc_; }

private:
    TSimpleXml doc_;
};

class TEXML {
public:
    // The declaration (version "1.0", encoding "GB2312") and an empty root.
    TEXML();
    TEXML(const TEXML&) = delete;
    TEXML& operator=(const TEXML&) = delete;

    void SetRootName(std::string_view name);
    // A new child element of the root.
    TXmlNode* AddTable(std::string_view name);
    // A new child element of `parent`; null (and nothing added) without one.
    TXmlNode* AddChild(TXmlNode* parent, std::string_view name);
    // Replaces or appends the attribute; nothing happens without an element.
    void SetAttribute(TXmlNode* element, std::string_view name, std::string_view value);
    // False, writing nothing, when the path is blank after trimming;
    // otherwise saves (EXmlError on failure) and returns true.
    bool Save(const std::filesystem::path& path);

    TXmlNode* Root() const { return doc_.Root(); }
    TSimpleXml& Document() { return doc_; }
    const TSimpleXml& Document() const { return doc_; }

private:
    TSimpleXml doc_;
};

} // namespace kv::library
