#pragma once

#include "platform/ScreenDimmer.h"

#include <QPointer>
#include <QScreen>

#include <memory>

// Veils that remember where and how dark they show; unavailable on request
// (a desktop that lays nothing above everything).
class FakeScreenDimmer final : public ScreenDimmer
{
public:
    struct State
    {
        QPointer<QScreen> screen;
        double opacity = 0;
        bool shown = false;
        bool withinAvailableArea = false;
    };

    bool available = true;
    // The state of every veil made, in order; a veil's entry stays after it goes.
    QList<std::shared_ptr<State>> veils;

    bool isAvailable() const override { return available; }
    std::unique_ptr<ScreenVeil> createVeil() override
    {
        if (!available)
            return nullptr;
        auto state = std::make_shared<State>();
        veils.append(state);
        return std::make_unique<Veil>(state);
    }

private:
    class Veil final : public ScreenVeil
    {
    public:
        explicit Veil(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        ~Veil() override { hide(); }
        void show(QScreen *screen, double opacity, bool withinAvailableArea) override
        {
            *m_state = {screen, opacity, true, withinAvailableArea};
        }
        void hide() override { m_state->shown = false; }

    private:
        std::shared_ptr<State> m_state;
    };
};
