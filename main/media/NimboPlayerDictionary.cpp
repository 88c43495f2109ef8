/*
 * Extracts four-character codes from an XML scripting definition and gathers them in one value.
 * load() finds the definition inside an application bundle and passes its bytes to fromData(),
 * which queries them by XPath through DefinitionReader and packs each code into a number with
 * code(). Required terms decide whether there is a result at all; optional ones are left empty
 * when absent.
 */
#include "main/media/NimboPlayerDictionary.h"

#include "platform/PropertyList.h"
#include "platform/XmlQuery.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The parsed definition and the lookups over it.
class DefinitionReader
{
public:
    explicit DefinitionReader(const QByteArray &data)
        : m_document(data)
    {
    }
    bool isValid() const { return m_document.isValid(); }

    std::optional<QString> attribute(const QString &xpath) const { return m_document.firstValue(xpath); }

    // Declared in the class of that name or in an extension of it.
    std::optional<QString> property(const QString &name, const QString &owner, const QString &attributeName) const
    {
        // In XPath "and" binds tighter than "or", so this reads as a class of that name, or an
        // extension of it. The names are put between single quotes unescaped and so must not
        // contain one; the callers here pass literals.
        return attribute(QStringLiteral("//*[self::class and @name='") + owner
                         + QStringLiteral("' or self::class-extension and @extends='") + owner
                         + QStringLiteral("']/property[@name='") + name + QStringLiteral("']/@") + attributeName);
    }
    std::optional<quint32> propertyCode(const QString &name, const QString &owner) const
    {
        const std::optional<QString> text = property(name, owner, QStringLiteral("code"));
        return text ? NimboPlayerDictionary::code(*text) : std::nullopt;
    }
    std::optional<NimboPlayerDictionary::Command> command(const QString &name) const
    {
        const std::optional<QString> text = attribute(QStringLiteral("//command[@name='") + name
                                                      + QStringLiteral("']/@code"));
        if (!text || text->size() != 8)
            return std::nullopt;
        // A command's code is two codes in a row: "abcdefgh" gives the class "abcd" and the ID
        // "efgh". If either half is unusable, the whole command counts as missing.
        const std::optional<quint32> eventClass = NimboPlayerDictionary::code(text->left(4));
        const std::optional<quint32> eventID = NimboPlayerDictionary::code(text->mid(4));
        if (!eventClass || !eventID)
            return std::nullopt;
        return NimboPlayerDictionary::Command{*eventClass, *eventID};
    }
    std::optional<quint32> code(const QString &xpath) const
    {
        const std::optional<QString> text = attribute(xpath);
        return text ? NimboPlayerDictionary::code(*text) : std::nullopt;
    }

private:
    XmlQuery m_document;
};

} // namespace

std::optional<quint32> NimboPlayerDictionary::code(const QString &text)
{
    // The length is counted in UTF-8 bytes, not characters: two accented letters can also make
    // four bytes, but the range check below turns them away.
    const QByteArray bytes = text.toUtf8();
    if (bytes.size() != 4)
        return std::nullopt;
    quint32 value = 0;
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7E)
            return std::nullopt;
        // "play" has the bytes 0x70, 0x6C, 0x61 and 0x79 and becomes 0x706C6179.
        value = (value << 8) | byte;
    }
    return value;
}

