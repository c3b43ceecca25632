#include "reports/u_PdfTools.h"

#include "platform/FileSystem.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QColor>
#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

namespace fs = std::filesystem;

namespace kv {
namespace {

std::unique_ptr<QPDF> Open(const fs::path& file) {
    auto pdf = std::make_unique<QPDF>();
    pdf->setSuppressWarnings(true);
    pdf->processFile(file.string().c_str());
    return pdf;
}

// Writes `pdf` beside `target` and renames it over the target.
bool WriteOver(QPDF& pdf, const fs::path& target) {
    const fs::path temp = platform::TempPathBeside(target);
    try {
        QPDFWriter writer(pdf, temp.string().c_str());
        writer.setObjectStreamMode(qpdf_o_generate);
        writer.setCompressStreams(true);
        writer.write();
    } catch (const std::exception&) {
        std::error_code ec;
        fs::remove(temp, ec);
        return false;
    }
    if (platform::SyncFile(temp) && platform::ReplaceFile(temp, target))
        return true;
    std::error_code ec;
    fs::remove(temp, ec);
    return false;
}

} // namespace

bool MergePDF(const std::vector<fs::path>& files, const fs::path& target) {
    try {
        QPDF out;
        out.emptyPDF();
        out.setSuppressWarnings(true);
        QPDFPageDocumentHelper pages(out);
        // The sources must live until the merged file is written.
        std::vector<std::unique_ptr<QPDF>> sources;
        for (const fs::path& f : files) {
            sources.push_back(Open(f));
            for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(*sources.back()).getAllPages())
                pages.addPage(page, false);
        }
        return WriteOver(out, target);
    } catch (const std::exception&) {
        return false;
    }
}

int GetPDFPageCount(const fs::path& file) {
    try {
        auto pdf = Open(file);
        return static_cast<int>(pdf->getAllPages().size());
    } catch (const std::exception&) {
        return -1;
    }
}

bool SetPDFBookmarks(const fs::path& file, const std::vector<TPdfBookmark>& bookmarks) {
    try {
        auto pdf = Open(file);
        const std::vector<QPDFObjectHandle> pages = pdf->getAllPages();
        QPDFObjectHandle root = pdf->getRoot();
        QPDFObjectHandle outlines = pdf->makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Outlines >>"));
        std::vector<QPDFObjectHandle> items;
        // Children of each bookmark (index + 1; 0 is the outline root).
        std::vector<std::vector<std::size_t>> children(bookmarks.size() + 1);
        for (std::size_t i = 0; i < bookmarks.size(); ++i) {
            const TPdfBookmark& b = bookmarks[i];
            if (b.page < 1 || b.page > static_cast<int>(pages.size()) || b.parent >= static_cast<int>(i))
                return false;
            QPDFObjectHandle item = pdf->makeIndirectObject(QPDFObjectHandle::newDictionary());
            item.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(b.title));
            item.replaceKey("/Dest", QPDFObjectHandle::newArray({pages[static_cast<std::size_t>(b.page - 1)],
                                                                 QPDFObjectHandle::newName("/XYZ"),
                                                                 QPDFObjectHandle::newNull(),
                                                                 QPDFObjectHandle::newNull(),
                                                                 QPDFObjectHandle::newNull()}));
            items.push_back(item);
            children[static_cast<std::size_t>(b.parent + 1)].push_back(i);
        }
        // Links each level's siblings and counts the open descendants.
        std::function<int(std::size_t, QPDFObjectHandle&)> link = [&](std::size_t node, QPDFObjectHandle& parent) {
            const auto& kids = children[node];
            int count = 0;
            for (std::size_t k = 0; k < kids.size(); ++k) {
                QPDFObjectHandle& item = items[kids[k]];
                item.replaceKey("/Parent", parent);
                if (k > 0)
                    item.replaceKey("/Prev", items[kids[k - 1]]);
                if (k + 1 < kids.size())
                    item.replaceKey("/Next", items[kids[k + 1]]);
                const int below = link(kids[k] + 1, item);
                if (below > 0)
                    item.replaceKey("/Count", QPDFObjectHandle::newInteger(below));
                count += 1 + below;
            }
            if (!kids.empty()) {
                parent.replaceKey("/First", items[kids.front()]);
                parent.replaceKey("/Last", items[kids.back()]);
            }
            return count;
        };
        const int total = link(0, outlines);
        outlines.replaceKey("/Count", QPDFObjectHandle::newInteger(total));
        root.replaceKey("/Outlines", outlines);
        root.replaceKey("/PageMode", QPDFObjectHandle::newName(bookmarks.empty() ? "/UseNone" : "/UseOutlines"));
        return WriteOver(*pdf, file);
    } catch (const std::exception&) {
        return false;
    }
}

