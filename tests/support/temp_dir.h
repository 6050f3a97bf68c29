/*
 * Gives a test its own directory through mkdtemp, and whole-file helpers that take names relative
 * to it. The constructor throws if the directory cannot be made; the destructor removes the tree,
 * so files reached through path() do not outlive the object.
 */
#pragma once
// tests/support/temp_dir.h: a private directory under /tmp, removed with its contents at the end.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

class TempDir {
public:
    TempDir()
    {
        char pattern[] = "/tmp/pravik-test-XXXXXX";
        if (!mkdtemp(pattern))
            throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        // The error_code form keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(root_, ignored);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &root() const
    {
        return root_;
    }
    std::string path(const std::string &name) const
    {
        return root_ + "/" + name;
    }
    void write(const std::string &name, const std::string &contents) const
    {
        std::ofstream(path(name), std::ios::binary) << contents;
    }
    std::string read(const std::string &name) const
    {
        std::ifstream in(path(name), std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }
    // symlink_status looks at the link itself, so a dangling link counts as existing.
    bool exists(const std::string &name) const
    {
        std::error_code ignored;
        return std::filesystem::symlink_status(path(name), ignored).type() !=
               std::filesystem::file_type::not_found;
    }

private:
    std::string root_;
};
