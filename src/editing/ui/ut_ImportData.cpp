#include "editing/ui/ut_ImportData.h"

#include "editing/uKVDataControl.h"
#include "store/uKVDataBase.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace fs = std::filesystem;

namespace kv {

// The sheet preview: the row number, then the 34 columns A..Z, A1..A8.
class TSheetPreviewModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    void SetSheet(const TSheetData* sheet) {
        beginResetModel();
        sheet_ = sheet;
        endResetModel();
    }
    // Preview columns (from 0) that a field is mapped to: shaded.
    void SetMapped(std::vector<bool> mapped) {
        mapped_ = std::move(mapped);
        if (rowCount() > 0)
            emit dataChanged(index(0, 1), index(rowCount() - 1, kPreviewColumns),
                             {Qt::BackgroundRole});
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() || !sheet_ ? 0 : sheet_->rows;
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : 1 + kPreviewColumns;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!sheet_ || !index.isValid())
            return {};
        if (role == Qt::DisplayRole) {
            if (index.column() == 0)
                return index.row() + 1;
            return QString::fromStdString(sheet_->Cell(index.row(), index.column() - 1));
        }
        if (role == Qt::TextAlignmentRole && index.column() == 0)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (role == Qt::BackgroundRole && index.column() > 0 &&
            static_cast<std::size_t>(index.column() - 1) < mapped_.size() &&
            mapped_[static_cast<std::size_t>(index.column() - 1)])
            return QColor(226, 238, 252);
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role != Qt::DisplayRole)
            return {};
        if (orientation == Qt::Vertical)
            return {};
        return section == 0 ? QStringLiteral("行号")
                            : QString::fromStdString(PreviewCaption(section - 1));
    }

private:
    const TSheetData* sheet_ = nullptr;
    std::vector<bool> mapped_;
};

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

QPushButton* Button(const char* text) {
    auto* b = new QPushButton(QString::fromUtf8(text));
    // Enter belongs to the row boxes; no button fires on it.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

} // namespace

