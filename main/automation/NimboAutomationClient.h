#pragma once

// The assistant client that the user picked for a connection test.
enum class NimboAutomationClient {
    codexDesktop,
    codexCLI,
    claudeDesktop,
    claudeCLI,
    antigravity,
};
