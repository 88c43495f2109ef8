#pragma once

#include <QPointer>
#include <QWidget>

class CoverWindow;
class QGraphicsOpacityEffect;

// The restore panel: the small area that carries the restore button (or the
// position editor's strip), drawn inside the cover it sits on so that it is
// above that cover wherever the cover is. It fades by its own opacity and is
// taken off entirely once faded out, so nothing of it stays on screen, with
// or without a compositor.
class RestorePanel : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(double opacity READ opacity WRITE setOpacity)
public:
    explicit RestorePanel(const QString &title);

    // Moves the panel onto `cover`, at `frame` in screen coordinates.
    void place(CoverWindow *cover, const QRect &frame);
    CoverWindow *cover() const;
    // The panel's rectangle in screen coordinates.
    QRect screenFrame() const;

    // Ordered in, the panel belongs on its cover (shown or faded out);
    // ordered out, it is on no cover.
    void orderIn();
    void orderOut();
    bool isOnScreen() const;

    double opacity() const { return m_opacity; }
    void setOpacity(double opacity);
    // Fades to shown or hidden over `durationMs` (at once for 0); a hidden
    // panel lets the mouse through, one fading in takes it from the start.
    void fade(bool shown, int durationMs);

private:
    void applyVisibility();

    QPointer<CoverWindow> m_cover;
    QGraphicsOpacityEffect *m_effect;
    double m_opacity = 1;
    bool m_orderedIn = false;
    // The last fade was towards shown: drawn from its start, so that a click
    // arriving with the movement that brought it back finds it.
    bool m_shownByFade = false;
};
