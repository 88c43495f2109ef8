#pragma once

#include <QObject>

// The desktop's accessibility display options as the cover artwork sees
// them. The application sets them from the session; artwork views follow
// `changed()`.
class NimboAccessibilityDisplayOptions : public QObject
{
    Q_OBJECT
public:
    static NimboAccessibilityDisplayOptions &shared();

    bool shouldReduceMotion() const { return m_reduceMotion; }
    void setShouldReduceMotion(bool on);

signals:
    void changed();

private:
    NimboAccessibilityDisplayOptions() = default;
    bool m_reduceMotion = false;
};
