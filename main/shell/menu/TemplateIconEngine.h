#pragma once

#include <QColor>
#include <QHash>
#include <QIconEngine>
#include <QList>
#include <QSize>

#include <functional>
#include <memory>
#include <optional>

// Draws a template image: a drawing in black ink on a clear square, shown in
// the colour of the text where it is drawn. Without a fixed ink the colour
// comes from the application palette at draw time, so one icon reads on
// light and dark appearances alike and follows a switch while shown.
class TemplateIconEngine : public QIconEngine
{
public:
    // Paints the ink into a clear canvas of `size` device pixels.
    using Drawing = std::function<void(QPainter &painter, const QSize &size)>;

    // `themeName` is a symbolic icon of the desktop's theme that stands for
    // the drawing where a host draws the icon itself (an exported menu), in
    // its own colours; the drawing is what the program shows.
    explicit TemplateIconEngine(Drawing drawing, std::optional<QColor> ink = std::nullopt, QString themeName = QString());

    static const QString kKey;
    // The palette's text colour for the icon mode.
    static QColor paletteInk(QIcon::Mode mode);

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QString key() const override;
    QIconEngine *clone() const override;
    bool isNull() override;
    QString iconName() override { return m_themeName; }

private:
    std::shared_ptr<const Drawing> m_drawing;
    std::optional<QColor> m_ink;
    QString m_themeName;
    QHash<QString, QPixmap> m_cache;
};
