#pragma once
// Writing and reading tender and bid files on a worker thread while a small
// window shows the progress.

#include <QDialog>
#include <QThread>

#include <filesystem>
#include <string>
#include <vector>

class QProgressBar;

namespace kv {

struct TCompressData {
    std::vector<std::filesystem::path> files; // zipping: stored under their names only
    std::filesystem::path archive;
    std::filesystem::path destination;        // unzipping: folders recreated, files overwritten
    std::string password;
    std::string lastError;
};

// Mode 1 zips, mode 2 unzips. Reports the percent of the current file, then
// finished or failed ("压缩失败！失败原因：..." / "解压失败！失败原因：...").
class TThreadCompress : public QThread {
    Q_OBJECT
public:
    TThreadCompress(int mode, TCompressData data, QObject* parent = nullptr);
    const TCompressData& Data() const { return data_; }

signals:
    void Progress(int percent);
    void Finished(int mode);
    void Failed(const QString& message);

protected:
    void run() override;

private:
    int mode_;
    TCompressData data_;
};

// "生成投标文件": Pack keeps the window up while the worker zips.
class TFrmFile : public QDialog {
    Q_OBJECT
public:
    explicit TFrmFile(QWidget* parent = nullptr);
    // Zips the files (names only) into `target` with the password; an
    // existing target stays as it was unless the new archive is complete.
    // True when the archive was written.
    bool Pack(const std::vector<std::filesystem::path>& files, const std::filesystem::path& target,
              const std::string& password);
    // Unpacks `archive` into `destination` with the password.
    bool Unpack(const std::filesystem::path& archive, const std::filesystem::path& destination,
                const std::string& password);
    const QString& LastError() const { return error_; }

    void reject() override;

private:
    bool Run(int mode, TCompressData data);
    QProgressBar* bar_;
    QString error_;
    bool running_ = false;
};

} // namespace kv
