// The XML document module: bytes in any of the encodings it detects, parsed
// loosely and strictly, every node and attribute read, the document written
// in each layout and the result parsed again.
//
// Properties: unescaping undoes escaping; a document the strict parser
// accepts is accepted by the loose one; every node knows its document and
// its parent.
// Refusal: EXmlError.

#include "fuzz_util.h"
#include "xml/u_SimpleXml.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace kv;

bool Load(TSimpleXml& doc, std::string_view bytes) {
    try {
        doc.LoadFromString(bytes);
        return true;
    } catch (const EXmlError&) {
        return false;
    }
}

// Reads every node the way the program's readers do; no recursion, since
// documents may nest deeply.
void Walk(const TSimpleXml& doc) {
    std::vector<std::pair<const TXmlNode*, const TXmlNode*>> stack; // node, its parent
    for (int i = doc.NodeCount() - 1; i >= 0; --i)
        stack.emplace_back(doc.Nodes(i), nullptr);
    std::size_t seen = 0;
    while (!stack.empty()) {
        const auto [node, parent] = stack.back();
        stack.pop_back();
        if (node->Document() != &doc || node->Parent() != parent)
            fuzz::Broken("a node does not know its document or its parent");
        seen += node->Name().size() + node->Value().size();
        for (int a = 0; a < node->AttributeCount(); ++a)
            seen += node->AttributeValue(a).size() + node->ReadAttribute(node->AttributeName(a)).size();
        for (int c = node->NodeCount() - 1; c >= 0; --c)
            stack.emplace_back(node->Nodes(c), node);
    }
    (void)seen;
    (void)doc.Encoding();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    if (XmlUnescape(XmlEscape(bytes)) != bytes)
        fuzz::Broken("unescaping an escaped text does not give the text back");
    (void)IsValidXmlName(bytes);

    TSimpleXml loose;
    const bool looseOk = Load(loose, bytes);
    TSimpleXml strict;
    strict.StrictParsing = true;
    if (Load(strict, bytes) && !looseOk)
        fuzz::Broken("a document the strict parser accepts is refused by the loose one");
    if (!looseOk)
        return 0;
    Walk(loose);

    // Written back in every layout and read again. A document whose
    // declaration names an encoding that cannot hold its text is refused on
    // writing; what is written may be refused on reading (the loose parser
    // accepts more than it writes), so neither is a finding here.
    for (const TXmlLayout layout : {TXmlLayout::Readable, TXmlLayout::Compact, TXmlLayout::Unix}) {
        loose.Layout = layout;
        std::string saved;
        try {
            saved = loose.SaveToString();
        } catch (const EXmlError&) {
            continue;
        }
        TSimpleXml again;
        if (Load(again, saved))
            Walk(again);
    }
    return 0;
}
