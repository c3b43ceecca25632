#include "shell/ui/u_FrmFile.h"

#include "core/u_Archive.h"
#include "core/u_FileUtil.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace fs = std::filesystem;

namespace kv {

TThreadCompress::TThreadCompress(int mode, TCompressData data, QObject* parent)
    : QThread(parent), mode_(mode), data_(std::move(data)) {}

void TThreadCompress::run() {
    try {
        if (mode_ == 1) {
            TArchiveWriter writer(data_.archive);
            TAddOptions options;
            options.password = data_.password;
            options.progress = [this](const std::string&, int percent) { emit Progress(percent); };
            for (const auto& f : data_.files)
                writer.AddFile(f, f.filename().string(), options);
            writer.Commit();
        } else {
            TArchiveReader reader(data_.archive);
            TExtractOptions options;
            options.password = data_.password;
            options.progress = [this](const std::string&, int percent) { emit Progress(percent); };
            reader.ExtractAll(data_.destination, options);
        }
        emit Finished(mode_);
    } catch (const std::exception& e) {
        data_.lastError = e.what();
        emit Failed(QStringLiteral("%1失败！失败原因：%2 ")
                        .arg(mode_ == 1 ? QStringLiteral("压缩") : QStringLiteral("解压"), QString::fromStdString(e.what())));
    }
}

TFrmFile::TFrmFile(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setWindowTitle(QStringLiteral("生成投标文件"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("正在生成投标文件，请稍等...")));
    bar_ = new QProgressBar;
    layout->addWidget(bar_);
    resize(360, 90);
}

void TFrmFile::reject() {
    // Esc does not stop the worker; the window closes when it is done.
    if (!running_)
        QDialog::reject();
}

bool TFrmFile::Run(int mode, TCompressData data) {
    error_.clear();
    bar_->setRange(0, 100);
    bar_->setValue(0);
    auto* worker = new TThreadCompress(mode, std::move(data), this);
    connect(worker, &TThreadCompress::Progress, bar_, &QProgressBar::setValue);
    connect(worker, &TThreadCompress::Finished, this, [this] { accept(); });
    connect(worker, &TThreadCompress::Failed, this, [this](const QString& message) {
        error_ = message;
        running_ = false;
        reject();
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    running_ = true;
    worker->start();
    const bool ok = exec() == QDialog::Accepted;
    running_ = false;
    worker->wait();
    return ok;
}

bool TFrmFile::Pack(const std::vector<fs::path>& files, const fs::path& target, const std::string& password) {
    // The archive is written beside the target and renamed over it only when
    // complete, so the old file stays until the new one is whole.
    TCompressData data{files, target, {}, password, {}};
    return Run(1, std::move(data));
}

bool TFrmFile::Unpack(const fs::path& archive, const fs::path& destination, const std::string& password) {
    TCompressData data{{}, archive, destination, password, {}};
    return Run(2, std::move(data));
}

} // namespace kv
