/*
 * Implements a read-only stream buffer with two cached regions, a block buffer and a tail buffer
 * of the file's last bytes, and makes whichever holds the current position the get area. Open
 * measures the file and fills both regions. Seeks only move the position, and underflow or xsgetn
 * fetch a block when a read lands outside both regions. OpenFile, ReadAt, ReadAtAndBlockAfter and
 * Close have a Windows form over a C FILE and a POSIX form over pread and preadv; the rest is
 * shared. Position is areaStart_ plus the get pointer's distance from eback, so areaStart_ must
 * always be the file offset of the buffer eback points into.
 */
#include "audio/FileStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#if defined(_WIN32)
#include <sys/stat.h>

#include <cwchar>
#include <string>

#include "text/TextCodec.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#endif

namespace velmora {

// Releases the file handle; both buffers are members and need no release.
TFileReadBuf::~TFileReadBuf() {
    Close();
}

#if defined(_WIN32)

namespace {

// The UTF-8 name as the wide C runtime wants it: names outside the ANSI code
// page (Greek, Cyrillic, CJK) open too.
std::wstring WideFileName(const std::string& fileName) {
    std::wstring wide;
    // Code points from 0x10000 up become a UTF-16 surrogate pair, since wchar_t on Windows is 16
    // bits: 0x1F600 gives 0xD800 + 0x3D = 0xD83D, then 0xDC00 + 0x200 = 0xDE00.
    for (const char32_t c : DecodeUtf8Escaped(fileName)) {
        if (c >= 0x10000) {
            wide += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
            wide += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            // Forward slashes become backslashes; every other code point below 0x10000 passes as
            // one unit.
            wide += static_cast<wchar_t>(c == '/' ? '\\' : c);
        }
    }
    return wide;
}

}  // namespace

bool TFileReadBuf::OpenFile(const std::string& fileName, std::string& error) {
    const std::wstring wide = WideFileName(fileName);
    file_ = _wfopen(wide.c_str(), L"rb");
    if (file_ == nullptr) {
        // Windows refuses a folder as "Permission denied"; say what it is.
        // (_wstat64 would refuse the name of a folder that ends in a separator.)
        const int openError = errno;
        std::wstring folder = wide;
        while (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
        struct _stat64 st {};
        error = _wstat64(folder.c_str(), &st) == 0 && (st.st_mode & _S_IFDIR) ? "it is a folder"
                                                                              : std::strerror(openError);
        return false;
    }
    // The buffers are ours; the C library's own would only copy twice.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    // The size is learnt by seeking to the end, so filePos_ records that the next fread would
    // start there, and the first ReadAt seeks back.
    if (_fseeki64(file_, 0, SEEK_END) != 0 || (size_ = _ftelli64(file_)) < 0) {
        error = std::strerror(errno);
        return false;
    }
    filePos_ = size_;
    return true;
}

// Seeks only when pos differs from where the last fread stopped, so back-to-back reads skip the
// seek. A failure sets filePos_ to -1, which no position equals, so the next call always seeks.
int64_t TFileReadBuf::ReadAt(int64_t pos, char* into, int64_t count) {
    if (pos != filePos_) {
        if (_fseeki64(file_, pos, SEEK_SET) != 0) {
            filePos_ = -1;
            return -1;
        }
        filePos_ = pos;
    }
    const size_t got = std::fread(into, 1, static_cast<size_t>(count), file_);
    // A short count without an error is the end of the file and is returned as it is. The error
    // flag is cleared so that this failure is not reported again on the next call.
    if (std::ferror(file_)) {
        std::clearerr(file_);
        filePos_ = -1;
        return -1;
    }
    filePos_ += static_cast<int64_t>(got);
    return static_cast<int64_t>(got);
}

int64_t TFileReadBuf::ReadAtAndBlockAfter(int64_t pos, char* into, int64_t count) {
    const int64_t got = ReadAt(pos, into, count);
    blockStart_ = pos + std::max<int64_t>(got, 0);
    blockLength_ = 0;
    // The block after is read only when the caller's part came back whole; otherwise blockLength_
    // stays 0 and ShowCached never matches it.
    if (got == count) blockLength_ = std::max<int64_t>(0, ReadAt(blockStart_, block_, BlockSize));
    return got;
}

void TFileReadBuf::Close() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
}

#else

bool TFileReadBuf::OpenFile(const std::string& fileName, std::string& error) {
    fd_ = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat st {};
    // On these failures fd_ is still open; Open calls Close after any false answer.
    if (::fstat(fd_, &st) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        error = "it is a folder";
        return false;
    }
    size_ = static_cast<int64_t>(st.st_size);
    return true;
}

// Loops until count bytes or the end of the file, and restarts on EINTR. pread moves no shared
// file offset, so this side tracks no position.
int64_t TFileReadBuf::ReadAt(int64_t pos, char* into, int64_t count) {
    int64_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd_, into + done, static_cast<size_t>(count - done), pos + done);
        if (got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (got == 0) break;
        done += got;
    }
    return done;
}

