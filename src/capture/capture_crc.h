// CRC-32 as zlib and PNG compute it (reflected polynomial 0xEDB88320).
//
//   Crc32Update(crc, data, n)   continues crc over n more bytes; start from 0
#pragma once

#include <cstddef>
#include <cstdint>

uint32_t Crc32Update(uint32_t crc, const uint8_t* data, size_t n);
