#pragma once
// The start-up picture: borderless, 420 × 260, centred; the edition's
// start.jpg fills it, or the title on a plain background without one.

#include <QWidget>

#include <string>

namespace kv {

class Tfm_start : public QWidget {
    Q_OBJECT
public:
    Tfm_start(const std::string& imageBytes, const QString& title, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap picture_;
    QString title_;
};

} // namespace kv
