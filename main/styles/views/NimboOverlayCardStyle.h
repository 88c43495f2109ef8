#pragma once

class QWidget;

// The shared look of cards floating above the covers.
class NimboOverlayCardStyle
{
public:
    NimboOverlayCardStyle() = delete;

    // Wraps `content` in a translucent dark surface with corners of `radius`
    // and a faint light border; the content follows the surface's size.
    static QWidget *makeSurface(QWidget *content, double radius);
};
