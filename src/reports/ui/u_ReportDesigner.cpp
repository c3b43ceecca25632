#include "reports/ui/u_ReportDesigner.h"

#include "reports/ui/u_PDFViewer.h"

#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <cmath>
#include <cstddef>
#include <exception>
#include <type_traits>
#include <utility>

namespace kv {
namespace {

constexpr int kPageRole = Qt::UserRole;
constexpr int kBandRole = Qt::UserRole + 1;
constexpr int kObjectRole = Qt::UserRole + 2;

// The properties the table shows, by the selected item's kind.
const char* const kPageKeys[] = {"PaperWidth", "PaperHeight", "LeftMargin", "RightMargin",
                                 "TopMargin",  "BottomMargin", "Orientation"};
const char* const kBandKeys[] = {"Name", "Top", "Height", "DataSet", "RowCount", "Filter", "Condition", "Child", "Stretched",
                                 "StartNewPage", "KeepTogether", "KeepChild", "PrintIfDetailEmpty",
                                 "ReprintOnNewPage", "PrintOnFirstPage", "PrintOnLastPage", "Visible"};
const char* const kObjectKeys[] = {"Name", "Left", "Top", "Width", "Height", "DataSet", "DataField", "Font.Name",
                                   "Font.Size", "Font.Bold", "Frame.Typ", "Frame.Width", "HAlign", "VAlign",
                                   "WordWrap", "StretchMode", "ShiftMode", "AllowExpressions", "HideZeros",
                                   "DisplayFormat.FormatStr", "Highlight.Condition", "Rotation", "Visible"};
const char* const kShiftModes[] = {"smDontShift", "smAlways", "smWhenOverlapped"};
// The bands the designer adds, as the list names them.
const std::pair<const char*, TFr3BandKind> kNewBands[] = {
    {"报表标题", TFr3BandKind::ReportTitle}, {"页眉", TFr3BandKind::PageHeader},
    {"表头", TFr3BandKind::Header},          {"分组头", TFr3BandKind::GroupHeader},
    {"主数据", TFr3BandKind::MasterData},    {"从数据", TFr3BandKind::DetailData},
    {"分组尾", TFr3BandKind::GroupFooter},   {"表尾", TFr3BandKind::Footer},
    {"子带", TFr3BandKind::Child},           {"报表合计", TFr3BandKind::ReportSummary},
    {"页脚", TFr3BandKind::PageFooter}};
const char* const kHAligns[] = {"haLeft", "haRight", "haCenter", "haBlock"};
const char* const kVAligns[] = {"vaTop", "vaBottom", "vaCenter"};
const char* const kBools[] = {"False", "True"};
const char* const kStretchModes[] = {"smDontStretch", "smActualHeight", "smMaxHeight"};
const char* const kOrientations[] = {"poPortrait", "poLandscape"};

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

QString Num(double v) {
    return QString::number(v, 'g', 10);
}

// The index of `text` among `names` (without regard to case); -1 when absent.
template <std::size_t N> int ParseName(const QString& text, const char* const (&names)[N]) {
    for (std::size_t i = 0; i < N; ++i)
        if (text.trimmed().compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

QString Bool(bool v) {
    return QLatin1String(kBools[v ? 1 : 0]);
}

QString ItemText(const std::string& className, const std::string& name) {
    return Q(className) + QLatin1Char(' ') + Q(name);
}

} // namespace

TfrmReportDesigner::TfrmReportDesigner(TFr3Template report, TReportData data, std::filesystem::path templatePath,
                                       QWidget* parent)
    : QDialog(parent), report_(std::move(report)), data_(std::move(data)), templatePath_(std::move(templatePath)),
      tree_(new QTreeWidget), props_(new QTableWidget(0, 2)), textEdit_(new QPlainTextEdit), pane_(new TPdfPane),
      status_(new QLabel), bandKinds_(new QComboBox) {
    tree_->setHeaderLabel(QStringLiteral("结构"));
    props_->setHorizontalHeaderLabels({QStringLiteral("属性"), QStringLiteral("值")});
    props_->horizontalHeader()->setStretchLastSection(true);
    props_->verticalHeader()->setVisible(false);
    props_->setSelectionMode(QAbstractItemView::SingleSelection);

    auto* middle = new QWidget;
    auto* middleLayout = new QVBoxLayout(middle);
    middleLayout->setContentsMargins(0, 0, 0, 0);
    middleLayout->addWidget(props_, 3);
    middleLayout->addWidget(new QLabel(QStringLiteral("文本")));
    middleLayout->addWidget(textEdit_, 1);

    auto* right = new QWidget;
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(pane_, 1);
    rightLayout->addWidget(status_);

    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(tree_);
    splitter->addWidget(middle);
    splitter->addWidget(right);
    splitter->setStretchFactor(2, 1);
    splitter->setSizes({260, 360, 580});

    auto* buttons = new QHBoxLayout;
    auto button = [&](const QString& text, auto slot) {
        auto* b = new QPushButton(text);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
    };
    for (const auto& [caption, kind] : kNewBands)
        bandKinds_->addItem(QString::fromUtf8(caption), static_cast<int>(kind));
    buttons->addWidget(bandKinds_);
    button(QStringLiteral("添加带区"),
           [this] { AddBand(static_cast<TFr3BandKind>(bandKinds_->currentData().toInt())); });
    button(QStringLiteral("添加文本"), [this] { AddObject(TFr3ObjectKind::Memo); });
    button(QStringLiteral("添加线条"), [this] { AddObject(TFr3ObjectKind::Line); });
    button(QStringLiteral("添加图片"), [this] { AddObject(TFr3ObjectKind::Picture); });
    button(QStringLiteral("删除"), [this] { DeleteSelected(); });
    buttons->addStretch();
    button(QStringLiteral("预览"), [this] { Preview(); });
    button(QStringLiteral("保存"), [this] { Save(); });
    button(QStringLiteral("关闭"), [this] { reject(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addLayout(buttons);

    connect(tree_, &QTreeWidget::currentItemChanged, this, [this] { ShowProperties(); });
    connect(props_, &QTableWidget::cellChanged, this, &TfrmReportDesigner::CellChanged);
    connect(textEdit_, &QPlainTextEdit::textChanged, this, &TfrmReportDesigner::TextChanged);

    SetModified(false);
    BuildTree();
    resize(1200, 760);
    // The form shows at once; an error waits for the user's 预览.
    QString error;
    if (!Render(error))
        status_->setText(QStringLiteral("预览失败：") + error);
}

void TfrmReportDesigner::BuildTree() {
    auto setIndices = [](QTreeWidgetItem* item, int page, int band, int object) {
        item->setData(0, kPageRole, page);
        item->setData(0, kBandRole, band);
        item->setData(0, kObjectRole, object);
    };
    tree_->clear();
    for (int p = 0; p < static_cast<int>(report_.pages.size()); ++p) {
        const TFr3Page& page = report_.pages[p];
        auto* pageItem = new QTreeWidgetItem(tree_, {QStringLiteral("页面 ") + Q(page.name)});
        setIndices(pageItem, p, -1, -1);
        for (int b = 0; b < static_cast<int>(page.bands.size()); ++b) {
            const TFr3Band& band = page.bands[b];
            auto* bandItem = new QTreeWidgetItem(pageItem, {ItemText(band.className, band.name)});
            setIndices(bandItem, p, b, -1);
            for (int o = 0; o < static_cast<int>(band.objects.size()); ++o) {
                const TFr3Object& object = band.objects[o];
                setIndices(new QTreeWidgetItem(bandItem, {ItemText(object.className, object.name)}), p, b, o);
            }
        }
    }
    tree_->expandAll();
    if (tree_->topLevelItemCount() > 0)
        tree_->setCurrentItem(tree_->topLevelItem(0));
    else
        ShowProperties();
}

bool TfrmReportDesigner::AddBand(TFr3BandKind kind) {
    if (page_ < 0 || page_ >= static_cast<int>(report_.pages.size()))
        return false;
    const int page = page_;
    AddFr3Band(report_, page, kind);
    SetModified(true);
    BuildTree();
    SelectObject(page, static_cast<int>(report_.pages[page].bands.size()) - 1, -1);
    return true;
}

bool TfrmReportDesigner::AddObject(TFr3ObjectKind kind) {
    if (page_ < 0 || band_ < 0)
        return false;
    const int page = page_, band = band_;
    TFr3Band& b = report_.pages[page].bands[band];
    AddFr3Object(report_, b, kind);
    SetModified(true);
    BuildTree();
    SelectObject(page, band, static_cast<int>(b.objects.size()) - 1);
    return true;
}

bool TfrmReportDesigner::DeleteSelected() {
    if (page_ < 0 || band_ < 0)
        return false; // a page stays
    const int page = page_, band = band_, object = object_;
    auto& bands = report_.pages[page].bands;
    if (object >= 0)
        bands[band].objects.erase(bands[band].objects.begin() + object);
    else
        bands.erase(bands.begin() + band);
    SetModified(true);
    BuildTree();
    if (object > 0)
        SelectObject(page, band, object - 1);
    else if (object == 0 || band > 0)
        SelectObject(page, object == 0 ? band : band - 1, -1);
    else
        SelectObject(page, -1, -1);
    return true;
}

void TfrmReportDesigner::SelectObject(int page, int band, int object) {
    for (QTreeWidgetItemIterator it(tree_); *it; ++it) {
        QTreeWidgetItem* item = *it;
        if (item->data(0, kPageRole).toInt() == page && item->data(0, kBandRole).toInt() == band &&
            item->data(0, kObjectRole).toInt() == object) {
            tree_->setCurrentItem(item);
            tree_->scrollToItem(item);
            return;
        }
    }
}

void TfrmReportDesigner::ShowProperties() {
    QTreeWidgetItem* item = tree_->currentItem();
    page_ = item ? item->data(0, kPageRole).toInt() : -1;
    band_ = item ? item->data(0, kBandRole).toInt() : -1;
    object_ = item ? item->data(0, kObjectRole).toInt() : -1;
    QStringList keys;
    auto addKeys = [&keys](const auto& names) {
        for (const char* name : names)
            keys.append(QString::fromLatin1(name));
    };
    if (object_ >= 0)
        addKeys(kObjectKeys);
    else if (band_ >= 0)
        addKeys(kBandKeys);
    else if (page_ >= 0)
        addKeys(kPageKeys);
    loading_ = true;
    props_->setRowCount(0);
    props_->setRowCount(static_cast<int>(keys.size()));
    for (int row = 0; row < keys.size(); ++row) {
        auto* name = new QTableWidgetItem(keys[row]);
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        props_->setItem(row, 0, name);
        props_->setItem(row, 1, new QTableWidgetItem(PropertyValue(keys[row])));
    }
    textEdit_->setPlainText(object_ >= 0 ? Q(report_.pages[page_].bands[band_].objects[object_].text) : QString());
    textEdit_->setEnabled(object_ >= 0);
    loading_ = false;
}

void TfrmReportDesigner::RefreshValues() {
    loading_ = true;
    for (int row = 0; row < props_->rowCount(); ++row)
        props_->item(row, 1)->setText(PropertyValue(props_->item(row, 0)->text()));
    loading_ = false;
}

QString TfrmReportDesigner::PropertyValue(const QString& key) const {
    if (object_ >= 0) {
        const TFr3Object& o = report_.pages[page_].bands[band_].objects[object_];
        const std::pair<const char*, QString> values[] = {
            {"Name", Q(o.name)}, {"Left", Num(o.left)}, {"Top", Num(o.top)}, {"Width", Num(o.width)},
            {"Height", Num(o.height)}, {"DataSet", Q(o.dataSet)}, {"DataField", Q(o.dataField)},
            {"Font.Name", Q(o.font.name)}, {"Font.Size", Num(o.font.PointSize())},
            {"Font.Bold", Bool(o.font.style & 1)},
            {"Frame.Typ", QString::number(o.frame.typ)}, {"Frame.Width", Num(o.frame.width)},
            {"HAlign", QLatin1String(kHAligns[static_cast<int>(o.hAlign)])},
            {"VAlign", QLatin1String(kVAligns[static_cast<int>(o.vAlign)])}, {"WordWrap", Bool(o.wordWrap)},
            {"StretchMode", QLatin1String(kStretchModes[static_cast<int>(o.stretchMode)])},
            {"ShiftMode", QLatin1String(kShiftModes[static_cast<int>(o.shiftMode)])},
            {"AllowExpressions", Bool(o.allowExpressions)},
            {"HideZeros", Bool(o.hideZeros)}, {"DisplayFormat.FormatStr", Q(o.displayFormat)},
            {"Highlight.Condition", Q(o.highlight.condition)}, {"Rotation", QString::number(o.rotation)},
            {"Visible", Bool(o.visible)}};
        for (const auto& [name, value] : values)
            if (key == QLatin1String(name))
                return value;
    } else if (band_ >= 0) {
        const TFr3Band& b = report_.pages[page_].bands[band_];
        const std::pair<const char*, QString> values[] = {
            {"Name", Q(b.name)},
            {"Top", Num(b.top)},
            {"Height", Num(b.height)},
            {"DataSet", Q(b.dataSet)},
            {"RowCount", QString::number(b.rowCount)},
            {"Filter", Q(b.filter)},
            {"Condition", Q(b.condition)},
            {"Child", Q(b.childName)},
            {"Stretched", Bool(b.stretch)},
            {"StartNewPage", Bool(b.startNewPage)},
            {"KeepTogether", Bool(b.keepTogether)},
            {"KeepChild", Bool(b.keepChild)},
            {"PrintIfDetailEmpty", Bool(b.printIfDetailEmpty)},
            {"ReprintOnNewPage", Bool(b.reprintOnNewPage)},
            {"PrintOnFirstPage", Bool(b.printOnFirstPage)},
            {"PrintOnLastPage", Bool(b.printOnLastPage)},
            {"Visible", Bool(b.visible)}};
        for (const auto& [name, value] : values)
            if (key == QLatin1String(name))
                return value;
    } else if (page_ >= 0) {
        const TFr3Page& p = report_.pages[page_];
        const std::pair<const char*, QString> values[] = {
            {"PaperWidth", Num(p.paperWidth)}, {"PaperHeight", Num(p.paperHeight)},
            {"LeftMargin", Num(p.leftMargin)}, {"RightMargin", Num(p.rightMargin)},
            {"TopMargin", Num(p.topMargin)},   {"BottomMargin", Num(p.bottomMargin)},
            {"Orientation", QLatin1String(kOrientations[p.landscape ? 1 : 0])}};
        for (const auto& [name, value] : values)
            if (key == QLatin1String(name))
                return value;
    }
    return {};
}

bool TfrmReportDesigner::SetProperty(const QString& key, const QString& value) {
    auto number = [&](double& target, double minimum) {
        bool ok = false;
        const double v = value.trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(v) || v < minimum)
            return false;
        target = v;
        return true;
    };
    auto choice = [&](const auto& names, auto& target) {
        const int i = ParseName(value, names);
        if (i >= 0)
            target = static_cast<std::remove_reference_t<decltype(target)>>(i);
        return i >= 0;
    };
    auto flag = [&](bool& target) { return choice(kBools, target); };
    auto text = [&](std::string& target) {
        target = value.toStdString();
        return true;
    };
    constexpr double kAny = -1e9;
    if (object_ >= 0) {
        TFr3Object& o = report_.pages[page_].bands[band_].objects[object_];
        if (key == QLatin1String("Name") && text(o.name)) {
            tree_->currentItem()->setText(0, ItemText(o.className, o.name));
            return true;
        }
        if (key.startsWith(QLatin1String("Font."))) {
            double pt = 0;
            bool bold = false;
            bool ok = false;
            if (key == QLatin1String("Font.Name"))
                ok = text(o.font.name);
            else if (key == QLatin1String("Font.Size") && (ok = number(pt, 0.5)))
                o.font.height = -pt * 96.0 / 72.0; // stored as pixels
            else if (key == QLatin1String("Font.Bold") && (ok = flag(bold)))
                o.font.style = bold ? (o.font.style | 1) : (o.font.style & ~1);
            if (ok)
                o.parentFont = false; // the object's own font from now on
            return ok;
        }
        if (key == QLatin1String("Frame.Typ")) {
            double typ = 0;
            if (!number(typ, 0) || typ > 15 || typ != static_cast<int>(typ))
                return false;
            o.frame.typ = static_cast<int>(typ);
            return true;
        }
        if (key == QLatin1String("Rotation")) {
            double degrees = 0;
            if (!number(degrees, 0) || degrees >= 360 || degrees != static_cast<int>(degrees))
                return false;
            o.rotation = static_cast<int>(degrees);
            return true;
        }
        return (key == QLatin1String("Left") && number(o.left, kAny)) ||
               (key == QLatin1String("Top") && number(o.top, kAny)) ||
               (key == QLatin1String("Width") && number(o.width, 0)) ||
               (key == QLatin1String("Height") && number(o.height, 0)) ||
               (key == QLatin1String("DataSet") && text(o.dataSet)) ||
               (key == QLatin1String("DataField") && text(o.dataField)) ||
               (key == QLatin1String("Frame.Width") && number(o.frame.width, 0)) ||
               (key == QLatin1String("HAlign") && choice(kHAligns, o.hAlign)) ||
               (key == QLatin1String("VAlign") && choice(kVAligns, o.vAlign)) ||
               (key == QLatin1String("StretchMode") && choice(kStretchModes, o.stretchMode)) ||
               (key == QLatin1String("ShiftMode") && choice(kShiftModes, o.shiftMode)) ||
               (key == QLatin1String("AllowExpressions") && flag(o.allowExpressions)) ||
               (key == QLatin1String("Highlight.Condition") && text(o.highlight.condition)) ||
               (key == QLatin1String("WordWrap") && flag(o.wordWrap)) ||
               (key == QLatin1String("HideZeros") && flag(o.hideZeros)) ||
               (key == QLatin1String("DisplayFormat.FormatStr") && text(o.displayFormat)) ||
               (key == QLatin1String("Visible") && flag(o.visible));
    }
    if (band_ >= 0) {
        TFr3Band& b = report_.pages[page_].bands[band_];
        if (key == QLatin1String("Name") && text(b.name)) {
            tree_->currentItem()->setText(0, ItemText(b.className, b.name));
            return true;
        }
        if (key == QLatin1String("RowCount")) {
            double rows = 0;
            if (!number(rows, 0) || rows > 1e6 || rows != static_cast<int>(rows))
                return false;
            b.rowCount = static_cast<int>(rows);
            return true;
        }
        return (key == QLatin1String("Top") && number(b.top, kAny)) ||
               (key == QLatin1String("Height") && number(b.height, 0)) ||
               (key == QLatin1String("DataSet") && text(b.dataSet)) ||
               (key == QLatin1String("Filter") && text(b.filter)) ||
               (key == QLatin1String("Condition") && text(b.condition)) ||
               (key == QLatin1String("Child") && text(b.childName)) ||
               (key == QLatin1String("Stretched") && flag(b.stretch)) ||
               (key == QLatin1String("StartNewPage") && flag(b.startNewPage)) ||
               (key == QLatin1String("KeepTogether") && flag(b.keepTogether)) ||
               (key == QLatin1String("KeepChild") && flag(b.keepChild)) ||
               (key == QLatin1String("PrintIfDetailEmpty") && flag(b.printIfDetailEmpty)) ||
               (key == QLatin1String("ReprintOnNewPage") && flag(b.reprintOnNewPage)) ||
               (key == QLatin1String("PrintOnFirstPage") && flag(b.printOnFirstPage)) ||
               (key == QLatin1String("PrintOnLastPage") && flag(b.printOnLastPage)) ||
               (key == QLatin1String("Visible") && flag(b.visible));
    }
    if (page_ >= 0) {
        TFr3Page& p = report_.pages[page_];
        if (key == QLatin1String("Orientation")) {
            if (!choice(kOrientations, p.landscape) && !flag(p.landscape))
                return false;
            // The paper follows: wider than high in landscape.
            if ((p.paperWidth > p.paperHeight) != p.landscape)
                std::swap(p.paperWidth, p.paperHeight);
            return true;
        }
        return (key == QLatin1String("PaperWidth") && number(p.paperWidth, 1)) ||
               (key == QLatin1String("PaperHeight") && number(p.paperHeight, 1)) ||
               (key == QLatin1String("LeftMargin") && number(p.leftMargin, 0)) ||
               (key == QLatin1String("RightMargin") && number(p.rightMargin, 0)) ||
               (key == QLatin1String("TopMargin") && number(p.topMargin, 0)) ||
               (key == QLatin1String("BottomMargin") && number(p.bottomMargin, 0));
    }
    return false;
}

void TfrmReportDesigner::CellChanged(int row, int column) {
    if (loading_ || column != 1)
        return;
    const QString key = props_->item(row, 0)->text();
    const QString value = props_->item(row, 1)->text();
    if (value == PropertyValue(key))
        return;
    const bool applied = SetProperty(key, value);
    if (applied)
        SetModified(true);
    // Shows the values as stored; an invalid entry gets its old value back.
    RefreshValues();
}

void TfrmReportDesigner::TextChanged() {
    if (loading_ || object_ < 0)
        return;
    report_.pages[page_].bands[band_].objects[object_].text = textEdit_->toPlainText().toStdString();
    SetModified(true);
}

void TfrmReportDesigner::SetModified(bool modified) {
    modified_ = modified;
    setWindowTitle(QStringLiteral("报表设计 - ") + QString::fromStdString(templatePath_.filename().string()) +
                   (modified ? QStringLiteral("*") : QString()));
}

bool TfrmReportDesigner::Render(QString& error) {
    if (!tempDir_.isValid()) {
        error = tempDir_.errorString();
        return false;
    }
    const QString pdf = tempDir_.filePath(QStringLiteral("preview%1.pdf").arg(++previewCount_));
    int pages = 0;
    try {
        TReportData data = data_; // rendering may change the data; the next preview starts afresh
        pages = RenderReportToPdf(report_, data, std::filesystem::path(pdf.toStdString()));
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
        return false;
    }
    if (!pane_->Open(pdf)) {
        error = QStringLiteral("无法打开预览文件 ") + pdf;
        return false;
    }
    if (!lastPdf_.isEmpty())
        QFile::remove(lastPdf_);
    lastPdf_ = pdf;
    status_->setText(QStringLiteral("共 %1 页").arg(pages));
    return true;
}

bool TfrmReportDesigner::Preview() {
    QString error;
    if (Render(error))
        return true;
    status_->setText(QStringLiteral("预览失败：") + error);
    QMessageBox::warning(this, QStringLiteral("报表"), error);
    return false;
}

bool TfrmReportDesigner::Save() {
    try {
        WriteFr3Template(report_, templatePath_);
    } catch (const std::exception& e) {
        QMessageBox::warning(this, QStringLiteral("报表"), QString::fromUtf8(e.what()));
        return false;
    }
    SetModified(false);
    return true;
}

void TfrmReportDesigner::reject() {
    if (modified_) {
        const auto answer =
            QMessageBox::question(this, QStringLiteral("报表"), QStringLiteral("模板已修改，是否保存？"),
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
        if (answer == QMessageBox::Cancel || (answer == QMessageBox::Yes && !Save()))
            return;
    }
    QDialog::reject();
}

void DesignReport(TFr3Template report, TReportData data, const std::filesystem::path& templatePath, QWidget* parent) {
    TfrmReportDesigner designer(std::move(report), std::move(data), templatePath, parent);
    designer.exec();
}

} // namespace kv
