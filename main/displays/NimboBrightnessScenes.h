#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class UserDefaults;

// The day and night brightness scenes and the levels a scene replaced, so
// one restore undoes a series of scene switches, also after a relaunch.
// Runs an action display by display through read and write callbacks and
// knows nothing of hardware. Main thread.
class NimboBrightnessScenes
{
public:
    enum class Scene { day, night };
    static QString name(Scene scene);
    static std::optional<Scene> sceneNamed(const QString &name);

    struct Sample
    {
        int percent = 0;
        QString method; // "hardware" or "software"
        bool operator==(const Sample &) const = default;
    };
    struct Reading
    {
        Sample sample;
        int lower = 0, upper = 100; // the percents that may be written, both included
    };
    struct Action
    {
        enum class Kind { save, apply, restore } kind = Kind::restore;
        Scene scene = Scene::day;
        static Action save(Scene s) { return {Kind::save, s}; }
        static Action apply(Scene s) { return {Kind::apply, s}; }
        static Action restore() { return {}; }
    };
    enum class Outcome { saved, applied, unchanged, unavailable, incompatible, failed };
    static QString name(Outcome outcome);
    static bool succeeded(Outcome outcome)
    {
        return outcome == Outcome::saved || outcome == Outcome::applied || outcome == Outcome::unchanged;
    }
    struct Observation
    {
        QStringList connected;            // in display order; twins occur twice
        QHash<QString, Sample> samples;   // displays that could be read
    };
    struct CurrentState
    {
        enum class Kind { scene, both, custom, undetermined } kind = Kind::undetermined;
        Scene scene = Scene::day;
        bool operator==(const CurrentState &) const = default;
    };

    using ReadCallback = std::function<void(std::optional<Reading>)>;
    using Read = std::function<void(const QString &identifier, ReadCallback)>;
    using Write = std::function<void(const QString &identifier, int percent, std::function<void(bool)>)>;
    using Completion = std::function<void(const QHash<QString, Outcome> &)>;

    static inline const QString kScenesKey = QStringLiteral("nimboBrightnessScenes");
    static inline const QString kRestoreKey = QStringLiteral("nimboBrightnessSceneRestore");

    explicit NimboBrightnessScenes(UserDefaults &defaults);

    QHash<QString, Sample> samples(Scene scene) const { return m_scenes.value(scene); }
    CurrentState currentState(const Observation &observation) const;
    void resetSavedScenes();
    // False (nothing happens, no completion) while another action runs.
    bool run(const Action &action, const QStringList &connected, Read read, Write write, Completion completion);

    bool isBusy() const { return m_busy; }
    const QSet<QString> &pending() const { return m_pending; }
    std::optional<Scene> preferredScene() const { return m_preferred; }
    static QSet<QString> uniqueIDs(const QStringList &identifiers);

private:
    struct Run;
    void step(const std::shared_ptr<Run> &run);
    void finish(const std::shared_ptr<Run> &run);
    void persistRestoreSession();
    void persistScenes();

    UserDefaults &m_defaults;
    QHash<Scene, QHash<QString, Sample>> m_scenes;
    QHash<QString, Sample> m_original;
    QSet<QString> m_pending;
    std::optional<Scene> m_preferred;
    bool m_busy = false;
    int m_revision = 0;
};
