#pragma once

#include "platform/UpdateFramework.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The update feed: an RSS document whose items announce releases, with the
// program's own elements for versions, notes, flags and the archive's
// signature. Reading is bounded; an item missing what it needs is skipped.
//
//   <rss xmlns:nimbrella="urn:local.prototype.nimbrella:update-feed"><channel>
//     <item>
//       <nimbrella:version>200</nimbrella:version>
//       <nimbrella:displayVersion>2.0</nimbrella:displayVersion>
//       <pubDate>Tue, 01 Dec 2026 10:00:00 +0000</pubDate>
//       <description nimbrella:format="markdown">…</description>
//       <nimbrella:releaseNotes>https://…/2.0.md</nimbrella:releaseNotes>
//       <nimbrella:fullReleaseNotes>https://…/changelog</nimbrella:fullReleaseNotes>
//       <nimbrella:critical/> <nimbrella:informationOnly/> <nimbrella:majorUpgrade/>
//       <enclosure url="https://…/Nimbrella-2.0.tar.xz" length="…"
//                  nimbrella:signature="<base64 Ed25519>" nimbrella:installationType="application"/>
//     </item>
//   </channel></rss>
class UpdateFeed
{
public:
    static constexpr const char *kNamespace = "urn:local.prototype.nimbrella:update-feed";
    static constexpr qsizetype kMaximumBytes = 1 << 20;
    static constexpr int kMaximumItems = 500;
    static constexpr qsizetype kMaximumTextLength = 65536;

    // None when the document is not a feed (too large, not XML, no channel).
    static std::optional<QList<UpdateItem>> parse(const QByteArray &document);

    // Dotted build numbers compared part by part, numerically where both
    // parts are numbers; negative, zero or positive like strcmp.
    static int compareVersions(const QString &a, const QString &b);
    // The newest item newer than `installed`, other than `skipped`.
    static std::optional<UpdateItem> newest(const QList<UpdateItem> &items, const QString &installed,
                                            const QString &skipped = QString());
};