int64_t TFileReadBuf::ReadAtAndBlockAfter(int64_t pos, char* into, int64_t count) {
    // The block part is cut to what the file holds after the caller's part, and is never negative:
    // size 10000, pos 0, count 5000 gives 4096; pos 8000, count 2000 gives 0 and a single-part
    // read.
    const int64_t after = std::clamp<int64_t>(size_ - pos - count, 0, BlockSize);
    iovec parts[2] = {{into, static_cast<size_t>(count)}, {block_, static_cast<size_t>(after)}};
    ssize_t got = 0;
    do {
        got = ::preadv(fd_, parts, after > 0 ? 2 : 1, pos);
    } while (got < 0 && errno == EINTR);
    blockStart_ = pos + count;
    blockLength_ = 0;
    if (got < 0) return -1;
    if (got >= count) {
        // A read that filled the caller's part leaves got - count bytes in the block, starting at
        // pos + count.
        blockLength_ = got - count;
        return count;
    }
    // Short (the file shrank, or the system split the read): the caller's part
    // is finished the ordinary way, and the block is left empty.
    blockStart_ = pos + got;
    // An error here makes the whole call -1, even though got bytes already arrived.
    const int64_t rest = ReadAt(pos + got, into + got, count - got);
    return rest < 0 ? -1 : got + rest;
}

void TFileReadBuf::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

#endif

bool TFileReadBuf::Open(const std::string& fileName, std::string& error, bool readTail) {
    // Every field is reset and the get area emptied before opening. A failed Open therefore leaves
    // open_ false, and every read gives end of file.
    Close();
    open_ = false;
    size_ = 0;
    blockStart_ = blockLength_ = 0;
    areaStart_ = 0;
    setg(block_, block_, block_);
    if (!OpenFile(fileName, error)) {
        Close();
        return false;
    }
    // Every reader starts at the front, so the first block is read at once.
    blockLength_ = ReadAt(0, block_, std::min(BlockSize, size_));
    if (blockLength_ < 0) {
        blockLength_ = 0;
        // EIO is reported when errno holds no code.
        error = std::strerror(errno != 0 ? errno : EIO);
        Close();
        return false;
    }
    setg(block_, block_, block_ + blockLength_);
    tailStart_ = size_;
    if (readTail && size_ > BlockSize) {
        // The tail never overlaps the first block. A 4150-byte file gets start = max(4096, 4022) =
        // 4096 and reads 54 bytes; a 100000-byte file reads from 99872.
        const int64_t start = std::max(BlockSize, size_ - TailSize);
        const int64_t got = ReadAt(start, tail_, size_ - start);
        if (got < 0) {
            error = std::strerror(errno != 0 ? errno : EIO);
            Close();
            return false;
        }
        tailStart_ = start;
        // A file that shrank since it was measured ends where the read ended.
        size_ = start + got;
    } else if (blockLength_ < std::min(BlockSize, size_)) {
        size_ = blockLength_;
    }
    open_ = true;
    return true;
}

