#pragma once

#include "platform/WindowEffects.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWindow>

#include <optional>

// Records what windows ask for; tests say whether blur is on offer.
class FakeWindowEffects : public WindowEffects
{
public:
    struct Call
    {
        QPointer<QWindow> window;
        bool enabled = false;
        QRegion region;
    };

    bool isCompositing() const override { return m_compositing; }
    bool isBlurBehindAvailable() const override { return m_available; }
    void setBlurBehind(QWindow *window, bool enabled, const QRegion &region = {}) override;

    void setBlurBehindAvailable(bool available) { m_available = available; }
    void setCompositing(bool compositing) { m_compositing = compositing; }
    const QList<Call> &calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }
    // The region blurred behind `window` now, or nothing when it is off.
    std::optional<QRegion> blurBehind(const QWindow *window) const;

private:
    bool m_available = false;
    bool m_compositing = true;
    QList<Call> m_calls;
    QHash<const QWindow *, QRegion> m_blurred;
};
