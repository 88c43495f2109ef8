// Which video files the installed decoders play, in the module
// "nimbrella-multimedia". Qt's own list of decodable formats leaves out every
// container whose demuxer states no output types (MP4, QuickTime, WebM), so
// the media framework's registry is asked directly: a type is playable when
// a demuxer reads its container and a decoder reads one of its usual video
// codecs, both of a rank that playback picks.
#include <QStringList>

#include <gst/gst.h>

#include <initializer_list>

namespace {

bool someElementReads(GstElementFactoryListType kind, const char *caps)
{
    GList *all = gst_element_factory_list_get_elements(kind, GST_RANK_MARGINAL);
    GstCaps *wanted = gst_caps_from_string(caps);
    GList *readers = gst_element_factory_list_filter(all, wanted, GST_PAD_SINK, FALSE);
    const bool found = readers != nullptr;
    gst_plugin_feature_list_free(readers);
    gst_caps_unref(wanted);
    gst_plugin_feature_list_free(all);
    return found;
}

struct Candidate
{
    const char *type;
    const char *container;
    std::initializer_list<const char *> codecs;
};

} // namespace

extern "C" __attribute__((visibility("default"))) QStringList nimbrella_media_playable_video_types()
{
    if (!gst_init_check(nullptr, nullptr, nullptr))
        return {};
    static const std::initializer_list<const char *> mpeg4Codecs{"video/x-h264", "video/x-h265",
                                                                 "video/mpeg, mpegversion=(int)4, systemstream=(boolean)false"};
    static const Candidate candidates[] = {
        {"video/mp4", "video/quicktime", mpeg4Codecs},
        {"video/quicktime", "video/quicktime", mpeg4Codecs},
        {"video/webm", "video/webm", {"video/x-vp8", "video/x-vp9", "video/x-av1"}},
    };
    QStringList playable;
    for (const Candidate &candidate : candidates) {
        if (!someElementReads(GST_ELEMENT_FACTORY_TYPE_DEMUXER, candidate.container))
            continue;
        for (const char *codec : candidate.codecs) {
            if (someElementReads(GstElementFactoryListType(GST_ELEMENT_FACTORY_TYPE_DECODER | GST_ELEMENT_FACTORY_TYPE_MEDIA_VIDEO),
                                 codec)) {
                playable << QString::fromLatin1(candidate.type);
                break;
            }
        }
    }
    return playable;
}