bool TFileReadBuf::ShowCached(int64_t pos) {
    // The block is tried first. A position in neither region answers false and leaves the get area
    // as it was.
    if (pos >= blockStart_ && pos < blockStart_ + blockLength_) {
        areaStart_ = blockStart_;
        setg(block_, block_ + (pos - blockStart_), block_ + blockLength_);
        return true;
    }
    if (pos >= tailStart_ && pos < size_) {
        areaStart_ = tailStart_;
        setg(tail_, tail_ + (pos - tailStart_), tail_ + (size_ - tailStart_));
        return true;
    }
    return false;
}

TFileReadBuf::int_type TFileReadBuf::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    const int64_t pos = Position();
    // Seeks may go at or past size_; such a position reads as end of file.
    if (!open_ || pos >= size_) return traits_type::eof();
    if (!ShowCached(pos)) {
        // Never ask beyond the end.
        const int64_t got = ReadAt(pos, block_, std::min(BlockSize, size_ - pos));
        blockStart_ = pos;
        // A failed read counts as zero bytes, so the block is emptied and end of file is reported.
        blockLength_ = std::max<int64_t>(got, 0);
        areaStart_ = pos;
        setg(block_, block_, block_ + blockLength_);
        if (blockLength_ == 0) return traits_type::eof();
    }
    return traits_type::to_int_type(*gptr());
}

std::streamsize TFileReadBuf::xsgetn(char_type* into, std::streamsize count) {
    std::streamsize done = 0;
    while (done < count) {
        const std::streamsize inArea = egptr() - gptr();
        // Bytes already in the get area are copied first, whichever region holds them.
        if (inArea > 0) {
            const std::streamsize n = std::min(inArea, count - done);
            std::memcpy(into + done, gptr(), static_cast<size_t>(n));
            setg(eback(), gptr() + n, egptr());
            done += n;
            continue;
        }
        const int64_t pos = Position();
        if (!open_ || pos >= size_) break;
        // Only a remaining request of a whole block or more, starting outside both regions,
        // bypasses the block buffer. Smaller ones go through underflow one block at a time.
        if (count - done >= BlockSize && !ShowCached(pos)) {
            const int64_t got =
                ReadAtAndBlockAfter(pos, into + done, std::min<int64_t>(count - done, size_ - pos));
            if (got <= 0) {
                blockLength_ = 0;
                break;
            }
            done += got;
            // If the block fetched along (or the tail) holds pos + got, it becomes the get area.
            // Otherwise an empty area at that offset makes the next pass read there.
            if (!ShowCached(pos + got)) {
                areaStart_ = pos + got;
                setg(block_, block_, block_);
            }
            continue;
        }
        if (traits_type::eq_int_type(underflow(), traits_type::eof())) break;
    }
    return done;
}

std::streamsize TFileReadBuf::showmanyc() {
    const int64_t left = size_ - Position();
    // -1 tells the stream that no further characters can come.
    return left > 0 ? static_cast<std::streamsize>(left) : -1;
}

TFileReadBuf::pos_type TFileReadBuf::seekoff(off_type off, std::ios_base::seekdir dir,
                                             std::ios_base::openmode which) {
    // The base is 0 for beg, the current position for cur and size_ for end; seekpos checks the
    // mode and the sign.
    int64_t base = 0;
    if (dir == std::ios_base::cur)
        base = Position();
    else if (dir == std::ios_base::end)
        base = size_;
    return seekpos(pos_type(off_type(base + off)), which);
}

TFileReadBuf::pos_type TFileReadBuf::seekpos(pos_type pos, std::ios_base::openmode which) {
    const int64_t target = static_cast<off_type>(pos);
    // Output-only requests, a closed buffer and negative targets give -1, the stream's seek
    // failure.
    if (!(which & std::ios_base::in) || !open_ || target < 0) return pos_type(off_type(-1));
    if (!ShowCached(target)) {
        // Nothing is read until bytes are wanted; an empty get area at `target`
        // makes the next read call underflow there.
        areaStart_ = target;
        setg(block_, block_, block_);
    }
    return pos;
}

}  // namespace velmora
