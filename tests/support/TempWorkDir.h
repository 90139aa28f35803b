// Runs a test in a fresh temporary working folder and removes it afterwards.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

class TempWorkDir
{
public:
    TempWorkDir()
    {
        // The previous folder is saved so that the destructor can go back to it before removing
        // the temporary one.
        m_old = std::filesystem::current_path();
        char tmpl[] = "/tmp/quorvex-test-XXXXXX";
        m_dir = mkdtemp(tmpl);
        std::filesystem::current_path(m_dir);
    }
    ~TempWorkDir()
    {
        std::filesystem::current_path(m_old);
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(m_dir, ec);
    }
    const std::string& Path() const { return m_dir; }

private:
    std::filesystem::path m_old;
    std::string m_dir;
};

inline std::string ReadFileBytes(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    // Reads every byte unchanged; a file that cannot be opened gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
