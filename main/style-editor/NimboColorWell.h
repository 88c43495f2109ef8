#pragma once

#include "main/styles/NimboColor.h"

#include <QPushButton>

class QColorDialog;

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

    QSize sizeHint() const override;

signals:
    void colorChosen();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    NimboColor m_color;
};
