#pragma once
// base/library.h: opening shared libraries with every symbol resolved at once.
// The handle sits in a move-only holder that closes the library when it goes away.

#include <string>

// An open shared library, or none. Closing happens in the destructor; release() hands the raw
// handle over to a caller who closes it with dlclose itself.
class SharedLibrary {
public:
    SharedLibrary() = default;
    explicit SharedLibrary(void *handle);
    SharedLibrary(SharedLibrary &&other) noexcept;
    SharedLibrary &operator=(SharedLibrary &&other) noexcept;
    SharedLibrary(const SharedLibrary &) = delete;
    SharedLibrary &operator=(const SharedLibrary &) = delete;
    ~SharedLibrary();

    // The dlopen handle, for dlsym; null when the holder is empty.
    void *get() const
    {
        return handle_;
    }
    void *release();

private:
    void *handle_ = nullptr;
};

// dlopen(path, RTLD_NOW | RTLD_LOCAL). On failure (missing file, not a shared object, a symbol
// that does not resolve) throws errors::dlerror "Error loading library \"<path>\": " followed
// by the loader's own text.
SharedLibrary load_library(const std::string &path);
