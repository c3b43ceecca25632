// The XML document module: parser, tree and writer of one document model.
#include "xml/u_SimpleXml.h"

#include "core/u_Codec.h"
#include "core/u_FileUtil.h"

#include <algorithm>
#include <cstring>
#include <iconv.h>

namespace kv {
namespace {

[[noreturn]] void Fail(const std::string& message) {
    throw EXmlError(message);
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsNameStart(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}

bool IsNameChar(unsigned char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

[[noreturn]] void BadBytes(const char* encoding, std::size_t offset) {
    Fail(std::string("Invalid ") + encoding + " byte sequence at offset " + std::to_string(offset));
}

std::string Utf16ToUtf8(std::string_view in, bool bigEndian, std::size_t base) {
    std::string out;
    out.reserve(in.size() * 3 / 2);
    const std::size_t n = in.size() & ~std::size_t{1};
    if (n != in.size())
        BadBytes("UTF-16", base + n);
    auto unit = [&](std::size_t i) -> char32_t {
        const auto a = static_cast<unsigned char>(in[i]), b = static_cast<unsigned char>(in[i + 1]);
        return bigEndian ? (a << 8 | b) : (b << 8 | a);
    };
    for (std::size_t i = 0; i < n; i += 2) {
        char32_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 2 >= n)
                BadBytes("UTF-16", base + i);
            const char32_t lo = unit(i + 2);
            if (lo < 0xDC00 || lo > 0xDFFF)
                BadBytes("UTF-16", base + i);
            u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
            i += 2;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            BadBytes("UTF-16", base + i);
        }
        AppendUtf8(u, out);
    }
    return out;
}

std::string Utf8ToUtf16(std::string_view in, bool bigEndian) {
    std::string out;
    out.reserve(in.size() * 2);
    auto put = [&](char16_t u) {
        if (bigEndian) {
            out += static_cast<char>(u >> 8);
            out += static_cast<char>(u & 0xFF);
        } else {
            out += static_cast<char>(u & 0xFF);
            out += static_cast<char>(u >> 8);
        }
    };
    for (std::size_t i = 0; i < in.size();) {
        const auto c = static_cast<unsigned char>(in[i]);
        const std::size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        for (std::size_t k = 1; k < len && i + k < in.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(in[i + k]) & 0x3F);
        i += len;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            put(static_cast<char16_t>(0xD800 + (cp >> 10)));
            put(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            put(static_cast<char16_t>(cp));
        }
    }
    return out;
}

// Converts between UTF-8 and another character set with iconv; throws
// "Unsupported string encoding" when the set is unknown.
std::string IconvConvert(std::string_view in, const std::string& to, const std::string& from,
                         std::size_t base) {
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        Fail("Unsupported string encoding");
    std::string out;
    out.resize(in.size() * 4 + 16);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1))
        BadBytes(from.c_str(), base + static_cast<std::size_t>(src - in.data()));
    out.resize(out.size() - dstLeft);
    return out;
}

// The encoding named in an XML declaration at the start of `text`.
std::string DeclaredEncoding(std::string_view text) {
    if (text.substr(0, 5) != "<?xml")
        return {};
    const auto end = text.find("?>");
    if (end == std::string_view::npos)
        return {};
    const std::string_view decl = text.substr(0, end);
    const auto at = decl.find("encoding");
    if (at == std::string_view::npos)
        return {};
    auto i = decl.find_first_of("\"'", at);
    if (i == std::string_view::npos)
        return {};
    const auto close = decl.find(decl[i], i + 1);
    if (close == std::string_view::npos)
        return {};
    return std::string(decl.substr(i + 1, close - i - 1));
}

bool IsGbkName(std::string_view e) {
    return EqualsNoCase(e, "GB2312") || EqualsNoCase(e, "GBK") || EqualsNoCase(e, "CP936") ||
           EqualsNoCase(e, "GB_2312-80") || EqualsNoCase(e, "x-gbk") || EqualsNoCase(e, "windows-936");
}

void Indent(std::string& out, const std::string& unit, int level) {
    for (int i = 0; i < level; ++i)
        out += unit;
}

