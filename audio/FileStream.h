// A read-only, seekable std::istream over a file, made for the readers' access
// pattern: a few small reads near the front and the last 128 bytes. Opening reads
// the first block and the last 128 bytes; seeks cost nothing, and a read outside
// those two regions fetches one more block (a large read takes the block after it
// along). On POSIX systems a typical file takes open, fstat, two preads and close;
// elsewhere the C library's FILE stands in.
// (std::ifstream re-reads its buffer after every seek, which made the readers
// several times slower than the reads they need.)
#pragma once

#include <cstdint>
#include <cstdio>
#include <istream>
#include <streambuf>
#include <string>

namespace velmora {

class TFileReadBuf : public std::streambuf {
  public:
    // Small: most files show their first frame (and the ASF header its children)
    // within the first few kilobytes, and the kernel's copy is most of the cost.
    static constexpr int64_t BlockSize = 4096;
    static constexpr int64_t TailSize = 128;

    TFileReadBuf() = default;
    ~TFileReadBuf() override;
    TFileReadBuf(const TFileReadBuf&) = delete;
    TFileReadBuf& operator=(const TFileReadBuf&) = delete;

    // False, with the reason in `error`, when the file cannot be opened or read
    // (missing, a folder, no permission). Without `readTail` the last bytes are
    // not read ahead (the size is then learnt by a seek).
    bool Open(const std::string& fileName, std::string& error, bool readTail = true);
    int64_t Size() const { return size_; }

  protected:
    int_type underflow() override;
    std::streamsize showmanyc() override;
    // Reads of a block or more outside the cached regions go straight into the
    // caller's buffer in one system call (a tag with a cover picture), which
    // also fetches the block after them.
    std::streamsize xsgetn(char_type* into, std::streamsize count) override;
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

  private:
    int64_t Position() const { return areaStart_ + (gptr() - eback()); }
    // Makes the cached region that holds `pos` the get area; false when none does.
    bool ShowCached(int64_t pos);
    // The system-dependent part: open and measure, read at an offset, close.
    bool OpenFile(const std::string& fileName, std::string& error);
    // Reads up to `count` bytes at `pos` into `into`; the count read, or -1 on an error.
    int64_t ReadAt(int64_t pos, char* into, int64_t count);
    // The same, and in the same system call the block that follows them into
    // the block buffer (a reader goes on after a tag it read whole).
    int64_t ReadAtAndBlockAfter(int64_t pos, char* into, int64_t count);
    void Close();

    bool open_ = false;
#if defined(_WIN32)
    std::FILE* file_ = nullptr;
    int64_t filePos_ = 0;  // where the next fread starts, -1 when unknown
#else
    int fd_ = -1;
#endif
    int64_t size_ = 0;
    int64_t areaStart_ = 0;  // file offset of eback()
    int64_t blockStart_ = 0;
    int64_t blockLength_ = 0;
    int64_t tailStart_ = 0;  // the tail holds [tailStart_, size_) when tailStart_ < size_
    char block_[BlockSize];
    char tail_[TailSize];
};

class TFileStream : public std::istream {
  public:
    TFileStream() : std::istream(nullptr) { rdbuf(&buf_); }
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    bool Open(const std::string& fileName, std::string& error, bool readTail = true) {
        return buf_.Open(fileName, error, readTail);
    }
    int64_t Size() const { return buf_.Size(); }

  private:
    TFileReadBuf buf_;
};

}  // namespace velmora
