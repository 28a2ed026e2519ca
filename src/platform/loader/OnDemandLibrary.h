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

} // namespace qmd

// A table member named and typed as the library's own declaration of `name`.
#define QMD_ON_DEMAND_FUNCTION(name) decltype(&::name) name = nullptr
#define QMD_BIND_ON_DEMAND(library, table, name) ::qmd::bindSymbol(library, (table).name, #name)
