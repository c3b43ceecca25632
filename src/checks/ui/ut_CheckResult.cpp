#include "checks/ui/ut_CheckResult.h"

#include "editing/ui/ut_Child.h"
#include "reports/u_CheckReport.h"
#include "reports/ui/u_PDFViewer.h"
#include "shell/ui/u_MessagePrompt.h"
#include "shell/ui/u_ProjectDialogs.h"
#include "shell/ui/ut_Main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <map>

namespace fs = std::filesystem;

namespace kv {
namespace {

QPointer<TfrmCheckResult>& OpenWindow() {
    static QPointer<TfrmCheckResult> window;
    return window;
}

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Index tree columns.
enum { kIdxType, kIdxIndex, kIdxExpression, kIdxName, kIdxDescription, kIdxRepair, kIdxResult, kIdxColumns };
// Detail tree columns.
enum {
    kTableId, kXmmc, kCheckName, kRowId, kCode, kName, kValue, kCalValue, kMustRepear, kShuju, kModule, kSprjId,
    kDetailColumns
};

const char* const kPending = "待检";
const char* const kFound = "点击查看错误(异常)";
const char* const kClean = "未发现错误(异常)";

// The headings of a sub-project's findings: (path of headings, table code).
struct THeading {
    const char* group; // nullptr: directly below the sub-project
    const char* caption;
    const char* code;
};
const THeading kHeadings[] = {
    {nullptr, "费率设置", "FLSZ"},          {nullptr, "工程汇总", "GCHZ"},
    {nullptr, "其他项目", "QTXM"},          {nullptr, "零星工作项目", "LXGZ"},
    {"分部分项", "建筑工程", "JZBF"},       {"分部分项", "机电设备及安装工程", "JDBF"},
    {"分部分项", "金属结构及安装工程", "JSBF"}, {"分部分项", "措施项目", "LSBF"},
    {"人材机", "主要材料", "ZYCL"},         {"人材机", "人材机汇总", "RCJHZ"},
    {"人材机", "甲供材料", "JGCL"},         {"人材机", "甲供机械", "JGJX"},
    {"人材机", "混凝土砂浆配合比", "HNTSJPHB"}, {"人材机", "施工机械台班", "SGJXTB"},
};

QTreeWidgetItem* Heading(QTreeWidgetItem* parent, const QString& caption) {
    auto* item = new QTreeWidgetItem(parent);
    item->setText(kXmmc, caption);
    item->setText(kShuju, QStringLiteral("0"));
    item->setBackground(kXmmc, QColor(240, 244, 250));
    return item;
}

// Deletes heading nodes without children, from the last to the first, so
// that headings emptied by this pass go as well.
void PruneEmptyHeadings(QTreeWidgetItem* node) {
    for (int i = node->childCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* child = node->child(i);
        if (child->text(kShuju) != QStringLiteral("0"))
            continue;
        PruneEmptyHeadings(child);
        if (child->childCount() == 0)
            delete child;
    }
}

} // namespace

TfrmCheckResult* TfrmCheckResult::Current() {
    return OpenWindow().data();
}

TfrmCheckResult* TfrmCheckResult::Open(const TCheckedProject& project, int kind, IUserPrompt* given,
                                       QWidget* parent) {
    TMessagePrompt boxes(parent);
    IUserPrompt& prompt = given ? *given : boxes;
    TProcessBar starting(parent);
    starting.Start(100, QStringLiteral("初始化相应配置..."));
    starting.SetComplete(10);
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (project.child)
        project.child->SaveGrids(false); // ends an edit in progress
    CheckResultStore().Clear();

    const fs::path folder = CheckRuleFolder(project.programFolder, kind, project.tenderSide);
    const fs::path file = folder / "CheckConfig.XML";
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        starting.hide();
        prompt.Info("缺失[" + folder.string() + "]文件夹", "提示");
        return nullptr;
    }
    if (!fs::exists(file, ec)) {
        starting.hide();
        prompt.Info("缺失[" + file.string() + "]文件", "提示");
        return nullptr;
    }
    TfrmCheckResult* window = OpenWindow().data();
    if (window && (window->kind_ != kind || window->project_.workspace != project.workspace)) {
        delete window;
        window = nullptr;
    }
    if (!window) {
        auto config = TCheckRW::LoadConfig(file);
        if (!config)
            config = TCheckRW::LoadConfig({});
        window = new TfrmCheckResult(project, kind, std::move(config), given, parent);
        OpenWindow() = window;
    }
    window->project_ = project;
    starting.hide();
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

TfrmCheckResult::TfrmCheckResult(const TCheckedProject& project, int kind, std::unique_ptr<TCheckRW> config,
                                 IUserPrompt* prompt, QWidget* parent)
    : QDialog(parent), project_(project), kind_(kind), config_(std::move(config)),
      ownPrompt_(prompt ? nullptr : std::make_unique<TMessagePrompt>(this)),
      prompt_(prompt ? prompt : ownPrompt_.get()), progress_(std::make_unique<TProcessBar>(this)) {
    setWindowTitle(kind == 0 ? QStringLiteral("计算性检查") : QStringLiteral("规范性检查"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(943, 616);

    auto* layout = new QVBoxLayout(this);
    // The top panel: the grade pictures, the verdict and the tips, the button and the bar.
    auto* top = new QWidget;
    top->setObjectName(QStringLiteral("TopPanel"));
    top->setAutoFillBackground(true);
    QPalette pal = top->palette();
    pal.setColor(QPalette::Window, QColor(236, 243, 252));
    top->setPalette(pal);
    auto* topLayout = new QHBoxLayout(top);
    leftPicture_ = new QLabel;
    rightPicture_ = new QLabel;
    for (QLabel* l : {leftPicture_, rightPicture_})
        l->setFixedSize(64, 64);
    auto* texts = new QVBoxLayout;
    result_ = new QLabel;
    result_->setObjectName(QStringLiteral("lblResult"));
    QFont big = result_->font();
    big.setPointSize(big.pointSize() + 5);
    big.setBold(true);
    result_->setFont(big);
    // Progress texts are long at times: they must not widen the window.
    result_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    tips_ = new QLabel(QStringLiteral("还未做工程检查，请点击“检查”按钮"));
    tips_->setObjectName(QStringLiteral("lblCheckTips"));
    bar_ = new QProgressBar;
    bar_->setObjectName(QStringLiteral("Pgsbar"));
    bar_->setTextVisible(false);
    bar_->setMaximumHeight(14);
    texts->addWidget(result_);
    texts->addWidget(tips_);
    texts->addWidget(bar_);
    check_ = new QPushButton(QStringLiteral("检查"));
    check_->setObjectName(QStringLiteral("btn"));
    check_->setMinimumSize(96, 36);
    topLayout->addWidget(leftPicture_);
    topLayout->addLayout(texts, 1);
    topLayout->addWidget(check_);
    topLayout->addWidget(rightPicture_);
    layout->addWidget(top);

    pages_ = new QTabWidget;
    layout->addWidget(pages_, 1);

    index_ = new QTreeWidget;
    index_->setObjectName(QStringLiteral("IndexCheckList"));
    index_->setColumnCount(kIdxColumns);
    index_->setHeaderLabels({QStringLiteral("类型"), QString(), QStringLiteral("表达式"), QStringLiteral("名称"),
                             QStringLiteral("描述"), QStringLiteral("修正"), QStringLiteral("结果")});
    index_->setColumnHidden(kIdxType, true);
    index_->setColumnHidden(kIdxExpression, true);
    index_->setColumnHidden(kIdxRepair, kind == 1);
    index_->setRootIsDecorated(true);
    index_->setTreePosition(kIdxIndex); // the tree lines go in the first shown column
    index_->setAlternatingRowColors(true);
    pages_->addTab(index_, QStringLiteral("检查类目"));

    auto* info = new QWidget;
    auto* infoLayout = new QVBoxLayout(info);
    auto* filterRow = new QHBoxLayout;
    filter_ = new QComboBox;
    filter_->setObjectName(QStringLiteral("cbb"));
    filter_->setMinimumWidth(260);
    filter_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    filter_->setEnabled(false);
    filterRow->addWidget(new QLabel(QStringLiteral("检查项：")));
    filterRow->addWidget(filter_);
    filterRow->addStretch(1);
    filterRow->addWidget(new QLabel(QStringLiteral("双击能自动定位到错误(异常)位置")));
    infoLayout->addLayout(filterRow);
    details_ = new QTreeWidget;
    details_->setObjectName(QStringLiteral("CheckList"));
    details_->setColumnCount(kDetailColumns);
    details_->setHeaderLabels({QStringLiteral("TableId"), QStringLiteral("项目名称"), QStringLiteral("类型"),
                               QStringLiteral("行号"), QStringLiteral("编码"), QStringLiteral("名称"),
                               QStringLiteral("填报值"), QStringLiteral("计算值"), QStringLiteral("是否修正"),
                               QStringLiteral("检查项"), QStringLiteral("模块"), QStringLiteral("单项工程索引")});
    for (int c : {kTableId, kCheckName, kMustRepear, kShuju, kModule, kSprjId})
        details_->setColumnHidden(c, true);
    details_->setTreePosition(kXmmc);
    details_->setColumnWidth(kXmmc, 260);
    details_->setColumnWidth(kRowId, 60);
    details_->setColumnWidth(kCode, 120);
    details_->setColumnWidth(kName, 200);
    details_->setColumnWidth(kValue, 110);
    infoLayout->addWidget(details_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    revise_ = new QPushButton(QStringLiteral("修正"));
    revise_->setObjectName(QStringLiteral("BtnUpDate"));
    preview_ = new QPushButton(QStringLiteral("预览"));
    preview_->setObjectName(QStringLiteral("btn1"));
    auto* close = new QPushButton(QStringLiteral("关闭"));
    close->setObjectName(QStringLiteral("BtnCancel"));
    for (QPushButton* b : {revise_, preview_, close})
        buttons->addWidget(b);
    infoLayout->addLayout(buttons);
    pages_->addTab(info, QStringLiteral("详细"));
    revise_->setVisible(false);

    BuildIndex();
    filter_->addItem(QString());
    for (int i = 0; i < config_->Count(); ++i)
        filter_->addItem(Q(config_->Items(i)->Name), Q(config_->Items(i)->CheckType));
    ShowGradePictures(0);

    connect(check_, &QPushButton::clicked, this, &TfrmCheckResult::RunChecks);
    connect(revise_, &QPushButton::clicked, this, &TfrmCheckResult::Revise);
    connect(preview_, &QPushButton::clicked, this, [this] { Preview(); });
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    connect(filter_, &QComboBox::currentIndexChanged, this, [this] { BuildDetails(); });
    connect(details_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { LocateFinding(item); });
    connect(index_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int column) {
        if (column != kIdxResult || item->text(kIdxResult) != QString::fromUtf8(kFound))
            return;
        pages_->setCurrentIndex(1);
        filter_->setCurrentIndex(filter_->findText(item->text(kIdxName)));
    });
}

TfrmCheckResult::~TfrmCheckResult() {
    if (OpenWindow().data() == this)
        OpenWindow() = nullptr;
}

void TfrmCheckResult::closeEvent(QCloseEvent* event) {
    if (BusyFlag())
        event->ignore();
    else
        QDialog::closeEvent(event);
}

std::vector<std::string> TfrmCheckResult::CheckTypes() const {
    std::vector<std::string> types;
    for (int i = 0; i < config_->Count(); ++i)
        types.push_back(config_->Items(i)->CheckType);
    return types;
}

void TfrmCheckResult::BuildIndex() {
    index_->clear();
    auto* root = new QTreeWidgetItem(index_);
    root->setText(kIdxIndex, QStringLiteral("工程项目"));
    for (int i = 0; i < config_->Count(); ++i) {
        const TCheckConfigItem& c = *config_->Items(i);
        auto* item = new QTreeWidgetItem(root);
        item->setText(kIdxType, Q(c.CheckType));
        item->setText(kIdxIndex, QString::number(i + 1));
        item->setText(kIdxExpression, Q(c.Expression));
        item->setText(kIdxName, Q(c.Name));
        item->setText(kIdxDescription, Q(c.Description));
        item->setText(kIdxRepair, c.MustRepear ? QStringLiteral("修正") : QStringLiteral("不修正"));
        item->setText(kIdxResult, QString::fromUtf8(kPending));
        for (int col = 0; col < kIdxColumns; ++col)
            item->setForeground(col, Qt::gray);
    }
    root->setExpanded(true);
    index_->setColumnWidth(kIdxIndex, 90);
    index_->setColumnWidth(kIdxName, 200);
    index_->setColumnWidth(kIdxDescription, 400);
    index_->setColumnWidth(kIdxRepair, 60);
}

TCheckManger::TRun TfrmCheckResult::BaseRun() const {
    TCheckManger::TRun run;
    run.kind = kind_;
    run.tenderSide = project_.tenderSide;
    run.programFolder = project_.programFolder;
    if (project_.workspace) {
        run.projectInfo = &project_.workspace->ProjectData().JBXX;
        run.subProjects = &project_.workspace->SubProjects();
        run.workFolder = project_.workspace->Paths().work;
    }
    run.host = project_.host;
    return run;
}

void TfrmCheckResult::Progress(int position, int max, const std::string& text) {
    static QElapsedTimer painted;
    progress_->SetCaption(Q(text));
    bar_->setMaximum(std::max(max, 1));
    bar_->setValue(std::clamp(position, 0, std::max(max, 1)));
    result_->setText(Q(text));
    // Rules report every row: the window repaints a few times a second.
    if (!painted.isValid() || painted.elapsed() > 100) {
        progress_->SetComplete(max > 0 ? position * 100 / max : 0);
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        painted.restart();
    }
}

void TfrmCheckResult::RunChecks() {
    BusyFlag() = true;
    check_->setEnabled(false);
    pages_->setCurrentIndex(0);
    pages_->setEnabled(false);
    progress_->Start(100, QStringLiteral("检查开始..."));
    CheckResultStore().Clear();
    hasRun_ = false;
    const auto finish = [this] {
        progress_->hide();
        check_->setEnabled(true);
        pages_->setEnabled(true);
        pages_->setCurrentIndex(0);
        check_->setText(QStringLiteral("重新检查"));
        hasRun_ = true;
        BuildDetails();
        ShowSummary();
        filter_->setEnabled(true);
        BusyFlag() = false;
    };
    const TCheckProgress progress = [this](int p, int m, const std::string& t) { Progress(p, m, t); };
    try {
        TCheckManger::TRun run = BaseRun();
        run.subProjectIndex = -1;
        if (manager_.RunCheck(run, *prompt_, progress)) {
            CheckResultStore().Add("基本信息", manager_.Results());
            const int count = run.subProjects ? static_cast<int>(run.subProjects->size()) : 0;
            for (int k = 0; k < count; ++k) {
                run.subProjectIndex = k;
                if (!manager_.RunCheck(run, *prompt_, progress))
                    break;
                CheckResultStore().Add((*run.subProjects)[static_cast<std::size_t>(k)]->Name, manager_.Results());
            }
        }
    } catch (...) {
        finish();
        throw; // the program's error handler says what went wrong
    }
    finish();
}

void TfrmCheckResult::ShowSummary() {
    summary_ = SummarizeChecks(CheckResultStore(), CheckTypes());
    static const QColor colours[] = {Qt::black, QColor(0, 140, 0), Qt::blue, Qt::red};
    result_->setText(QStringLiteral("你的工程检查状况为:") + QString::fromUtf8(CheckGradeText(summary_.grade)));
    QPalette pal = result_->palette();
    pal.setColor(QPalette::WindowText, colours[summary_.grade]);
    result_->setPalette(pal);
    bar_->setValue(bar_->maximum());
    tips_->setText(QStringLiteral("检查完毕。总检查 %1 项，其中 %2 项有问题。").arg(summary_.total).arg(summary_.problems));
    QPalette tipsPal = tips_->palette();
    tipsPal.setColor(QPalette::WindowText, QColor(0, 140, 0));
    tips_->setPalette(tipsPal);
    ShowGradePictures(summary_.grade);
    QTreeWidgetItem* root = index_->topLevelItem(0);
    for (int i = 0; root && i < root->childCount(); ++i) {
        QTreeWidgetItem* item = root->child(i);
        const bool found = CheckHasFindings(CheckResultStore(), item->text(kIdxType).toStdString());
        item->setText(kIdxResult, QString::fromUtf8(found ? kFound : kClean));
        for (int col = 0; col < kIdxColumns; ++col)
            item->setForeground(col, palette().color(QPalette::Text));
        item->setForeground(kIdxResult, found ? Qt::red : QColor(0, 140, 0));
        QFont f = item->font(kIdxResult);
        f.setUnderline(found);
        item->setFont(kIdxResult, f);
    }
    // Correction is for computational checks with findings.
    revise_->setVisible(kind_ == 0 && !manager_.Results().empty());
}

void TfrmCheckResult::ShowGradePictures(int grade) {
    static const char* const pictures[4][2] = {
        {"chk_11.png", "chk_32.png"}, {"chk_22.png", "chk_32.png"}, {"chk_21.png", "chk_31.png"}, {"chk_23.png", "chk_33.png"}};
    const fs::path folder = project_.programFolder / "工程资源";
    for (int side = 0; side < 2; ++side) {
        QLabel* label = side == 0 ? leftPicture_ : rightPicture_;
        QString& name = side == 0 ? leftName_ : rightName_;
        const fs::path file = folder / pictures[grade][side];
        std::error_code ec;
        if (fs::exists(file, ec)) {
            label->setPixmap(QPixmap(Q(file.string())));
            name = QString::fromUtf8(pictures[grade][side]);
        } else {
            label->clear();
            name.clear();
        }
    }
}

void TfrmCheckResult::BuildDetails() {
    const auto& entries = CheckResultStore().Entries();
    if (entries.empty())
        return;
    details_->clear();
    const std::string only = filter_->currentIndex() > 0 ? filter_->currentData().toString().toStdString() : "";
    std::map<std::string, QString> checkNames;
    for (int i = 0; i < config_->Count(); ++i)
        checkNames.emplace(config_->Items(i)->CheckType, Q(config_->Items(i)->Name));
    auto* root = new QTreeWidgetItem(details_);
    root->setText(kXmmc, project_.child ? Q(project_.child->GetProjectName()) : QString());
    root->setText(kShuju, QStringLiteral("0"));
    const auto addFindings = [&](QTreeWidgetItem* parent, const TCheckResultList& findings, const char* code, int run) {
        for (const auto& [table, f] : findings) {
            if (table != code || (!only.empty() && f->CheckType != only))
                continue;
            auto* item = new QTreeWidgetItem(parent);
            // The name of the check that found it, where a heading has its caption.
            item->setText(kXmmc, checkNames.count(f->CheckType) ? checkNames.at(f->CheckType) : Q(f->CheckType));
            item->setText(kShuju, QStringLiteral("1"));
            item->setText(kCheckName, Q(f->CheckType));
            item->setText(kTableId, Q(f->TableId));
            item->setText(kRowId, QString::number(f->RowId));
            item->setText(kCode, Q(f->Code));
            item->setText(kName, Q(f->Name));
            item->setText(kValue, Q(f->Value));
            item->setText(kCalValue, Q(f->CalValue));
            item->setText(kMustRepear, f->MustRepear ? QStringLiteral("-1") : QStringLiteral("0"));
            item->setText(kModule, QString::fromUtf8(code));
            item->setText(kSprjId, QString::number(run - 1));
            for (int c = 0; c < kDetailColumns; ++c)
                item->setForeground(c, Qt::red);
        }
    };
    addFindings(Heading(root, QStringLiteral("基本信息")), entries[0].findings, "JBXX", 0);
    const int subCount =
        project_.workspace ? static_cast<int>(project_.workspace->SubProjects().size()) : static_cast<int>(entries.size()) - 1;
    for (int k = 1; k < static_cast<int>(entries.size()) && k <= subCount; ++k) {
        QTreeWidgetItem* sub = Heading(root, Q(entries[static_cast<std::size_t>(k)].name));
        std::map<std::string, QTreeWidgetItem*> groups;
        for (const THeading& h : kHeadings) {
            QTreeWidgetItem* parent = sub;
            if (h.group) {
                auto& g = groups[h.group];
                if (!g)
                    g = Heading(sub, QString::fromUtf8(h.group));
                parent = g;
            }
            addFindings(Heading(parent, QString::fromUtf8(h.caption)), entries[static_cast<std::size_t>(k)].findings,
                        h.code, k);
        }
    }
    PruneEmptyHeadings(root);
    details_->expandAll();
}

void TfrmCheckResult::LocateFinding(QTreeWidgetItem* item) {
    if (!item || item->text(kShuju) != QStringLiteral("1") || !project_.child)
        return;
    project_.child->LocateRow(item->text(kSprjId).toInt(), item->text(kModule).toStdString(),
                              item->text(kRowId).toInt());
}

bool TfrmCheckResult::Revise() {
    if (kind_ != 0 || !project_.workspace || !project_.child)
        return false;
    auto* child = dynamic_cast<IProjectHost*>(project_.child);
    const int current = std::max(child ? child->CurrentSubProject() : 0, 0);
    auto& subs = project_.workspace->SubProjects();
    if (current >= static_cast<int>(subs.size()))
        return false;
    BusyFlag() = true;
    progress_->Start(100, QStringLiteral("修正开始..."));
    const TCheckProgress progress = [this](int p, int m, const std::string& t) { Progress(p, m, t); };
    bool ok = false;
    try {
        // The checked copy must be the current sub-project's: the last run
        // of the window is the last sub-project's.
        TCheckManger::TRun run = BaseRun();
        run.subProjectIndex = current;
        ok = manager_.RunCheck(run, *prompt_, progress) &&
             manager_.Revise(*subs[static_cast<std::size_t>(current)]->DataBase, run.workFolder, project_.host,
                             *prompt_, progress);
    } catch (...) {
        progress_->hide();
        BusyFlag() = false;
        throw;
    }
    progress_->hide();
    BusyFlag() = false;
    prompt_->Info(ok ? "修正完成，请重新检查!" : "修正出错!", "提示");
    return ok;
}

fs::path TfrmCheckResult::Preview(bool show) {
    if (CheckResultStore().Empty() || !project_.workspace)
        return {};
    const fs::path templ = CheckReportTemplate(project_.programFolder);
    std::error_code ec;
    if (!fs::exists(templ, ec)) {
        prompt_->Info("当前预览的报表模板" + templ.string() + "不存在！", "提示");
        return {};
    }
    const fs::path pdf = project_.workspace->Paths().projects / "符合性检查报表.pdf";
    auto& subs = project_.workspace->SubProjects();
    TCheckReport report(project_.programFolder, project_.tenderSide);
    report.SetupReport(templ, subs.empty() ? nullptr : subs.front()->DataBase.get(),
                       subs.empty() ? std::string() : subs.front()->Name, &project_.workspace->ProjectData());
    report.ExportToPDF(pdf);
    if (show) {
        TPDFControl viewer(true, this);
        viewer.ShowFile(Q(pdf.string()));
        viewer.ShowModal();
    }
    return pdf;
}

} // namespace kv
