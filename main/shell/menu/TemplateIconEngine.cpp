/*
 * Renders an icon by running a drawing callback on a transparent image and then recolouring what
 * it painted with a single ink. Painting goes through pixmap(), which reduces the request to a
 * square, settles the ink and looks in the cache before it renders. The ink is worked out at each
 * request and is part of the cache key, so a changed palette gives a new rendering without any
 * notification. Clones share the drawing but fill caches of their own.
 */
#include "main/shell/menu/TemplateIconEngine.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

#include <algorithm>

namespace {

// Sizes reported to callers that pick from a list, such as tray hosts.
const QList<QSize> kTemplateSizes = {QSize(16, 16), QSize(22, 22), QSize(32, 32), QSize(44, 44)};
// Enough for every size and mode an icon is shown at; a palette switch starts over.
constexpr qsizetype kTemplateCacheLimit = 32;

} // namespace

const QString TemplateIconEngine::kKey = QStringLiteral("NimbrellaTemplate");

TemplateIconEngine::TemplateIconEngine(Drawing drawing, std::optional<QColor> ink, QString themeName)
    : m_drawing(std::make_shared<const Drawing>(std::move(drawing))), m_ink(std::move(ink)), m_themeName(std::move(themeName))
{
}

QColor TemplateIconEngine::paletteInk(QIcon::Mode mode)
{
    const QPalette palette = QGuiApplication::palette();
    switch (mode) {
    case QIcon::Disabled: return palette.color(QPalette::Disabled, QPalette::ButtonText);
    case QIcon::Selected: return palette.color(QPalette::Active, QPalette::HighlightedText);
    case QIcon::Normal:
    case QIcon::Active: break;
    }
    return palette.color(QPalette::Active, QPalette::ButtonText);
}

void TemplateIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state)
{
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // The pixmap is in device pixels, the target in logical ones. A 20 by 16 rect at ratio 2 asks
    // for 40 by 32, gets 32 by 32, and is drawn as 16 by 16, 2 to the right.
    QPixmap image = pixmap(rect.size() * ratio, mode, state);
    image.setDevicePixelRatio(ratio);
    const QSize shown = actualSize(rect.size(), mode, state);
    const QRect target(rect.x() + (rect.width() - shown.width()) / 2, rect.y() + (rect.height() - shown.height()) / 2,
                       shown.width(), shown.height());
    painter->drawPixmap(target, image);
}

QSize TemplateIconEngine::actualSize(const QSize &size, QIcon::Mode, QIcon::State)
{
    const int side = std::max(0, std::min(size.width(), size.height()));
    return QSize(side, side);
}

QPixmap TemplateIconEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    const QSize square = actualSize(size, mode, state);
    if (square.isEmpty())
        return QPixmap();
    const QColor ink = m_ink.value_or(paletteInk(mode));
    // Side and ink in hex, such as 16-ffff0000 for opaque red. The mode is left out, so modes with
    // the same ink share a pixmap.
    const QString key = QStringLiteral("%1-%2").arg(square.width()).arg(ink.rgba(), 8, 16, QLatin1Char('0'));
    const auto found = m_cache.constFind(key);
    if (found != m_cache.constEnd())
        return *found;

    QImage image(square, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The block ends this painter before the image is moved from below.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        (*m_drawing)(painter, square);
        // SourceIn keeps the alpha of what was drawn and replaces its colour, so a half-covered
        // edge pixel gets the ink at half strength.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), ink);
    }
    const QPixmap result = QPixmap::fromImage(std::move(image));
    if (m_cache.size() >= kTemplateCacheLimit)
        m_cache.clear();
    m_cache.insert(key, result);
    return result;
}

QList<QSize> TemplateIconEngine::availableSizes(QIcon::Mode, QIcon::State) { return kTemplateSizes; }

QString TemplateIconEngine::key() const { return m_ink ? kKey + QStringLiteral("Tinted") : kKey; }

QIconEngine *TemplateIconEngine::clone() const
{
    // The empty drawing is replaced at once by the shared one, which saves copying the callable.
    auto *copy = new TemplateIconEngine(Drawing(), m_ink, m_themeName);
    copy->m_drawing = m_drawing;
    return copy;
}

// The pointer is set by the constructor; what is tested is whether the function in it is empty.
bool TemplateIconEngine::isNull() { return !*m_drawing; }
