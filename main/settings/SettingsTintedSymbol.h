#pragma once

#include <QLabel>

#include <functional>

// A label showing a symbol tinted in colours read from its own palette as it
// is now, drawn again whenever that palette changes (light or dark, more
// contrast), so a page built earlier follows the desktop.
class SettingsTintedSymbol : public QLabel
{
    Q_OBJECT
public:
    // Makes the image for the label, reading its colours from `label`.
    using Drawing = std::function<QPixmap(const QWidget *label)>;

    explicit SettingsTintedSymbol(Drawing drawing, QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;

private:
    void redraw();

    Drawing m_drawing;
};
