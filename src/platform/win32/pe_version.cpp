// Reads the FileVersion string of a PE image (pe_version.h) without loading it.
#include "platform/win32/pe_version.h"

#include <vector>

#include "util/text.h"

namespace platform::win32 {
namespace {

constexpr uint32_t kVersionType = 16;           // RT_VERSION
constexpr size_t kLargestVersionBlock = 65536;  // a block's length is 16 bits
constexpr int kResourceLevels = 3;              // type, name, language

class Image {
public:
    Image(uint64_t size, const ReadBytesAt& read) : m_size(size), m_read(read) {}

    bool U16(uint64_t offset, uint32_t& value) const {
        uint8_t b[2];
        if (!Bytes(offset, b, 2)) {
            return false;
        }
        value = b[0] | (b[1] << 8);
        return true;
    }
    bool U32(uint64_t offset, uint32_t& value) const {
        uint8_t b[4];
        if (!Bytes(offset, b, 4)) {
            return false;
        }
        value = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
        return true;
    }
    bool Bytes(uint64_t offset, void* data, size_t size) const {
        return offset <= m_size && size <= m_size - offset && m_read(offset, data, size);
    }

    // The headers: where the sections are and where the resource tree starts.
    bool ReadHeaders() {
        uint32_t mz = 0;
        uint32_t pe = 0;
        uint32_t signature = 0;
        if (!U16(0, mz) || mz != 0x5a4d || !U32(0x3c, pe) || !U32(pe, signature) ||
            signature != 0x00004550) {
            return false;
        }
        uint32_t sections = 0;
        uint32_t optionalSize = 0;
        uint32_t magic = 0;
        if (!U16(pe + 6, sections) || !U16(pe + 20, optionalSize) || !U16(pe + 24, magic)) {
            return false;
        }
        const uint64_t optional = static_cast<uint64_t>(pe) + 24;
        uint64_t directories = 0;
        uint64_t countAt = 0;
        if (magic == 0x10b) {  // PE32
            countAt = optional + 92;
            directories = optional + 96;
        } else if (magic == 0x20b) {  // PE32+
            countAt = optional + 108;
            directories = optional + 112;
        } else {
            return false;
        }
        uint32_t count = 0;
        if (!U32(countAt, count) || count < 3 || directories + 3 * 8 > optional + optionalSize) {
            return false;
        }
        if (!U32(directories + 2 * 8, m_resourceRva) || m_resourceRva == 0) {
            return false;
        }
        m_sections = optional + optionalSize;
        m_sectionCount = sections;
        return ResourceOffset(m_resourceRva, 16, m_resourceBase);
    }

    // The file offset of length bytes at rva, which must lie in one section's raw data.
    bool ResourceOffset(uint64_t rva, uint64_t length, uint64_t& offset) const {
        for (uint32_t i = 0; i < m_sectionCount; ++i) {
            const uint64_t header = m_sections + static_cast<uint64_t>(i) * 40;
            uint32_t address = 0;
            uint32_t rawSize = 0;
            uint32_t rawAt = 0;
            if (!U32(header + 12, address) || !U32(header + 16, rawSize) ||
                !U32(header + 20, rawAt)) {
                return false;
            }
            if (rva >= address && rva - address < rawSize && length <= rawSize - (rva - address)) {
                offset = rawAt + (rva - address);
                return offset <= m_size && length <= m_size - offset;
            }
        }
        return false;
    }

