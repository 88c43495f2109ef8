// The property-list decoder: settings files, share files, profile forms and
// stored media references all pass through it.
#include "FuzzSupport.h"

#include "platform/PropertyList.h"
#include "platform/PropertyListXml.h"
#include "tests/support/LibplistOracle.h"

#include <plist/plist.h>

#include <utility>
#include <vector>

namespace {

// How many node levels libplist itself built, counted without recursion.
int treeHeight(plist_t root)
{
    int height = 0;
    std::vector<std::pair<plist_t, int>> pending{{root, 1}};
    while (!pending.empty()) {
        const auto [node, level] = pending.back();
        pending.pop_back();
        height = std::max(height, level);
        if (plist_get_node_type(node) == PLIST_ARRAY) {
            for (uint32_t i = 0; i < plist_array_get_size(node); ++i)
                pending.emplace_back(plist_array_get_item(node, i), level + 1);
        } else if (plist_get_node_type(node) == PLIST_DICT) {
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            for (;;) {
                char *key = nullptr;
                plist_t value = nullptr;
                plist_dict_next_item(node, it, &key, &value);
                free(key);
                if (!value)
                    break;
                pending.emplace_back(value, level + 1);
            }
            free(it);
        }
    }
    return height;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = FuzzSupport::bytes(data, size);

    // As a settings file and as an outside document.
    const PropertyList::DecodeResult decoded = PropertyList::decode(input);
    PropertyList::decode(input, 65536, 8, 20000);

    // What decodes is stored again unchanged in the binary form.
    if (decoded.ok() && PropertyList::isPropertyListValue(decoded.value)) {
        const QByteArray binary = PropertyList::encode(decoded.value, PropertyList::Format::Binary);
        const PropertyList::DecodeResult again = PropertyList::decode(binary);
        if (!again.ok() || PropertyList::normalized(again.value) != PropertyList::normalized(decoded.value))
            abort();
        PropertyList::encode(decoded.value, PropertyList::Format::Xml);
    }

    // The nesting bound holds for what libplist builds: a container at
    // level 9 at most (depth 8 below the root), and its leaves.
    constexpr int kDepth = 8;
    if (PropertyList::withinLimits(input, 20000, kDepth)) {
        plist_t root = nullptr;
        plist_from_memory(input.constData(), uint32_t(input.size()), &root);
        if (root && treeHeight(root) > kDepth + 2)
            abort();
        if (root)
            plist_free(root);

        // Where libplist reads a document too, the one-pass XML reader reads
        // the same values, but for those it leaves out as damaged, bytes it
        // reads as U+FFFD, entities a document declares (which libplist
        // leaves as they stand), and a UTF-8 byte-order mark, which XML
        // allows and libplist 2.2 refuses.
        const PropertyList::Xml::ReadResult xml = PropertyList::Xml::read(input, kDepth);
        const QByteArray withoutMark = input.startsWith("\xEF\xBB\xBF") ? input.sliced(3) : input;
        if (xml.status == PropertyList::Xml::ReadResult::Status::Read && xml.damaged.isEmpty() && xml.replaced.isEmpty()
            && !input.contains("<!ENTITY")) {
            const QVariant theirs = LibplistOracle::reading(withoutMark);
            if (theirs.isValid() && !LibplistOracle::same(xml.value, theirs))
                abort();
        }
    }
    return 0;
}
