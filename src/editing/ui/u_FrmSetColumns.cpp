#include "editing/ui/u_FrmSetColumns.h"

#include "editing/uKVDataControl.h"
#include "editing/uKVGrid.h"
#include "core/u_IniFile.h"
#include "core/u_Prompt.h"
#include "shell/ui/u_SettingsWidgets.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace kv {
namespace {

enum Col {
    cName,
    cCaption,
    cZbVisible,
    cZbLock,
    cTbVisible,
    cTbLock,
    cType,
    cWidth,
    cAlign,
    cAlignVert,
    cField,
    cCount
};

// The value of a choice cell: its index in the list (or, for the field
// column, the text itself).
constexpr int kValueRole = Qt::UserRole + 1;

template <std::size_t N> QStringList Choices(const char* const (&names)[N]) {
    QStringList l;
    for (const char* n : names)
        l << QString::fromUtf8(n);
    return l;
}

// A cell chosen from a list: an index value shown as its text, or a text.
class TChoiceDelegate : public TCheckCellDelegate {
public:
    TChoiceDelegate(QStringList choices, bool byIndex, QObject* parent)
        : TCheckCellDelegate(parent), choices_(std::move(choices)), byIndex_(byIndex) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex&) const override {
        auto* box = new QComboBox(parent);
        box->addItems(choices_);
        box->setMaxVisibleItems(20);
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        auto* box = static_cast<QComboBox*>(editor);
        const QVariant v = index.data(kValueRole);
        box->setCurrentIndex(byIndex_ ? v.toInt() : choices_.indexOf(v.toString()));
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        auto* box = static_cast<QComboBox*>(editor);
        if (box->currentIndex() < 0)
            return;
        model->setData(index,
                       byIndex_ ? QVariant(box->currentIndex()) : QVariant(box->currentText()),
                       kValueRole);
        model->setData(index, box->currentText(), Qt::DisplayRole);
    }

private:
    QStringList choices_;
    bool byIndex_;
};

// Width cells: whole pixels.
class TWidthDelegate : public TCheckCellDelegate {
public:
    using TCheckCellDelegate::TCheckCellDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex&) const override {
        auto* spin = new QSpinBox(parent);
        spin->setRange(0, 2000);
        return spin;
    }
};

QStandardItem* Choice(const QStringList& names, int value) {
    auto* item = new QStandardItem(value >= 0 && value < names.size() ? names[value] : QString());
    item->setData(value, kValueRole);
    return item;
}

QSpinBox* Spin(int value, int maximum) {
    auto* s = new QSpinBox;
    s->setRange(0, maximum);
    s->setValue(value);
    s->setMinimumWidth(80);
    return s;
}

} // namespace

TfrmSetColumns::TfrmSetColumns(TColumnSettings settings, const std::vector<std::string>& fields,
                               std::filesystem::path gridColumnsFile, QWidget* parent)
    : QDialog(parent), file_(std::move(gridColumnsFile)), grid_(settings.grid),
      model_(new QStandardItemModel(this)), table_(new QTableView),
      defaultRows_(Spin(settings.defaultRows, 100000)),
      detailDefaultRows_(Spin(settings.detailDefaultRows, 100000)),
      rowHeight_(Spin(settings.rowHeight, 500)) {
    setObjectName(QStringLiteral("frmSetColumns"));
    setWindowTitle(QStringLiteral("网格列设置"));
    model_->setHorizontalHeaderLabels(
        {QStringLiteral("名称"), QStringLiteral("列标题"), QStringLiteral("招标显示"),
         QStringLiteral("招标锁定"), QStringLiteral("投标显示"), QStringLiteral("投标锁定"),
         QStringLiteral("类型"), QStringLiteral("宽度"), QStringLiteral("水平对齐"),
         QStringLiteral("垂直对齐"), QStringLiteral("对应字段")});
    const QStringList types = Choices(kColumnTypeNames), horz = Choices(kHorzAlignNames),
                      vert = Choices(kVertAlignNames);
    QStringList fieldChoices{QString()};
    for (const auto& f : fields)
        fieldChoices << QString::fromStdString(f);
    for (const TColumnSettingRow& r : settings.rows) {
        auto* name = new QStandardItem(QString::fromStdString(r.name));
        name->setEditable(false);
        auto* width = new QStandardItem;
        width->setData(r.width, Qt::EditRole);
        auto* field = new QStandardItem(QString::fromStdString(r.field));
        field->setData(QString::fromStdString(r.field), kValueRole);
        model_->appendRow({name, new QStandardItem(QString::fromStdString(r.caption)),
                           CheckCell(r.zbVisible), CheckCell(r.zbLock), CheckCell(r.tbVisible),
                           CheckCell(r.tbLock), Choice(types, r.type), width,
                           Choice(horz, r.alignment), Choice(vert, r.alignmentVert), field});
    }
    table_->setModel(model_);
    table_->setItemDelegate(new TCheckCellDelegate(table_));
    table_->setItemDelegateForColumn(cType, new TChoiceDelegate(types, true, table_));
    table_->setItemDelegateForColumn(cAlign, new TChoiceDelegate(horz, true, table_));
    table_->setItemDelegateForColumn(cAlignVert, new TChoiceDelegate(vert, true, table_));
    table_->setItemDelegateForColumn(cField, new TChoiceDelegate(fieldChoices, false, table_));
    table_->setItemDelegateForColumn(cWidth, new TWidthDelegate(table_));
    table_->setColumnHidden(cName, true);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setAlternatingRowColors(true);
    table_->setEditTriggers(QAbstractItemView::AllEditTriggers);
    table_->verticalHeader()->setDefaultSectionSize(24);
    const int widths[cCount] = {0, 150, 68, 68, 68, 68, 100, 60, 80, 80, 150};
    for (int c = cCaption; c < cCount; ++c)
        table_->setColumnWidth(c, widths[c]);
    table_->horizontalHeader()->setStretchLastSection(true);
    if (model_->rowCount() > 0)
        table_->setCurrentIndex(model_->index(0, cCaption));

    auto* up = new QPushButton(QStringLiteral("向上"));
    up->setObjectName(QStringLiteral("btnUp"));
    auto* down = new QPushButton(QStringLiteral("向下"));
    down->setObjectName(QStringLiteral("btnDown"));
    connect(up, &QPushButton::clicked, this, [this] { MoveFocusedRow(-1); });
    connect(down, &QPushButton::clicked, this, [this] { MoveFocusedRow(1); });
    QDialogButtonBox* buttons = SettingsButtons(this, [this] { return Confirm(); });

    auto* bottom = new QHBoxLayout;
    for (const auto& [label, spin] :
         {std::pair{"默认显示行数：", defaultRows_},
          std::pair{"人材机默认显示行数：", detailDefaultRows_}, std::pair{"行高：", rowHeight_}}) {
        bottom->addWidget(new QLabel(QString::fromUtf8(label)));
        bottom->addWidget(spin);
        bottom->addSpacing(12);
    }
    bottom->addStretch();
    bottom->addWidget(up);
    bottom->addWidget(down);
    bottom->addSpacing(12);
    bottom->addWidget(buttons);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("表格：%1").arg(QString::fromStdString(grid_)));
    layout->addWidget(title);
    layout->addWidget(table_);
    layout->addLayout(bottom);
    resize(1080, 620);
}