TImportData::TImportData(TDataControl* view, TFBFXDataList* bill, bool tenderSide,
                         IUserPrompt& prompt, QWidget* parent)
    : QDialog(parent), view_(view), bill_(bill), tenderSide_(tenderSide), prompt_(prompt) {
    setObjectName(QStringLiteral("TImportData"));
    setWindowTitle(QStringLiteral("导入Excel"));
    ChooseFile = [this]() -> std::optional<fs::path> {
        QFileDialog d(this, QStringLiteral("打开Excel"));
        d.setAcceptMode(QFileDialog::AcceptOpen);
        d.setFileMode(QFileDialog::ExistingFile);
        d.setNameFilters({QStringLiteral("Excel(*.xls)"), QStringLiteral("Excel(*.xlsx)")});
        d.selectNameFilter(QStringLiteral("Excel(*.xlsx)"));
        if (d.exec() != QDialog::Accepted)
            return std::nullopt;
        const QStringList files = d.selectedFiles();
        return files.isEmpty() ? fs::path() : fs::path(files.first().toStdU16String());
    };

    auto* top = new QGridLayout;
    top->addWidget(new QLabel(QStringLiteral("文件路径：")), 0, 0);
    edtPath = new QLineEdit;
    edtPath->setObjectName(QStringLiteral("edtPath"));
    edtPath->setReadOnly(true);
    top->addWidget(edtPath, 0, 1, 1, 5);
    btnOpen = Button("打开");
    btnOpen->setObjectName(QStringLiteral("btnOpen"));
    top->addWidget(btnOpen, 0, 6);
    top->addWidget(new QLabel(QStringLiteral("工  作 表：")), 1, 0);
    cbbsheet = new QComboBox;
    cbbsheet->setObjectName(QStringLiteral("cbbsheet"));
    cbbsheet->setMinimumWidth(160);
    top->addWidget(cbbsheet, 1, 1);
    const auto digits =
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    top->addWidget(new QLabel(QStringLiteral("起始行：")), 1, 2);
    edtStart = new QLineEdit(QStringLiteral("2"));
    edtStart->setObjectName(QStringLiteral("edtStart"));
    edtStart->setValidator(digits);
    edtStart->setMaximumWidth(80);
    top->addWidget(edtStart, 1, 3);
    top->addWidget(new QLabel(QStringLiteral("末尾行：")), 1, 4);
    edtEnd = new QLineEdit(QStringLiteral("0"));
    edtEnd->setObjectName(QStringLiteral("edtEnd"));
    edtEnd->setValidator(digits);
    edtEnd->setMaximumWidth(80);
    top->addWidget(edtEnd, 1, 5, Qt::AlignLeft);
    top->setColumnStretch(5, 1);

    auto* mapping = new QGroupBox(QStringLiteral("字段对应设置"));
    auto* ml = new QVBoxLayout(mapping);
    CxColumn = new QTableWidget(static_cast<int>(kImportFields.size()), 2);
    CxColumn->setObjectName(QStringLiteral("CxColumn"));
    CxColumn->setHorizontalHeaderLabels({QStringLiteral("名称"), QStringLiteral("对应列")});
    CxColumn->verticalHeader()->hide();
    CxColumn->setSelectionBehavior(QAbstractItemView::SelectRows);
    CxColumn->setSelectionMode(QAbstractItemView::SingleSelection);
    CxColumn->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int f = 0; f < static_cast<int>(kImportFields.size()); ++f) {
        CxColumn->setItem(
            f, 0,
            new QTableWidgetItem(QString::fromUtf8(kImportFields[static_cast<std::size_t>(f)])));
        CxColumn->setItem(f, 1, new QTableWidgetItem);
    }
    CxColumn->verticalHeader()->setDefaultSectionSize(24);
    CxColumn->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    CxColumn->horizontalHeader()->setStretchLastSection(true);
    CxColumn->setCurrentCell(0, 0);
    ml->addWidget(CxColumn);
    auto* hint = new QLabel(QStringLiteral("选中一个字段，再点预览中的列"));
    hint->setWordWrap(true);
    ml->addWidget(hint);

    auto* params = new QGroupBox(QStringLiteral("参数设置"));
    auto* pl = new QHBoxLayout(params);
    chkfb = new QCheckBox(QStringLiteral("分部"));
    chkfb->setObjectName(QStringLiteral("chkfb"));
    chkqd = new QCheckBox(QStringLiteral("清单"));
    chkqd->setObjectName(QStringLiteral("chkqd"));
    pl->addWidget(chkfb);
    pl->addWidget(chkqd);
    pl->addStretch();

    auto* left = new QVBoxLayout;
    left->addWidget(mapping, 1);
    left->addWidget(params);
    auto* leftBox = new QWidget;
    leftBox->setLayout(left);
    leftBox->setFixedWidth(230);
    left->setContentsMargins(0, 0, 0, 0);

    preview_ = new TSheetPreviewModel(this);
    preview_->SetSheet(&sheet_);
    CxSheet = new QTableView;
    CxSheet->setObjectName(QStringLiteral("CxSheet"));
    CxSheet->setModel(preview_);
    CxSheet->verticalHeader()->hide();
    CxSheet->verticalHeader()->setDefaultSectionSize(22);
    CxSheet->horizontalHeader()->setDefaultSectionSize(90);
    CxSheet->setSelectionBehavior(QAbstractItemView::SelectColumns);
    CxSheet->setSelectionMode(QAbstractItemView::SingleSelection);
    CxSheet->setEditTriggers(QAbstractItemView::NoEditTriggers);
    CxSheet->setColumnWidth(0, 50);
    lblWide = new QLabel;
    lblWide->setObjectName(QStringLiteral("lblWide"));
    lblWide->setStyleSheet(QStringLiteral("color: #a04000;"));
    lblWide->hide();
    auto* right = new QVBoxLayout;
    right->addWidget(CxSheet, 1);
    right->addWidget(lblWide);

    auto* middle = new QHBoxLayout;
    middle->addWidget(leftBox);
    middle->addLayout(right, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOk = Button("确定");
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = Button("取消");
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(middle, 1);
    layout->addLayout(buttons);
    resize(960, 600);

    connect(btnOpen, &QPushButton::clicked, this, &TImportData::OpenFile);
    connect(cbbsheet, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!filling_ && i >= 0)
            ChooseSheet(i);
    });
    connect(CxSheet, &QTableView::clicked, this,
            [this](const QModelIndex& i) { OnPreviewClicked(i.column()); });
    connect(CxSheet->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &TImportData::OnPreviewClicked);
    connect(btnOk, &QPushButton::clicked, this, [this] {
        if (RunImport())
            accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TImportData::~TImportData() = default;

void TImportData::OpenFile() {
    const auto file = ChooseFile ? ChooseFile() : std::nullopt;
    if (!file)
        return;
    if (file->empty()) {
        prompt_.Info("请指定文件路径", "提示");
        return;
    }
    LoadFile(*file);
}

bool TImportData::LoadFile(const fs::path& file) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::unique_ptr<TSheetBook> book;
    TSheetData sheet;
    std::string failure;
    try {
        book = TSheetBook::Open(file);
        sheet = book->ReadSheet(0);
    } catch (const std::exception& e) {
        failure = e.what();
    }
    QApplication::restoreOverrideCursor();
    if (!failure.empty()) {
        prompt_.Info(SheetFailureText(failure), "提示");
        return false;
    }
    file_ = file;
    edtPath->setText(QString::fromStdU16String(file.u16string()));
    filling_ = true;
    cbbsheet->clear();
    for (const auto& name : book->SheetNames())
        cbbsheet->addItem(Q(name));
    cbbsheet->setCurrentIndex(0);
    filling_ = false;
    ShowSheet(std::move(sheet));
    return true;
}

void TImportData::ChooseSheet(int index) {
    if (file_.empty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TSheetData sheet;
    std::string failure;
    try {
        sheet = TSheetBook::Open(file_)->ReadSheet(index);
    } catch (const std::exception& e) {
        failure = e.what();
    }
    QApplication::restoreOverrideCursor();
    if (!failure.empty()) {
        prompt_.Info(SheetFailureText(failure), "提示");
        return;
    }
    if (cbbsheet->currentIndex() != index) {
        filling_ = true;
        cbbsheet->setCurrentIndex(index);
        filling_ = false;
    }
    ShowSheet(std::move(sheet));
}

void TImportData::ShowSheet(TSheetData sheet) {
    sheet_ = std::move(sheet);
    preview_->SetSheet(&sheet_);
    CxSheet->setColumnWidth(0, 50);
    // Columns as wide as their first rows need (codes in full), within bounds.
    CxSheet->horizontalHeader()->setResizeContentsPrecision(200);
    for (int c = 1; c <= kPreviewColumns; ++c) {
        if (c <= sheet_.columns)
            CxSheet->resizeColumnToContents(c);
        CxSheet->setColumnWidth(c, std::clamp(CxSheet->columnWidth(c), 60, 220));
    }
    if (sheet_.columns > kPreviewColumns) {
        lblWide->setText(
            QStringLiteral("工作表有%1列，预览只显示前%2列（A至A8），其余各列不能导入。")
                .arg(sheet_.columns)
                .arg(kPreviewColumns));
        lblWide->show();
    } else {
        lblWide->hide();
    }
}

void TImportData::OnPreviewClicked(int column) {
    const int field = CxColumn->currentRow();
    if (field < 0 || column < 1 || column > kPreviewColumns)
        return;
    MapColumn(field, column - 1);
    // The next field is the one mapped next, as users go down the list.
    if (field + 1 < CxColumn->rowCount())
        CxColumn->setCurrentCell(field + 1, 0);
}

void TImportData::MapColumn(int field, int column) {
    if (field < 0 || field >= CxColumn->rowCount())
        return;
    CxColumn->item(field, 1)->setText(Q(PreviewCaption(column)));
    std::vector<bool> mapped(kPreviewColumns);
    for (int f = 0; f < CxColumn->rowCount(); ++f)
        if (const int c = PreviewColumnOf(CxColumn->item(f, 1)->text().toStdString()); c >= 0)
            mapped[static_cast<std::size_t>(c)] = true;
    preview_->SetMapped(std::move(mapped));
}

TSheetImportSettings TImportData::Settings() const {
    TSheetImportSettings s;
    s.haveSheet = cbbsheet->count() > 0;
    s.start = edtStart->text().toStdString();
    s.end = edtEnd->text().toStdString();
    for (int f = 0; f < static_cast<int>(kImportFields.size()); ++f)
        s.mapping[static_cast<std::size_t>(f)] = CxColumn->item(f, 1)->text().toStdString();
    s.divisions = chkfb->isChecked();
    s.items = chkqd->isChecked();
    return s;
}

bool TImportData::RunImport() {
    if (!bill_)
        return false;
    const auto result = ImportSheetRows(sheet_, Settings(), *bill_, tenderSide_, prompt_);
    if (!result)
        return false;
    if (view_)
        view_->LoadData();
    return true;
}

void ImportSpreadsheet(TDataControl& view, TKVDataBase& db, int kind, bool tenderSide,
                       IUserPrompt& prompt, QWidget* parent) {
    static constexpr TTableId kBills[] = {TTableId::JZGC, TTableId::JDGC, TTableId::JSGC,
                                          TTableId::CSXM};
    if (kind < 0 || kind > 3)
        return;
    TImportData dialog(&view, &db.Bill(kBills[kind]), tenderSide, prompt, parent);
    dialog.exec();
}

bool ExportSpreadsheet(const TGridModel& grid, IUserPrompt& prompt, QWidget* parent) {
    QFileDialog d(parent, QStringLiteral("保存Excel"));
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setNameFilter(QStringLiteral("Excel(*.xlsx *.xls)"));
    // The file written may differ from the chosen one (.xls becomes .xlsx);
    // the export asks about the file it will replace.
    d.setOption(QFileDialog::DontConfirmOverwrite);
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty() ||
        d.selectedFiles().first().isEmpty())
        return false;
    return ExportGridToFile(grid, fs::path(d.selectedFiles().first().toStdU16String()), prompt);
}

} // namespace kv