    // Follows the resource tree from its root: the entry of the given id at the first level (or
    // the first entry where id is 0), then the first entry below; the data entry's place.
    bool FindVersionData(uint64_t& offset, uint32_t& size) const {
        uint64_t directory = m_resourceBase;
        for (int level = 0; level < kResourceLevels; ++level) {
            uint32_t named = 0;
            uint32_t ids = 0;
            if (!U16(directory + 12, named) || !U16(directory + 14, ids)) {
                return false;
            }
            const uint32_t want = level == 0 ? kVersionType : 0;
            bool found = false;
            uint32_t target = 0;
            // Named entries come first; the version type is a number, so it is among the ids.
            for (uint32_t i = 0; i < named + ids && !found; ++i) {
                const uint64_t entry = directory + 16 + static_cast<uint64_t>(i) * 8;
                uint32_t name = 0;
                if (!U32(entry, name) || !U32(entry + 4, target)) {
                    return false;
                }
                found = want == 0 || ((name & 0x80000000u) == 0 && name == want);
            }
            if (!found) {
                return false;
            }
            const bool isDirectory = (target & 0x80000000u) != 0;
            const uint64_t next = m_resourceBase + (target & 0x7fffffffu);
            if (isDirectory != (level < kResourceLevels - 1)) {
                return false;
            }
            if (level < kResourceLevels - 1) {
                // A tree only goes down: an entry may not lead back to where it came from.
                if (next <= directory) {
                    return false;
                }
                directory = next;
                continue;
            }
            uint32_t dataRva = 0;
            if (!U32(next, dataRva) || !U32(next + 4, size) || size == 0 ||
                size > kLargestVersionBlock) {
                return false;
            }
            return ResourceOffset(dataRva, size, offset);
        }
        return false;
    }

private:
    uint64_t m_size;
    const ReadBytesAt& m_read;
    uint32_t m_resourceRva = 0;
    uint64_t m_resourceBase = 0;
    uint64_t m_sections = 0;
    uint32_t m_sectionCount = 0;
};

// One block of VS_VERSIONINFO: length, value length, type, key, value, children, each on a
// 4-byte boundary.
struct Block {
    size_t end = 0;  // one past its last byte
    std::u16string key;
    size_t value = 0;  // where the value starts
    size_t valueLength = 0;
    bool text = false;
    size_t children = 0;  // where the children start
};

uint32_t At16(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8);
}

size_t Aligned(size_t at) {
    return (at + 3) & ~static_cast<size_t>(3);
}

bool ReadBlock(const std::vector<uint8_t>& b, size_t at, size_t limit, Block& block) {
    if (at + 6 > limit) {
        return false;
    }
    const size_t length = At16(b, at);
    if (length < 6 || length > limit - at) {
        return false;
    }
    block = Block{};
    block.end = at + length;
    block.valueLength = At16(b, at + 2);
    block.text = At16(b, at + 4) == 1;
    size_t p = at + 6;
    for (;;) {
        if (p + 2 > block.end) {
            return false;
        }
        const char16_t c = static_cast<char16_t>(At16(b, p));
        p += 2;
        if (c == 0) {
            break;
        }
        block.key.push_back(c);
    }
    block.value = Aligned(p);
    const size_t valueBytes = block.text ? block.valueLength * 2 : block.valueLength;
    if (block.value > block.end || valueBytes > block.end - block.value) {
        // Some writers count a text value in bytes, or leave no room for its padding.
        block.value = std::min(block.value, block.end);
        block.valueLength = 0;
        block.children = block.end;
        return true;
    }
    block.children = Aligned(block.value + valueBytes);
    return true;
}

std::optional<std::string> FileVersionIn(const std::vector<uint8_t>& b) {
    Block root;
    if (!ReadBlock(b, 0, b.size(), root) || root.key != u"VS_VERSION_INFO") {
        return std::nullopt;
    }
    for (size_t at = root.children; at < root.end;) {
        Block info;
        if (!ReadBlock(b, at, root.end, info)) {
            return std::nullopt;
        }
        if (info.key == u"StringFileInfo") {
            for (size_t t = info.children; t < info.end;) {
                Block table;
                if (!ReadBlock(b, t, info.end, table)) {
                    return std::nullopt;
                }
                for (size_t s = table.children; s < table.end;) {
                    Block entry;
                    if (!ReadBlock(b, s, table.end, entry)) {
                        return std::nullopt;
                    }
                    if (entry.key == u"FileVersion" && entry.text) {
                        std::wstring text;
                        for (size_t i = 0; i < entry.valueLength; ++i) {
                            const size_t c = At16(b, entry.value + 2 * i);
                            if (c == 0) {
                                break;
                            }
                            text.push_back(static_cast<wchar_t>(c));
                        }
                        return WideToUtf8(text);
                    }
                    s = Aligned(entry.end);
                }
                t = Aligned(table.end);
            }
        }
        at = Aligned(info.end);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> ReadFileVersion(uint64_t fileSize, const ReadBytesAt& read) {
    Image image(fileSize, read);
    uint64_t offset = 0;
    uint32_t size = 0;
    if (!image.ReadHeaders() || !image.FindVersionData(offset, size)) {
        return std::nullopt;
    }
    std::vector<uint8_t> block(size);
    if (!image.Bytes(offset, block.data(), block.size())) {
        return std::nullopt;
    }
    return FileVersionIn(block);
}

}  // namespace platform::win32
