/*
 * Builds the two-column overview card and paints its background miniature. The constructor lays
 * out the fixed parts once; update then fills in the names, hands the style and appearance to the
 * swatch, and rebuilds the display rows from the list it is given. The swatch keeps no picture: it
 * paints from its public fields, so a change to them shows only after a repaint is requested. The
 * two buttons go through showLibrary and showDisplays to callbacks that the owner may leave unset.
 */
#include "main/settings/NimboStyleOverview.h"

#include "main/settings/SettingsControls.h"
#include "main/settings/SettingsSymbols.h"
#include "main/shell/Localization.h"
#include "main/styles/StyleEnumerations.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

QLabel *oneLine(const QString &text, const QFont &font, int compressionResistance = 250)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(false);
    // An Ignored width lets the layout squeeze the label below its text, so a long name cannot
    // widen the card. From 500 upwards the label asks for its full text width instead.
    label->setSizePolicy(compressionResistance < 500 ? QSizePolicy::Ignored : QSizePolicy::Preferred,
                         QSizePolicy::Preferred);
    return label;
}

QWidget *header(const QString &title, QPushButton *button)
{
    auto *line = new QWidget;
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(oneLine(title, settingsFont(13, QFont::Medium)), 1);
    layout->addWidget(button);
    return line;
}

// A gradient from `from` to `to` across the rectangle at `degrees` from the x axis.
QLinearGradient angledGradient(const QRectF &rect, double degrees, const QColor &from, const QColor &to)
{
    const double radians = degrees * M_PI / 180;
    const QPointF centre = rect.center();
    // Half the rectangle's extent along the gradient direction, so the end colours fall on
    // opposite corners. For 80 by 48 at 24 degrees this is (73.1 + 19.5) / 2, about 46.3 on either
    // side of the centre.
    const double reach = (std::abs(std::cos(radians)) * rect.width() + std::abs(std::sin(radians)) * rect.height()) / 2;
    // Upward angles on screen: y grows downwards here.
    const QPointF step(std::cos(radians) * reach, -std::sin(radians) * reach);
    QLinearGradient gradient(centre - step, centre + step);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    return gradient;
}

} // namespace

// The widgets start without a parent and are adopted when their layouts are installed under this
// card, which then owns them. m_displayRows is built on m_displayList, so the list must stay
// declared before it.
NimboStyleOverview::NimboStyleOverview(QWidget *parent)
    : QWidget(parent), m_swatch(new NimboBackgroundSwatch), m_styleName(oneLine(QString(), settingsFont(15, QFont::DemiBold))),
      m_backgroundName(oneLine(QString(), settingsFont(12))), m_displayList(new QWidget),
      m_displayRows(new QVBoxLayout(m_displayList))
{
    // 1, 2.
    auto *library = new QPushButton(L("管理样式…"));
    // In a dialog a push button is an auto-default by default and could be triggered by Return;
    // this turns that off.
    library->setAutoDefault(false);
    connect(library, &QPushButton::clicked, this, &NimboStyleOverview::showLibrary);
    auto *displays = new QPushButton(L("配置显示器…"));
    displays->setAutoDefault(false);
    connect(displays, &QPushButton::clicked, this, &NimboStyleOverview::showDisplays);
    // 4.
    m_backgroundName->setForegroundRole(QPalette::PlaceholderText);
    // 5.
    m_swatch->setFixedSize(80, 48);
    auto *text = new QWidget;
    auto *textColumn = new QVBoxLayout(text);
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->setSpacing(4);
    textColumn->addWidget(m_styleName);
    textColumn->addWidget(m_backgroundName);
    auto *styleLine = new QHBoxLayout;
    styleLine->setSpacing(12);
    styleLine->addWidget(m_swatch, 0, Qt::AlignVCenter);
    styleLine->addWidget(text, 1, Qt::AlignVCenter);
    // 6.
    auto *left = new QWidget;
    auto *leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(10);
    leftColumn->addWidget(header(L("默认样式"), library));
    leftColumn->addLayout(styleLine);
    // The stretch takes the spare height, so the content stays at the top when the other column is
    // taller.
    leftColumn->addStretch(1);
    // 7.
    m_displayRows->setContentsMargins(0, 0, 0, 0);
    m_displayRows->setSpacing(3);
    auto *right = new QWidget;
    auto *rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(0, 0, 0, 0);
    rightColumn->setSpacing(7);
    rightColumn->addWidget(header(L("显示器"), displays));
    rightColumn->addWidget(m_displayList);
    rightColumn->addStretch(1);
    // 8. Two parts to three: the left column takes 0.4 of the width.
    auto *separator = new QFrame;
    separator->setFrameShape(QFrame::VLine);
    separator->setFrameShadow(QFrame::Plain);
    separator->setForegroundRole(QPalette::Mid);
    auto *card = new QHBoxLayout(this);
    card->setContentsMargins(0, 0, 0, 0);
    card->setSpacing(16);
    card->addWidget(left, 2);
    card->addWidget(separator);
    card->addWidget(right, 3);
}

