#pragma once

#include <QFunctionPointer>

// Parts of the program that need a library few runs use live in modules of
// their own (shared libraries beside the application module; lib/nimbrella/
// once installed), so that the library loads with the first use of the
// part, not at every start.
namespace ProgramModule {

// The entry `symbol` of the module file `name`, loaded on first use and
// kept loaded: its libraries cannot leave a running process safely. Null,
// with a warning, when the module cannot be found or loaded.
QFunctionPointer resolve(const char *name, const char *symbol);

// The table of functions that the entry `symbol` of the module `name`
// answers, or null as resolve() is.
template<typename Table>
const Table *table(const char *name, const char *symbol)
{
    using Entry = const Table *(*)();
    const auto entry = reinterpret_cast<Entry>(resolve(name, symbol));
    return entry ? entry() : nullptr;
}

} // namespace ProgramModule
