#pragma once

#include <QDBusContext>
#include <QHash>
#include <QObject>
#include <QRect>
#include <QString>

#include <optional>

// Where KWin shows each of the program's own windows, which a Wayland
// client is never told: a KWin script loaded for the program's lifetime
// follows its windows in KWin's window list (mapped, moved, resized by the
// user or by KWin, closed) and reports each frame back over the session bus
// to an object of the program's. Only reports from KWin's own bus name count.
class KWinWindowList final : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.nimbrella.KWinWindowList")
public:
    // The one list of the program, started on first use; none where KWin
    // does not answer or took no script.
    static KWinWindowList *instance();
    ~KWinWindowList() override;

    // The frame, decorations included, on the layout of all outputs, of the
    // shown window titled `title`; none while KWin has not reported one.
    std::optional<QRect> frameOf(const QString &title) const;

public slots:
    // Called by the script only. `frame` is "x,y,width,height".
    Q_NOREPLY void windowShown(const QString &id, const QString &caption, const QString &frame);
    Q_NOREPLY void windowGone(const QString &id);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit KWinWindowList(QObject *parent);
    bool start();
    bool fromKWin();

    struct Window {
        QString caption;
        QRect frame;
    };
    QHash<QString, Window> m_windows;
    QString m_plugin;
    // KWin's unique name on the bus.
    QString m_kwin;
};
