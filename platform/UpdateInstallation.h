#pragma once

#include <QString>

#include <optional>

// A per-user installation that an update may replace: a folder of its own
// (bin/, lib/, share/ and the marker file), owned and writable by the user,
// in a folder the user may write. The new tree takes its place by rename;
// the old one stays beside it until the relaunched program starts.
class UpdateInstallation
{
public:
    // The file that marks a folder as a whole installation of the program,
    // so that nothing else (a prefix such as ~/.local or /usr) is replaced.
    static constexpr const char *kMarker = "nimbrella-installation";
    static constexpr const char *kPreviousSuffix = ".previous";

    enum class Refusal { notFound, notOwned, notWritable, notDedicated };
    // None when `prefix` may be replaced by this user.
    static std::optional<Refusal> refusal(const QString &prefix);
    // A fresh folder (0700) beside the installation, on the same file
    // system so that the swap is a rename; empty on failure.
    static QString makeStagingFolder(const QString &prefix);
    // Whether an unpacked tree is a whole installation.
    static bool isInstallationTree(const QString &folder);
    // Moves the installation to "<prefix>.previous" and the staged tree to
    // its place; puts the old one back when the second step fails.
    static bool replace(const QString &prefix, const QString &staged, QString *error);
    // Removes the previous installation an update left behind.
    static void removePrevious(const QString &prefix);
    // The launcher of an installation.
    static QString launcher(const QString &prefix);
};
