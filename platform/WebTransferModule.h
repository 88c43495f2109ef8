#pragma once

#include "platform/WebTransfer.h"

// What the network module offers, looked up by its one entry.
struct WebTransferFunctions
{
    WebTransfer *(*start)(const WebTransfer::Request &request, WebTransfer::Events events);
};

#define NIMBRELLA_WEB_TRANSFER_ENTRY "nimbrella_web_transfer"
