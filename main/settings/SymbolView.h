#pragma once

#include <QIcon>
#include <QWidget>

// A symbol shown at a fixed size. It is drawn from its icon at every paint,
// so a template symbol takes the palette in force and the screen's pixel
// density, which a pixmap set once would keep from when it was made.
class SymbolView : public QWidget
{
public:
    SymbolView(const QIcon &icon, int side, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QIcon m_icon;
};
