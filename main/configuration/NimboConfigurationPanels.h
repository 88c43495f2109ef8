#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

// The desktop's file panels of the configuration page, each a sheet of the
// settings window answering with the chosen path, or none when cancelled.
// Tests replace them.
struct NimboConfigurationPanels
{
    using Done = std::function<void(std::optional<QString>)>;
    using Panel = std::function<void(QWidget *window, Done done)>;

    // A file to write an exported configuration to.
    Panel exportFile = chooseExportFile;
    // A configuration file to import.
    Panel importFile = chooseImportFile;
    // The folder to keep in step with other computers.
    Panel folder = chooseFolder;

    static void chooseExportFile(QWidget *window, Done done);
    static void chooseImportFile(QWidget *window, Done done);
    static void chooseFolder(QWidget *window, Done done);
};
