// Files and folders for tests that run on Linux and under Windows alike.
// Paths are UTF-8 text, as the code under test takes them; on Windows they are handed to the
// wide file calls, so a folder named "Orlo游戏" is what it says.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>

namespace test_files {

inline std::filesystem::path FsPath(std::string_view utf8) {
    return std::filesystem::path(
        std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

inline std::string Utf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

// The whole content of a file, or empty.
inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(FsPath(path), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes bytes as the whole new content of a file; false when it could not be written.
inline bool WriteBytes(const std::string& path, std::string_view bytes) {
    std::ofstream out(FsPath(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

inline bool MakeFolder(const std::string& path) {
    std::error_code error;
    return std::filesystem::create_directory(FsPath(path), error);
}

// A new empty folder of its own below the system's temporary folder, removed with everything in
// it when the object goes. Path() has no separator at its end; Join adds one.
class TempFolder {
public:
    explicit TempFolder(std::string_view stem = "brisel") {
        std::error_code error;
        const std::filesystem::path base = std::filesystem::temp_directory_path(error);
        std::random_device seed;
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const std::filesystem::path candidate =
                base / FsPath(std::string(stem) + "-" + std::to_string(seed() % 1000000000u));
            if (std::filesystem::create_directory(candidate, error)) {
                path_ = Utf8Of(candidate);
            }
        }
    }
    ~TempFolder() {
        std::error_code error;
        if (!path_.empty()) {
            std::filesystem::remove_all(FsPath(path_), error);
        }
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string Join(std::string_view name) const {
        return path_ + Separator() + std::string(name);
    }

    static char Separator() {
#ifdef _WIN32
        return '\\';
#else
        return '/';
#endif
    }

private:
    std::string path_;
};

}  // namespace test_files
