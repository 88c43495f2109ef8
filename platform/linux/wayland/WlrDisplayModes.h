#pragma once

#include "platform/DisplayModes.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

struct wl_event_queue;
struct wl_proxy;
struct zwlr_output_head_v1;
struct zwlr_output_manager_v1;

// Modes of outputs on a wlroots desktop, as the compositor lists them to
// output configuration tools (wlr-output-management). Reads only: nothing
// here switches a mode. Outputs are matched by name.
class WlrDisplayModes final : public DisplayModes
{
public:
    WlrDisplayModes();
    ~WlrDisplayModes() override;

    static bool isOffered();

    std::optional<DisplayMode> currentMode(const DisplayInfo &display) override;
    std::optional<QList<DisplayMode>> modes(const DisplayInfo &display) override;
    // The desktop's own display settings: GNOME's or KDE's where they run.
    bool openDisplaySettings() override;
    bool offersDisplaySettings() const override;

    struct Mode;
    struct Head;
    // For the listeners.
    quint32 nextModeId();
    void addHead(zwlr_output_head_v1 *object);
    void removeHead(Head *head);
    void managerFinished();
    // An object announced now comes to the queue its announcer is on.
    void follow(wl_proxy *object);

private:
    // The compositor's latest description of the display's output, or null.
    const Head *head(const DisplayInfo &display);
    // The mode an output shows when it has no list: its screen's size.
    std::optional<DisplayMode> customMode(const Head &head) const;

    // Set while the first listing is read.
    wl_event_queue *m_firstListing = nullptr;
    zwlr_output_manager_v1 *m_manager = nullptr;
    std::vector<std::unique_ptr<Head>> m_heads;
    quint32 m_nextModeId = 1;
};
