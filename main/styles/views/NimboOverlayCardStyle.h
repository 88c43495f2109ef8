#pragma once

class QColor;
class QString;
class QWidget;

// The shared look of cards floating above the covers.
class NimboOverlayCardStyle
{
public:
    NimboOverlayCardStyle() = delete;

    // Wraps `content` in a translucent dark surface with corners of `radius`
    // and a faint light border; the content follows the surface's size.
    // With the desktop's contrast high the surface is solid, its border
    // strong and its push and tool buttons outlined 3:1, as it changes.
    static QWidget *makeSurface(QWidget *content, double radius);

    // White text at `alpha` for `widget`'s palette, full strength while the
    // desktop asks for more contrast; kept so as that setting changes.
    static void setLightText(QWidget *widget, double alpha);
    static QColor lightText(double alpha);
    // What the surface gives its push and tool buttons: nothing with the
    // desktop's usual contrast.
    static QString buttonStyleSheet();
    // Gives a control (a button, a slider) a style sheet; taking it off gives it back the card's palette.
    static void setButtonStyleSheet(QWidget *button, const QString &sheet);
    // Where the desktop asks for more contrast.
    static bool strongContrast();
};
