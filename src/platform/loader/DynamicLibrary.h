#pragma once
// A shared library opened at run time. Symbols are bound at once and kept local to the
// library (RTLD_NOW | RTLD_LOCAL). The library stays loaded when the handle goes away,
// because function pointers taken from it may outlive the handle; unload() or
// UnloadPolicy::onDestruction closes it when the caller knows that none do.

#include <QString>
#include <optional>

namespace qmd {

struct DynamicLibraryOpenResult;

class DynamicLibrary {
public:
    enum class UnloadPolicy { never, onDestruction };

    using OpenResult = DynamicLibraryOpenResult;

    struct SymbolResult {
        void *address = nullptr;
        QString error; // the loader's message when the symbol is missing
        bool found() const { return error.isEmpty(); }
    };

    static OpenResult open(const QString &path, UnloadPolicy policy = UnloadPolicy::never);

    DynamicLibrary(DynamicLibrary &&other) noexcept;
    DynamicLibrary &operator=(DynamicLibrary &&other) noexcept;
    DynamicLibrary(const DynamicLibrary &) = delete;
    DynamicLibrary &operator=(const DynamicLibrary &) = delete;
    ~DynamicLibrary();

    SymbolResult symbol(const char *name) const;

    // The symbol as a function pointer, or nullptr when it is missing.
    template <typename Function>
    Function *function(const char *name) const
    {
        return reinterpret_cast<Function *>(symbol(name).address);
    }

    bool isLoaded() const { return handle_ != nullptr; }
    const QString &path() const { return path_; }

    // Closes the library; later lookups fail. False when it was not open or the loader
    // refused.
    bool unload();

private:
    DynamicLibrary(void *handle, QString path, UnloadPolicy policy);

    void *handle_ = nullptr;
    QString path_;
    UnloadPolicy policy_ = UnloadPolicy::never;
};

struct DynamicLibraryOpenResult {
    std::optional<DynamicLibrary> library;
    QString error; // the loader's message when library is empty
};

// Binds `field` to the library's symbol `name`; false (and `field` untouched) when it is missing.
template <typename Pointer>
bool bindSymbol(const DynamicLibrary &library, Pointer &field, const char *name)
{
    const DynamicLibrary::SymbolResult symbol = library.symbol(name);
    if (!symbol.found() || !symbol.address)
        return false;
    field = reinterpret_cast<Pointer>(symbol.address);
    return true;
}

} // namespace qmd
