// MD5 message digest (RFC 1321). Pure computation: no platform calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Incremental digest: Update any number of times, then Final once.
class CMd5 {
public:
    CMd5();
    void Update(const void* data, size_t size);
    // Pads the message, writes the 16-byte digest and leaves the object reset for a new message.
    void Final(uint8_t (&digest)[16]);

private:
    void Reset();
    void Transform(const uint8_t* block);

    uint32_t m_state[4];
    uint64_t m_nBytes;  // message length so far
    uint8_t m_buffer[64];
    size_t m_nBuffered;  // bytes waiting in m_buffer, 0 to 63
};

// Digest of one whole message.
void Md5(const void* data, size_t size, uint8_t (&digest)[16]);
void Md5(const std::string& bytes, uint8_t (&digest)[16]);
