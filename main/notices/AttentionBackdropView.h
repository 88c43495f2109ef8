#pragma once

#include "main/notices/NimboReminderBackdrop.h"

#include <QImage>
#include <QWidget>

class DesktopAccessibility;
class WindowEffects;

// The full-screen layer behind the attention card: a blur layer (real blur
// only where the window manager offers it, a frosted tint above it) under a
// black dimming layer, both drawn from the person's backdrop choice and the
// desktop's reduce-transparency setting, redrawn when either changes.
class AttentionBackdropView : public QWidget
{
    Q_OBJECT
public:
    AttentionBackdropView(DesktopAccessibility *accessibility, WindowEffects *effects, QWidget *parent = nullptr);

    NimboReminderBackdrop backdrop() const { return m_backdrop; }
    // Redraws only when the value differs.
    void setBackdrop(const NimboReminderBackdrop &backdrop);
    void updateEffect();

    bool isBlurVisible() const { return m_blurPercent > 0; }
    double blurOpacity() const { return m_blurPercent / 100.0; }
    double dimOpacity() const { return m_dimPercent / 100.0; }
    // Whether the window manager is asked to blur what lies behind.
    bool requestsBlurBehind() const { return m_blurBehind; }
    // Where nothing composites the window with the desktop, what lay under it
    // is drawn from this picture of the display (null: nothing to draw).
    void setSnapshot(const QImage &snapshot);
    const QImage &snapshot() const { return m_snapshot; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void applyBlurBehind();

    DesktopAccessibility *m_accessibility;
    WindowEffects *m_effects;
    NimboReminderBackdrop m_backdrop;
    int m_blurPercent = 0;
    int m_dimPercent = 72;
    bool m_blurBehind = false;
    QImage m_snapshot;
    QImage m_painted; // the snapshot as drawn: blurred to m_paintedBlur, at the view's size
    int m_paintedBlur = -1;
};