void NimboStyleOverview::showLibrary()
{
    // Calling an empty std::function would throw, so a click without a callback does nothing.
    if (onShowLibrary)
        onShowLibrary();
}

void NimboStyleOverview::showDisplays()
{
    if (onShowDisplays)
        onShowDisplays();
}

// Hides QWidget::update within this class, so requesting a plain repaint needs the qualified name.
// Calling it again with new data is fine: texts are overwritten and the rows are removed before
// others are added.
void NimboStyleOverview::update(const QString &defaultName, NimboStyle background, const NimboAppearance &appearance,
                                const QList<Display> &displays)
{
    // 1, 2.
    m_styleName->setText(defaultName);
    m_styleName->setToolTip(defaultName);
    const QString kind = title(background);
    m_backgroundName->setText(kind);
    // A style named exactly like its background kind would show the same words twice, so the
    // second line is hidden.
    m_backgroundName->setVisible(kind != defaultName);
    // 3.
    auto *swatch = static_cast<NimboBackgroundSwatch *>(m_swatch);
    // The member is typed as a plain QWidget; the cast holds because the constructor creates a
    // NimboBackgroundSwatch there.
    swatch->style = background;
    swatch->artworkOptions = appearance;
    // Assigning the fields triggers nothing by itself, so the repaint is requested here.
    swatch->QWidget::update();
    // 4.
    while (QLayoutItem *item = m_displayRows->takeAt(0)) {
        // takeAt hands over the layout item, which does not own its widget, so both have to be
        // deleted. This also removes a note left by the previous call.
        if (QWidget *row = item->widget())
            delete row;
        delete item;
    }
    // 5.
    for (const Display &display : displays.mid(0, 3)) {
        auto *row = new QWidget;
        row->setMinimumHeight(18);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        auto *icon = new QLabel;
        icon->setPixmap(SettingsSymbols::icon(QStringLiteral("display")).pixmap(12, 12));
        icon->setFixedWidth(16);
        icon->setForegroundRole(QPalette::PlaceholderText);
        QLabel *name = oneLine(display.name, settingsFont(12));
        name->setToolTip(display.name);
        // 750 is above the threshold in oneLine, so the style keeps its preferred width up to the
        // maximum set below, while the display name gives way and relies on its tooltip.
        QLabel *style = oneLine(display.styleName,
                                settingsFont(12, display.followsDefault ? QFont::Normal : QFont::Medium), 750);
        const QString tip = display.followsDefault
            ? L("跟随默认样式") + QStringLiteral(" \u00B7 ") + display.styleName
            : display.styleName;
        if (display.followsDefault)
            style->setForegroundRole(QPalette::PlaceholderText);
        style->setToolTip(tip);
        // The visible text is the style name alone; that it follows the default shows only in
        // colour and weight, so the accessible name says it in words.
        style->setAccessibleName(tip);
        layout->addWidget(icon);
        layout->addWidget(name, 1);
        layout->addWidget(style, 0);
        // Just under half of the list's width at the time of this call, but at least 60: a list
        // 300 wide allows 144, one 100 wide allows 60.
        style->setMaximumWidth(std::max(60, int(m_displayList->width() * 0.48)));
        m_displayRows->addWidget(row);
    }
    // 6.
    auto note = [this](const QString &text) {
        QLabel *label = oneLine(text, settingsFont(12));
        label->setForegroundRole(QPalette::PlaceholderText);
        m_displayRows->addWidget(label);
    };
    // Five displays give three rows and a note counting the other 2; exactly three need no note.
    if (displays.isEmpty())
        note(L("没有检测到在线显示器"));
    else if (displays.size() > 3)
        note(Lcount("另有 %@ 台显示器", displays.size() - 3, {QLocale().toString(qint64(displays.size() - 3))}));
}

