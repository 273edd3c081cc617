// Byte strings for building small JPEG-like fixtures.
#pragma once

#include <cstddef>
#include <string>

namespace reducetest {

inline std::string Byte(int value) { return std::string(1, static_cast<char>(value)); }

inline const std::string kStartOfImage = "\xFF\xD8";
inline const std::string kEndOfImage = "\xFF\xD9";

// Bytes that never form a marker pair with their neighbours.
inline std::string Filler(std::size_t count) { return std::string(count, '\x11'); }

// A marker followed by a length field as given, whatever that length claims.
inline std::string MarkerWithLength(int code, int length) {
  return Byte(0xFF) + Byte(code) + Byte(length >> 8) + Byte(length & 0xFF);
}

// A well-formed segment: its length counts the length field and the data.
inline std::string Segment(int code, const std::string& data) {
  return MarkerWithLength(code, static_cast<int>(data.size()) + 2) + data;
}

inline std::string Segment(int code, std::size_t dataSize) {
  return Segment(code, std::string(dataSize, '\x33'));
}

// `front`, then filler and the end-of-image marker, `size` bytes in all.
inline std::string ImageOfSize(const std::string& front, std::size_t size) {
  return front + Filler(size - front.size() - kEndOfImage.size()) + kEndOfImage;
}

}  // namespace reducetest
