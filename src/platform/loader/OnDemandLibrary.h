#pragma once
// Libraries the program can start without (text recognition, speech, HEIC pictures): each is
// opened the first time a feature needs it, not at start, and stays open for the process's
// life. A feature binds the functions it calls into a table of its own, declared with
// QMD_ON_DEMAND_FUNCTION from the library's own header (so each pointer has the header's
// type) and filled with QMD_BIND_ON_DEMAND; a library that is missing, or lacks a function,
// gives no table and the feature answers as it does when it cannot run.

#include "platform/loader/DynamicLibrary.h"

#include <QString>

namespace qmd {

// The library by file name (a soname the loader finds), or the loader's message.
DynamicLibrary::OpenResult openOnDemandLibrary(const QString &fileName);

// Tests only. From now on, openOnDemandLibrary(fileName) opens `replacement` instead; a feature
// that already opened its library keeps it.
void redirectOnDemandLibraryForTesting(const QString &fileName, const QString &replacement);

// Binds `field` to the library's symbol `name`; false when it is missing.
template <typename Pointer>
bool bindOnDemand(const DynamicLibrary &library, Pointer &field, const char *name)
{
    const DynamicLibrary::SymbolResult symbol = library.symbol(name);
    if (!symbol.found() || !symbol.address)
        return false;
    field = reinterpret_cast<Pointer>(symbol.address);
    return true;
}

} // namespace qmd

// A table member named and typed as the library's own declaration of `name`.
#define QMD_ON_DEMAND_FUNCTION(name) decltype(&::name) name = nullptr
#define QMD_BIND_ON_DEMAND(library, table, name) ::qmd::bindOnDemand(library, (table).name, #name)
