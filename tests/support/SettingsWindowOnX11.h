#pragma once

// The real program's settings window on an X server, as a user reaches it:
// opened by a second launch, read and pressed over the accessibility bus,
// clicked with xdotool. For tests run by tests/support/run-on-xvfb.sh.
#include "support/AccessibilityBus.h"
#include "support/AutomationProcess.h"

#include <QPoint>
#include <QProcess>

#include <gtest/gtest.h>

class SettingsWindowOnX11 : public ::testing::Test
{
protected:
    // Opens the settings as a user does, by launching the program again, and
    // goes to the page whose tab is `tab`.
    void openPage(const QString &tab)
    {
        QProcess second;
        second.setProcessEnvironment(app.environment);
        second.start(QStringLiteral(NIMBRELLA_EXECUTABLE), {});
        ASSERT_TRUE(second.waitForFinished(15000)) << "a second launch hands over and ends";
        std::optional<SpiNode> button;
        ASSERT_TRUE(waitUntilShown([&] {
            button = showing(tab);
            return button.has_value();
        })) << "the settings window's tab " << tab.toStdString();
        click(*button);
    }

    // A pointer's click: the accessible action of a checkable button only
    // toggles it, which the pages, listening for clicks, don't hear.
    // Below the window's edge the page is first scrolled, with the wheel.
    void click(const SpiNode &node)
    {
        const std::optional<SpiNode> window = showing(QStringLiteral("Nimbrella 设置"), QStringLiteral("frame"));
        ASSERT_TRUE(window);
        const std::optional<QRect> frame = accessibility.extents(window->reference);
        std::optional<QRect> box = accessibility.extents(node.reference);
        for (int wheel = 0; frame && box && box->bottom() > frame->bottom() - 8 && wheel < 40; ++wheel) {
            QProcess::execute(QStringLiteral("xdotool"),
                              {QStringLiteral("mousemove"), QString::number(box->center().x()),
                               QString::number(frame->center().y()), QStringLiteral("click"), QStringLiteral("5")});
            QThread::msleep(50);
            box = accessibility.extents(node.reference);
        }
        ASSERT_TRUE(box) << node.name.toStdString();
        const QPoint at = box->center();
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()),
                                                      QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
    }

    // The first showing object called `name` (and of `role`, when given).
    std::optional<SpiNode> showing(const QString &name, const QString &role = {})
    {
        for (const SpiNode &node : accessibility.tree(service))
            if (node.showing && node.name == name && (role.isEmpty() || node.role == role))
                return node;
        return std::nullopt;
    }

    // The showing objects' names, in the tree's order.
    QStringList shownNames()
    {
        QStringList names;
        for (const SpiNode &node : accessibility.tree(service))
            if (node.showing)
                names << node.name;
        return names;
    }

    AccessibilityBus accessibility;
    AutomationProcess app;
    QString service;
};
