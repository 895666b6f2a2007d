// What the fuzz targets share: a check whose failure is a finding, and a
// reader that takes fixed-size numbers off the front of the fuzzed bytes and
// leaves the rest for text.
//
// The reader never fails: past the end of the input it gives zero bytes, so
// every input, however short, decodes to some numbers and a (maybe empty) text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// A broken promise of the code under test: libFuzzer keeps the input.
inline void требовать(bool условие) {
    if (!условие) std::abort();
}

struct Чтец {
    const uint8_t* данные;
    size_t размер;

    uint8_t байт() {
        if (размер == 0) return 0;
        --размер;
        return *данные++;
    }
    // One byte as a signed number, -128..127.
    int64_t малое() { return static_cast<int8_t>(байт()); }
    // Eight bytes, most significant first, as any 64-bit number.
    int64_t полное() {
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v = v << 8 | байт();
        return static_cast<int64_t>(v);
    }
};
