#include "shell/ui/u_Splash.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

namespace kv {

Tfm_start::Tfm_start(const std::string& imageBytes, const QString& title, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint), title_(title) {
    setFixedSize(420, 260);
    if (!imageBytes.empty())
        picture_.loadFromData(reinterpret_cast<const uchar*>(imageBytes.data()), static_cast<uint>(imageBytes.size()));
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

void Tfm_start::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!picture_.isNull()) {
        p.drawPixmap(rect(), picture_);
        return;
    }
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(0x2E, 0x5C, 0x8A));
    g.setColorAt(1, QColor(0x1B, 0x3A, 0x5C));
    p.fillRect(rect(), g);
    p.setPen(Qt::white);
    QFont f = font();
    f.setPointSize(15);
    f.setBold(true);
    p.setFont(f);
    p.drawText(rect().adjusted(20, 0, -20, -40), Qt::AlignCenter | Qt::TextWordWrap, title_);
    f.setPointSize(10);
    f.setBold(false);
    p.setFont(f);
    p.drawText(rect().adjusted(20, 0, -20, -24), Qt::AlignHCenter | Qt::AlignBottom, QStringLiteral("正在启动，请稍候..."));
}

} // namespace kv