void WriteAttributes(std::string& out, const TXmlNode& node) {
    for (int i = 0; i < node.AttributeCount(); ++i) {
        out += ' ';
        out += node.AttributeName(i);
        out += "=\"";
        out += node.AttributeValueRaw(i); // the stored, escaped form
        out += '"';
    }
}

} // namespace

// ---- escaping ----------------------------------------------------------------

std::string XmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\'': out += "&apos;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string XmlUnescape(std::string_view text) {
    if (text.find('&') == std::string_view::npos)
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '&') {
            out += text[i++];
            continue;
        }
        const auto semi = text.find(';', i);
        if (semi == std::string_view::npos || semi - i > 12) {
            out += text[i++];
            continue;
        }
        const std::string_view ent = text.substr(i + 1, semi - i - 1);
        if (ent == "amp")
            out += '&';
        else if (ent == "lt")
            out += '<';
        else if (ent == "gt")
            out += '>';
        else if (ent == "apos")
            out += '\'';
        else if (ent == "quot")
            out += '"';
        else if (ent.size() > 1 && ent[0] == '#') {
            const bool hex = ent[1] == 'x' || ent[1] == 'X';
            char32_t cp = 0;
            bool ok = ent.size() > (hex ? 2u : 1u);
            for (std::size_t k = hex ? 2 : 1; ok && k < ent.size(); ++k) {
                const char c = ent[k];
                int d = -1;
                if (c >= '0' && c <= '9')
                    d = c - '0';
                else if (hex && c >= 'a' && c <= 'f')
                    d = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F')
                    d = c - 'A' + 10;
                ok = d >= 0 && cp <= 0x10FFFF;
                cp = cp * (hex ? 16 : 10) + static_cast<char32_t>(d);
            }
            if (!ok || cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
                out += text[i++];
                continue;
            }
            AppendUtf8(cp, out);
        } else {
            out += text[i++];
            continue;
        }
        i = semi + 1;
    }
    return out;
}