std::vector<TPdfBookmark> ReadPDFBookmarks(const fs::path& file) {
    std::vector<TPdfBookmark> out;
    try {
        auto pdf = Open(file);
        std::map<QPDFObjGen, int> pageNumbers;
        int n = 0;
        for (const QPDFObjectHandle& p : pdf->getAllPages())
            pageNumbers[p.getObjGen()] = ++n;
        QPDFOutlineDocumentHelper outline(*pdf);
        std::function<void(std::vector<QPDFOutlineObjectHelper>, int)> walk =
            [&](std::vector<QPDFOutlineObjectHelper> level, int depth) {
                for (QPDFOutlineObjectHelper& item : level) {
                    QPDFObjectHandle page = item.getDestPage();
                    const auto it = page.isNull() ? pageNumbers.end() : pageNumbers.find(page.getObjGen());
                    out.push_back({item.getTitle(), it == pageNumbers.end() ? 0 : it->second, depth});
                    walk(item.getKids(), depth + 1);
                }
            };
        walk(outline.getTopLevelOutlines(), 0);
    } catch (const std::exception&) {
        out.clear();
    }
    return out;
}

bool AddWatermarkPDF(const fs::path& file, const std::string& text, int size, int transparency) {
    try {
        auto pdf = Open(file);
        const std::vector<QPDFObjectHandle> pages = pdf->getAllPages();
        if (pages.empty())
            return true;
        // One page holding the stamp, the size of the first page, made with
        // the same painter as the reports.
        const QPDFObjectHandle::Rectangle box =
            QPDFPageObjectHelper(pages.front()).getTrimBox().getArrayAsRectangle();
        const double w = box.urx - box.llx, h = box.ury - box.lly;
        const fs::path stampFile = platform::TempPathBeside(file);
        {
            QPdfWriter writer(QString::fromStdString(stampFile.string()));
            writer.setResolution(72);
            writer.setPageSize(QPageSize(QSizeF(w, h), QPageSize::Point));
            writer.setPageMargins({});
            QPainter painter(&writer);
            QFont font(QStringLiteral("AR PL UMing CN"));
            font.setPointSizeF(size);
            painter.setFont(font);
            painter.setPen(QColor(128, 128, 128, 255 * (100 - std::clamp(transparency, 0, 100)) / 100));
            painter.translate(w / 2, h / 2);
            painter.rotate(-45);
            painter.drawText(QRectF(-w, -size, 2 * w, 2.0 * size), Qt::AlignCenter, QString::fromStdString(text));
        }
        // The stamp file goes whatever happens below.
        struct TRemove {
            fs::path file;
            ~TRemove() {
                std::error_code ec;
                fs::remove(file, ec);
            }
        } removeStamp{stampFile};
        auto stamp = Open(stampFile);
        QPDFObjectHandle form =
            QPDFPageObjectHelper(stamp->getAllPages().front()).getFormXObjectForPage();
        QPDFObjectHandle local = pdf->copyForeignObject(form);
        for (QPDFObjectHandle page : pages) {
            QPDFPageObjectHelper helper(page);
            QPDFObjectHandle resources = helper.getAttribute("/Resources", true);
            if (!resources.hasKey("/XObject"))
                resources.replaceKey("/XObject", QPDFObjectHandle::newDictionary());
            int suffix = 0;
            const std::string name = resources.getUniqueResourceName("/KvStamp", suffix);
            resources.getKey("/XObject").replaceKey(name, local);
            const std::string place =
                helper.placeFormXObject(local, name, helper.getTrimBox().getArrayAsRectangle());
            helper.addPageContents(QPDFObjectHandle::newStream(pdf.get(), "q\n" + place + "\nQ\n"), false);
        }
        return WriteOver(*pdf, file);
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace kv
