/*
 * Hands each transfer to the network module, whose function table is looked up once; a failed
 * lookup is kept too, so later calls also return null.
 */
#include "platform/WebTransfer.h"

#include "platform/ProgramModule.h"
#include "platform/WebTransferModule.h"

std::unique_ptr<WebTransfer> WebTransfer::start(const Request &request, Events events)
{
    static const WebTransferFunctions *functions =
        ProgramModule::table<WebTransferFunctions>(NIMBRELLA_NETWORK_MODULE, NIMBRELLA_WEB_TRANSFER_ENTRY);
    if (!functions)
        return nullptr;
    return std::unique_ptr<WebTransfer>(functions->start(request, std::move(events)));
}