std::optional<NimboPlayerDictionary> NimboPlayerDictionary::fromData(const QByteArray &data)
{
    const DefinitionReader reader(data);
    if (!reader.isValid())
        return std::nullopt;
    const QString application = QStringLiteral("application");
    const QString track = QStringLiteral("track");
    // The enumeration is recognised by its contents, not its name: it must hold both enumerators,
    // so one that has just "paused" is passed over.
    const QString stateEnumeration =
        QStringLiteral("//enumeration[enumerator/@name='playing' and enumerator/@name='paused']");

    NimboPlayerDictionary d;
    const std::optional<quint32> playerState = reader.propertyCode(QStringLiteral("player state"), application);
    const std::optional<quint32> playing = reader.code(stateEnumeration + QStringLiteral("/enumerator[@name='playing']/@code"));
    const std::optional<quint32> paused = reader.code(stateEnumeration + QStringLiteral("/enumerator[@name='paused']/@code"));
    const std::optional<quint32> currentTrack = reader.propertyCode(QStringLiteral("current track"), application);
    std::optional<quint32> trackName = reader.propertyCode(QStringLiteral("name"), track);
    // The reader does not follow inheritance between classes, so a name declared on "item" instead
    // of "track" has to be looked up there explicitly. The persistent ID below is treated
    // likewise.
    if (!trackName)
        trackName = reader.propertyCode(QStringLiteral("name"), QStringLiteral("item"));
    const std::optional<Command> playPause = reader.command(QStringLiteral("playpause"));
    const std::optional<Command> next = reader.command(QStringLiteral("next track"));
    const std::optional<Command> previous = reader.command(QStringLiteral("previous track"));
    // Each of these is dereferenced below without another check, so a new required term has to
    // join this test.
    if (!playerState || !playing || !paused || !currentTrack || !trackName || !playPause || !next || !previous)
        return std::nullopt;
    d.playerState = *playerState;
    d.playing = *playing;
    d.paused = *paused;
    d.currentTrack = *currentTrack;
    d.trackName = *trackName;
    d.playPause = *playPause;
    d.next = *next;
    d.previous = *previous;

    d.artist = reader.propertyCode(QStringLiteral("artist"), track);
    d.volume = reader.propertyCode(QStringLiteral("sound volume"), application);
    d.mute = reader.propertyCode(QStringLiteral("mute"), application);
    Artwork artwork;
    artwork.persistentID = reader.propertyCode(QStringLiteral("persistent ID"), track);
    if (!artwork.persistentID)
        artwork.persistentID = reader.propertyCode(QStringLiteral("persistent ID"), QStringLiteral("item"));
    artwork.databaseID = reader.propertyCode(QStringLiteral("database ID"), track);
    artwork.album = reader.propertyCode(QStringLiteral("album"), track);
    d.trackDuration = reader.propertyCode(QStringLiteral("duration"), track);
    // The duration is stored twice because trackDuration must be there even when the artwork is
    // dropped below.
    artwork.duration = d.trackDuration;
    d.playerPosition = reader.propertyCode(QStringLiteral("player position"), application);
    if (d.playerPosition) {
        const std::optional<QString> access =
            reader.property(QStringLiteral("player position"), application, QStringLiteral("access"));
        // In an sdef a property without an access attribute can be read and written, so a plain
        // "r" alone rules out seeking.
        d.canSetPlayerPosition = !access || *access != QLatin1String("r");
    }
    const std::optional<quint32> artworkClass = reader.code(QStringLiteral("//class[@name='artwork']/@code"));
    const std::optional<quint32> rawData = reader.propertyCode(QStringLiteral("raw data"), QStringLiteral("artwork"));
    // A cover is of use if its track can be told from others: by persistent ID, by database ID, or
    // by artist, album and duration together. Artist and album without a duration do not suffice;
    // the dictionary is then still returned, with artwork left empty.
    const bool identifiable = artwork.persistentID || artwork.databaseID
                              || (d.artist && artwork.album && artwork.duration);
    if (artworkClass && rawData && identifiable) {
        artwork.artworkClass = *artworkClass;
        artwork.rawData = *rawData;
        d.artwork = artwork;
    }
    return d;
}

std::optional<NimboPlayerDictionary> NimboPlayerDictionary::load(const QString &bundle)
{
    const QDir contents(bundle + QStringLiteral("/Contents"));
    if (!QFileInfo(bundle).isDir())
        return std::nullopt;
    const QDir resources(contents.filePath(QStringLiteral("Resources")));
    QString path;
    QFile info(contents.filePath(QStringLiteral("Info.plist")));
    if (info.open(QIODevice::ReadOnly)) {
        const PropertyList::DecodeResult plist = PropertyList::decode(info.read(maximumDefinitionBytes + 1),
                                                                      maximumDefinitionBytes);
        const QVariant named = plist.ok() ? plist.value.toMap().value(QStringLiteral("OSAScriptingDefinition"))
                                          : QVariant();
        // Exactly that resource, no extension added, never a path elsewhere.
        if (named.metaType().id() == QMetaType::QString) {
            const QString name = named.toString();
            // The name "." passes the text checks but is a directory, so isFile() turns it down.
            if (!name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String("..")
                && QFileInfo(resources.filePath(name)).isFile())
                path = resources.filePath(name);
        }
    }
    // An unreadable Info.plist, a value of the wrong type and a refused name all end up here.
    // Sorting by name makes the choice the same on each run when there are several definitions.
    if (path.isEmpty()) {
        const QStringList found = resources.entryList({QStringLiteral("*.sdef")}, QDir::Files, QDir::Name);
        if (found.isEmpty())
            return std::nullopt;
        path = resources.filePath(found.first());
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Asking for one byte more than the limit tells a file of exactly 1 MiB, which passes, from a
    // larger one, which is refused instead of being parsed cut short.
    const QByteArray data = file.read(maximumDefinitionBytes + 1);
    // A read that fails midway can return a short array that the size test would let through,
    // hence the error check.
    if (data.size() > maximumDefinitionBytes || file.error() != QFileDevice::NoError)
        return std::nullopt;
    return fromData(data);
}