std::unique_ptr<TfrmSetColumns> TfrmSetColumns::Create(const TGridModel& grid,
                                                       const QTableView* view,
                                                       const std::filesystem::path& gridColumnsFile,
                                                       std::string& error, QWidget* parent) {
    std::vector<int> widths;
    for (int c = 0; c < grid.ColumnCount(); ++c) {
        // A shown column's width is what the user sees; a hidden one keeps its setting.
        const int shown = view && !view->isColumnHidden(c) ? view->columnWidth(c) : 0;
        widths.push_back(shown > 0 ? shown : grid.Column(c).width);
    }
    const int rowHeight = view ? view->verticalHeader()->defaultSectionSize() : 22;
    auto settings =
        ReadColumnSettings(TIniFile::Load(gridColumnsFile), grid, widths, rowHeight, error);
    if (!settings)
        return nullptr;
    std::vector<std::string> fields;
    if (const TViewDef* def = ViewDefOfGrid(grid.Name()))
        for (const char* f : def->fields)
            fields.emplace_back(f);
    return std::make_unique<TfrmSetColumns>(std::move(*settings), fields, gridColumnsFile, parent);
}

bool TfrmSetColumns::Open(const TGridModel& grid, const QTableView* view,
                          const std::filesystem::path& gridColumnsFile, IUserPrompt& prompt,
                          QWidget* parent) {
    std::string error;
    auto window = Create(grid, view, gridColumnsFile, error, parent);
    if (!window) {
        prompt.Info(error, "提示");
        return false;
    }
    return window->exec() == QDialog::Accepted;
}

void TfrmSetColumns::MoveFocusedRow(int delta) {
    const QModelIndex at = table_->currentIndex();
    if (!at.isValid())
        return;
    const int from = at.row(), to = from + delta;
    if (to < 0 || to >= model_->rowCount())
        return;
    const int column = at.column();
    model_->insertRow(to, model_->takeRow(from));
    table_->setCurrentIndex(model_->index(to, column));
}

TColumnSettings TfrmSetColumns::Settings() const {
    TColumnSettings s;
    s.grid = grid_;
    for (int r = 0; r < model_->rowCount(); ++r) {
        auto text = [&](int c) { return model_->item(r, c)->text().toStdString(); };
        auto on = [&](int c) { return model_->item(r, c)->checkState() == Qt::Checked; };
        auto value = [&](int c) { return model_->item(r, c)->data(kValueRole); };
        TColumnSettingRow row;
        row.name = text(cName);
        row.caption = text(cCaption);
        row.zbVisible = on(cZbVisible);
        row.zbLock = on(cZbLock);
        row.tbVisible = on(cTbVisible);
        row.tbLock = on(cTbLock);
        row.type = value(cType).toInt();
        row.width = model_->item(r, cWidth)->data(Qt::EditRole).toInt();
        row.alignment = value(cAlign).toInt();
        row.alignmentVert = value(cAlignVert).toInt();
        row.field = value(cField).toString().toStdString();
        s.rows.push_back(std::move(row));
    }
    s.defaultRows = defaultRows_->value();
    s.detailDefaultRows = detailDefaultRows_->value();
    s.rowHeight = rowHeight_->value();
    return s;
}

bool TfrmSetColumns::Confirm() {
    return SaveSettingsFile(this, file_, QStringLiteral("列设置"),
                            [this](TIniFile& ini) { WriteColumnSettings(ini, Settings()); });
}

} // namespace kv
