// A read-only, seekable std::istream over bytes held elsewhere. Tests, fuzz
// targets and benchmarks feed the readers through it without a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <streambuf>

namespace velmora {

// Holds the whole buffer as the get area and sets no put area, so reads end at the buffer's end
// and seeks only move the read position within it.
class TMemoryBuf : public std::streambuf {
  public:
    TMemoryBuf(const uint8_t* data, size_t size) {
        // setg takes non-const char pointers, hence the cast; with no put area set, the stream is
        // only read through them.
        char* p = const_cast<char*>(reinterpret_cast<const char*>(data));
        setg(p, p, p + size);
    }

  protected:
    // Converts a relative seek to an absolute one: on a 10-byte buffer, seeking -4 from end gives
    // base 10 and calls seekpos(6).
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override {
        if (!(which & std::ios_base::in)) return pos_type(off_type(-1));
        off_type base = 0;
        if (dir == std::ios_base::cur)
            base = gptr() - eback();
        else if (dir == std::ios_base::end)
            base = egptr() - eback();
        return seekpos(pos_type(base + off), which);
    }
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
        const off_type p = pos;
        // Position equal to the size is allowed, meaning at end; an out-of-range target returns -1
        // and leaves the read position unchanged.
        if (!(which & std::ios_base::in) || p < 0 || p > egptr() - eback()) return pos_type(off_type(-1));
        setg(eback(), eback() + p, egptr());
        return pos;
    }
};

class TMemoryStream : public std::istream {
  public:
    // The base is built before buf_ exists, so it starts with no buffer; rdbuf then attaches buf_
    // and clears the stream state.
    TMemoryStream(const uint8_t* data, size_t size) : std::istream(nullptr), buf_(data, size) {
        rdbuf(&buf_);
    }
    // Copying would leave the copy reading through another object's buf_.
    TMemoryStream(const TMemoryStream&) = delete;
    TMemoryStream& operator=(const TMemoryStream&) = delete;

  private:
    TMemoryBuf buf_;
};

}  // namespace velmora
