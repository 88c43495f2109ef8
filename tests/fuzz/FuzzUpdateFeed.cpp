// The update feed as a server (or anyone between) could send it, and the
// release notes of its items: in the feed, or downloaded as Markdown or text.
#include "FuzzSupport.h"

#include "main/updates/NimboUpdateOfferModel.h"
#include "platform/UpdateFeed.h"

#include <QGuiApplication>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication application(*argc, *argv);
    FuzzSupport::isolateHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = FuzzSupport::bytes(data, size);
    if (const auto items = UpdateFeed::parse(input)) {
        for (const UpdateItem &item : *items)
            NimboUpdateOfferModel::parse(item.itemDescription, item.descriptionFormat == QLatin1String("markdown"));
        UpdateFeed::newest(*items, QStringLiteral("1.2.3"));
    }
    // The same bytes as downloaded notes.
    NimboUpdateOfferModel::parse(QString::fromUtf8(input.left(4096)), true);
    return 0;
}
