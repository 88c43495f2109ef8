#include "main/shell/menu/MenuIcon.h"

#include "main/shell/menu/NimboMenuSymbols.h"

#include <QBuffer>
#include <QImageReader>
#include <QPixmap>

namespace {
constexpr const char *kNames[] = {
    "nightMist", "moon", "sunset", "halfDark", "nimbo", "lightsOut", "closedCurtains", "topNimbo",
    "bottomNimbo", "coveredScreen", "hiddenScreen", "screenDown", "dualDisplays", "hiddenStack", "privacy", "custom"};
constexpr int kCount = int(std::size(kNames));
// A stored custom image is outside input: bounded before it is decoded.
constexpr qsizetype kMaxCustomBytes = 8 * 1024 * 1024;
constexpr int kMaxCustomSide = 1024;
} // namespace

QList<MenuIcon> MenuIcon::allCases()
{
    QList<MenuIcon> cases;
    for (int i = 0; i < kCount; ++i)
        cases.append(MenuIcon(Value(i)));
    return cases;
}

std::optional<MenuIcon> MenuIcon::fromRawValue(const QString &raw)
{
    for (int i = 0; i < kCount; ++i)
        if (raw == QLatin1String(kNames[i]))
            return MenuIcon(Value(i));
    return std::nullopt;
}

QString MenuIcon::rawValue() const
{
    return QString::fromLatin1(kNames[int(m_value)]);
}

QIcon MenuIcon::image(bool keepingAwake, const QByteArray &customData) const
{
    QIcon icon;
    if (m_value == custom) {
        if (customData.isEmpty() || customData.size() > kMaxCustomBytes)
            return QIcon();
        QByteArray bytes = customData;
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer);
        const QSize size = reader.size();
        if (size.isValid() && (size.width() > kMaxCustomSide || size.height() > kMaxCustomSide))
            reader.setScaledSize(size.scaled(kMaxCustomSide, kMaxCustomSide, Qt::KeepAspectRatio));
        const QImage decoded = reader.read();
        if (decoded.isNull())
            return QIcon();
        icon = QIcon(QPixmap::fromImage(decoded));
    } else {
        icon = NimboMenuSymbols::menuBarIcon(rawValue());
    }
    return keepingAwake ? NimboMenuSymbols::withKeepAwakeBadge(icon) : icon;
}