// ---- Swatch ------------------------------------------------------------------------------------------

NimboBackgroundSwatch::NimboBackgroundSwatch(QWidget *parent) : QWidget(parent) {}

// A setting of 20 gives 4.2, while 10 would give 2.1 and is raised to 3. The lower bound also
// keeps the step of the painting loop positive, without which that loop would not end.
double NimboBackgroundSwatch::ribWidth(int ribbedWidth) { return std::max(3.0, ribbedWidth * 0.21); }

void NimboBackgroundSwatch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    // 1.
    QPainterPath path;
    // The half-pixel inset centres the one-pixel outline on whole pixels and keeps it inside the
    // widget.
    path.addRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
    painter.save();
    painter.setClipPath(path);
    // 2.
    const QColor frostTop = NimboColor{0.57, 0.67, 0.79}.toQColor();
    const QColor frostBottom = NimboColor{0.31, 0.40, 0.55}.toQColor();
    switch (style) {
    case NimboStyle::tidalGlow:
        painter.fillRect(bounds, angledGradient(bounds, 24, artworkOptions.tidalColors.first.toQColor(),
                                                artworkOptions.tidalColors.second.toQColor()));
        break;
    case NimboStyle::solid: painter.fillRect(bounds, artworkOptions.color.toQColor()); break;
    case NimboStyle::media: {
        painter.fillRect(bounds, NimboColor{0.15, 0.18, 0.23}.toQColor());
        const QPixmap play = SettingsSymbols::icon(QStringLiteral("play.rectangle")).pixmap(20, 20);
        painter.setOpacity(0.9);
        // The whole pixmap is scaled into a 20 by 20 rectangle, so one with more pixels still has
        // the same size on screen.
        if (!play.isNull())
            painter.drawPixmap(QRectF(bounds.center() - QPointF(10, 10), QSizeF(20, 20)), play, play.rect());
        else {
            // The symbol's shape: a rounded frame around a play triangle, in white.
            painter.setPen(QPen(Qt::white, 1.5));
            painter.drawRoundedRect(QRectF(bounds.center() - QPointF(11, 8), QSizeF(22, 16)), 3, 3);
            QPainterPath triangle;
            triangle.moveTo(bounds.center() + QPointF(-3, -4));
            triangle.lineTo(bounds.center() + QPointF(4, 0));
            triangle.lineTo(bounds.center() + QPointF(-3, 4));
            triangle.closeSubpath();
            painter.fillPath(triangle, Qt::white);
        }
        painter.setOpacity(1);
        break;
    }
    case NimboStyle::frosted:
        painter.fillRect(bounds, angledGradient(bounds, 24, frostTop, frostBottom));
        // The dimming is three quarters of the setting: an opacity of 0.4 lays black at 0.3 over
        // the gradient.
        painter.fillRect(bounds, QColor::fromRgbF(0, 0, 0, float(artworkOptions.opacity * 0.75)));
        break;
    case NimboStyle::ribbed: {
        painter.fillRect(bounds, angledGradient(bounds, 24, frostTop, frostBottom));
        // Transparency is turned into alpha: 0.7 leaves the tint at 0.3, with the frosted gradient
        // showing through.
        painter.fillRect(bounds, artworkOptions.ribbedColor.toQColor(1 - artworkOptions.ribbedTransparency));
        const double width = ribWidth(artworkOptions.ribbedWidth);
        const double texture = artworkOptions.ribbedTextureStrength;
        if (bounds.width() > 0)
            for (double x = bounds.left(); x < bounds.right(); x += width) {
                // Each rib restarts the shade from dark to light, which makes the hard edge
                // between neighbours. At texture 0.5 it runs from black at 0.16 to white at 0.12.
                // The last rib may pass the right edge, where the clip cuts it.
                const QRectF rib(x, 0, width, bounds.height());
                QLinearGradient shade(rib.topLeft(), rib.topRight());
                shade.setColorAt(0, QColor::fromRgbF(0, 0, 0, float(0.32 * texture)));
                shade.setColorAt(1, QColor::fromRgbF(1, 1, 1, float(0.24 * texture)));
                painter.fillRect(rib, shade);
            }
        break;
    }
    }
    // 3.
    painter.restore();
    // Drawn after restore has lifted the clip, which would otherwise cut off the outer half of the
    // line.
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.drawPath(path);
}