bool IsValidXmlName(std::string_view name) {
    if (name.empty() || !IsNameStart(static_cast<unsigned char>(name[0])))
        return false;
    for (char c : name)
        if (!IsNameChar(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// ---- nodes -----------------------------------------------------------------------

void TXmlNode::SetName(std::string_view name) {
    if (!IsValidXmlName(name))
        Fail("Illegal character in node name \"" + std::string(name) + "\"");
    name_ = doc_->Keep(name);
}

std::string TXmlNode::Value() const {
    if (kind_ == TXmlNodeKind::Element || kind_ == TXmlNodeKind::CharData)
        return XmlUnescape(value_);
    return std::string(value_);
}

void TXmlNode::SetValue(std::string_view text) {
    if (kind_ == TXmlNodeKind::Element || kind_ == TXmlNodeKind::CharData)
        value_ = doc_->Keep(XmlEscape(text));
    else
        value_ = doc_->Keep(text);
}

TXmlNode* TXmlNode::NodeByName(std::string_view name) const {
    for (TXmlNode* c : children_)
        if (c->kind_ == TXmlNodeKind::Element && c->name_ == name)
            return c;
    return nullptr;
}

TXmlNode* TXmlNode::NodeNew(std::string_view name) {
    TXmlNode* n = NodeAdd(TXmlNodeKind::Element);
    n->SetName(name);
    return n;
}

TXmlNode* TXmlNode::NodeAdd(TXmlNodeKind kind, std::string_view name, std::string_view value) {
    TXmlNode* n = doc_->NewNode(this, kind);
    children_.push_back(n);
    if (!name.empty())
        n->name_ = doc_->Keep(name);
    if (!value.empty())
        n->SetValue(value);
    return n;
}

void TXmlNode::NodeDelete(int index) {
    children_.erase(children_.begin() + index);
}

int TXmlNode::IndexOf(const TXmlNode* child) const {
    auto it = std::find(children_.begin(), children_.end(), child);
    return it == children_.end() ? -1 : static_cast<int>(it - children_.begin());
}

TXmlNode* TXmlNode::NextSibling() const {
    const std::vector<TXmlNode*>& siblings = parent_ ? parent_->children_ : doc_->top_;
    auto it = std::find(siblings.begin(), siblings.end(), this);
    if (it == siblings.end() || ++it == siblings.end())
        return nullptr;
    return *it;
}

std::string TXmlNode::AttributeValue(int index) const {
    return XmlUnescape(attributes_.at(static_cast<std::size_t>(index)).value);
}

std::string TXmlNode::ReadAttribute(std::string_view name) const {
    for (const auto& a : attributes_)
        if (a.name == name)
            return XmlUnescape(a.value);
    return {};
}

bool TXmlNode::HasAttribute(std::string_view name) const {
    return std::any_of(attributes_.begin(), attributes_.end(), [&](const TAttr& a) { return a.name == name; });
}

void TXmlNode::WriteAttribute(std::string_view name, std::string_view value) {
    const std::string_view stored = doc_->Keep(XmlEscape(value));
    for (auto& a : attributes_)
        if (a.name == name) {
            a.value = stored;
            return;
        }
    if (!IsValidXmlName(name))
        Fail("Illegal character in node name \"" + std::string(name) + "\"");
    attributes_.push_back({doc_->Keep(name), stored});
}

void TXmlNode::DeleteAttribute(std::string_view name) {
    std::erase_if(attributes_, [&](const TAttr& a) { return a.name == name; });
}

// ---- parser ------------------------------------------------------------------------

class TXmlParser {
public:
    TXmlParser(TSimpleXml& doc, std::string_view text) : doc_(doc), s_(text) {}

    void Parse() {
        const std::size_t n = s_.size();
        while (p_ < n) {
            if (s_[p_] != '<') {
                Text();
                continue;
            }
            if (p_ + 1 >= n)
                Fail("Missing data after \"<\" in element " + CurrentName());
            const char c = s_[p_ + 1];
            if (c == '/')
                CloseTag();
            else if (c == '?')
                Instruction();
            else if (c == '!')
                Markup();
            else
                OpenTag();
        }
        if (!stack_.empty())
            Fail("Missing close tag in element " + std::string(stack_.back()->name_));
        if (!doc_.Root())
            Fail("No root element found in xml");
    }

private:
    std::string CurrentName() const { return stack_.empty() ? std::string() : std::string(stack_.back()->name_); }

    TXmlNode* Add(TXmlNodeKind kind) {
        TXmlNode* parent = stack_.empty() ? nullptr : stack_.back();
        if (doc_.StrictParsing && !parent)
            StrictTopLevel(kind);
        TXmlNode* node = doc_.NewNode(parent, kind);
        (parent ? parent->children_ : doc_.top_).push_back(node);
        return node;
    }

    void StrictTopLevel(TXmlNodeKind kind) {
        bool root = false, decl = false, doctype = false;
        for (TXmlNode* t : doc_.top_) {
            root = root || t->kind_ == TXmlNodeKind::Element;
            decl = decl || t->kind_ == TXmlNodeKind::Declaration;
            doctype = doctype || t->kind_ == TXmlNodeKind::DocType;
        }
        switch (kind) {
        case TXmlNodeKind::Element:
            if (root)
                Fail("More than one root element found in xml");
            break;
        case TXmlNodeKind::Declaration:
            if (decl)
                Fail("More than one xml declaration found in xml");
            if (!doc_.top_.empty())
                Fail("Xml declaration must be first element");
            break;
        case TXmlNodeKind::DocType:
            if (doctype)
                Fail("More than one doctype declaration found in root");
            if (root)
                Fail("Doctype declaration found after root element");
            break;
        case TXmlNodeKind::CData:
            Fail("No CDATA allowed in root");
        default:
            break;
        }
    }

    std::size_t Find(std::string_view what, std::size_t from) const {
        const auto at = s_.find(what, from);
        if (at == std::string_view::npos)
            Fail("Missing close tag in element " + CurrentName());
        return at;
    }

    void SkipBlanks() {
        while (p_ < s_.size() && IsBlank(s_[p_]))
            ++p_;
    }

    std::string_view ReadName() {
        const std::size_t start = p_;
        while (p_ < s_.size() && !IsBlank(s_[p_]) && s_[p_] != '>' && s_[p_] != '/' && s_[p_] != '=' &&
               s_[p_] != '<' && !(s_[p_] == '?' && p_ + 1 < s_.size() && s_[p_ + 1] == '>'))
            ++p_;
        return s_.substr(start, p_ - start);
    }

    void Text() {
        const std::size_t start = p_;
        const void* lt = std::memchr(s_.data() + p_, '<', s_.size() - p_);
        p_ = lt ? static_cast<std::size_t>(static_cast<const char*>(lt) - s_.data()) : s_.size();
        const std::string_view text = s_.substr(start, p_ - start);
        bool blank = true;
        for (char c : text)
            if (!IsBlank(c)) {
                blank = false;
                break;
            }
        if (blank)
            return;
        TXmlNode* parent = stack_.empty() ? nullptr : stack_.back();
        if (parent && parent->children_.empty() && parent->value_.empty()) {
            parent->value_ = text;
            return;
        }
        Add(TXmlNodeKind::CharData)->value_ = text;
    }

    // Attributes up to the end of a tag; returns at '>', "/>" or "?>".
    void Attributes(TXmlNode* node) {
        const std::size_t n = s_.size();
        for (;;) {
            SkipBlanks();
            if (p_ >= n)
                Fail("Missing close tag in element " + std::string(node->name_));
            const char c = s_[p_];
            if (c == '>' || (c == '/' && p_ + 1 < n && s_[p_ + 1] == '>') ||
                (c == '?' && p_ + 1 < n && s_[p_ + 1] == '>'))
                return;
            const std::string_view name = ReadName();
            if (!IsValidXmlName(name))
                Fail("Illegal character in node name \"" + std::string(name.empty() ? s_.substr(p_, 1) : name) + "\"");
            SkipBlanks();
            if (p_ >= n || s_[p_] != '=')
                Fail("Illegal attribute in element " + std::string(node->name_));
            ++p_;
            SkipBlanks();
            if (p_ >= n || (s_[p_] != '"' && s_[p_] != '\''))
                Fail("Illegal attribute in element " + std::string(node->name_));
            const char quote = s_[p_++];
            const void* close = std::memchr(s_.data() + p_, quote, n - p_);
            if (!close)
                Fail("Missing close tag in element " + std::string(node->name_));
            const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(close) - s_.data());
            std::string_view value = s_.substr(p_, end - p_);
            // Values are written between double quotes: a double quote taken
            // from a single-quoted value is stored as its entity.
            if (quote == '\'' && value.find('"') != std::string_view::npos) {
                std::string fixed;
                for (char ch : value)
                    fixed += ch == '"' ? std::string("&quot;") : std::string(1, ch);
                value = doc_.Keep(fixed);
            }
            node->attributes_.push_back({name, value});
            p_ = end + 1;
        }
    }

    void OpenTag() {
        ++p_; // '<'
        const std::size_t start = p_;
        const std::string_view name = ReadName();
        if (name.empty()) {
            if (p_ >= s_.size())
                Fail("Missing data after \"<\" in element " + CurrentName());
            Fail("Missing element name");
        }
        if (!IsValidXmlName(name))
            Fail("Illegal character in node name \"" + std::string(name) + "\"");
        (void)start;
        TXmlNode* node = Add(TXmlNodeKind::Element);
        node->name_ = name;
        Attributes(node);
        if (s_[p_] == '/') {
            p_ += 2;
            return;
        }
        if (s_[p_] == '?')
            Fail("Illegal character in node name \"?\"");
        ++p_; // '>'
        stack_.push_back(node);
    }

    void CloseTag() {
        p_ += 2; // "</"
        SkipBlanks();
        const std::string_view name = ReadName();
        if (stack_.empty() || name != stack_.back()->name_)
            Fail("Incorrect close tag in element " + CurrentName());
        SkipBlanks();
        if (p_ >= s_.size() || s_[p_] != '>')
            Fail("Missing \">\" in close tag of element " + CurrentName());
        ++p_;
        stack_.pop_back();
    }

    void Instruction() {
        const std::size_t end = Find("?>", p_ + 2);
        const std::string_view body = s_.substr(p_ + 2, end - p_ - 2);
        auto isTarget = [&](std::string_view t) {
            return body.substr(0, t.size()) == t && (body.size() == t.size() || IsBlank(body[t.size()]));
        };
        if (isTarget("xml") || isTarget("xml-stylesheet")) {
            const bool decl = isTarget("xml");
            TXmlNode* node = Add(decl ? TXmlNodeKind::Declaration : TXmlNodeKind::StyleSheet);
            node->name_ = decl ? "xml" : "xml-stylesheet";
            p_ += 2 + node->name_.size();
            Attributes(node);
            if (s_.substr(p_, 2) != "?>")
                Fail("Illegal attribute in element " + std::string(node->name_));
            p_ += 2;
            return;
        }
        Add(TXmlNodeKind::Instruction)->value_ = body;
        p_ = end + 2;
    }

    void Markup() {
        const std::string_view rest = s_.substr(p_);
        if (rest.substr(0, 4) == "<!--") {
            const std::size_t end = Find("-->", p_ + 4);
            Add(TXmlNodeKind::Comment)->value_ = s_.substr(p_ + 4, end - p_ - 4);
            p_ = end + 3;
        } else if (rest.substr(0, 9) == "<![CDATA[") {
            const std::size_t end = Find("]]>", p_ + 9);
            Add(TXmlNodeKind::CData)->value_ = s_.substr(p_ + 9, end - p_ - 9);
            p_ = end + 3;
        } else if (rest.substr(0, 9) == "<!DOCTYPE") {
            DocType();
        } else {
            const std::size_t end = Find(">", p_ + 2);
            Add(TXmlNodeKind::OtherMarkup)->value_ = s_.substr(p_ + 2, end - p_ - 2);
            p_ = end + 1;
        }
    }

    // <!DOCTYPE name rest [ declarations ]>
    void DocType() {
        p_ += 9;
        SkipBlanks();
        TXmlNode* node = Add(TXmlNodeKind::DocType);
        node->name_ = ReadName();
        SkipBlanks();
        const std::size_t start = p_;
        while (p_ < s_.size() && s_[p_] != '[' && s_[p_] != '>') {
            if (s_[p_] == '"' || s_[p_] == '\'')
                p_ = Find(std::string_view(&s_[p_], 1), p_ + 1);
            ++p_;
        }
        if (p_ >= s_.size())
            Fail("Missing close tag in element " + std::string(node->name_));
        std::size_t valueEnd = p_;
        while (valueEnd > start && IsBlank(s_[valueEnd - 1]))
            --valueEnd;
        node->value_ = s_.substr(start, valueEnd - start);
        if (s_[p_] == '>') {
            ++p_;
            return;
        }
        ++p_; // '['
        stack_.push_back(node);
        for (;;) {
            SkipBlanks();
            if (p_ >= s_.size())
                Fail("Missing close tag in element " + std::string(node->name_));
            if (s_[p_] == ']') {
                ++p_;
                SkipBlanks();
                if (p_ >= s_.size() || s_[p_] != '>')
                    Fail("Missing \">\" in close tag of element " + std::string(node->name_));
                ++p_;
                break;
            }
            if (s_.substr(p_, 4) == "<!--" || s_.substr(p_, 2) == "<?") {
                if (s_[p_ + 1] == '!')
                    Markup();
                else
                    Instruction();
                continue;
            }
            static const std::pair<std::string_view, TXmlNodeKind> kinds[] = {
                {"<!ELEMENT", TXmlNodeKind::DtdElement}, {"<!ATTLIST", TXmlNodeKind::DtdAttList},
                {"<!ENTITY", TXmlNodeKind::DtdEntity}, {"<!NOTATION", TXmlNodeKind::DtdNotation}};
            bool found = false;
            for (const auto& [prefix, kind] : kinds) {
                if (s_.substr(p_, prefix.size()) != prefix)
                    continue;
                p_ += prefix.size();
                SkipBlanks();
                TXmlNode* decl = Add(kind);
                decl->name_ = ReadName();
                SkipBlanks();
                const std::size_t vs = p_;
                while (p_ < s_.size() && s_[p_] != '>') {
                    if (s_[p_] == '"' || s_[p_] == '\'')
                        p_ = Find(std::string_view(&s_[p_], 1), p_ + 1);
                    ++p_;
                }
                if (p_ >= s_.size())
                    Fail("Missing close tag in element " + std::string(node->name_));
                decl->value_ = s_.substr(vs, p_ - vs);
                ++p_;
                found = true;
                break;
            }
            if (!found)
                Fail("Illegal character in node name \"" + std::string(s_.substr(p_, 1)) + "\"");
        }
        stack_.pop_back();
    }

    TSimpleXml& doc_;
    std::string_view s_;
    std::size_t p_ = 0;
    std::vector<TXmlNode*> stack_;
};

// ---- document ----------------------------------------------------------------------

TSimpleXml::TSimpleXml() {
    Clear();
}

TSimpleXml::TSimpleXml(std::string_view rootName) {
    Clear();
    Root()->SetName(rootName);
}

TSimpleXml::~TSimpleXml() = default;

void TSimpleXml::Reset() {
    top_.clear();
    pool_.clear();
    kept_.clear();
    source_.clear();
}

void TSimpleXml::Clear() {
    Reset();
    TXmlNode* decl = NodeAdd(TXmlNodeKind::Declaration, "xml");
    decl->WriteAttribute("version", "1.0");
    decl->WriteAttribute("encoding", "UTF-8");
    NodeAdd(TXmlNodeKind::Element, "root");
}

TXmlNode* TSimpleXml::NewNode(TXmlNode* parent, TXmlNodeKind kind) {
    return &pool_.emplace_back(TXmlNode(this, parent, kind));
}

TXmlNode* TSimpleXml::NodeAdd(TXmlNodeKind kind, std::string_view name, std::string_view value) {
    TXmlNode* n = NewNode(nullptr, kind);
    top_.push_back(n);
    if (!name.empty())
        n->name_ = Keep(name);
    if (!value.empty())
        n->SetValue(value);
    return n;
}

std::string_view TSimpleXml::Keep(std::string_view text) {
    return kept_.emplace_back(text);
}

TXmlNode* TSimpleXml::Root() const {
    for (TXmlNode* n : top_)
        if (n->kind_ == TXmlNodeKind::Element)
            return n;
    return nullptr;
}

std::string TSimpleXml::Encoding() const {
    for (TXmlNode* n : top_)
        if (n->kind_ == TXmlNodeKind::Declaration)
            return n->ReadAttribute("encoding");
    return {};
}

void TSimpleXml::SetEncoding(std::string_view name) {
    if (!top_.empty() && top_.front()->kind_ == TXmlNodeKind::Declaration) {
        if (top_.front()->ReadAttribute("encoding") != name)
            top_.front()->WriteAttribute("encoding", name);
        return;
    }
    if (name.empty())
        return;
    TXmlNode* decl = NewNode(nullptr, TXmlNodeKind::Declaration);
    decl->name_ = "xml";
    decl->WriteAttribute("version", "1.0");
    decl->WriteAttribute("encoding", name);
    top_.insert(top_.begin(), decl);
}

void TSimpleXml::LoadFromFile(const std::filesystem::path& file) {
    std::string bytes;
    try {
        bytes = ReadFileBytes(file, 1ull << 31);
    } catch (const EFileError& e) {
        Fail(e.what());
    }
    Load(std::move(bytes));
}

void TSimpleXml::LoadFromString(std::string_view bytes) {
    Load(std::string(bytes));
}

// Turns the file's bytes into UTF-8 text; the bytes are given up as soon as
// they are no longer needed, so a large file is not held twice.
std::string TSimpleXml::Decode(std::string&& bytes, TXmlEncoding& detected) {
    auto starts = [&](std::initializer_list<unsigned char> b) {
        if (bytes.size() < b.size())
            return false;
        std::size_t i = 0;
        for (unsigned char c : b)
            if (static_cast<unsigned char>(bytes[i++]) != c)
                return false;
        return true;
    };
    detected = TXmlEncoding::Ansi;
    if (starts({0x00, 0x00, 0xFE, 0xFF}) || starts({0xFF, 0xFE, 0x00, 0x00}) ||
        starts({0x00, 0x00, 0xFF, 0xFE}) || starts({0xFE, 0xFF, 0x00, 0x00}) ||
        starts({0x00, 0x00, 0x00, 0x3C}) || starts({0x3C, 0x00, 0x00, 0x00}) ||
        starts({0x00, 0x00, 0x3C, 0x00}) || starts({0x00, 0x3C, 0x00, 0x00}) ||
        starts({0x4C, 0x6F, 0xA7, 0x94}))
        Fail("Unsupported string encoding");
    const std::string_view view(bytes);
    if (starts({0xFE, 0xFF})) {
        detected = TXmlEncoding::Utf16BE;
        return Utf16ToUtf8(view.substr(2), true, 2);
    }
    if (starts({0xFF, 0xFE})) {
        detected = TXmlEncoding::Utf16LE;
        return Utf16ToUtf8(view.substr(2), false, 2);
    }
    if (starts({0x00, 0x3C, 0x00, 0x3F})) {
        detected = TXmlEncoding::Utf16BE;
        return Utf16ToUtf8(view, true, 0);
    }
    if (starts({0x3C, 0x00, 0x3F, 0x00})) {
        detected = TXmlEncoding::Utf16LE;
        return Utf16ToUtf8(view, false, 0);
    }
    if (starts({0xEF, 0xBB, 0xBF})) {
        detected = TXmlEncoding::Utf8;
        if (!IsValidUtf8(view.substr(3)))
            BadBytes("UTF-8", 3);
        bytes.erase(0, 3);
        return std::move(bytes);
    }
    // No mark: the declaration says which text this is; without one, valid
    // UTF-8 is UTF-8 and anything else GBK.
    const std::string declared = DeclaredEncoding(view);
    if (EqualsNoCase(declared, "UTF-8") || EqualsNoCase(declared, "UTF8") ||
        (declared.empty() && IsValidUtf8(view))) {
        if (!IsValidUtf8(view))
            BadBytes("UTF-8", 0);
        return std::move(bytes);
    }
    std::string text;
    if (declared.empty() || IsGbkName(declared)) {
        // Bytes that are no GBK character are kept and written back as they
        // were: a name with a rare character must survive the next save.
        text = GbkToUtf8(view);
    } else {
        text = IconvConvert(view, "UTF-8", declared, 0);
    }
    return text;
}

void TSimpleXml::Load(std::string&& bytes) {
    TXmlEncoding detected;
    std::string text = Decode(std::move(bytes), detected);
    std::string().swap(bytes);

    TSimpleXml parsed;
    parsed.Reset();
    // Nodes view this text; a heap buffer keeps its address when moved.
    text.reserve(64);
    parsed.source_ = std::move(text);
    parsed.StrictParsing = StrictParsing;
    TXmlParser(parsed, parsed.source_).Parse();

    // Take over the parsed tree; nodes point at the document they live in.
    Reset();
    pool_ = std::move(parsed.pool_);
    top_ = std::move(parsed.top_);
    source_ = std::move(parsed.source_);
    kept_ = std::move(parsed.kept_);
    for (TXmlNode& n : pool_)
        n.doc_ = this;
    ExternalEncoding = detected;
}

std::string TSimpleXml::SaveToString() const {
    if (!Root())
        Fail("XML root element not defined.");
    const bool readable = Layout == TXmlLayout::Readable;
    const std::string eol = readable ? "\r\n" : Layout == TXmlLayout::Unix ? "\n" : "";
    const std::string topEol = readable ? "\r\n" : "\n";
    std::string out;
    out.reserve(source_.size() + 1024);

    // Depth-first without recursion: documents may nest very deeply.
    struct TFrame {
        const TXmlNode* node;
        int level;
        std::size_t next;
        bool lastWasText;
    };
    std::vector<TFrame> stack;
    auto open = [&](const TXmlNode* n, int level) {
        switch (n->kind_) {
        case TXmlNodeKind::Element:
            out += '<';
            out += n->name_;
            WriteAttributes(out, *n);
            if (n->children_.empty() && n->value_.empty()) {
                out += "/>";
                return;
            }
            out += '>';
            out += n->value_;
            stack.push_back({n, level, 0, false});
            return;
        case TXmlNodeKind::Comment: out += "<!--"; out += n->value_; out += "-->"; return;
        case TXmlNodeKind::CData: out += "<![CDATA["; out += n->value_; out += "]]>"; return;
        case TXmlNodeKind::Declaration: out += "<?xml"; WriteAttributes(out, *n); out += "?>"; return;
        case TXmlNodeKind::StyleSheet: out += "<?xml-stylesheet"; WriteAttributes(out, *n); out += "?>"; return;
        case TXmlNodeKind::DocType:
            out += "<!DOCTYPE ";
            out += n->name_;
            out += ' ';
            out += n->value_;
            if (n->children_.empty()) {
                out += '>';
                return;
            }
            out += " [";
            stack.push_back({n, level, 0, false});
            return;
        case TXmlNodeKind::DtdElement: out += "<!ELEMENT "; break;
        case TXmlNodeKind::DtdAttList: out += "<!ATTLIST "; break;
        case TXmlNodeKind::DtdEntity: out += "<!ENTITY "; break;
        case TXmlNodeKind::DtdNotation: out += "<!NOTATION "; break;
        case TXmlNodeKind::OtherMarkup: out += "<!"; out += n->value_; out += '>'; return;
        case TXmlNodeKind::Instruction: out += "<?"; out += n->value_; out += "?>"; return;
        case TXmlNodeKind::CharData: out += n->value_; return;
        case TXmlNodeKind::Unknown: out += '<'; out += n->value_; out += '>'; return;
        default: Fail("Illegal element type");
        }
        out += n->name_; // DTD declarations
        out += ' ';
        out += n->value_;
        out += '>';
    };
    for (const TXmlNode* topNode : top_) {
        open(topNode, 0);
        while (!stack.empty()) {
            TFrame& f = stack.back();
            if (f.next < f.node->children_.size()) {
                const TXmlNode* child = f.node->children_[f.next++];
                const int level = f.level + 1;
                if (child->kind_ == TXmlNodeKind::CharData) {
                    f.lastWasText = true;
                } else {
                    f.lastWasText = false;
                    out += eol;
                    if (readable)
                        Indent(out, IndentString, level);
                }
                open(child, level); // may push: `f` is not used after this
                continue;
            }
            const TXmlNode* n = f.node;
            if (!n->children_.empty() && !f.lastWasText) {
                out += eol;
                if (readable)
                    Indent(out, IndentString, f.level);
            }
            if (n->kind_ == TXmlNodeKind::DocType) {
                out += "]>";
            } else {
                out += "</";
                out += n->name_;
                out += '>';
            }
            stack.pop_back();
        }
        out += topEol;
    }

    switch (ExternalEncoding) {
    case TXmlEncoding::Utf8:
        return "\xEF\xBB\xBF" + out;
    case TXmlEncoding::Utf16LE:
        return "\xFF\xFE" + Utf8ToUtf16(out, false);
    case TXmlEncoding::Utf16BE:
        return "\xFE\xFF" + Utf8ToUtf16(out, true);
    case TXmlEncoding::Ansi:
        break;
    }
    // Without a mark the bytes are in the declared encoding: GBK unless the
    // declaration names another. A character GBK lacks is written as a
    // character reference, so nothing is lost.
    const std::string declared = Encoding();
    if (EqualsNoCase(declared, "UTF-8") || EqualsNoCase(declared, "UTF8"))
        return out;
    if (declared.empty() || IsGbkName(declared))
        return Utf8ToGbkWith(out, [](char32_t cp, std::string& o) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "&#x%X;", static_cast<unsigned>(cp));
            o += buf;
        });
    return IconvConvert(out, declared, "UTF-8", 0);
}

void TSimpleXml::SaveToFile(const std::filesystem::path& file) const {
    const std::string bytes = SaveToString();
    try {
        WriteFileAtomic(file, bytes);
    } catch (const EFileError&) {
        Fail("Cannot write to output stream");
    }
}

} // namespace kv
