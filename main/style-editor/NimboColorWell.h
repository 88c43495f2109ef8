#pragma once

#include "main/styles/NimboColor.h"

#include <QPushButton>

#include <functional>

class DisplaySystem;
class QColorDialog;
class QScreen;

// A colour swatch button; a click opens the shared colour panel for it, and
// the panel's choices come back as `colorChosen`, opaque. One panel serves
// every well, as on a desktop with one colour picker.
class NimboColorWell : public QPushButton
{
    Q_OBJECT
public:
    explicit NimboColorWell(QWidget *parent = nullptr);
    ~NimboColorWell() override;

    NimboColor color() const { return m_color; }
    // From code: sends nothing.
    void setColor(const NimboColor &color);
    // The user's choice, as if made in the panel.
    void choose(const QColor &color);

    bool isActive() const;
    void activate();
    void deactivate();
    // Closes the shared panel, whichever well it serves.
    static void orderOutSharedPanel();
    static QColorDialog *sharedPanel();
    // The session's display layer, which puts the panel where it opens: a
    // compositor ignores a window's own move and places it itself (sway
    // centres it over the window it serves), and keeps it above that window
    // where the window manager alone would not. None: a plain move.
    static void setPanelPlacement(DisplaySystem *displays);
    // The screens covers lie on now, where the panel does not open beside
    // its window. None by default.
    static void setCoveredScreens(std::function<QList<QScreen *>()> covered);
    // Where a panel of `panel` (frame included) opens for a window framed by
    // `owner`: beside it on the screen's usable area, right, left, below or
    // above; else beside it on a screen to its right or left (`others`, their
    // usable areas); without room there either, at a screen edge over the
    // window but below the `well` and the tabs above it, else just above the
    // well, else beside the well.
    static QRect besideWindow(QSize panel, const QRect &owner, const QRect &well, const QRect &available,
                              const QList<QRect> &others = {});

    QSize sizeHint() const override;

signals:
    void colorChosen();

protected:
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    NimboColor m_color;
};
