#pragma once

// The real program's settings window as a user reaches it: opened by a
// second launch, read over the accessibility bus, clicked with the pointer.
// For tests run by tests/support/run-on-xvfb.sh.
#include "support/AccessibilityBus.h"
#include "support/AutomationProcess.h"

#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

class SettingsOverAccessibility
{
public:
    SettingsOverAccessibility(AccessibilityBus &bus, AutomationProcess &app, QString windowTitle)
        : m_bus(bus), m_app(app), m_windowTitle(std::move(windowTitle))
    {
    }

    // The bus name of the program's objects; empty when it offers none.
    QString attach()
    {
        m_service = m_bus.serviceOf(m_app.app.processId());
        return m_service;
    }

    // The window's title changes with the interface language.
    void setWindowTitle(const QString &title) { m_windowTitle = title; }

    // Opens the settings by launching the program again.
    void openWindow()
    {
        QProcess second;
        second.setProcessEnvironment(m_app.environment);
        second.start(m_app.executable(), {});
        ASSERT_TRUE(second.waitForFinished(15000)) << "a second launch hands over and ends";
    }

    // Opens the settings and goes to the page whose tab is `tab`.
    void openPage(const QString &tab)
    {
        openWindow();
        std::optional<SpiNode> button;
        ASSERT_TRUE(waitUntilShown([&] {
            button = showing(tab);
            return button.has_value();
        })) << "the settings window's tab " << tab.toStdString();
        click(*button);
    }

    // A pointer's click, as a user makes it.
    // Below the settings window's edge the page is first scrolled, with the wheel.
    void click(const SpiNode &node)
    {
        const std::optional<SpiNode> window = showing(m_windowTitle, QStringLiteral("frame"));
        const std::optional<QRect> frame = window ? m_bus.extents(window->reference) : std::nullopt;
        std::optional<QRect> box = m_bus.extents(node.reference);
        for (int wheel = 0; frame && box && box->bottom() > frame->bottom() - 8 && wheel < 40; ++wheel) {
            QProcess::execute(QStringLiteral("xdotool"),
                              {QStringLiteral("mousemove"), QString::number(box->center().x()),
                               QString::number(frame->center().y()), QStringLiteral("click"), QStringLiteral("5")});
            QThread::msleep(50);
            box = m_bus.extents(node.reference);
        }
        ASSERT_TRUE(box) << node.name.toStdString();
        clickAt(box->center());
    }

    static void clickAt(const QPoint &at)
    {
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()),
                                                      QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
    }

    // Opens the combo box that shows `current` and picks `item` from its
    // list. A closed list's items are showing too, placed nowhere: the item
    // is taken inside the open list.
    void choose(const QString &current, const QString &item)
    {
        std::optional<SpiNode> box;
        ASSERT_TRUE(waitUntilShown([&] {
            for (const SpiNode &node : shown(QStringLiteral("combo box")))
                if (node.text == current)
                    box = node;
            return box.has_value();
        })) << "a combo box showing " << current.toStdString();
        click(*box);
        std::optional<QRect> at;
        ASSERT_TRUE(waitUntilShown([&] {
            std::optional<QRect> list;
            for (const SpiNode &node : m_bus.tree(m_service)) {
                if (!node.showing)
                    continue;
                if (node.role == QLatin1String("list"))
                    list = m_bus.extents(node.reference);
                else if (list && node.role == QLatin1String("list item") && node.name == item)
                    if (const std::optional<QRect> box = m_bus.extents(node.reference); box && list->contains(box->topLeft()))
                        at = box->intersected(*list);
            }
            return at.has_value();
        })) << item.toStdString() << " in the list of " << current.toStdString();
        clickAt(at->center());
    }

    // Waits for the showing object called `name` and of `role` and clicks it;
    // with no role, any object but a label, which a click does nothing to.
    void clickWhenShown(const QString &name, const QString &role = {})
    {
        std::optional<SpiNode> node;
        ASSERT_TRUE(waitUntilShown([&] {
            node = showing(name, role, role.isEmpty() ? QStringLiteral("label") : QString());
            return node.has_value();
        })) << name.toStdString() << " in: " << shownNames().join(QStringLiteral(" | ")).toStdString();
        click(*node);
    }

    // The first showing object called `name`, of `role` when one is given,
    // of any role but `unlessRole` otherwise.
    std::optional<SpiNode> showing(const QString &name, const QString &role = {}, const QString &unlessRole = {})
    {
        for (const SpiNode &node : m_bus.tree(m_service))
            if (node.showing && node.name == name && (role.isEmpty() || node.role == role)
                && (unlessRole.isEmpty() || node.role != unlessRole))
                return node;
        return std::nullopt;
    }

    // The showing objects' names, in the tree's order.
    QStringList shownNames()
    {
        QStringList names;
        for (const SpiNode &node : m_bus.tree(m_service))
            if (node.showing)
                names << node.name;
        return names;
    }

    QList<SpiNode> shown(const QString &role)
    {
        QList<SpiNode> nodes;
        for (const SpiNode &node : m_bus.tree(m_service))
            if (node.showing && node.role == role)
                nodes << node;
        return nodes;
    }

private:
    AccessibilityBus &m_bus;
    AutomationProcess &m_app;
    QString m_windowTitle;
    QString m_service;
};
