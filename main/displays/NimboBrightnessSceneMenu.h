#pragma once

#include "main/displays/NimboBrightnessScenes.h"

#include <QMenu>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

// The "亮度场景" submenu: the present brightness of every display, which
// saved scene it matches, apply and save for day and night, restore, and
// the result of the last action. The hardware side comes in as callbacks.
class NimboBrightnessSceneMenu : public QObject
{
    Q_OBJECT
public:
    using Scene = NimboBrightnessScenes::Scene;
    struct Callbacks
    {
        std::function<bool()> canAdjust;
        std::function<QList<std::pair<QString, QString>>()> displays; // (identifier, name)
        std::function<bool(const NimboBrightnessScenes::Action &,
                           std::function<void(const QHash<QString, NimboBrightnessScenes::Outcome> &)>)>
            perform;
        std::function<void(std::function<void(const NimboBrightnessScenes::Observation &)>)> observe;
    };
    struct Report
    {
        QString successKey;
        int succeeded = 0;
        int skipped = 0;
    };

    NimboBrightnessSceneMenu(NimboBrightnessScenes &scenes, Callbacks callbacks, QObject *parent = nullptr);
    ~NimboBrightnessSceneMenu() override;

    void append(QMenu *parent);
    QMenu *menu() const { return m_menu.get(); }
    void rebuild();
    void menuWillOpen();
    void menuDidClose();
    void run(const NimboBrightnessScenes::Action &action);
    void renderStatus();

    QString sceneTitle(Scene scene, std::optional<int> connectedCount) const;
    std::optional<QString> localizedReport() const;
    QString statusText() const;

private:
    bool mayAct() const;
    void reserveRoom();
    // Status and display lines: a disabled text in a view of its own width,
    // cut short with an ellipsis past the widest a line may be.
    void setReadOnlyLabel(QAction *item, const QString &text, bool heading);
    QAction *addReadOnlyLine(const QString &text, bool heading);
    void setLineText(QAction *item, const QString &text);

    NimboBrightnessScenes &m_scenes;
    Callbacks m_callbacks;
    std::unique_ptr<QMenu> m_menu;
    QHash<Scene, QPointer<QAction>> m_sceneItems;
    QPointer<QAction> m_restoreItem, m_currentItem, m_reportSeparator, m_reportItem;
    QList<QPointer<QAction>> m_saveItems;
    QList<std::pair<std::pair<QString, QString>, QPointer<QAction>>> m_displayItems;
    std::optional<NimboBrightnessScenes::Observation> m_observation;
    int m_observationGeneration = 0;
    std::optional<Report> m_report;
};
