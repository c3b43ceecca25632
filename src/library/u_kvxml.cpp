#include "library/u_kvxml.h"

#include <vector>

namespace fs = std::filesystem;

namespace kv::library {
namespace {

// Blank after removing the control characters and blanks at both ends.
bool IsBlankPath(const fs::path& path) {
    for (unsigned char c : path.native())
        if (c > ' ')
            return false;
    return true;
}

// The settings both documents share: GB2312 declared, GBK bytes on disk.
void Prepare(TSimpleXml& doc) {
    doc.SetEncoding("GB2312");
    doc.ExternalEncoding = TXmlEncoding::Ansi;
}

} // namespace

TKVFileRW::TKVFileRW() {
    Prepare(doc_);
}

bool TKVFileRW::Load(const fs::path& path) {
    if (IsBlankPath(path)) {
        doc_.Clear();
        Prepare(doc_);
        if (TXmlNode* root = doc_.Root())
            root->SetName("Project");
        return true;
    }
    doc_.LoadFromFile(path);
    return true;
}

TXmlNode* TKVFileRW::FindTable(std::string_view name) const {
    TXmlNode* root = doc_.Root();
    if (!root)
        return nullptr;
    for (int i = 0; i < root->NodeCount(); ++i) {
        TXmlNode* n = root->Nodes(i);
        if (n->Kind() == TXmlNodeKind::Element && n->Name() == name)
            return n;
    }
    return nullptr;
}

TXmlNode* TKVFileRW::FindPath(std::initializer_list<std::string_view> path) const {
    if (path.size() == 0)
        return nullptr;
    auto it = path.begin();
    TXmlNode* top = FindTable(*it);
    if (!top)
        return nullptr;
    // Matches are collected level by level in document order, so the last
    // one of the final level is the last match in the whole document.
    std::vector<TXmlNode*> level{top};
    for (++it; it != path.end() && !level.empty(); ++it) {
        std::vector<TXmlNode*> next;
        for (TXmlNode* parent : level)
            for (int i = 0; i < parent->NodeCount(); ++i) {
                TXmlNode* n = parent->Nodes(i);
                if (n->Kind() == TXmlNodeKind::Element && n->Name() == *it)
                    next.push_back(n);
            }
        level = std::move(next);
    }
    return level.empty() ? nullptr : level.back();
}

TEXML::TEXML() {
    Prepare(doc_);
}

void TEXML::SetRootName(std::string_view name) {
    if (TXmlNode* root = doc_.Root())
        root->SetName(name);
}

TXmlNode* TEXML::AddTable(std::string_view name) {
    TXmlNode* root = doc_.Root();
    return root ? root->NodeNew(name) : nullptr;
}

TXmlNode* TEXML::AddChild(TXmlNode* parent, std::string_view name) {
    return parent ? parent->NodeNew(name) : nullptr;
}

void TEXML::SetAttribute(TXmlNode* element, std::string_view name, std::string_view value) {
    if (element)
        element->WriteAttribute(name, value);
}

bool TEXML::Save(const fs::path& path) {
    if (IsBlankPath(path))
        return false;
    doc_.SaveToFile(path);
    return true;
}

} // namespace kv::library
