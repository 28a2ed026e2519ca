/*
 * Checks opening a shared library at run time, calling into it, and reporting failures. An open
 * result holds either a library or an error text, and symbols are looked up through that library
 * until it is unloaded or moved from. The last test also needs a probe that asks the dynamic
 * linker itself, because the wrapper's own state can't show whether the code is still mapped.
 */
#include "platform/loader/DynamicLibrary.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

using namespace qmd;

namespace {

bool isResident(const char *soname)
{
    // RTLD_NOLOAD never loads anything; it yields a handle only for a library already resident.
    // That handle counts as a reference, so it is closed again.
    void *handle = dlopen(soname, RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

} // namespace

TEST(LoaderDynamicLibrary, LoadsALibraryAndCallsIntoIt)
{
    DynamicLibrary::OpenResult opened = DynamicLibrary::open("libm.so.6");
    ASSERT_TRUE(opened.library) << opened.error.toStdString();
    EXPECT_TRUE(opened.error.isEmpty());
    auto *cosine = opened.library->function<double(double)>("cos");
    ASSERT_NE(cosine, nullptr);
    EXPECT_EQ(cosine(0.0), 1.0);
}

TEST(LoaderDynamicLibrary, FailuresComeBackAsMessages)
{
    DynamicLibrary::OpenResult missing = DynamicLibrary::open("/nonexistent/libnothing.so");
    EXPECT_FALSE(missing.library);
    EXPECT_TRUE(missing.error.contains("libnothing.so")) << missing.error.toStdString();

    DynamicLibrary::OpenResult opened = DynamicLibrary::open("libm.so.6");
    ASSERT_TRUE(opened.library);
    DynamicLibrary::SymbolResult absent = opened.library->symbol("qmd_no_such_symbol");
    EXPECT_FALSE(absent.found());
    EXPECT_EQ(absent.address, nullptr);
    EXPECT_TRUE(absent.error.contains("qmd_no_such_symbol")) << absent.error.toStdString();
    // The typed lookup has no error text; a missing symbol is just a null pointer.
    EXPECT_EQ(opened.library->function<void()>("qmd_no_such_symbol"), nullptr);

    EXPECT_TRUE(opened.library->unload());
    EXPECT_FALSE(opened.library->isLoaded());
    EXPECT_FALSE(opened.library->symbol("cos").found());
    EXPECT_FALSE(opened.library->unload());
}

TEST(LoaderDynamicLibrary, LoadsWhatIsNotYetLoadedAndKeepsItAfterTheHandleGoes)
{
    // A library the process does not already use; loading flags that only look for a
    // resident library would fail here.
    const char *soname = "libcrypt.so.1";
    ASSERT_FALSE(isResident(soname)) << "pick a library the test executable does not link";
    {
        DynamicLibrary::OpenResult opened = DynamicLibrary::open(soname);
        ASSERT_TRUE(opened.library) << opened.error.toStdString();
        EXPECT_TRUE(opened.library->symbol("crypt").found());
        // The moved-to object takes over the handle, leaving the source unloaded. Both are gone
        // when the block ends, before residency is checked again.
        DynamicLibrary moved = std::move(*opened.library);
        EXPECT_TRUE(moved.isLoaded());
        EXPECT_FALSE(opened.library->isLoaded());
    }
    EXPECT_TRUE(isResident(soname));
}
