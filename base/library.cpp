// base/library.cpp: dlopen behind a descriptive error and an owning holder.
// The exception class errors::dlerror hides the loader's function of the same name inside its
// namespace, so the loader's is always called as ::dlerror.

#include "base/library.h"

#include "base/exception.h"

#include <dlfcn.h>

SharedLibrary::SharedLibrary(void *handle) : handle_(handle)
{
}

SharedLibrary::SharedLibrary(SharedLibrary &&other) noexcept : handle_(other.release())
{
}

SharedLibrary &SharedLibrary::operator=(SharedLibrary &&other) noexcept
{
    if (this != &other) {
        if (handle_)
            dlclose(handle_);
        handle_ = other.release();
    }
    return *this;
}

SharedLibrary::~SharedLibrary()
{
    if (handle_)
        dlclose(handle_);
}

void *SharedLibrary::release()
{
    void *handle = handle_;
    handle_ = nullptr;
    return handle;
}

SharedLibrary load_library(const std::string &path)
{
    // Clear any earlier loader error, so the text below is this call's.
    ::dlerror();
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *reason = ::dlerror();
        throw errors::dlerror("Error loading library \"" + path + "\": " + (reason ? reason : ""));
    }
    return SharedLibrary(handle);
}
