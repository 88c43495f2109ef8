/*
 * Draws a battery symbol with an optional percentage beside it and keeps both in step with a
 * battery snapshot. The constructor styles two labels and hands over to update(), which also takes
 * later snapshots: it stores the flag and the symbol name, sets text and picture, then resizes and
 * lays out. The static helpers turn a snapshot into a symbol name, a text and an accessibility
 * label without touching a widget. sizeHint() and layoutSubviews() both read m_showsPercentage, so
 * update() sets it before either runs. allowDragging() lays a handle over the card and switches
 * the card's mouse transparency with it.
 */
#include "main/cards/NimboBatteryIndicator.h"

#include "main/cards/NimboCardDragView.h"
#include "main/notices/NoticeStyle.h"
#include "main/shell/Localization.h"
#include "main/shell/menu/NimboMenuSymbols.h"
#include "main/shell/LocalizedPercent.h"

#include <QLabel>
#include <QLocale>

#include <cmath>

NimboBatteryIndicator::NimboBatteryIndicator(const NimboBatterySnapshot &snapshot, bool showsPercentage,
                                             bool showsPowerStatus, QWidget *parent)
    : QWidget(parent), m_imageView(new QLabel(this)), m_percentLabel(new QLabel(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    // Clicks reach the cover beneath until a drag handle is installed.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_imageView->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The labels stay transparent even after allowDragging() lets the card itself take the mouse.
    m_imageView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_percentLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_percentLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont font = NoticeStyle::font(11, QFont::Medium);
    font.setStyleHint(QFont::SansSerif);
    m_percentLabel->setFont(font);
    QPalette palette = m_percentLabel->palette();
    palette.setColor(QPalette::WindowText, cardColor());
    m_percentLabel->setPalette(palette);
    update(snapshot, showsPercentage, showsPowerStatus);
}

QColor NimboBatteryIndicator::cardColor()
{
    static const QColor color = QColor::fromRgbF(1, 1, 1, 0.74f);
    return color;
}

QString NimboBatteryIndicator::symbolName(const NimboBatterySnapshot &snapshot, bool showsPowerStatus)
{
    if (showsPowerStatus && snapshot.power == NimboBatterySnapshot::charging)
        return QStringLiteral("battery.100.bolt");
    if (showsPowerStatus && snapshot.power == NimboBatterySnapshot::plugged)
        return QStringLiteral("powerplug");
    // Without a power symbol the charge goes up to the next quarter: 0 gives battery.0, 1 to 25
    // battery.25, 26 battery.50, and 76 or more battery.100.
    if (snapshot.percent <= 0)
        return QStringLiteral("battery.0");
    if (snapshot.percent <= 25)
        return QStringLiteral("battery.25");
    if (snapshot.percent <= 50)
        return QStringLiteral("battery.50");
    if (snapshot.percent <= 75)
        return QStringLiteral("battery.75");
    return QStringLiteral("battery.100");
}

QString NimboBatteryIndicator::percentText(int percent) { return localizedPercent(percent); }

QString NimboBatteryIndicator::accessibilityLabel(const NimboBatterySnapshot &snapshot, bool showsPercentage,
                                                  bool showsPowerStatus)
{
    const QString percent = percentText(snapshot.percent);
    if (!showsPowerStatus)
        return showsPercentage ? L("电量 %@", percent) : L("电池状态");
    switch (snapshot.power) {
    case NimboBatterySnapshot::battery:
        return showsPercentage ? L("电量 %@，电池供电", percent) : L("电池供电");
    case NimboBatterySnapshot::charging:
        return showsPercentage ? L("电量 %@，正在充电", percent) : L("正在充电");
    case NimboBatterySnapshot::plugged:
        // Leaves the switch for the return below, so an unexpected power value is also described
        // as connected to power.
        break;
    }
    return showsPercentage ? L("电量 %@，已连接电源", percent) : L("已连接电源");
}

void NimboBatteryIndicator::update(const NimboBatterySnapshot &snapshot, bool showsPercentage, bool showsPowerStatus)
{
    // 1, 2.
    m_showsPercentage = showsPercentage;
    m_percentLabel->setVisible(showsPercentage);
    m_percentLabel->setText(showsPercentage ? percentText(snapshot.percent) : QString());
    // 3.
    m_symbolName = symbolName(snapshot, showsPowerStatus);
    const QIcon symbol = NimboMenuSymbols::icon(m_symbolName);
    if (symbol.isNull()) {
        m_imageView->clear();
    } else {
        const double ratio = devicePixelRatioF();
        // The pixmap is requested at the screen's pixel ratio to stay sharp: at ratio 2, up to 48
        // device pixels fill the 24 points.
        QPixmap pixmap = NimboMenuSymbols::tinted(symbol, cardColor()).pixmap(QSize(kSymbolWidth, kSymbolWidth), ratio);
        m_imageView->setPixmap(pixmap);
    }
    // 4.
    setAccessibleName(accessibilityLabel(snapshot, showsPercentage, showsPowerStatus));
    updateGeometry();
    // A resize to the same size sends no resize event, so the layout is also called directly.
    resize(sizeHint());
    layoutSubviews();
}

QSize NimboBatteryIndicator::sizeHint() const
{
    if (!m_showsPercentage)
        return {kSymbolWidth, kHeight};
    // The label gets at least 36 points after the 26 reserved for symbol and gap: a text 30 wide
    // gives 62, one 41 wide gives 67.
    const int fitting = int(std::ceil(m_percentLabel->sizeHint().width()));
    return {std::max(fitting, 36) + 26, kHeight};
}

void NimboBatteryIndicator::allowDragging(std::function<void(QPointF)> onMove, std::function<void()> onDragEnd)
{
    if (!onMove) {
        // The QPointer turns null with the deletion, so a later call can build a new handle;
        // deleting a null one does nothing.
        delete m_dragView.data();
        setAttribute(Qt::WA_TransparentForMouseEvents);
        return;
    }
    if (!m_dragView) {
        m_dragView = new NimboCardDragView(this);
        m_dragView->setGeometry(rect());
        m_dragView->show();
    }
    // The attribute on the card would also keep mouse events from its children, the handle
    // included.
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_dragView->raise();
    m_dragView->onMove = std::move(onMove);
    m_dragView->onDragEnd = std::move(onDragEnd);
}

void NimboBatteryIndicator::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutSubviews();
}

void NimboBatteryIndicator::layoutSubviews()
{
    m_imageView->setGeometry(0, 0, kSymbolWidth, height());
    if (m_showsPercentage) {
        const int h = m_percentLabel->sizeHint().height();
        m_percentLabel->setGeometry(26, (height() - h) / 2, std::max(0, width() - 26), h);
    }
    if (m_dragView)
        m_dragView->setGeometry(rect());
}
