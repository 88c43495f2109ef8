/*
 * Turns a stored name into an icon choice and the choice into a drawable icon. Name and title are
 * looked up by the enum's number; bundled pictures are found by name, while the custom choice is
 * decoded from bytes the caller passes in. importImage makes such PNG bytes from a picture file
 * and leaves storing them to its caller.
 */
#include "main/shell/menu/MenuIcon.h"

#include "main/shell/Localization.h"
#include "main/shell/menu/NimboMenuSymbols.h"
#include "platform/AtomicFile.h"

#include <QBuffer>
#include <QImageReader>
#include <QPixmap>

namespace {
// Indexed by Value, so the order must match the enum and kTitles: nimbo is 4 in all three. A name
// is also the stored setting and the SVG's file name.
constexpr const char *kNames[] = {
    "nightMist", "moon", "sunset", "halfDark", "nimbo", "lightsOut", "closedCurtains", "topNimbo",
    "bottomNimbo", "coveredScreen", "hiddenScreen", "screenDown", "dualDisplays", "hiddenStack", "privacy", "custom"};
constexpr int kCount = int(std::size(kNames));
// A stored custom image is outside input: bounded before it is decoded.
constexpr qsizetype kMaxCustomBytes = 8 * 1024 * 1024;
constexpr int kMaxCustomSide = 1024;
constexpr qsizetype kMaxImportBytes = 5000000;
constexpr int kThumbnailSide = 64;
constexpr const char *kTitles[] = {"夜雾", "月牙", "落日", "半暗", "半影", "熄灯", "合上的窗帘", "遮住上半屏",
                                   "遮住下半屏", "覆盖画面", "隐藏画面", "屏幕落幕", "双显示器", "隐藏叠屏", "隐私",
                                   "自定义…"};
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

QString MenuIcon::title() const { return L(kTitles[int(m_value)]); }

std::optional<QByteArray> MenuIcon::importImage(const QString &path)
{
    // 1. Size first, through the bounded reader (no links, no devices).
    AtomicFile::ReadResult file = AtomicFile::read(path, kMaxImportBytes);
    if (!file.error.isEmpty() || file.tooLarge || file.data.isEmpty())
        return std::nullopt;
    // 2, 3. Decoded at thumbnail size, so a huge picture never takes the
    // memory of its full size.
    QBuffer buffer(&file.data);
    QImageReader reader(&buffer);
    // Turning happens after scaling, but the square bound holds either way: 4000x3000 is read as
    // 64x48 and may end as 48x64.
    reader.setAutoTransform(true);
    // Counted in megabytes and static in Qt, so it stays in force for later readers too, including
    // the one in image().
    reader.setAllocationLimit(64);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return std::nullopt;
    // Only shrinks: a 32x32 picture keeps its size.
    if (std::max(size.width(), size.height()) > kThumbnailSide)
        reader.setScaledSize(size.scaled(kThumbnailSide, kThumbnailSide, Qt::KeepAspectRatio));
    QImage thumbnail = reader.read();
    if (thumbnail.isNull())
        return std::nullopt;
    if (std::max(thumbnail.width(), thumbnail.height()) > kThumbnailSide)
        thumbnail = thumbnail.scaled(kThumbnailSide, kThumbnailSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // 4.
    QByteArray png;
    QBuffer out(&png);
    if (!out.open(QIODevice::WriteOnly) || !thumbnail.save(&out, "PNG"))
        return std::nullopt;
    return png;
}

QIcon MenuIcon::image(bool keepingAwake, const QByteArray &customData) const
{
    QIcon icon;
    if (m_value == custom) {
        // A null icon makes the status item fall back to the nimbo picture.
        if (customData.isEmpty() || customData.size() > kMaxCustomBytes)
            return QIcon();
        QByteArray bytes = customData;
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer);
        const QSize size = reader.size();
        // The header's size is read before any pixels, so 4096x2048 is decoded to 1024x512.
        if (size.isValid() && (size.width() > kMaxCustomSide || size.height() > kMaxCustomSide))
            reader.setScaledSize(size.scaled(kMaxCustomSide, kMaxCustomSide, Qt::KeepAspectRatio));
        const QImage decoded = reader.read();
        if (decoded.isNull())
            return QIcon();
        icon = QIcon(QPixmap::fromImage(decoded));
    } else {
        icon = NimboMenuSymbols::menuBarIcon(rawValue());
    }
    // Bundled icons are masks and stay recolourable under the badge; a custom picture keeps its
    // own colours.
    return keepingAwake ? NimboMenuSymbols::withKeepAwakeBadge(icon) : icon;
}
